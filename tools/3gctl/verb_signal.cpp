// 3gctl signal | operator | imsi: the status queries that publish the
// signal strength, the operator name and service type, and read the IMSI.
#include <cstdio>
#include <string>
#include <vector>

#include "lib_3g.h"
#include "verbs.h"

namespace ctl {
namespace {

int signal_verb(int handle, const Options &options) {
  const int value = get_3g_signal_strength(handle, 1, 0);
  Report(options).add("signal", value);
  return value < 0 ? kFailed : kOk;
}

int operator_verb(int handle, const Options &options) {
  char name[LIB3G_NAME_SIZE] = {};
  int service_type = -1;
  const int rc = get_3g_network_name(handle, name, &service_type);
  {
    Report report(options);
    report.add("operator", std::string(name));
    report.add("service_type", service_type);
  }
  if (rc < 0) return kFailed;
  return name[0] != '\0' ? kOk : kSilent;
}

int imsi_verb(const std::vector<std::string> &args, const Options &options) {
  if (!takes_no_arguments(args, "imsi")) return kUsage;
  char imsi[LIB3G_IMSI_SIZE] = {};
  const int rc = get_imsi(imsi);
  // The cache may hold the line end the firmware's shell wrote.
  const std::string text = without_line_end(imsi);
  if (rc < 0) {
    std::fprintf(stderr, "3gctl imsi: the IMSI could not be read\n");
    return kFailed;
  }
  Report(options).add("imsi", text);
  return text.empty() ? kSilent : kOk;
}

const Verb kSignal("signal",
                   "measure and publish the signal strength (percent)",
                   signal_verb);
const Verb kOperator("operator",
                     "read and publish the operator name and service type",
                     operator_verb);
const Verb kImsi("imsi", "imsi", "read the SIM's IMSI (cached)", imsi_verb);

}  // namespace
}  // namespace ctl
