#include "sim/parse.h"

#include <cstring>

#include "core/text.h"
#include "sim/pin_status.h"

namespace lib3g {

CmeError cme_error(std::string_view reply) {
  std::string_view rest;
  if (!after(reply, "+CME ERROR:", rest)) return CmeError::kNone;
  skip_space(rest);
  const std::string_view word = rest;
  int code = -1;
  const bool numeric =
      !rest.empty() && is_digit(rest.front()) && scan_int(rest, code);
  for (const CmeCode &entry : kCmeCodes) {
    if (numeric ? entry.code == code : starts_with(word, entry.text))
      return entry.meaning;
  }
  return CmeError::kOther;
}

bool is_pin_rejected(std::string_view reply) {
  // The phrase counts even without a "+CME ERROR:" tag; the numeric form "16" is recognised only
  // through cme_error.
  return contains(reply, "incorrect password") ||
         cme_error(reply) == CmeError::kIncorrectPassword;
}

CpinVerdict classify_cpin(ReplyView reply) {
  if (reply.has("+CPIN:READY")) return CpinVerdict::kReady;
  if (reply.has("+CPIN: SIM PIN")) return CpinVerdict::kPinNeeded;
  std::string_view rest;
  if (reply.after("CPIN:", rest)) {
    const std::string_view first = scan_word(rest);
    const std::string_view second = scan_word(rest);
    if (equal_nocase(first, "SIM") &&
        (equal_nocase(second, "PIN") || equal_nocase(second, "PUK")))
      return CpinVerdict::kPinNeeded;
    if (equal_nocase(first, "READY")) return CpinVerdict::kReady;
    return CpinVerdict::kUndetermined;
  }
  // With numeric reports on, "SIM busy" comes as "+CME ERROR: 14".
  if (cme_error(reply.text()) == CmeError::kSimBusy) return CpinVerdict::kBusy;
  // Any "+CME ERROR:" report says "ERROR" too.
  if (reply.error_anywhere()) return CpinVerdict::kError;
  return CpinVerdict::kUndetermined;
}

int pin_state_of(CpinVerdict verdict) {
  switch (verdict) {
    case CpinVerdict::kReady:
      return kSimReady;
    case CpinVerdict::kPinNeeded:
      return kSimPinNeeded;
    case CpinVerdict::kError:
      return kSimError;
    case CpinVerdict::kBusy:
    case CpinVerdict::kUndetermined:
      return kSimUndetermined;
  }
  return kSimUndetermined;
}

bool parse_chv1(ReplyView reply, Chv1Record &out) {
  const size_t at = reply.text().find("CHV1:");
  if (at == std::string_view::npos) return false;
  const std::string_view from_tag = reply.text().substr(at);
  const size_t blank = from_tag.find(' ', std::strlen("CHV1:"));
  if (blank == std::string_view::npos) return false;
  // Filled locally and copied at the end; fields the reply never reaches stay empty views.
  Chv1Record record{};
  record.rest[0] = from_tag;
  record.rest[1] = from_tag.substr(blank);
  std::string_view text = from_tag.substr(blank + 1);
  // For "1,0,1,1" the first pass stores "1" and puts the remainder from the first comma, ",0,1,1",
  // in rest[2]; the third pass fills rest[4].
  for (size_t i = 0; i < record.field.size(); ++i) {
    // The last field runs to the line end, the others to the next comma.
    const std::string_view field =
        take_until(text, i + 1 < record.field.size() ? ",\r\n" : "\r\n");
    record.field[i] = field.substr(0, 1);
    if (i + 1 == record.field.size()) break;
    text.remove_prefix(field.size());
    // A short answer still succeeds: "1,0" leaves the last two fields empty.
    if (text.empty() || text.front() != ',') break;
    record.rest[i + 2] = text;
    text.remove_prefix(1);
  }
  out = record;
  return true;
}

int classify_cad(ReplyView reply) {
  if (reply.has("0")) return kSimPinNeeded;
  if (reply.has("1")) return kSimReady;
  return kSimUndetermined;
}

namespace {

struct SktPinRow {
  std::string_view answer;
  int state;
};

// "*SKT*PIN:<locked>,<mode>" of the SK Telecom R-UIM modems.
constexpr SktPinRow kSktPinAnswers[] = {
    {"*SKT*PIN:0,3", kSimReady},
    {"*SKT*PIN:1,3", kSimPinNeeded},
    {"*SKT*PIN:5,2", kSimReady},
    {"*SKT*PIN:1,2", kSimPinNeeded},
};

}  // namespace

int classify_skt_pin(ReplyView reply) {
  for (const SktPinRow &row : kSktPinAnswers)
    if (reply.has(row.answer)) return row.state;
  return kSimUndetermined;
}

bool call_connected(ReplyView reply) { return reply.has("CONNECT"); }

int classify_vendor_skt_pin(ReplyView reply) {
  // The digits mean the reverse of those in classify_cad. "1,3" needs the PIN, while "0,3" and
  // "5,2" are ready.
  if (reply.has("1")) return kSimPinNeeded;
  if (reply.has("0")) return kSimReady;
  if (reply.has("5")) return kSimReady;
  return kSimUndetermined;
}

int classify_rwpin(ReplyView reply) {
  return reply.has("CORRECT") ? kSimReady : kSimPinNeeded;
}

bool imsi_allowed(std::string_view imsi, std::string_view mcc,
                  std::string_view mnc) {
  // Every string begins with an empty prefix, so an unset entry would otherwise match.
  if (mcc.empty() || mnc.empty()) return false;
  // With "510" and "10", "510101234567890" passes: 15 characters cover the 5 needed, and "10"
  // follows "510". An empty IMSI fails on length.
  return imsi.size() >= mcc.size() + mnc.size() && starts_with(imsi, mcc) &&
         starts_with(imsi.substr(mcc.size()), mnc);
}

}  // namespace lib3g
