# As umts-wrong-pin: 20 opens with the wrong PIN 9472 send it once. Then
# the user sets the right PIN (varstore set KEY_PIN_CODE 1234), and the
# next open enters it and brings the stick up.
about   Huawei E1550 UMTS stick, wrong PIN opened 20 times, then the right one set
usb     12d1 1001
port    ttyUSB0 as /dev/modem
port    ttyUSB1
port    ttyUSB2 as /dev/modem2
store   KEY_MARKET_PROFILE 0
store   KEY_PIN_CODE 9472
sim     1234 12345678 pin-tries 3 iccid 89441000303303300000
state   cfun=1 copsfmt=1

unsolicited 4 ^RSSI:20

on AT                 reply OK
on AT+CFUN?           reply +CFUN: {cfun} | OK
on AT+CFUN=1          set cfun=1 reply OK
on AT+CRM?            reply ERROR
on ATEI               reply Manufacturer: huawei | Model: E1550 | Revision: 11.608.12.02.21 | IMEI: 353333023333334 | OK
on AT+CGSN            reply 353333023333334 | OK
on AT+CSQ             when sim!=ready reply +CSQ: 99,99 | OK
on AT+CSQ             reply +CSQ: 20,99 | OK
on AT+COPS=3,1        reply OK
on AT+COPS?           when sim!=ready reply +COPS: 0 | OK
on AT+COPS?           reply +COPS: 0,1,"T-Mobile",2 | OK
on AT+CIMI            when sim=pin reply +CME ERROR: SIM PIN required
on AT+CIMI            when sim=puk reply +CME ERROR: SIM PUK required
on AT+CIMI            reply 234301234567890 | OK

run     sh ./open-20.sh 1234

expect exit 0
expect at /dev/modem AT+CPIN="9472" times 1
expect at /dev/modem AT+CPIN="1234" times 1
expect KEY_3G_STATE 1
expect KEY_3G_INIT_DONE 1
expect KEY_SIM_STATUS 1
expect KEY_3G_ERROR_CODE 0
expect KEY_SIM_PIN_WITHHELD 0
expect KEY_NETWORK_NAME T-Mobile
