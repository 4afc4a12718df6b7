# Huawei E1550 HSPA stick without a SIM: the stick reports the SIM missing,
# measures a signal but registers nowhere, so the readiness check never
# gets an operator name. The open still hands the modem over.
about   Huawei E1550 UMTS stick without a SIM
usb     12d1 1001
port    ttyUSB0 as /dev/modem
port    ttyUSB1
port    ttyUSB2 as /dev/modem2
store   KEY_MARKET_PROFILE 0

on AT                 reply OK
on AT+CPIN?           reply +CME ERROR: SIM not inserted
on AT+CFUN?           reply +CFUN: 1 | OK
on AT+CRM?            reply ERROR
on ATEI               reply Manufacturer: huawei | Model: E1550 | Revision: 11.608.12.02.21 | IMEI: 353333023333335 | OK
on AT+CSQ             reply +CSQ: 12,99 | OK
on AT+COPS?           reply +COPS: 0 | OK
on AT+CIMI            reply +CME ERROR: SIM not inserted

expect exit 0
expect KEY_3G_STATE 1
expect KEY_3G_INIT_DONE 1
expect KEY_SIM_STATUS 2
expect KEY_CARD_MODEL_NAME E1550
expect KEY_SIGNAL_STRENGTH 38
expect KEY_NETWORK_NAME unset
expect no at * AT+CPIN=*
expect tool auto_apn
