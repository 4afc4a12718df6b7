// 3gctl model: runs the model naming, which publishes KEY_CARD_MODEL_NAME,
// and prints the name and the result.
#include <cstdio>

#include "lib_3g.h"
#include "verbs.h"

namespace ctl {
namespace {

// Has the library name the modem through the store handle it is given, and turns the return value
// into both the printed result and the exit status. The buffer starts zeroed, so a naming that
// writes nothing prints an empty name. The report ends with its block, before the failure hint
// goes to standard error.
int model_verb(int handle, const Options &options) {
  char name[LIB3G_NAME_SIZE] = {};
  const int result = get_card_model_name(handle, name, 1, 0);
  {
    Report report(options);
    report.text("name", name);
    report.number("result", result,
                  result == 0 ? "a name was published" : "no name found");
  }
  if (result == 0) return kOk;
  std::fprintf(stderr,
               "3gctl model: no model name: the modem's USB ID is in no name "
               "table and it did not name itself (try 3gctl at /dev/modem2 "
               "ATI)\n");
  return kFailed;
}

}  // namespace

// The arguments slot is null: model_verb needs the store handle and takes no operands.
const Verb kModelVerb = {
    "model",
    "model",
    "name the modem (publishes the model name)",
    "Runs the library's model naming (tables by USB ID and market, then the\n"
    "modem's own identification replies) and publishes the name in\n"
    "KEY_CARD_MODEL_NAME. Prints name and result (0 a name was published,\n"
    "-1 none was found).\n"
    "\n"
    "Exit status: 0 a name was published; 1 none was found; 5 the store\n"
    "could not be opened.",
    nullptr,
    model_verb};

}  // namespace ctl
