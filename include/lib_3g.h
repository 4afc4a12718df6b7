/*
 * lib_3g: USB 3G modem control for the router firmware.
 *
 * Every function here is synchronous and runs in the caller's process. The
 * library keeps no state between calls: what must outlive a call lives in the
 * configuration store (see varstore.h) or in small files under /var and /tmp.
 *
 * Conventions: 0 (or a count) means success, -1 failure, -99 an undetermined
 * answer. A "response buffer" is a caller buffer of LIB3G_REPLY_SIZE bytes,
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
#define KEY_PIN_CODE            0x001e0004u /* string, SIM PIN, empty: none */
#define KEY_PREFER_MODE         0x001e0015u /* int, preferred network mode */
#define KEY_PREFER_MODE_ENABLE  0x001e001au /* int, 1: apply it at open */
#define KEY_MARKET_PROFILE      0x001e0030u /* int, market profile */
#define KEY_RECOVERY_MODE       0x001e0033u /* int, 255: radio off/on */
#define KEY_DEFAULT_PIN         0x001e0060u /* string, profiles 11 and 12 */
#define KEY_PIN_FAIL_COUNT      0x001e0061u /* int, failed PIN entries */
#define KEY_OPLOCK_ENABLE       0x001e1000u /* int, 1: operator lock on */
#define KEY_OPLOCK_MCC_BASE     0x001e1001u /* string[8], + index 0..7 */
#define KEY_OPLOCK_MNC_BASE     0x001e1101u /* string[8], + index 0..7 */
#define KEY_OPLOCK_MCC(i)       (KEY_OPLOCK_MCC_BASE + (uint32_t)(i))
#define KEY_OPLOCK_MNC(i)       (KEY_OPLOCK_MNC_BASE + (uint32_t)(i))
#define KEY_OPLOCK_ENTRIES      8
#define KEY_AT_DEBUG_LOG        0x001e2492u /* int, 1: log every exchange */

/* ---- Configuration keys: status (published by the library) ---- */
#define KEY_3G_LINK_STATUS      0x801e0700u /* int, kept by the firmware */
#define KEY_3G_STATE            0x801e0a00u /* int, 4 opening, 1 done */
#define KEY_CARD_MODEL_NAME     0x801e0d00u /* string */
#define KEY_SIGNAL_STRENGTH     0x801e0e00u /* int, percent */
#define KEY_NETWORK_NAME        0x801e1000u /* string */
#define KEY_3G_ERROR_CODE       0x801e1100u /* int, last bring-up error */
#define KEY_SERVICE_TYPE        0x801e1300u /* int */
#define KEY_MODEM_VID           0x801e1400u /* int, written by the firmware */
#define KEY_MODEM_PID           0x801e1500u /* int, written by the firmware */
#define KEY_DEVICE_LOCKED       0x801e1600u /* int, 1: operator lock refused */
#define KEY_STATUS_MONITOR      0x801e1800u /* int */
#define KEY_REG_STATUS          0x801e1900u /* int, 5 roaming */
#define KEY_VOICE_REG_STATUS    0x801e1a00u /* int */
#define KEY_SIM_STATUS          0x801e5001u /* int, 0 PIN, 1 ready, 2 none */
#define KEY_MODEM_FSN           0x801e5100u /* string */
#define KEY_GS_TEMPERATURE      0x801e5200u /* string */
#define KEY_GS_SYSTEM_MODE      0x801e5201u /* string */
#define KEY_GS_WCDMA_BAND       0x801e5202u /* string */
#define KEY_GS_WCDMA_CHANNEL    0x801e5203u /* string */
#define KEY_GS_GMM_STATE        0x801e5204u /* string */
#define KEY_GS_MM_STATE         0x801e5205u /* string */
#define KEY_GS_RX_LEVEL         0x801e5206u /* string */
#define KEY_IMSI                0x801e5300u /* string */
#define KEY_HW_VERSION          0x801e5400u /* string */
#define KEY_PLMN_MCC            0x801e5500u /* string */
#define KEY_PLMN_MNC            0x801e5600u /* string */
#define KEY_CELL_ID             0x801e5700u /* string */
#define KEY_PSC                 0x801e5800u /* string */
#define KEY_HSUPA_CATEGORY      0x801e5900u /* string */
#define KEY_HSDPA_CATEGORY      0x801e5a00u /* string */
#define KEY_RSCP                0x801e5b00u /* string */
#define KEY_3G_INIT_DONE        0x8001000eu /* int, 1 once an open completed */

