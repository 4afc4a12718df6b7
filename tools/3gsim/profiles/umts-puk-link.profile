# Huawei E1550 whose SIM waits for its PUK: the open enters nothing, and
# 3g-action start gives up at once (exit status 4, reason "puk") without
# a dial and without a code sent to the SIM; it asks the SIM only with
# "AT+CPIN?".
about   Huawei E1550, SIM waiting for its PUK: the link is given up at once
usb     12d1 1001
port    ttyUSB0 as /dev/modem
port    ttyUSB1
port    ttyUSB2 as /dev/modem2
store   KEY_MARKET_PROFILE 0
store   KEY_PIN_CODE 9472
store   KEY_3G_APN internet
sim     9472 12345678 pin-tries 0 puk-tries 10 state puk iccid 89441000303303300000
state   cfun=1

on AT                 reply OK
on AT+CFUN?           reply +CFUN: {cfun} | OK
on AT+CFUN=1          set cfun=1 reply OK
on AT+CRM?            reply ERROR
on ATEI               reply Manufacturer: huawei | Model: E1550 | Revision: 11.608.12.02.21 | IMEI: 353333023333334 | OK
on AT+CSQ             reply +CSQ: 99,99 | OK
on AT+COPS?           reply +COPS: 0 | OK
on AT+CIMI            reply +CME ERROR: SIM PUK required

run     sh ./umts-puk-link.sh

expect exit 0
expect no at * AT+CPIN=*
expect no at * ATD*
expect KEY_SIM_PUK_TRIES 10
expect KEY_LINK_STATE 4
expect KEY_LINK_REASON puk
expect no file /var/run/3g-action.pid
expect no file /var/run/3g-action.options
expect no tool pppd *
