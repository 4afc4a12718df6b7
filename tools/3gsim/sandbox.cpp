#include "sandbox.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "lib_3g.h"
#include "lib_3g_tooling.h"
#include "varstore.h"

namespace sim3g {

namespace fs = std::filesystem;

const std::vector<std::string> kTools = {
    "auto_apn",  "get_3g_status", "hotplug",   "modem",
    "rmmod",     "modprobe",      "lsmod",     "iwconfig",
    "wmc_tools", "3g-action",     "send_ATcmd"};

const std::vector<std::string> kFirmwarePrograms = {"auto_apn", "get_3g_status",
                                                    "3g-action", "send_ATcmd"};
const char *const kHotplugProgram = "lib3g-hotplug";
const char *const kUsbBusId = "1-1";
const char *const kUsbDeviceDir = "/sys/bus/usb/devices";
const char *const kUsbDriverDir = "/sys/bus/usb/drivers/usb";
// Debian's chat and pppd, from the ppp package.
constexpr const char *kChat = "/usr/sbin/chat";
constexpr const char *kPppd = "/usr/sbin/pppd";

namespace {

// A text in single quotes for the shell.
std::string shell_quoted(const std::string &s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The start of every script 3gsim puts in the sandbox: what it is, and the
// line that logs the run as "TIME LOGGED ARGS" in the tool log.
std::string script_head(const std::string &about, const std::string &dir,
                        const std::string &logged) {
  return "#!/bin/sh\n# " + about + "\nsim3g=" + shell_quoted(dir) + "\n" +
         "printf '%s %s\\n' \"$(date +%s.%N)\" \"" + logged +
         " $*\" >> \"$sim3g/tools.log\"\n";
}

// The router's own program: the run goes into the tool log as a stand-in's
// does, then the real program takes over with the same arguments.
std::string real_tool_script(const std::string &name, const std::string &dir,
                             const std::string &program) {
  return script_head("The router's " + name +
                         ", run by 3gsim: logs the run, then runs the program.",
                     dir, name) +
         "exec " + shell_quoted(program) + " \"$@\"\n";
}

// pppd stays a stand-in: the kernel under the simulation has no PPP. It
// does what pppd does around PPP itself: it takes the options file
// ("pppd file PATH"), puts the port it names into raw mode, runs the
// file's connect command with standard input and output on the port,
// and once that reached CONNECT it plays IPCP's outcome: the file's
// ip-up-script runs as pppd runs it (its six arguments "ppp0 PORT 115200
// 10.64.64.64 10.64.0.1 IPPARAM", an environment of IFNAME, DEVICE,
// SPEED, IPLOCAL, IPREMOTE, PPPLOGNAME, the file's "set" variables and,
// with usepeerdns, DNS1 10.64.0.53 and DNS2 10.64.0.54). It then holds
// the line until SIGTERM or SIGHUP, or until the modem says "NO CARRIER"
// (or the port goes), runs the ip-down-script (with CONNECT_TIME,
// BYTES_SENT and BYTES_RCVD) and ends with pppd's exit status: 8 the
// connect script failed, 5 SIGTERM, 16 SIGHUP or the modem hung up, 7 the
// port cannot be opened, 2 a bad options file. What it saw goes into the
// sandbox's 3gsim directory: pppd.args (one argument a line), pppd.options
// and pppd.mode (a copy of the options file and its mode), pppd.pid,
// pppd.runs (a line per run) and pppd.outcome ("connect 0" for a chat
// that reached CONNECT, "ip-up 0", then "hung up by SIGTERM", "hung up by
// SIGHUP" or "modem hung up").
std::string pppd_script(const std::string &dir) {
  return script_head(
             "Stand-in for pppd, made by 3gsim (no PPP in the simulation).",
             dir, "pppd") +
         "printf '%s\\n' \"$@\" > \"$sim3g/pppd.args\"\n"
         "echo $$ > \"$sim3g/pppd.pid\"\n"
         "echo run >> \"$sim3g/pppd.runs\"\n"
         "[ \"$1\" = file ] && [ -f \"$2\" ] || { echo 'no options file' > "
         "\"$sim3g/pppd.outcome\"; exit 2; }\n"
         "cp \"$2\" \"$sim3g/pppd.options\"\n"
         "stat -c %a \"$2\" > \"$sim3g/pppd.mode\"\n"
         "port=$(grep -m1 '^/' \"$2\")\n"
         "connect=$(sed -n 's/^connect \"\\(.*\\)\"$/\\1/p' \"$2\")\n"
         "[ -n \"$port\" ] && [ -n \"$connect\" ] || { echo 'no port or "
         "connect' > \"$sim3g/pppd.outcome\"; exit 2; }\n"
         "up=$(sed -n 's/^ip-up-script //p' \"$2\")\n"
         "down=$(sed -n 's/^ip-down-script //p' \"$2\")\n"
         "ipparam=$(sed -n 's/^ipparam //p' \"$2\")\n"
         // The "set NAME=VALUE" lines: plain words, as 3g-action writes them.
         "sets=$(sed -n 's/^set "
         "\\([A-Za-z_][A-Za-z0-9_]*=[A-Za-z0-9._/-]*\\)$/\\1/p' \"$2\")\n"
         "dns=\n"
         "grep -qx usepeerdns \"$2\" && dns='DNS1=10.64.0.53 DNS2=10.64.0.54 "
         "USEPEERDNS=1'\n"
         "{ : < \"$port\"; } 2>/dev/null || { echo 'cannot open the port' > "
         "\"$sim3g/pppd.outcome\"; exit 7; }\n"
         "stty -F \"$port\" raw -echo clocal 115200\n"
         "sh -c \"$connect\" < \"$port\" > \"$port\"\n"
         "status=$?\n"
         "echo \"connect $status\" > \"$sim3g/pppd.outcome\"\n"
         "[ $status -eq 0 ] || exit 8\n"
         "ended=\n"
         "trap 'ended=TERM' TERM\n"
         "trap 'ended=HUP' HUP\n"
         "started=$(date +%s)\n"
         "script() {\n"
         "  [ -n \"$1\" ] || return 0\n"
         "  s=$1; shift\n"
         "  env -i $sets $dns IFNAME=ppp0 DEVICE=\"$port\" SPEED=115200 "
         "IPLOCAL=10.64.64.64 \\\n"
         "    IPREMOTE=10.64.0.1 PPPLOGNAME=root \"$@\" \"$s\" ppp0 \"$port\" "
         "115200 10.64.64.64 \\\n"
         "    10.64.0.1 \"$ipparam\"\n"
         "}\n"
         "script \"$up\"\n"
         "echo \"ip-up $?\" >> \"$sim3g/pppd.outcome\"\n"
         // The line is held until a signal, or the modem's "NO CARRIER" (a
         // port that goes ends the read too).
         "grep -q -m1 'NO CARRIER' < \"$port\" 2>/dev/null &\n"
         "reader=$!\n"
         "while [ -z \"$ended\" ]; do\n"
         "  wait \"$reader\" && { ended=CARRIER; break; }\n"
         "  kill -0 \"$reader\" 2>/dev/null || { [ -n \"$ended\" ] || "
         "ended=CARRIER; }\n"
         "done\n"
         "kill \"$reader\" 2>/dev/null\n"
         "script \"$down\" CONNECT_TIME=$(( $(date +%s) - started )) "
         "BYTES_SENT=0 BYTES_RCVD=0\n"
         "case $ended in\n"
         "  TERM) echo 'hung up by SIGTERM' >> \"$sim3g/pppd.outcome\"; exit 5 "
         ";;\n"
         "  HUP) echo 'hung up by SIGHUP' >> \"$sim3g/pppd.outcome\"; exit 16 "
         ";;\n"
         "  *) echo 'modem hung up' >> \"$sim3g/pppd.outcome\"; exit 16 ;;\n"
         "esac\n";
}

// Without Debian's chat (package ppp) the dial cannot be made: a stand-in
// that says so and fails as chat fails on a bad script.
std::string missing_chat_script(const std::string &dir) {
  return script_head(
             "Stand-in for chat, made by 3gsim: /usr/sbin/chat is not "
             "installed.",
             dir, "chat (not installed)") +
         "echo 'chat: not installed here (apt-get install ppp)' >&2\n"
         "exit 2\n";
}

// The kernel's list as a router shows it with the stick plugged in: the
// root hub, then the modem with one vendor-specific interface per port.
std::string usb_device_list(const ModemProfile &p) {
  char text[4096];
  std::string out =
      "T:  Bus=01 Lev=00 Prnt=00 Port=00 Cnt=00 Dev#=  1 Spd=480  MxCh= 2\n"
      "D:  Ver= 2.00 Cls=09(hub  ) Sub=00 Prot=01 MxPS=64 #Cfgs=  1\n"
      "P:  Vendor=1d6b ProdID=0002 Rev= 2.06\n"
      "S:  Manufacturer=Linux 2.6.36 ehci_hcd\n"
      "S:  Product=EHCI Host Controller\n"
      "S:  SerialNumber=0000:00:02.1\n"
      "C:* #Ifs= 1 Cfg#= 1 Atr=e0 MxPwr=  0mA\n"
      "I:* If#= 0 Alt= 0 #EPs= 1 Cls=09(hub  ) Sub=00 Prot=00 Driver=hub\n"
      "E:  Ad=81(I) Atr=03(Int.) MxPS=   4 Ivl=256ms\n\n";
  std::snprintf(text, sizeof text,
                "T:  Bus=01 Lev=01 Prnt=01 Port=00 Cnt=01 Dev#=  2 Spd=480  "
                "MxCh= 0\n"
                "D:  Ver= 2.00 Cls=00(>ifc ) Sub=00 Prot=00 MxPS=64 #Cfgs=  1\n"
                "P:  Vendor=%04x ProdID=%04x Rev= 0.00\n"
                "S:  Manufacturer=USB Modem\n"
                "S:  Product=USB Modem\n"
                "C:* #Ifs=%2zu Cfg#= 1 Atr=a0 MxPwr=500mA\n",
                p.vendor, p.product, p.ports.size());
  out += text;
  for (size_t i = 0; i < p.ports.size(); ++i) {
    std::snprintf(text, sizeof text,
                  "I:* If#=%2zu Alt= 0 #EPs= 3 Cls=ff(vend.) Sub=ff Prot=ff "
                  "Driver=option\n",
                  i);
    out += text;
  }
  return out;
}

// The stand-in for one firmware tool: it appends "TIME NAME ARGS" to the
// tool log, and the module tools keep the kernel's module list
// ("/proc/modules") so that it shows what "rmmod" and "modprobe" left.
std::string tool_script(const std::string &name, const std::string &dir,
                        bool prints) {
  std::string s =
      script_head("Stand-in for the router's " + name + " tool, made by 3gsim.",
                  dir, name);
  if (name == "lsmod") {
    s += "echo 'Module                  Size  Used by'\n"
         "while read -r m size used rest; do\n"
         "  printf '%-20s %8s  %s\\n' \"$m\" \"$size\" \"$used\"\n"
         "done < \"$sim3g/../proc/modules\"\n";
  } else if (name == "rmmod") {
    s += "for m in \"$@\"; do\n"
         "  grep -v \"^$m \" \"$sim3g/../proc/modules\" > "
         "\"$sim3g/modules.new\"\n"
         "  cat \"$sim3g/modules.new\" > \"$sim3g/../proc/modules\"\n"
         "  rm -f \"$sim3g/modules.new\"\n"
         "done\n";
  } else if (name == "modprobe") {
    s += "m=\"$1\"\n"
         "grep -q \"^$m \" \"$sim3g/../proc/modules\" ||\n"
         "  echo \"$m 45056 0 - Live 0x0000000000000000\" >> "
         "\"$sim3g/../proc/modules\"\n";
  }
  if (prints) s += "cat \"$sim3g/bin/." + name + ".out\"\n";
  s += "exit 0\n";
  return s;
}

}  // namespace

Sandbox::Sandbox(std::string &error) {
  const char *tmp = std::getenv("TMPDIR");
  std::string base = tmp && *tmp ? tmp : "/tmp";
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  std::string templ = base + "/3gsim-XXXXXX";
  // The library takes LIB3G_ROOT only when it is a plain, short path, and
  // refuses every router path under any other root.
  if (templ[0] != '/' || !lib3g::tooling::root_is_valid(templ)) {
    error = "the sandbox root " + templ +
            " would not be taken by the library as LIB3G_ROOT " +
            "(an absolute path of letters, digits, '.', '_', '-' and '/', at "
            "most " +
            std::to_string(lib3g::tooling::kMaxRootLength) +
            " characters): set TMPDIR to such a directory";
    return;
  }
  std::vector<char> buffer(templ.begin(), templ.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr) {
    error = "cannot make the sandbox root in " + base + ": " +
            std::strerror(errno) + " (set TMPDIR to a directory you can write)";
    return;
  }
  root_ = buffer.data();
}

Sandbox::~Sandbox() { remove(); }

void Sandbox::remove() {
  if (root_.empty() || kept_) return;
  std::error_code ec;
  // remove_all does not follow the links to the pseudo-terminals.
  fs::remove_all(root_, ec);
  root_.clear();
}

bool Sandbox::write(const std::string &path, const std::string &content,
                    std::string &error, bool executable) {
  const std::string full = at(path);
  std::error_code ec;
  fs::create_directories(fs::path(full).parent_path(), ec);
  std::ofstream out(full, std::ios::binary | std::ios::trunc);
  out << content;
  out.close();
  if (!out) {
    error = "cannot write " + full;
    return false;
  }
  if (executable) ::chmod(full.c_str(), 0755);
  return true;
}

bool Sandbox::link(const std::string &target, const std::string &path,
                   std::string &error) {
  const std::string full = at(path);
  std::error_code ec;
  fs::create_directories(fs::path(full).parent_path(), ec);
  fs::remove(full, ec);
  if (::symlink(target.c_str(), full.c_str()) != 0) {
    error = "cannot link " + full + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

bool Sandbox::build(const ModemProfile &p,
                    const std::map<std::string, std::string> &pty,
                    std::string &error) {
  std::error_code ec;
  for (const char *d : {"/dev", "/etc", "/var/dev", "/var/config", "/var/run",
                        "/tmp", "/proc/bus/usb", "/var/varstore", "/3gsim/bin"})
    fs::create_directories(at(d), ec);
  // Device nodes: /dev/ttyUSB0 is the pseudo-terminal. The router's links
  // go through /var/dev as on the router: /dev/modem -> /var/dev/modem ->
  // the device. The /var/dev links are written ".//ttyUSB0" so that the
  // firmware's "ls -al | awk | cut -d '/' -f3" still finds the device name
  // in the third field, as it does for "/dev/ttyUSB0" on the router; the
  // extra /var/dev/ttyUSB0 link resolves them.
  for (const Port &port : p.ports) {
    auto it = pty.find(port.name);
    if (it == pty.end()) {
      error = "no pseudo-terminal for " + port.name;
      return false;
    }
    if (!link(it->second, port.device(), error)) return false;
    if (!link("../../dev/" + port.name, "/var/dev/" + port.name, error))
      return false;
    for (const std::string &l : port.links) {
      const std::string base = l.substr(5);
      if (base == "modem" || base == "modem2") {
        if (!link(".//" + port.name, "/var/dev/" + base, error)) return false;
      } else if (!link("../var/dev/" + port.name, l, error)) {
        return false;
      }
    }
  }
  // The router's fixed links; /var/dev/modem2 may be left to the library.
  if (!fs::exists(at("/dev/modem"), ec) &&
      !link("../var/dev/modem", "/dev/modem", error))
    return false;
  if (!fs::is_symlink(at("/dev/modem2"), ec) &&
      !link("../var/dev/modem2", "/dev/modem2", error))
    return false;

  if (p.has_usb) {
    // With udev played, lib3g-hotplug writes the record itself.
    char line[64];
    std::snprintf(line, sizeof line, "1 %x %x\n", p.vendor, p.product);
    if (!p.udev && !write("/var/usbserial", line, error)) return false;
    if (!write("/proc/bus/usb/devices", usb_device_list(p), error))
      return false;
    if (!usb_device(p, true, error) ||
        !write(std::string(kUsbDriverDir) + "/unbind", "", error) ||
        !write(std::string(kUsbDriverDir) + "/bind", "", error))
      return false;
  }
  for (const auto &[path, content] : p.files)
    if (!write(path, content, error)) return false;

  // The kernel's module list, kept by the rmmod and modprobe stand-ins.
  std::string modules;
  for (const std::string &m : p.modules)
    modules += m + " 45056 0 - Live 0x0000000000000000\n";
  if (!write("/proc/modules", modules, error)) return false;
  if (!write("/3gsim/tools.log", "", error)) return false;
  return write_tools(p, error) && fill_store(p, error);
}

std::string Sandbox::find_firmware(const std::string &name) const {
  for (const std::string &d : firmware_dirs_) {
    const std::string path = d + "/" + name;
    if (::access(path.c_str(), X_OK) == 0) return path;
  }
  return "";
}

bool Sandbox::write_tools(const ModemProfile &p, std::string &error) {
  const std::string dir = root_ + "/3gsim";
  auto real = [&](const std::string &t) {
    const std::string program = find_firmware(t);
    if (program.empty()) {
      std::string where;
      for (const std::string &d : firmware_dirs_)
        where += (where.empty() ? "" : ", ") + d;
      error = "the firmware program " + t + " is not in " +
              (where.empty() ? "(nowhere)" : where) +
              " (build it, or give the profile the line \"tools stand-in\")";
      return false;
    }
    return write("/3gsim/bin/" + t, real_tool_script(t, dir, program), error,
                 true);
  };
  // The data link's programs where 3g-action looks for them: chat is
  // Debian's own; pppd a stand-in, unless the profile's network side is
  // the operator's real pppd: then the router runs the real one too (a
  // kernel with PPP, as in the PPP VM), and a real PPP link crosses.
  const bool real_ppp =
      !p.network.empty() && p.network.size() >= kNetworkPppd.size() &&
      std::equal(kNetworkPppd.begin(), kNetworkPppd.end(), p.network.begin());
  if (real_ppp) {
    if (::access(kPppd, X_OK) != 0) {
      error = std::string(
                  "the profile's network side is the operator's pppd, but ") +
              kPppd + " is not installed here (apt-get install ppp)";
      return false;
    }
    if (!link(kPppd, "/usr/sbin/pppd", error)) return false;
  } else if (!write("/usr/sbin/pppd", pppd_script(dir), error, true)) {
    return false;
  }
  if (::access(kChat, X_OK) == 0) {
    if (!link(kChat, "/usr/sbin/chat", error)) return false;
  } else if (!write("/usr/sbin/chat", missing_chat_script(dir), error, true)) {
    return false;
  }
  // Stand-in profiles get the hot-plug program too where it was built.
  if ((!p.stand_in_firmware || !find_firmware(kHotplugProgram).empty()) &&
      !real(kHotplugProgram))
    return false;
  for (const std::string &t : kTools) {
    const bool firmware =
        std::find(kFirmwarePrograms.begin(), kFirmwarePrograms.end(), t) !=
        kFirmwarePrograms.end();
    if (firmware && !p.stand_in_firmware) {
      if (!real(t)) return false;
      continue;
    }
    auto out = p.tool_output.find(t);
    const bool prints = out != p.tool_output.end();
    if (prints && !write("/3gsim/bin/." + t + ".out", out->second, error))
      return false;
    if (!write("/3gsim/bin/" + t, tool_script(t, dir, prints), error, true))
      return false;
  }
  return true;
}

bool Sandbox::usb_device(const ModemProfile &p, bool present,
                         std::string &error) {
  const std::string dir = std::string(kUsbDeviceDir) + "/" + kUsbBusId;
  if (!present) {
    std::error_code ec;
    fs::remove_all(at(dir), ec);
    return true;
  }
  char id[16];
  std::snprintf(id, sizeof id, "%04x\n", static_cast<unsigned>(p.vendor));
  if (!write(dir + "/idVendor", id, error)) return false;
  std::snprintf(id, sizeof id, "%04x\n", static_cast<unsigned>(p.product));
  return write(dir + "/idProduct", id, error) &&
         write(dir + "/busnum", "1\n", error) &&
         write(dir + "/devpath", "1\n", error);
}

bool Sandbox::fill_store(const ModemProfile &p, std::string &error) {
  ::setenv("VARSTORE_DIR", store_dir().c_str(), 1);
  const int h = open_varstore(0, 0);
  if (h < 0) {
    error = "cannot open the store in " + store_dir();
    return false;
  }
  bool ok = true;
  auto put_int = [&](uint32_t key, int32_t v) {
    ok = ok && write_varstore(h, key, &v, sizeof v, 0) == 0;
  };
  if (p.has_usb && !p.udev) {
    put_int(KEY_MODEM_VID, p.vendor);
    put_int(KEY_MODEM_PID, p.product);
  }
  for (const StoreValue &v : p.store) {
    if (v.is_int) {
      put_int(v.key, v.number);
    } else {
      ok = ok && write_varstore(h, v.key, v.text.c_str(),
                                static_cast<int>(v.text.size() + 1), 0) == 0;
    }
  }
  close_varstore(h);
  if (!ok) error = "cannot fill the store in " + store_dir();
  return ok;
}

}  // namespace sim3g