/* ---- Configuration keys: the APN of the data link (auto_apn) ----
 * Settings, written by the firmware's pages: the APN, user name and password
 * the user set; an empty KEY_APN leaves the choice to auto_apn. Status,
 * published by auto_apn: what the link is dialled with, the user's setting
 * when there is one, else the internet APN of the SIM's operator from the
 * mobile broadband provider database. Strings of at most LIB3G_APN_SIZE
 * bytes with the terminator. */
#define LIB3G_APN_SIZE 64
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

/* ---- AT transport ---- */
LIB3G_API int send_AT_command(const char *port, const char *command,
                              char *reply, int wait_seconds,
                              int wait_microseconds);
LIB3G_API int send_AT_command_msg(const char *port, const char *command,
                                  char *reply, int wait_seconds,
                                  int wait_microseconds, const char *message);
LIB3G_API int atcmd_lock(void);
LIB3G_API int atcmd_unlock(void);

/* ---- Device identity and families ---- */
LIB3G_API int get_usbserial_id(int *vendor, int *product);
LIB3G_API int get_card_id(int *card_vendor, int *card_product);
LIB3G_API int check_3g_card_exist(void);
LIB3G_API int is_flash_ofdm(void);
LIB3G_API int is_option_card(int vendor, int product);
LIB3G_API int is_tdscdma_card(void);
LIB3G_API int is_evdo_card(int vendor, int product);
LIB3G_API int is_builtin_module_card(int vendor, int product);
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

/* ---- USB device list probes ---- */
LIB3G_API int check_3g_card(int vendor, int product, const char *text);
LIB3G_API int check_modem(int flag, int vendor, int product);
LIB3G_API int check_WM_system(int vendor, int product);
LIB3G_API int is_WM_system(void);
LIB3G_API int check_mlw_modem(void);

/* ---- Card model naming; name is LIB3G_NAME_SIZE bytes ---- */
LIB3G_API int get_card_model_name(int handle, char *name, int wait_seconds,
                                  int wait_microseconds);
LIB3G_API int is_bad_card_model_name(const char *name);

/* ---- Status queries ---- */
LIB3G_API int get_3g_signal_strength(int handle, int wait_seconds,
                                     int wait_microseconds);
LIB3G_API int get_ipwireless_signal_quality(int *third, int *fourth);
/* name is LIB3G_NAME_SIZE bytes. */
LIB3G_API int get_3g_network_name(int handle, char *name, int *service_type);
LIB3G_API int get_provider_name(int handle, char *name);
LIB3G_API int get_ind_network_name(char *name);
LIB3G_API int check_cops_string_isp(void);
/* imsi is LIB3G_IMSI_SIZE bytes. */
LIB3G_API int get_imsi(char *imsi);
LIB3G_API int get_cfun_status(void);
LIB3G_API int get_crm_status(void);
/* status is at least 2 bytes. */
LIB3G_API int get_register_status(int handle, char *status);
LIB3G_API int get_cgatt_value(void);
/* version is LIB3G_NAME_SIZE bytes. */
LIB3G_API int get_3g_card_version(char *version);
LIB3G_API int get_modem_info(int handle);
LIB3G_API int get_extra_3g_status(int handle);
LIB3G_API int chk_prepaid_value(void);

/* ---- SIM and PIN ---- */
LIB3G_API int get_pin_status(void);
LIB3G_API int get_sim_status(const char *atcmd);
LIB3G_API int usb_pin_control(void);
LIB3G_API char *get_pin_code(char *out);
LIB3G_API int check_operator_lock(int handle);

/* ---- Connection bring-up ---- */
LIB3G_API int open_3g_connection(int handle);
LIB3G_API int check_modem_info(int handle);
LIB3G_API int set_3g_prefer_mode(int handle);
LIB3G_API int reset_modem(void);
LIB3G_API int check_modem_link(void);
LIB3G_API int wait_backup_3g_to_stop(void);
LIB3G_API int get_3g_backup_status(void);
LIB3G_API int get_3g_link_status(int handle);
LIB3G_API int get_3g_err_code(void);
/* Reads the 3G interface name: at most LIB3G_IFNAME_MAX (15) characters and
 * a terminator, so name must hold LIB3G_IFNAME_MAX + 1 (16) bytes. */
LIB3G_API int get_3g_ifname(char *name);
LIB3G_API int get_3g_network_type(void);
/* address in network byte order. */
LIB3G_API char *my_ntoa(uint32_t address);
LIB3G_API uint32_t my_aton(const char *text);

#ifdef __cplusplus
}
#endif

#endif /* LIB_3G_H */
