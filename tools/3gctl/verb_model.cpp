// 3gctl model: runs the model naming, which publishes KEY_CARD_MODEL_NAME,
// and prints the name and the result.
#include <cstdio>
#include <string>
#include <vector>

#include "lib_3g.h"
#include "verbs.h"

namespace ctl {
namespace {

int model_verb(int handle, const Options &options) {
  char name[LIB3G_NAME_SIZE] = {};
  const int result = get_card_model_name(handle, name, 1, 0);
  Report report(options);
  report.add("name", std::string(name));
  report.add("result", result);
  return result == 0 ? kOk : kFailed;
}

const Verb kModel("model", "name the modem (publishes the model name)",
                  model_verb);

}  // namespace
}  // namespace ctl
