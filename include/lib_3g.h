/*
 * lib_3g: USB 3G modem control for the router firmware.
 *
 * Every function here is synchronous and runs in the caller's process. The
 * library keeps no state between calls: what must outlive a call lives in the
 * configuration store (see varstore.h) or in small files under /var and /tmp.
 *
 * Conventions: 0 (or a count) means success, -1 failure, -99 an undetermined
 * answer; the comment above each function says what it returns. A "PIN
 * state" is 1 SIM ready, 0 PIN or PUK needed, -1 no SIM or a SIM error,
 * -99 undetermined. A "response buffer" is a caller buffer of LIB3G_REPLY_SIZE bytes,
 * cleared by the caller; the transport writes at most LIB3G_REPLY_SIZE - 1
 * reply bytes into it. Functions taking a store handle use the caller's open
 * handle and never close it.
 *
 * This header compiles as C99 and as C++.
 */
#ifndef LIB_3G_H
#define LIB_3G_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define LIB3G_API __attribute__((visibility("default")))
#else
#define LIB3G_API
#endif

/* Size of an AT response buffer. */
#define LIB3G_REPLY_SIZE 4096
/* Size of the model-name and version buffers the caller passes. */
#define LIB3G_NAME_SIZE 128
/* Size of the IMSI buffer passed to get_imsi. */
#define LIB3G_IMSI_SIZE 32
/* get_3g_ifname writes at most this many characters plus a terminator. */
#define LIB3G_IFNAME_MAX 15

/* ---- Configuration keys: settings (written by the firmware) ---- */
#define KEY_PIN_CODE           0x001e0004u /* string, SIM PIN, empty: none */
#define KEY_PREFER_MODE        0x001e0015u /* int, preferred network mode */
#define KEY_PREFER_MODE_ENABLE 0x001e001au /* int, 1: apply it at open */
#define KEY_MARKET_PROFILE     0x001e0030u /* int, market profile */
#define KEY_RECOVERY_MODE      0x001e0033u /* int, 255: radio off/on */
#define KEY_DEFAULT_PIN        0x001e0060u /* string, profiles 11 and 12 */
#define KEY_PIN_FAIL_COUNT     0x001e0061u /* int, failed PIN entries */
#define KEY_OPLOCK_ENABLE      0x001e1000u /* int, 1: operator lock on */
#define KEY_OPLOCK_MCC_BASE    0x001e1001u /* string[8], + index 0..7 */
#define KEY_OPLOCK_MNC_BASE    0x001e1101u /* string[8], + index 0..7 */
#define KEY_OPLOCK_MCC(i)      (KEY_OPLOCK_MCC_BASE + (uint32_t)(i))
#define KEY_OPLOCK_MNC(i)      (KEY_OPLOCK_MNC_BASE + (uint32_t)(i))
#define KEY_OPLOCK_ENTRIES     8
#define KEY_AT_DEBUG_LOG       0x001e2492u /* int, 1: log every exchange */

