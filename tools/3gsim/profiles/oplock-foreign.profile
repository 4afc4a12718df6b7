# A router sold locked to Telkomsel (MCC 510, MNC 10) with a Huawei E1550
# holding a British SIM: the operator lock refuses it before the APN tool
# runs, and the device is reported locked.
about   Huawei E1550 with a foreign SIM under the operator lock (510 10)
usb     12d1 1001
port    ttyUSB0 as /dev/modem
port    ttyUSB1
port    ttyUSB2 as /dev/modem2
store   KEY_MARKET_PROFILE 0
store   KEY_OPLOCK_ENABLE 1
store   KEY_OPLOCK_MCC_0 510
store   KEY_OPLOCK_MNC_0 10

on AT                 reply OK
on AT+CPIN?           reply +CPIN: READY | OK
on AT+CFUN?           reply +CFUN: 1 | OK
on AT+CRM?            reply ERROR
on AT+CIMI            reply 234159876543210 | OK
on AT+CSQ             reply +CSQ: 17,99 | OK
on AT+COPS?           reply +COPS: 0,1,"voda UK",2 | OK

expect exit 3
expect KEY_3G_STATE 4
expect KEY_DEVICE_LOCKED 1
expect KEY_3G_INIT_DONE unset
expect KEY_SIM_STATUS 1
expect at /dev/modem2 AT+CIMI
expect no tool auto_apn
expect file /var/config/imsi
