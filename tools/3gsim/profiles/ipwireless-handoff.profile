# An IPWireless PC card (card ID 02f2:0100, no USB ID): the firmware writes
# its card record, the driver reports it ready in /proc/ipw, and its status
# port ttyIPWp8 answers while the modem port ttyIPWp0 has hung. After the
# card wait the open finds no "OK" on /dev/modem and hands the card to the
# hot-plug handling ("hotplug unload &") without completing.
about   IPWireless card whose modem port hangs: hand-off to hotplug unload
port    ttyIPWp0 as /dev/modem silent
port    ttyIPWp8 as /dev/modem2
file    /var/config/card_id 2f2 100\n
file    /proc/ipw 1\n
store   KEY_MARKET_PROFILE 0

on AT                 reply OK
on AT+CSQ             reply +CSQ: 57,99 | OK

expect exit 0
expect KEY_3G_STATE 4
expect KEY_3G_INIT_DONE unset
expect KEY_SIGNAL_STRENGTH 57
expect at /dev/ttyIPWp8 AT+CSQ
expect at /dev/modem ATH0
expect tool hotplug unload
expect no tool auto_apn
