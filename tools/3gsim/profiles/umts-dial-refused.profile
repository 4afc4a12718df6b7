# Huawei E1550 whose network refuses the first two dials ("ERROR", then
# "+CME ERROR: 30", no network service) and takes the third: 3g-action
# start says the first dial failed (exit status 3), its keeper dials again
# after its pauses (1 s, then 2 s here) and the link comes up with the
# network's address and DNS servers (the stand-in pppd's IPCP), shown by
# 3g-action status and 3gctl link. umts-dial-refused.sh drives and checks it.
about   Huawei E1550, dial refused twice then taken: the keeper redials
usb     12d1 1001
port    ttyUSB0 as /dev/modem
port    ttyUSB1
port    ttyUSB2 as /dev/modem2
store   KEY_MARKET_PROFILE 0
store   KEY_3G_APN internet
store   KEY_LINK_PAUSE_FIRST 1
file    /etc/resolv.conf nameserver 192.168.1.1

state   cfun=1 dials=0

on AT                 reply OK
on AT+CPIN?           reply +CPIN: READY | OK
on AT+CFUN?           reply +CFUN: {cfun} | OK
on AT+CGDCONT=1,"IP","internet"   reply OK
on ATD*99#            when dials=0 set dials=1 reply ERROR
on ATD*99#            when dials=1 set dials=2 reply +CME ERROR: 30
on ATD*99#            reply CONNECT 7200000

run     sh ./umts-dial-refused.sh

expect exit 0
expect at /dev/ttyUSB0 ATD*99# times 3
expect no at * AT+CPIN=*
expect KEY_LINK_STATE 0
expect KEY_LINK_REASON stopped
expect no file /var/run/3g-action.pid
expect no file /var/run/3g-action.options
expect no file /var/run/3g-action.dial
expect no file /var/run/3g_ifname