/* ---- Configuration keys: status (published by the library) ---- */
#define KEY_3G_LINK_STATUS   0x801e0700u /* int, kept by the firmware */
#define KEY_3G_STATE         0x801e0a00u /* int, 4 opening, 1 done */
#define KEY_CARD_MODEL_NAME  0x801e0d00u /* string */
#define KEY_SIGNAL_STRENGTH  0x801e0e00u /* int, percent */
#define KEY_NETWORK_NAME     0x801e1000u /* string */
#define KEY_3G_ERROR_CODE    0x801e1100u /* int, last bring-up error */
#define KEY_SERVICE_TYPE     0x801e1300u /* int */
#define KEY_MODEM_VID        0x801e1400u /* int, written by the firmware */
#define KEY_MODEM_PID        0x801e1500u /* int, written by the firmware */
#define KEY_DEVICE_LOCKED    0x801e1600u /* int, 1: operator lock refused */
#define KEY_STATUS_MONITOR   0x801e1800u /* int */
#define KEY_REG_STATUS       0x801e1900u /* int, 5 roaming */
#define KEY_VOICE_REG_STATUS 0x801e1a00u /* int */
#define KEY_SIM_STATUS       0x801e5001u /* int, 0 PIN, 1 ready, 2 none */
#define KEY_MODEM_FSN        0x801e5100u /* string */
#define KEY_GS_TEMPERATURE   0x801e5200u /* string */
#define KEY_GS_SYSTEM_MODE   0x801e5201u /* string */
#define KEY_GS_WCDMA_BAND    0x801e5202u /* string */
#define KEY_GS_WCDMA_CHANNEL 0x801e5203u /* string */
#define KEY_GS_GMM_STATE     0x801e5204u /* string */
#define KEY_GS_MM_STATE      0x801e5205u /* string */
#define KEY_GS_RX_LEVEL      0x801e5206u /* string */
#define KEY_IMSI             0x801e5300u /* string */
#define KEY_HW_VERSION       0x801e5400u /* string */
#define KEY_PLMN_MCC         0x801e5500u /* string */
#define KEY_PLMN_MNC         0x801e5600u /* string */
#define KEY_CELL_ID          0x801e5700u /* string */
#define KEY_PSC              0x801e5800u /* string */
#define KEY_HSUPA_CATEGORY   0x801e5900u /* string */
#define KEY_HSDPA_CATEGORY   0x801e5a00u /* string */
#define KEY_RSCP             0x801e5b00u /* string */
#define KEY_3G_INIT_DONE     0x8001000eu /* int, 1 once an open completed */

/* ---- Configuration keys: the APN of the data link (auto_apn) ----
 * Settings, written by the firmware's pages: the APN, user name and password
 * the user set; an empty KEY_APN leaves the choice to auto_apn. Status,
 * published by auto_apn: what the link is dialled with, the user's setting
 * when there is one, else the internet APN of the SIM's operator from the
 * mobile broadband provider database. Strings of at most LIB3G_APN_SIZE
 * bytes with the terminator. */
#define LIB3G_APN_SIZE          64
#define KEY_APN                 0x001e3100u /* string, user's APN; "" auto */
#define KEY_APN_USER            0x001e3101u /* string, with the user's APN */
#define KEY_APN_PASSWORD        0x001e3102u /* string, with the user's APN */
#define KEY_3G_APN              0x801e6100u /* string, the APN to dial */
#define KEY_3G_APN_USER         0x801e6101u /* string, its user name */
#define KEY_3G_APN_PASSWORD     0x801e6102u /* string, its password */
#define KEY_3G_APN_SOURCE       0x801e6103u /* int, LIB3G_APN_FROM_... */
#define KEY_3G_APN_OPERATOR     0x801e6104u /* string, database's operator */
#define KEY_3G_APN_NETWORK      0x801e6105u /* string, MCC+MNC it matched */
#define LIB3G_APN_FROM_NONE     0 /* no APN: none set, none in the database */
#define LIB3G_APN_FROM_USER     1 /* the user's KEY_APN */
#define LIB3G_APN_FROM_DATABASE 2 /* the provider database */
#define LIB3G_APN_FROM_CDMA \
  3 /* none applies: a CDMA (EV-DO) card dials
                                     without an APN; its IMSI is not asked */

/* ---- Configuration keys: the data link and its keeper (3g-action) ----
 * 3g-action's supervisor keeps the link up: it dials again after growing
 * pauses and climbs a ladder of steps when redials fail (radio off and on,
 * reset_modem, a new open, the stick's USB reset), each at most once per
 * its gap; it gives up for good only where retrying cannot help. Settings
 * (unset: the default in brackets; seconds): */
#define KEY_LINK_KEEP        0x001e4000u /* int, 0: dial once [1] */
#define KEY_LINK_PAUSE_FIRST 0x001e4001u /* int, first pause [5] */
#define KEY_LINK_PAUSE_MAX   0x001e4002u /* int, cap of the pause [40] */
#define KEY_LINK_REDIALS     0x001e4003u /* int, failed redials before a step [3] */
#define KEY_LINK_RADIO_GAP   0x001e4004u /* int, radio off/on; -1 off [120] */
#define KEY_LINK_RESET_GAP   0x001e4005u /* int, reset_modem; -1 off [600] */
#define KEY_LINK_OPEN_GAP \
  0x001e4006u /* int, open_3g_connection; -1 off [300] */
