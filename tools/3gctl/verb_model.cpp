// 3gctl model: runs the model naming, which publishes KEY_CARD_MODEL_NAME,
// and prints the name and the result.
#include <cstdio>
#include <string>
#include <vector>

#include "lib_3g.h"
#include "varstore.h"
#include "verbs.h"

namespace ctl {
namespace {

int model_verb(const std::vector<std::string> &args, const Options &options) {
  if (!args.empty()) {
    std::fprintf(stderr, "usage: 3gctl model\n");
    return kUsage;
  }
  const int handle = open_varstore(0, 0);
  if (handle < 0) {
    std::fprintf(stderr, "3gctl model: cannot open the configuration store\n");
    return kNoStore;
  }
  char name[LIB3G_NAME_SIZE] = {};
  const int result = get_card_model_name(handle, name, 1, 0);
  close_varstore(handle);
  Report report(options);
  report.add("name", std::string(name));
  report.add("result", result);
  return result == 0 ? kOk : kFailed;
}

const Verb kModel("model", "model",
                  "name the modem (publishes the model name)", model_verb);

}  // namespace
}  // namespace ctl
