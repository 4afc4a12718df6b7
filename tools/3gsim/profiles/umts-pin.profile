# Huawei E1550 HSPA stick whose SIM waits for its PIN. The right PIN (the
# one in the store) unlocks it; any other gets "incorrect password", as the
# stick answers.
about   Huawei E1550 UMTS stick, SIM waiting for its PIN (in the store)
usb     12d1 1001
port    ttyUSB0 as /dev/modem
port    ttyUSB1
port    ttyUSB2 as /dev/modem2
store   KEY_MARKET_PROFILE 0
store   KEY_PIN_CODE 9472

state   sim=pin cfun=1 copsfmt=1

unsolicited 4 ^RSSI:20

on AT                 reply OK
on AT+CPIN?           when sim=pin reply +CPIN: SIM PIN | OK
on AT+CPIN?           reply +CPIN: READY | OK
on AT+CPIN="9472"     when sim=pin set sim=ready reply OK
on AT+CPIN=*          when sim=pin reply +CME ERROR: incorrect password
on AT+CPIN=*          reply +CME ERROR: operation not allowed
on AT+CFUN?           reply +CFUN: {cfun} | OK
on AT+CFUN=1          set cfun=1 reply OK
on AT+CRM?            reply ERROR
on ATEI               reply Manufacturer: huawei | Model: E1550 | Revision: 11.608.12.02.21 | IMEI: 353333023333334 | OK
on AT+CSQ             when sim=pin reply +CSQ: 99,99 | OK
on AT+CSQ             reply +CSQ: 20,99 | OK
on AT+COPS=3,1        reply OK
on AT+COPS?           when sim=pin reply +COPS: 0 | OK
on AT+COPS?           reply +COPS: 0,1,"T-Mobile",2 | OK
on AT+CIMI            when sim=pin reply +CME ERROR: SIM PIN required
on AT+CIMI            reply 234301234567890 | OK

expect exit 0
expect KEY_3G_STATE 1
expect KEY_3G_INIT_DONE 1
expect KEY_SIM_STATUS 1
expect KEY_3G_ERROR_CODE 0
expect KEY_SIGNAL_STRENGTH 64
expect KEY_NETWORK_NAME T-Mobile
expect at /dev/modem AT+CPIN="9472"
expect tool auto_apn