#define KEY_LINK_USB_GAP       0x001e4007u /* int, USB unbind/bind; -1 off [1800] */
#define KEY_LINK_ECHO_INTERVAL 0x001e4008u /* int, LCP echo period [10] */
#define KEY_LINK_ECHO_FAILURE  0x001e4009u /* int, unanswered echoes [3] */
/* Status, published by 3g-action: */
#define KEY_LINK_STATE   0x801e6300u /* int, LIB3G_LINK_... */
#define KEY_LINK_REASON  0x801e6301u /* string, why ("no-carrier", "pin", ...) */
#define KEY_LINK_ADDRESS 0x801e6302u /* string, the link's IPv4 address */
#define KEY_LINK_DNS1    0x801e6303u /* string, the network's first DNS */
#define KEY_LINK_DNS2    0x801e6304u /* string, its second */
#define KEY_LINK_SINCE   0x801e6305u /* int, epoch seconds the state began */
#define KEY_LINK_ATTEMPTS \
  0x801e6306u /* int, dials since the link was last up */
#define KEY_LINK_RX_BYTES   0x801e6307u /* string, decimal bytes received */
#define KEY_LINK_TX_BYTES   0x801e6308u /* string, decimal bytes sent */
#define KEY_LINK_STEP       0x801e6309u /* string, last ladder step "STEP EPOCH" */
#define LIB3G_LINK_DOWN     0 /* not kept: stopped, or never started */
#define LIB3G_LINK_DIALLING 1 /* chat dials, or PPP negotiates */
#define LIB3G_LINK_UP       2 /* the link has its address */
#define LIB3G_LINK_WAITING  3 /* pausing before the next dial (or a step) */
#define LIB3G_LINK_GIVEN_UP 4 /* stopped for good: KEY_LINK_REASON says why */

/* ---- Configuration keys: the SIM's lock and its PIN tries ----
 * The router never spends a PIN or PUK try the user did not ask for: it
 * never answers a SIM that asks for its PUK (or PUK2) with the PIN, never
 * sends a PIN that this SIM has refused before (until the stored PIN
 * changes or another SIM is inserted), and never enters a PIN by itself
 * when the SIM has fewer than LIB3G_PIN_MIN_TRIES tries left. Status,
 * published at every SIM check (get_pin_status, get_sim_status, the open)
 * and by get_pin_tries: */
#define KEY_SIM_LOCK         0x801e6200u /* int, LIB3G_SIM_LOCK_... */
#define KEY_SIM_PIN_TRIES    0x801e6201u /* int, PIN tries left, -1 unknown */
#define KEY_SIM_PUK_TRIES    0x801e6202u /* int, PUK tries left, -1 unknown */
#define KEY_SIM_PIN_WITHHELD 0x801e6203u /* int, LIB3G_PIN_WITHHELD_... */
/* Kept by the library where it survives a power cut (a setting): which
 * PIN the SIM refused, as a digest of the PIN with the SIM's identity (its
 * ICCID, else the modem's USB ID and IMEI); never the PIN itself. Removing
 * the key lets the open try the same PIN on the same SIM once more. */
#define KEY_PIN_REFUSED        0x001e0062u /* string, digests; "" none */
#define LIB3G_SIM_LOCK_UNKNOWN (-1) /* no answer, no SIM, or a SIM error */
#define LIB3G_SIM_LOCK_READY   0    /* the SIM takes no code */
#define LIB3G_SIM_LOCK_PIN     1    /* the SIM waits for its PIN */
#define LIB3G_SIM_LOCK_PUK     2    /* the SIM waits for its PUK (or PUK2) */
#define LIB3G_SIM_LOCK_BLOCKED 3 /* no PUK try left: only the operator helps */
#define LIB3G_PIN_WITHHELD_NO \
  0 /* nothing withheld: no PIN needed, or one sent */
#define LIB3G_PIN_WITHHELD_NONE_SET \
  1 /* a PIN is needed and none is configured */
#define LIB3G_PIN_WITHHELD_REFUSED 2 /* this SIM refused this PIN before */
#define LIB3G_PIN_WITHHELD_FEW_TRIES \
  3                              /* fewer than LIB3G_PIN_MIN_TRIES tries left */
