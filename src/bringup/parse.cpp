#include "bringup/parse.h"

#include "core/text.h"
#include "sim/pin.h"

namespace lib3g {

PinEntryAnswer judge_pin_entry(std::string_view answer) {
  PinEntryAnswer out;
  out.chv1_accepted = starts_with(answer, kChv1Accepted);
  out.rejected = is_pin_rejected(answer);
  out.answered = !answer.empty();
  return out;
}

}  // namespace lib3g
