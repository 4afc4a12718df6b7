# Market profile 23 (Russia) with an AnyDATA ADU-635WA, a SkyLink CDMA
# stick of the diagnostic-PIN list. Its R-UIM waits for the PIN, which the
# stick takes only as frames on its diagnostic interface (0x06) through the
# firmware's modem tool; once they arrived, a data call goes through. The
# open hands over to the diagnostic PIN entry and ends there.
about   AnyDATA ADU-635WA, market profile 23 (SkyLink), PIN over the diagnostic port
usb     16d5 6502
port    ttyUSB0 as /dev/modem
port    ttyUSB1 as /dev/modem2
store   KEY_MARKET_PROFILE 23
store   KEY_PIN_CODE 1234

state   pin=needed

on AT                 reply OK
on AT+CAD?            when pin=needed reply +CAD: 0 | OK
on AT+CAD?            reply +CAD: 1 | OK
on ATD#777            when pin=entered reply CONNECT 3100000
on ATD#777            reply NO CARRIER
on ATH                reply OK
on AT+CSQ             reply +CSQ: 18,99 | OK
on AT+CFUN?           reply +CFUN: 1 | OK
on AT+CRM?            reply +CRM: 1 | OK

# The PIN 1234 as the diagnostic frame carries it: "d20100", the digits'
# codes padded with ff to eight, the fixed suffix.
tool modem -v 0x16d5 -p 0x6502 -m 0x06 -M d2010031323334ffffffff7d5dfb7e set pin=entered

expect exit 0
expect KEY_3G_STATE 1
expect KEY_3G_INIT_DONE unset
expect KEY_SIM_STATUS 0
expect KEY_3G_ERROR_CODE 0
expect KEY_CARD_MODEL_NAME AnyDATA 500 series
expect KEY_NETWORK_NAME SkyLink
expect KEY_SERVICE_TYPE 1
expect at /dev/modem AT+CAD?
expect at /dev/modem ATD#777
expect tool rmmod usbserial
expect tool modem -v 0x16d5 -p 0x6502 -m 0x06 -M d2010031323334ffffffff7d5dfb7e
expect tool modprobe option
expect no tool auto_apn
expect no at * AT+CPIN=*