#define LIB3G_PIN_WITHHELD_PUK 4 /* the SIM waits for its PUK, or is blocked */
#define LIB3G_PIN_WITHHELD_OTHER_CODE \
  5 /* the SIM asks for another code (PIN2) */
#define LIB3G_PIN_MIN_TRIES 2
/* An unblock PUK is LIB3G_PUK_DIGITS digits; a PIN 4 to 8. */
#define LIB3G_PUK_DIGITS 8

/* ---- AT transport ---- */
/* Sends command (ending in "\r") on port and collects the reply until a
 * whole wait passes in silence; a modem that says nothing at its usual
 * line speed is asked once more at the other. Returns the number of reply
 * bytes written into reply (at most LIB3G_REPLY_SIZE - 1); 0 when the
 * modem said nothing, or when another process held the shared port
 * "/dev/modem2" (or "/dev/ttyIPWp8") through five tries (about 5 s: a
 * waiter is woken the moment the lock is freed, and the library's callers
 * take the port in the order they came);
 * -1 for a NULL argument, a store that cannot be opened, a port that cannot
 * be opened or is not a terminal, or a command that cannot be written. */
LIB3G_API int send_AT_command(const char *port, const char *command,
                              char *reply, int wait_seconds,
                              int wait_microseconds);
/* As send_AT_command, for the SMS tool: when the modem echoes "AT+CMGS=",
 * message is sent after it and ended with Ctrl-Z, and the reply to it is
 * collected. The reply so far is printed on standard output as it comes.
 * Returns the reply's byte count; 0 when the modem said nothing or the
 * shared port "/dev/modem2" stayed held through ten tries; -1 for a NULL
 * port, command or reply, a port that cannot be used, or a failed write. */
LIB3G_API int send_AT_command_msg(const char *port, const char *command,
                                  char *reply, int wait_seconds,
                                  int wait_microseconds, const char *message);
/* Takes the shared port's lock "/tmp/atcmd_lock" for the caller, who holds
 * it past the call until atcmd_unlock. Returns 0 when taken (also when no
 * lock file can be made at all: the caller then goes ahead without one),
 * 1 when another process holds it; it does not wait. */
LIB3G_API int atcmd_lock(void);
/* Removes the lock file. 0 when removed, -1 when there was none or it
 * cannot be removed. */
LIB3G_API int atcmd_unlock(void);

/* ---- Device identity and families ---- */
/* The attached modem's USB ID: KEY_MODEM_VID and KEY_MODEM_PID from the
 * store, or the line of "/var/usbserial" when the store's vendor is 0 or
 * unset. Returns 0; -1 (IDs untouched) for a NULL argument, a missing
 * "/var/usbserial" or a store that cannot be opened. */
LIB3G_API int get_usbserial_id(int *vendor, int *product);
/* The card ID of "/var/config/card_id" ("1fe0 0003"); only the fields the
 * line gives are written. Returns 0 (also for an empty file); -1 for a NULL
 * argument or a missing file. */
LIB3G_API int get_card_id(int *card_vendor, int *card_product);
/* 1 when a USB ID or a card ID names a modem, else 0. */
LIB3G_API int check_3g_card_exist(void);
/* 1 when the stored USB ID is a Flash-OFDM card, 0 when not, -1 when the
 * store cannot be opened. */
LIB3G_API int is_flash_ofdm(void);
/* Family tests on a USB ID: 1 when it belongs to the family, else 0. */
LIB3G_API int is_option_card(int vendor, int product);
/* The attached modem (get_usbserial_id): 1 TD-SCDMA, else 0. */
LIB3G_API int is_tdscdma_card(void);
LIB3G_API int is_evdo_card(int vendor, int product);
LIB3G_API int is_builtin_module_card(int vendor, int product);
/* 1 for the modems whose operator is asked for in the short alphanumeric
 * form, else 0. */
LIB3G_API int change_3g_network_name(int vendor, int product);

