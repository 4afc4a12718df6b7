// The lines of an AT reply and its final result code, for 3gctl at.
#ifndef LIB3G_TOOLS_3GCTL_AT_REPLY_H
#define LIB3G_TOOLS_3GCTL_AT_REPLY_H

#include <cstddef>
#include <string_view>

namespace ctl {

struct AtReply {
  static constexpr size_t kMaxLines = 64;
  // The reply's lines but its final result code, blank lines dropped (an
  // echoed command is the first of them; unsolicited reports may follow
  // the final code).
  std::string_view lines[kMaxLines];
  size_t count = 0;
  bool cut = false;  // more lines than kMaxLines came; the rest are dropped
  // The last final result code of the reply, "OK", "ERROR",
  // "+CME ERROR: 10", ...; empty when it holds none (cut off, or a modem
  // that answers bare text).
  std::string_view final_code;
  // The final code reports an error: ERROR, +CME ERROR, +CMS ERROR, or the
  // Huawei "COMMAND NOT SUPPORT".
  bool error = false;
};

// Splits a reply ("\r\n+CSQ: 25,99\r\n\r\nOK\r\n") into its lines
// ("+CSQ: 25,99") and its final result code ("OK").
AtReply split_at_reply(std::string_view reply);

}  // namespace ctl

#endif  // LIB3G_TOOLS_3GCTL_AT_REPLY_H
