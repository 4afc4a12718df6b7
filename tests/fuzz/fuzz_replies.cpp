// Arbitrary bytes as the modem's replies to every exported function that
// talks to the modem. Input: a function selector byte, three setup bytes
// (modem, flags, market profile), then the replies, NUL-separated, one per
// exchange in order; silence after the last.
#include <cstdint>
#include <cstring>

#include "harness.h"
#include "lib_3g.h"

using l3gfuzz::Fields;
using l3gfuzz::Guarded;

namespace {

void call(uint8_t selector, int handle) {
  // Cases 0 to 25 are numbered and 26 falls to default; 27 wraps round to 0. The numbering is this
  // target's own: 11 is get_3g_card_version here but get_3g_signal_strength in fuzz_files.cpp, so
  // an input saved for one target means something else to the other.
  switch (selector % 27) {
    case 0: {
      Guarded name(LIB3G_NAME_SIZE);
      get_card_model_name(handle, name.data(), 0, 300000);
      name.check("get_card_model_name");
      break;
    }
    case 1:
      get_3g_signal_strength(handle, 0, 300000);
      break;
    // The smallest name buffer a caller may pass: 99 bytes.
    case 2: {
      Guarded name(99);
      int service = 0;
      get_3g_network_name(handle, name.data(), &service);
      name.check("get_3g_network_name");
      break;
    }
    case 3: {
      Guarded name(LIB3G_NAME_SIZE);
      get_provider_name(handle, name.data());
      name.check("get_provider_name");
      break;
    }
    case 4: {
      Guarded name(LIB3G_NAME_SIZE);
      get_ind_network_name(name.data());
      name.check("get_ind_network_name");
      break;
    }
    case 5:
      check_cops_string_isp();
      break;
    case 6: {
      Guarded imsi(LIB3G_IMSI_SIZE);
      get_imsi(imsi.data());
      imsi.check("get_imsi");
      break;
    }
    case 7:
      get_cfun_status();
      break;
    case 8:
      get_crm_status();
      break;
    case 9: {
      Guarded status(2);
      get_register_status(handle, status.data());
      status.check("get_register_status");
      break;
    }
    case 10:
      get_cgatt_value();
      break;
    case 11: {
      Guarded version(LIB3G_NAME_SIZE);
      get_3g_card_version(version.data());
      version.check("get_3g_card_version");
      break;
    }
    case 12:
      get_modem_info(handle);
      break;
    case 13:
      get_extra_3g_status(handle);
      break;
    case 14:
      chk_prepaid_value();
      break;
    case 15:
      get_pin_status();
      break;
    case 16:
      // One function has two selectors because the command is its argument: each keeps its command
      // fixed while the input varies the reply.
      get_sim_status("AT+CPIN?\r");
      break;
    case 17:
      get_sim_status("AT+CIMI\r");
      break;
    case 18:
      usb_pin_control();
      break;
    case 19:
      check_operator_lock(handle);
      break;
    case 20:
      open_3g_connection(handle);
      break;
    case 21:
      check_modem_info(handle);
      break;
    case 22:
      set_3g_prefer_mode(handle);
      break;
    case 23: {
      int third = 0, fourth = 0;
      get_ipwireless_signal_quality(&third, &fourth);
      break;
    }
    case 24:
      get_3g_link_status(handle);
      break;
    case 25:
      reset_modem();
      break;
    default: {
      Guarded reply(LIB3G_REPLY_SIZE);
      // This names the port itself instead of passing the handle, and the raw reply goes into a
      // buffer of exactly LIB3G_REPLY_SIZE bytes.
      send_AT_command("/dev/modem", "ATI\r", reply.data(), 0, 300000);
      reply.check("send_AT_command");
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Fields fields(data, size);
  l3gfuzz::Sandbox &box = l3gfuzz::sandbox();
  // The sandbox is shared between inputs, so it is reset before anything is read from this one.
  // The fakes it returns are not needed, as modem_from sets the replies.
  box.reset();
  const uint8_t selector = fields.byte();
  box.configure(fields);
  box.lay_out();
  // This must follow the selector and configure(), or their bytes would be taken for replies. With
  // "OK", NUL, "ERROR" left, the first exchange hears OK, the second ERROR and a third silence.
  box.modem_from(fields);
  call(selector, box.handle());
  // Checked after the call, so that it sees the state the library left behind.
  box.check();
  return 0;
}