/* ---- USB serial interface roles, for the firmware's hot-plug handling ----
 * What the firmware links interface interface_number (udev's
 * ID_USB_INTERFACE_NUM) of the USB modem vendor:product as, a set of bits:
 * LIB3G_PORT_DATA "/var/dev/modem", LIB3G_PORT_STATUS "/var/dev/modem2"
 * (both for a modem whose one port serves both), LIB3G_PORT_NONE nothing;
 * -1 when the device is no modem the library knows. */
#define LIB3G_PORT_NONE   0
#define LIB3G_PORT_DATA   1
#define LIB3G_PORT_STATUS 2
LIB3G_API int get_usb_port_role(int vendor, int product, int interface_number);

/* ---- USB device list probes ("/proc/bus/usb/devices") ---- */
/* 1 when the device's block carries the string "Manufacturer=" text (the
 * serial-number or product string for the devices that need it), and also
 * when the list is missing or does not name the device; 0 when the device
 * is seen to carry another string. */
LIB3G_API int check_3g_card(int vendor, int product, const char *text);
/* With flag 1: 2 when the device shows a mass-storage interface (a modem
 * still in its installer mode), 1 when it is listed without one, 0 when it
 * is not listed or the list is missing. 0 for any other flag. */
LIB3G_API int check_modem(int flag, int vendor, int product);
/* 1 when the device shows an RNDIS interface (a Windows Mobile phone shared
 * as a modem); then "/var/config/is_wm" is written. Else 0. */
LIB3G_API int check_WM_system(int vendor, int product);
/* The number in "/var/config/is_wm" (1 after check_WM_system found one),
 * 0 without the file. */
LIB3G_API int is_WM_system(void);
/* 0 when a Huawei E1550 (12d1:1001) is listed and its maker string is not
 * Eston Technologies (which sells a product under the same ID), else 1. */
LIB3G_API int check_mlw_modem(void);

/* ---- Card model naming; name is LIB3G_NAME_SIZE bytes ---- */
/* Names the modem into name and publishes KEY_CARD_MODEL_NAME. Returns 0
 * when a name was published or read back, and when the modem gave no name
 * without an error; -1 for a NULL name, an "AT+CGMM" answer of at most two
 * characters, or no name at all (name "N/A", KEY_3G_ERROR_CODE 3). */
LIB3G_API int get_card_model_name(int handle, char *name, int wait_seconds,
                                  int wait_microseconds);
/* 1 when name is really an echoed command or an unsolicited report
 * ("AT+CGMM", "^BOOT:...", "+CSQ: 17,99"), never to be shown as a model
 * name; else 0 (also for NULL). */
LIB3G_API int is_bad_card_model_name(const char *name);

/* ---- Status queries ---- */
/* The signal in percent (0-100), also published as KEY_SIGNAL_STRENGTH. A
 * raw "+CSQ:" figure the conversion does not know is returned as it is,
 * unpublished. A silent modem: the figure published last (-1 when none).
 * -1 when the modem refuses the query (0 is then published) or the figure
 * cannot be read. */
LIB3G_API int get_3g_signal_strength(int handle, int wait_seconds,
                                     int wait_microseconds);
/* The IPWireless card's quality figures into *third and *fourth (each only
 * when the answer has it; NULL skips it). 0, or -1 without an answer that
 * gives them. */
LIB3G_API int get_ipwireless_signal_quality(int *third, int *fourth);
/* The operator's name into name (LIB3G_NAME_SIZE bytes) and the radio
 * technology into *service_type (-1 when the modem names none), both also
 * published (KEY_NETWORK_NAME, KEY_SERVICE_TYPE). Returns 0, also when the
 * modem gave no operator; -1 for a NULL argument or an answer that cannot
 * be taken (too long a name, no "+COPS:"). */
LIB3G_API int get_3g_network_name(int handle, char *name, int *service_type);
/* For a TelstraClear SIM (by its IMSI) writes "TelstraClear" into name
 * (unless NULL) and KEY_NETWORK_NAME; otherwise changes nothing. Returns 0. */
LIB3G_API int get_provider_name(int handle, char *name);
/* The Indonesian network an IMSI beginning with 510 names, into name: 0;
 * any other IMSI writes "N/A": -1. -1 for a NULL name. */
