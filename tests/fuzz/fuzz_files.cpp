// Arbitrary bytes as the contents of every file the library reads. Input:
// a function selector byte, three setup bytes (modem, flags, market
// profile), then the files' contents, NUL-separated, in the order of
// kFiles; the modem answers every command with the field after them.
#include <cstdint>

#include "core/lock.h"
#include "harness.h"
#include "lib_3g.h"

using l3gfuzz::Fields;
using l3gfuzz::Guarded;

namespace {

// Position is part of the input format: the nth field becomes the nth file. Inserting or
// reordering a path gives saved inputs another meaning, and a longer list also moves the modem's
// answer, which follows the last file.
constexpr const char *kFiles[] = {
    "/var/usbserial",
    "/var/config/card_id",
    "/proc/bus/usb/devices",
    "/var/config/is_wm",
    "/var/config/imsi",
    "/var/config/3g_card_version",
    "/proc/ipw",
    "/var/run/3g_ifname",
    "/var/run/backup_status",
    "/var/config/3g_error",
    "/var/config/3g_signal_strength",
    "/var/config/3g_voice_register_status",
    "/var/config/modem",
    "/var/config/modem2",
    "/tmp/atcmd_lock",
    "/tmp/driver",
};

// Makes one library call per input, so a failure points at a single function. Cases 0 to 23 are
// numbered and 24 falls to default: selector 49 gives 49 % 25 = 24, usb_pin_control. A new case
// needs the modulus raised with it, which remaps saved inputs.
void call(uint8_t selector, int handle) {
  switch (selector % 25) {
    case 0: {
      int v = 0, p = 0;
      get_usbserial_id(&v, &p);
      break;
    }
    case 1: {
      int v = 0, p = 0;
      get_card_id(&v, &p);
      break;
    }
    case 2:
      check_3g_card_exist();
      break;
    case 3:
      is_tdscdma_card();
      break;
    case 4:
      check_3g_card(0x12d1, 0x1001, "Cls=ff");
      break;
    case 5:
      check_modem(1, 0x12d1, 0x1001);
      break;
    case 6:
      check_WM_system(0x12d1, 0x1001);
      break;
    case 7:
      is_WM_system();
      break;
    case 8:
      check_mlw_modem();
      break;
    case 9: {
      // The buffer has exactly the size the library's constant names, and is checked after the
      // call under the function's name.
      Guarded imsi(LIB3G_IMSI_SIZE);
      get_imsi(imsi.data());
      imsi.check("get_imsi");
      break;
    }
    case 10: {
      Guarded version(LIB3G_NAME_SIZE);
      get_3g_card_version(version.data());
      version.check("get_3g_card_version");
      break;
    }
    case 11:
      get_3g_signal_strength(handle, 0, 300000);
      break;
    case 12: {
      int third = 0, fourth = 0;
      get_ipwireless_signal_quality(&third, &fourth);
      break;
    }
    case 13: {
      Guarded name(LIB3G_IFNAME_MAX + 1);
      get_3g_ifname(name.data());
      name.check("get_3g_ifname");
      break;
    }
    case 14:
      get_3g_backup_status();
      break;
    case 15:
      get_3g_err_code();
      break;
    case 16:
      get_3g_link_status(handle);
      break;
    case 17:
      check_modem_link();
      break;
    case 18:
      get_3g_network_type();
      break;
    case 19: {
      Guarded status(2);
      get_register_status(handle, status.data());
      status.check("get_register_status");
      break;
    }
    case 20: {
      Guarded name(LIB3G_NAME_SIZE);
      get_card_model_name(handle, name.data(), 0, 300000);
      name.check("get_card_model_name");
      break;
    }
    case 21:
      wait_backup_3g_to_stop();
      break;
    // The shared-port lock as another process may have left it.
    case 22:
      // Given up without having been taken here, so it meets whatever the input put in
      // /tmp/atcmd_lock.
      lib3g::give_up_lock();
      break;
    case 23: {
      // The result needs a name: an unnamed temporary would be destroyed at the semicolon, not at
      // the end of the block.
      const lib3g::SharedPortLock lock = lib3g::take_lock(1);
      break;
    }
    default:
      usb_pin_control();
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Fields fields(data, size);
  l3gfuzz::Sandbox &box = l3gfuzz::sandbox();
  l3gtest::Fakes &fakes = box.reset();
  // The selector is read before configure() takes its setup bytes, and both before the files,
  // because each read uses up input.
  const uint8_t selector = fields.byte();
  box.configure(fields);
  for (const char *path : kFiles) {
    if (fields.done()) break;
    const std::string content = l3gfuzz::cut_pin(fields.next());
    // An empty field writes no file, so two NULs in a row skip a path: "a", NUL, NUL, "b" fills
    // /var/usbserial and /proc/bus/usb/devices and passes over /var/config/card_id.
    if (!content.empty()) box.write_file(path, content);
  }
  box.lay_out();
  const std::string answer = l3gfuzz::cut_pin(fields.next());
  fakes.modem.on("*", answer);
  call(selector, box.handle());
  box.check();
  return 0;
}
