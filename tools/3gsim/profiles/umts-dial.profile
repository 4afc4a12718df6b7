# Huawei E1550 with an EE SIM (MCC 234, MNC 30), plugged and dialled as a
# stock Linux router does it: udev runs lib3g-hotplug for each of the
# stick's three serial interfaces, the open hands it over, auto_apn takes
# the APN from the provider database, the status monitor keeps the status
# fresh, and 3g-action dials through Debian's chat up to "CONNECT" before
# pppd (a stand-in here) would start PPP; then the link stops and the
# stick goes. No "usb" line and no port links:
# the hot-plug record makes them. umts-dial.sh drives the steps and checks
# each one.
about   Huawei E1550 with an EE SIM: plug, open, APN, monitor, dial to CONNECT
port    ttyUSB0
port    ttyUSB1
port    ttyUSB2
store   KEY_MARKET_PROFILE 0

state   cfun=1 copsfmt=0 echo=1 pdp=none

on AT                 reply OK
on ATE0               set echo=0 reply OK
on AT+CPIN?           reply +CPIN: READY | OK
on AT+CFUN?           reply +CFUN: {cfun} | OK
on AT+CFUN=1          set cfun=1 reply OK
on AT+CRM?            reply ERROR
on ATEI               reply Manufacturer: huawei | Model: E1550 | Revision: 11.608.12.02.21 | IMEI: 353333023333333 | +GCAP: +CGSM,+DS,+ES | OK
on ATI                reply Manufacturer: huawei | Model: E1550 | Revision: 11.608.12.02.21 | IMEI: 353333023333333 | +GCAP: +CGSM,+DS,+ES | OK
on AT+CSQ             reply +CSQ: 21,99 | OK
on AT+COPS=3,1        set copsfmt=1 reply OK
on AT+COPS=3,0        set copsfmt=0 reply OK
on AT+COPS?           when copsfmt=1 reply +COPS: 0,1,"EE",2 | OK
on AT+COPS?           reply +COPS: 0,0,"EE",2 | OK
on AT+CREG?           reply +CREG: 0,1 | OK
on AT+CGATT?          reply +CGATT: 1 | OK
on AT+CIMI            reply 234301234567890 | OK
# The data link: the context with the operator's APN, then the dial. The
# stick only connects once the context is defined.
on AT+CGDCONT=1,"IP","everywhere"   set pdp=everywhere reply OK
on AT+CGDCONT=*       reply ERROR
on ATD*99#            when pdp=everywhere reply CONNECT 7200000
on ATD*99#            reply NO CARRIER

run     sh ./umts-dial.sh

expect exit 0
expect KEY_3G_STATE 1
expect KEY_3G_INIT_DONE 1
expect KEY_SIM_STATUS 1
expect KEY_3G_APN everywhere
expect KEY_3G_APN_USER eesecure
expect KEY_3G_APN_SOURCE 2
expect KEY_3G_APN_NETWORK 23430
expect KEY_MODEM_VID 0
expect KEY_MODEM_PID 0
expect KEY_IMSI ""
expect tool lib3g-hotplug
expect tool auto_apn
expect tool get_3g_status -d
expect tool 3g-action start
expect tool pppd file *
expect tool 3g-action stop
expect no file /var/usbserial
expect no file /var/dev/modem
expect at /dev/ttyUSB0 AT+CGDCONT=1,"IP","everywhere"
expect at /dev/ttyUSB0 ATD*99#
expect no file /var/run/3g-action.pid
expect no file /var/run/get_3g_status.pid
expect no file /var/run/3g-action.options
expect no file /tmp/atcmd_lock