LIB3G_API int get_ind_network_name(char *name);
/* Asks "/dev/modem" for its operator, up to three times five seconds apart:
 * 1 an operator is selected, 0 none is, 3 no usable answer. */
LIB3G_API int check_cops_string_isp(void);
/* The SIM's IMSI into imsi (LIB3G_IMSI_SIZE bytes), from the cache
 * "/var/config/imsi" when there is one, else from the modem (then cached).
 * Returns 0, also when the modem answered without digits (imsi untouched);
 * -1 for a NULL imsi, a store that cannot be opened, or a modem that is
 * silent or refuses. */
LIB3G_API int get_imsi(char *imsi);
/* The radio function level of "+CFUN:" (1 on, 0 or 4 off); 1 when it
 * cannot be read. */
LIB3G_API int get_cfun_status(void);
/* The data mode of "+CRM:"; 1 when it cannot be read. */
LIB3G_API int get_crm_status(void);
/* The registration status of "+CREG:" (1 home, 5 roaming, ...), also its
 * digit into status (at least 2 bytes, unless NULL), KEY_VOICE_REG_STATUS
 * and a file. A silent modem: KEY_REG_STATUS as stored (-1 when unset).
 * -1 for an answer without a status. */
LIB3G_API int get_register_status(int handle, char *status);
/* 1 attached to the packet service, 0 detached or no answer. */
LIB3G_API int get_cgatt_value(void);
/* The firmware version into version (LIB3G_NAME_SIZE bytes), also cached;
 * a modem too busy to answer gives the cached one. Returns 0 (also when
 * the answer holds no version line: version untouched); -1 for a NULL
 * version, a refused query, or no answer and no cache. */
LIB3G_API int get_3g_card_version(char *version);
/* Publish the serial number and hardware version (get_modem_info) and the
 * extended radio figures (get_extra_3g_status, KEY_GS_... and others).
 * Return 1, or -1 when a reply said ERROR (the other figures are still
 * published). */
LIB3G_API int get_modem_info(int handle);
LIB3G_API int get_extra_3g_status(int handle);
/* The prepaid balance by USSD "*100#": 1 credit left, 0 none, -1 unknown
 * (no answer, or none that gives a balance). */
LIB3G_API int chk_prepaid_value(void);

/* ---- SIM and PIN ---- */
/* The PIN state (see Conventions) the modem reports; -1 also when the store
 * cannot be opened. */
LIB3G_API int get_pin_status(void);
/* One SIM probe, chosen by the command atcmd contains ("AT+CPIN?",
 * "AT+CAD?" or "AT*SKT*PIN?"); only the probe's own command is sent. Returns the PIN state, -99
 * for any other atcmd, -1 when the store cannot be opened. A PIN needed
 * sets KEY_3G_ERROR_CODE, a ready SIM clears it. */
LIB3G_API int get_sim_status(const char *atcmd);
/* Enters KEY_PIN_CODE over the modem's diagnostic channel (for the modems
 * that take it there), then waits (five tries) for a signal. Returns the PIN state; -99
 * for a modem without such an entry, -1 when the store cannot be opened. */
LIB3G_API int usb_pin_control(void);
/* Appends the PIN's diagnostic block (16 hex digits) to the text in out,
 * which must have room for 17 more bytes. Returns out (NULL when out is
 * NULL), or (char *)-1 when the store cannot be opened: test for that value
 * before using the result. */
LIB3G_API char *get_pin_code(char *out);
/* Asks the modem for the tries left of the SIM's PIN and PUK (AT+CPINR,
 * or the family's own query) and publishes KEY_SIM_PIN_TRIES and
 * KEY_SIM_PUK_TRIES; a SIM waiting for its PUK with none left is published
 * as blocked in KEY_SIM_LOCK. Call it after get_pin_status, which
 * publishes the lock. Enters nothing. Returns the lock
 * (LIB3G_SIM_LOCK_...), -1 also for a negative handle. */
LIB3G_API int get_pin_tries(int handle);
/* Only on the user's request: unblocks a SIM that waits for its PUK with
 * AT+CPIN="PUK","NEW_PIN", and on success stores new_pin as KEY_PIN_CODE
 * (and forgets KEY_PIN_REFUSED). puk must be LIB3G_PUK_DIGITS digits and
 * new_pin 4 to 8 digits; nothing is sent otherwise, nor when the SIM does
 * not ask for its PUK. Returns LIB3G_UNBLOCK_...; the PUK is never kept,
 * logged or shown. */
