# Huawei E1550 whose network answers every dial with "NO CARRIER": start
# says the first dial failed, the keeper pauses (300 s here) before the
# next, and 3g-action stop ends the pause at once, with nothing left.
about   Huawei E1550, every dial refused: a stop during the keeper's pause
usb     12d1 1001
port    ttyUSB0 as /dev/modem
port    ttyUSB1
port    ttyUSB2 as /dev/modem2
store   KEY_MARKET_PROFILE 0
store   KEY_3G_APN internet
store   KEY_LINK_PAUSE_FIRST 300

on AT                 reply OK
on AT+CPIN?           reply +CPIN: READY | OK
on AT+CGDCONT=1,"IP","internet"   reply OK
on ATD*99#            reply NO CARRIER

run     sh ./umts-dial-pause.sh

expect exit 0
expect at /dev/ttyUSB0 ATD*99# times 1
expect KEY_LINK_STATE 0
expect KEY_LINK_REASON stopped
expect no file /var/run/3g-action.pid
expect no file /var/run/3g-action.options
