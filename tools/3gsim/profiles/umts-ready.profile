# Huawei E1550 HSPA stick, SIM ready, no PIN. Three ports: ttyUSB0 is the
# modem port, ttyUSB2 the status port the firmware links as /dev/modem2.
# Like the real stick it reports the signal level on its own ("^RSSI:")
# and answers the operator query in the long format until asked for the
# short one, and it echoes every command, as the stick does out of the box.
about   Huawei E1550 UMTS stick, SIM ready, no PIN
usb     12d1 1001
port    ttyUSB0 as /dev/modem
port    ttyUSB1
port    ttyUSB2 as /dev/modem2
store   KEY_MARKET_PROFILE 0

state   cfun=1 copsfmt=0 echo=1

unsolicited 3 ^RSSI:17
unsolicited 5 after ^BOOT:12345678,0,0,0,6

on AT                 reply OK
on ATE0               set echo=0 reply OK
on AT+CPIN?           reply +CPIN: READY | OK
on AT+CFUN?           reply +CFUN: {cfun} | OK
on AT+CFUN=1          set cfun=1 reply OK
on AT+CFUN=0          set cfun=0 reply OK
# GSM sticks do not know the CDMA data mode.
on AT+CRM?            reply ERROR
on ATEI               reply Manufacturer: huawei | Model: E1550 | Revision: 11.608.12.02.21 | IMEI: 353333023333333 | +GCAP: +CGSM,+DS,+ES | OK
on ATI                reply Manufacturer: huawei | Model: E1550 | Revision: 11.608.12.02.21 | IMEI: 353333023333333 | +GCAP: +CGSM,+DS,+ES | OK
on AT+CGMM            reply E1550 | OK
on AT+CGMR            reply 11.608.12.02.21 | OK
on AT+CSQ             reply +CSQ: 17,99 | OK
on AT+COPS=3,1        set copsfmt=1 reply OK
on AT+COPS=3,0        set copsfmt=0 reply OK
on AT+COPS?           when copsfmt=1 reply +COPS: 0,1,"voda UK",2 | OK
on AT+COPS?           reply +COPS: 0,0,"vodafone UK",2 | OK
on AT+CREG?           reply +CREG: 0,1 | OK
on AT+CGATT?          reply +CGATT: 1 | OK
on AT+CIMI            reply 234159876543210 | OK
on AT^HVER            reply ^HVER:"CD25TCPU" | OK

expect exit 0
expect KEY_3G_STATE 1
expect KEY_3G_INIT_DONE 1
expect KEY_SIM_STATUS 1
expect KEY_3G_ERROR_CODE 0
expect KEY_CARD_MODEL_NAME E1550
expect KEY_SIGNAL_STRENGTH 54
expect KEY_NETWORK_NAME voda UK
expect KEY_SERVICE_TYPE 2
expect KEY_STATUS_MONITOR 1
expect at /dev/modem AT+CPIN?
expect at /dev/modem2 AT+COPS=3,1
expect no at * AT+CPIN=*
expect tool auto_apn
expect no file /tmp/atcmd_lock