#define LIB3G_UNBLOCK_DONE 0 /* the SIM took the PUK; the new PIN is stored */
#define LIB3G_UNBLOCK_BAD_CODE \
  (-1) /* a PUK or PIN of the wrong form: nothing sent */
#define LIB3G_UNBLOCK_NOT_ASKED \
  (-2) /* the SIM does not wait for its PUK: nothing sent */
#define LIB3G_UNBLOCK_REFUSED \
  (-3) /* the SIM refused the PUK (one PUK try spent) */
#define LIB3G_UNBLOCK_NO_ANSWER (-4) /* the modem gave no usable answer */
#define LIB3G_UNBLOCK_NO_STORE \
  (-5) /* the store cannot be opened: nothing sent */
#define LIB3G_UNBLOCK_NOT_STORED \
  (-6) /* the SIM took the PUK and the new PIN, but the
                                         store refused the new PIN: set KEY_PIN_CODE */
LIB3G_API int unblock_sim_pin(int handle, const char *puk, const char *new_pin);
/* 1 when the SIM may be used (the operator lock is off, or the IMSI begins
 * with an allowed MCC and MNC), 0 when the lock refuses it. */
LIB3G_API int check_operator_lock(int handle);

/* ---- Connection bring-up ---- */
/* Brings the modem up and hands it over to the firmware's APN and status
 * tools. 0 when handed over (KEY_3G_STATE and KEY_3G_INIT_DONE 1), -1 when
 * refused or not brought up; the reason is in KEY_3G_ERROR_CODE,
 * KEY_SIM_STATUS or KEY_DEVICE_LOCKED. 0 is also returned where the modem
 * is handed over without a usable SIM: KEY_SIM_STATUS tells. */
LIB3G_API int open_3g_connection(int handle);
/* The readiness check: the sum of the weights of the items the modem
 * reported, 1 model name, 3 signal, 5 operator (9 all, 0 none); always 0
 * under market profile 18, which only publishes them. */
LIB3G_API int check_modem_info(int handle);
/* Sends the modem's command for KEY_PREFER_MODE, if it has one. Returns
 * 0. */
LIB3G_API int set_3g_prefer_mode(int handle);
/* For the modems that need it, stops the link ("3g-action stop") and
 * resets the modem. Returns 0. */
LIB3G_API int reset_modem(void);
/* Compares the devices behind "/var/dev/modem" and "/var/dev/modem2" as
 * strcmp does: 0 when both name the same device, nonzero when they differ
 * (the usual case: two ports), -1 also when neither link exists. */
LIB3G_API int check_modem_link(void);
/* Waits up to 20 seconds for the backup link to stop. Returns 0. */
LIB3G_API int wait_backup_3g_to_stop(void);
/* The number in "/var/run/backup_status" (0 once the backup link has
 * stopped), 0 without the file. */
LIB3G_API int get_3g_backup_status(void);
/* KEY_3G_LINK_STATUS, 0 when unset. */
LIB3G_API int get_3g_link_status(int handle);
/* The number in "/var/config/3g_error", 0 without the file. */
LIB3G_API int get_3g_err_code(void);
/* Reads the 3G interface name of "/var/run/3g_ifname": at most
 * LIB3G_IFNAME_MAX (15) characters and a terminator, so name must hold
 * LIB3G_IFNAME_MAX + 1 (16) bytes. 0, or -1 for a NULL name or no name. */
LIB3G_API int get_3g_ifname(char *name);
/* Returns 0. */
LIB3G_API int get_3g_network_type(void);
/* address in network byte order. Returns inet_ntoa's static text, which
 * the next call overwrites. */
LIB3G_API char *my_ntoa(uint32_t address);
/* The address in network byte order; 0 for NULL or a text that is not an
 * address. */
LIB3G_API uint32_t my_aton(const char *text);

#ifdef __cplusplus
}
#endif

#endif /* LIB_3G_H */
