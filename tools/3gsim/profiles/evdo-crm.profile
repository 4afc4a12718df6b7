# ZTE AC2726 CDMA EV-DO stick with an R-UIM. It comes up in data mode 0 and
# needs "AT+CRM=1" before it carries packet data; it knows the CDMA
# operator query but reports no access technology.
about   ZTE AC2726 EV-DO stick that needs AT+CRM=1
usb     19d2 fff1
port    ttyUSB0 as /dev/modem
port    ttyUSB1 as /dev/modem2
store   KEY_MARKET_PROFILE 0

state   crm=0

unsolicited 4 ^MODE:8

on AT                 reply OK
on AT+CPIN?           reply +CPIN: READY | OK
on AT+CFUN?           reply +CFUN: 1 | OK
on AT+CRM?            reply +CRM: {crm} | OK
on AT+CRM=1           set crm=1 reply OK
on AT+CSQ             when crm=1 reply +CSQ: 23,99 | OK
on AT+CSQ             reply +CSQ: 16,99 | OK
on AT+COPS?           reply +COPS: 0,0,"CHINA TELECOM" | OK
on AT+CIMI            reply 460036541234567 | OK
on ATEI               reply Manufacturer: ZTE INCORPORATED | Model: AC2726 | OK

expect exit 0
expect KEY_3G_STATE 1
expect KEY_3G_INIT_DONE 1
expect KEY_SIM_STATUS 1
expect KEY_CARD_MODEL_NAME ZTE AC2726/ZTE AC2766
expect KEY_SIGNAL_STRENGTH 74
expect KEY_NETWORK_NAME CHINA TELECOM
expect at /dev/modem AT+CRM=1
expect tool auto_apn
