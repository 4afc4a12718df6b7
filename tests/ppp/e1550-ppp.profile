# Huawei E1550 with an EE SIM (MCC 234, MNC 30), plugged, opened and
# dialled as a stock Linux router does it, with a real PPP link behind the
# "CONNECT": the operator's pppd (address 10.64.0.1, the router's
# 10.64.64.64, DNS 10.64.0.53 and 10.64.0.54) in a network namespace of its
# own. Runs only in the PPP VM (scripts/ppp-vm.sh): the build machine's
# kernel has no PPP. 3gsim plays udev: it runs lib3g-hotplug for each
# interface as the stick comes (at the start, after an unplug or a USB
# reset) and goes. e1550-ppp.sh drives plug to ping and the stop;
# fault_run.sh (scripts/ppp-faults.sh) faults on the same link.
about   Huawei E1550 with an EE SIM and a real PPP link: plug to ping, stop
usb     12d1 1001
udev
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
on AT+CFUN=0          set cfun=0 reply OK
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
# After "CONNECT" the data port's bytes go to the operator's pppd.
network pppd

run     sh ./e1550-ppp.sh

expect exit 0
expect KEY_3G_STATE 1
expect KEY_3G_INIT_DONE 1
expect KEY_SIM_STATUS 1
expect KEY_3G_APN everywhere
expect KEY_3G_APN_SOURCE 2
expect tool lib3g-hotplug
expect tool auto_apn
expect tool 3g-action start
expect tool 3g-action stop
expect at /dev/ttyUSB0 AT+CGDCONT=1,"IP","everywhere"
expect at /dev/ttyUSB0 ATD*99#
expect no file /var/run/3g-action.pid
expect no file /var/run/get_3g_status.pid
expect no file /var/run/3g-action.options
expect no file /tmp/atcmd_lock
