// 3g-action as pppd runs it: its connect command, which runs chat and
// records how the dial ended for the keeper, and its ip-up and ip-down
// scripts, which publish the link's address and DNS servers and write the
// resolver's configuration.
#ifndef LIB3G_TOOLS_FIRMWARE_LINK_SCRIPTS_H
#define LIB3G_TOOLS_FIRMWARE_LINK_SCRIPTS_H

namespace datalink {

// "3g-action dial CHAT SCRIPT RECORD": runs "CHAT -v -V -f SCRIPT" on the
// modem line pppd gave (standard input and output), and records chat's
// exit status and the modem's last words in RECORD (two lines, mode 0600).
// Returns chat's exit status; 2 for paths that are not plain.
int dial(const char *chat, const char *script, const char *record);

// The rooted files the scripts touch.
struct ScriptPaths {
  const char *record;  // the link's record: its holder is told (SIGUSR1)
  const char *ifname;  // "/var/run/3g_ifname"
  const char *resolv;  // "/etc/resolv.conf"
};

// "3g-action IFACE TTY SPEED LOCAL REMOTE 3g-action" (argv[1] to argv[6]):
// the ip-down script when pppd has set CONNECT_TIME, else the ip-up
// script. Returns the exit status.
int ip_script(const char *root, const ScriptPaths &paths, char **argv);

}  // namespace datalink

#endif  // LIB3G_TOOLS_FIRMWARE_LINK_SCRIPTS_H
