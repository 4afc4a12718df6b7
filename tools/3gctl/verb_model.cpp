// 3gctl model: runs the model naming, which publishes KEY_CARD_MODEL_NAME,
// and prints the name and the result.
#include <cstdio>
#include <string>
#include <vector>

#include "core/store.h"
#include "lib_3g.h"
#include "varstore.h"
#include "verbs.h"

namespace ctl {
namespace {

int model_verb(const std::vector<std::string> &args, const Options &options) {
  if (!takes_no_arguments(args, "model")) return kUsage;
  lib3g::OwnStore store;
  if (!store.ok()) return store_unavailable("model");
  const int handle = store.handle();
  char name[LIB3G_NAME_SIZE] = {};
  const int result = get_card_model_name(handle, name, 1, 0);
  Report report(options);
  report.add("name", std::string(name));
  report.add("result", result);
  return result == 0 ? kOk : kFailed;
}

const Verb kModel("model", "model",
                  "name the modem (publishes the model name)", model_verb);

}  // namespace
}  // namespace ctl
