# A session captured on a real Huawei E1550 with umockdev-record, played
# back on the status port: the signal query and its answer, with the
# "^RSSI:" report the stick sent in between. A write that differs from the
# recording puts the port out of step and it falls silent.
about   Huawei E1550 signal query replayed from a umockdev recording
usb     12d1 1001
port    ttyUSB0 as /dev/modem silent
port    ttyUSB2 as /dev/modem2 replay e1550-signal.script
store   KEY_MARKET_PROFILE 0
run     3gctl signal

expect exit 0
expect KEY_SIGNAL_STRENGTH 67
expect at /dev/modem2 AT+CSQ
expect no file /tmp/atcmd_lock
