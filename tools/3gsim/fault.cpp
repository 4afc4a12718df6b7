#include "fault.h"

#include <cctype>
#include <cstdlib>

namespace sim3g {
namespace {

struct Name {
  FaultKind kind;
  const char *name;
};

constexpr Name kNames[] = {
    {FaultKind::kHangup, "hangup"},
    {FaultKind::kLcpSilent, "lcp-silent"},
    {FaultKind::kDialRefused, "dial-refused"},
    {FaultKind::kRegLost, "reg-lost"},
    {FaultKind::kAtSilent, "at-silent"},
    {FaultKind::kSimPulled, "sim-pulled"},
    {FaultKind::kUnplug, "unplug"},
};

// The final result codes a refused dial gets from real sticks.
bool refusal(const std::string &reply) {
  for (const char *r :
       {"ERROR", "NO CARRIER", "BUSY", "NO ANSWER", "NO DIALTONE"})
    if (reply == r) return true;
  const std::string cme = "+CME ERROR: ";
  if (reply.compare(0, cme.size(), cme) != 0 || reply.size() == cme.size() ||
      reply.size() > cme.size() + 3)
    return false;
  for (size_t i = cme.size(); i < reply.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(reply[i]))) return false;
  return true;
}

}  // namespace

const char *fault_name(FaultKind kind) {
  for (const Name &n : kNames)
    if (n.kind == kind) return n.name;
  return "?";
}

bool fault_kind(const std::string &name, FaultKind &kind) {
  for (const Name &n : kNames)
    if (name == n.name) {
      kind = n.kind;
      return true;
    }
  return false;
}

std::string fault_names() {
  std::string out;
  for (const Name &n : kNames)
    out += (out.empty() ? "" : ", ") + std::string(n.name);
  return out;
}

std::vector<std::string> split_words(const std::string &line) {
  std::vector<std::string> out;
  std::string word;
  for (char c : line) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      if (!word.empty()) out.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) out.push_back(word);
  return out;
}

bool parse_fault(std::vector<std::string> words, FaultSpec &spec,
                 std::string &why) {
  spec = FaultSpec();
  if (words.empty() || !fault_kind(words[0], spec.kind)) {
    why = "a fault is one of " + fault_names() +
          (words.empty() ? std::string() : ", not '" + words[0] + "'");
    return false;
  }
  if (words.size() >= 3 && words[words.size() - 2] == "for") {
    const std::string &text = words.back();
    char *end = nullptr;
    const double s = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || *end != '\0' || !(s > 0) || s > 86400) {
      why =
          "for takes the seconds the fault lasts (more than 0, at most 86400), "
          "not '" +
          text + "'";
      return false;
    }
    spec.lasts = s;
    words.resize(words.size() - 2);
  }
  std::string arg;
  for (size_t i = 1; i < words.size(); ++i)
    arg += (i > 1 ? " " : "") + words[i];
  if (spec.kind == FaultKind::kDialRefused) {
    spec.reply = arg.empty() ? "NO CARRIER" : arg;
    if (!refusal(spec.reply)) {
      why =
          "dial-refused takes ERROR, NO CARRIER, BUSY, NO ANSWER, NO DIALTONE "
          "or "
          "+CME ERROR: N, not '" +
          spec.reply + "'";
      return false;
    }
  } else if (!arg.empty()) {
    why = std::string(fault_name(spec.kind)) + " takes no argument, not '" +
          arg + "' (only [for SECONDS])";
    return false;
  }
  return true;
}

}  // namespace sim3g
