# A Huawei E1550 whose firmware has hung: the ports are there but nothing
# answers. The open finds no SIM state, no model name, no signal and no
# operator, and still hands the modem over to the firmware once the
# readiness check has used up its tries (about a minute).
about   Huawei E1550 that answers nothing
usb     12d1 1001
port    ttyUSB0 as /dev/modem silent
port    ttyUSB1 silent
port    ttyUSB2 as /dev/modem2 silent
store   KEY_MARKET_PROFILE 0

expect exit 0
expect KEY_3G_STATE 1
expect KEY_3G_INIT_DONE 1
expect KEY_3G_ERROR_CODE 0
expect KEY_CARD_MODEL_NAME unset
expect KEY_SIM_STATUS unset
expect KEY_SIGNAL_STRENGTH unset
expect KEY_NETWORK_NAME unset
expect at /dev/modem2 AT+CSQ
expect tool auto_apn
expect no file /tmp/atcmd_lock
