# Sierra Wireless AirCard 880 whose AT port is ttyUSB2. That port listens
# only at 115200 baud, and the radio is off until "AT+CFUN=1" arrives: the
# open must switch it on through /dev/ttyUSB2.
about   Sierra AC880 on /dev/ttyUSB2, radio off, port only at 115200 baud
usb     1199 6850
port    ttyUSB0 as /dev/modem
port    ttyUSB1 as /dev/modem2
port    ttyUSB2 speed 115200
store   KEY_MARKET_PROFILE 0

state   cfun=0

on AT                 reply OK
on AT+CPIN?           reply +CPIN: READY | OK
on AT+CFUN?           reply +CFUN: {cfun} | OK
on AT+CFUN=1          set cfun=1 reply OK
on AT+CRM?            reply ERROR
on AT+CSQ             when cfun=0 reply +CSQ: 99,99 | OK
on AT+CSQ             reply +CSQ: 25,99 | OK
on AT+COPS?           when cfun=0 reply +COPS: 0 | OK
on AT+COPS?           reply +COPS: 0,0,"AT&T",2 | OK
on AT+CIMI            reply 310410123456789 | OK

expect exit 0
expect KEY_3G_STATE 1
expect KEY_3G_INIT_DONE 1
expect KEY_SIM_STATUS 1
expect KEY_CARD_MODEL_NAME Sierra AC880
expect KEY_SIGNAL_STRENGTH 80
expect KEY_NETWORK_NAME AT&T
expect at /dev/ttyUSB2 AT+CFUN=1
expect no at /dev/modem AT+CFUN=1
expect tool auto_apn
