#!/usr/bin/env python3
"""Writes the seed corpora from real modem replies and router files."""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

REPLIES = [
    b"\r\nOK\r\n",
    b"\r\nERROR\r\n",
    b"\r\n+CSQ: 17,99\r\n\r\nOK\r\n",
    b"\r\n^RSSI:19\r\n\r\n+CSQ: 31,99\r\n\r\nOK\r\n",
    b"\r\n^BOOT:20952457,0,0,0,72\r\n",
    b"\r\n+CPIN: READY\r\n\r\nOK\r\n",
    b"\r\n+CPIN: SIM PIN\r\n\r\nOK\r\n",
    b"\r\n+CME ERROR: 10\r\n",
    b"\r\n+CME ERROR: SIM busy\r\n",
    b"\r\n+CME ERROR: incorrect password\r\n",
    b"AT+CIMI\r\r\n262011234567890\r\n\r\nOK\r\n",
    b"\r\n460001234567890\r\n\r\nOK\r\n",
    b"\r\n+COPS: 0,0,\"vodafone.de\",2\r\n\r\nOK\r\n",
    b"\r\n+COPS: 0,2,\"26201\",2\r\n\r\nOK\r\n",
    b"\r\n+CFUN: 1\r\n\r\nOK\r\n",
    b"\r\n+CRM: 1\r\n\r\nOK\r\n",
    b"\r\n+CREG: 0,1\r\n\r\nOK\r\n",
    b"\r\n+CGATT: 1\r\n\r\nOK\r\n",
    b"\r\nManufacturer: huawei\r\nModel: E1550\r\nRevision: 11.608.12.02.21\r\nIMEI: 351234567890123\r\n+GCAP: +CGSM,+DS,+ES\r\n\r\nOK\r\n",
    b"\r\nE1550\r\n\r\nOK\r\n",
    b"\r\n+CGMM: MF627\r\n\r\nOK\r\n",
    b"\r\n11.608.12.02.21\r\n\r\nOK\r\n",
    b"\r\n!GSTATUS: \r\nCurrent Time:  4383\t\tTemperature: 34\r\nBootup Time:   0\t\tMode:        ONLINE         \r\nSystem mode:   WCDMA\t\tPS state:    Attached     \r\nWCDMA band:    WCDMA2100 \r\nWCDMA channel: 10762\r\nGMM (PS) state:REGISTERED\t\tNO SUBSTATE     \r\nMM (CS) state: IDLE    \t\tNORMAL SERVICE   \r\n\r\nWCDMA L1 State:L1M_PCH_SLEEP     \tRRC State:   DISCONNECTED  \r\nRSSI (dBm):    -73\t\tRSCP (dBm):  -83\r\n\r\nOK\r\n",
    b"\r\n^SYSINFO:2,3,0,5,1,,4\r\n\r\nOK\r\n",
    b"\r\n+CUSD: 0,\"Balance: 12.50 EUR\",15\r\n\r\nOK\r\n",
    b"AT+CMGS=\"+491701234567\"\r\r\n> ",
]

# The SMS tool's calls: command, message, then the modem's answers (the
# send-message echo with its prompt, the reference after the body).
MESSAGES = [
    (b"AT+CMGF=1\r", b"", [b"\r\nOK\r\n"]),
    (b"AT+CMGS=\"+491701234567\"\r", b"Balance?",
     [b"AT+CMGS=\"+491701234567\"\r\r\n> ", b"\r\n+CMGS: 12\r\n\r\nOK\r\n"]),
    (b"AT+CMGS=25\r", b"0011000B919471101032F40000AA0AE8329BFD4697D9EC37",
     [b"at+cmgs=25\r\r\n> ", b"\r\n+CMS ERROR: 500\r\n"]),
    (b"AT+CMGS=\"123\"\r", b"*100#",
     [b"AT+CMGS=\"123\"\r\r\n> ", b"AT+CMGS=\"123\"\r\r\n> ",
      b"AT+CMGS=\"123\"\r\r\n> ", b"AT+CMGS=\"123\"\r\r\n> "]),
    (b"AT+CMGS=\"+491701234567\"\r", b"Hi",
     [b"\r\n^RSSI:19\r\n", b"\r\n+CME ERROR: SIM busy\r\n"]),
]

FILES = [
    b"1 12d1 1001\n",
    b"1fe0 0003\n",
    (b"T:  Bus=01 Lev=01 Prnt=01 Port=00 Cnt=01 Dev#=  2 Spd=480 MxCh= 0\n"
     b"D:  Ver= 2.00 Cls=00(>ifc ) Sub=00 Prot=00 MxPS=64 #Cfgs=  1\n"
     b"P:  Vendor=12d1 ProdID=1001 Rev= 0.00\n"
     b"S:  Manufacturer=HUAWEI Technology\n"
     b"I:* If#= 0 Alt= 0 #EPs= 3 Cls=ff(vend.) Sub=ff Prot=ff Driver=option\n"),
    b"1\n",
    b"262011234567890\n",
    b"11.608.12.02.21\n",
    b"IPW 3 4 5 6\n",
    b"ppp0\n",
    b"1\n",
    b"3\n",
    b"80\n",
    b"1\n",
    b"ttyUSB0\n",
    b"ttyUSB2\n",
    b"1234\n",
    b"1\n",
]


def write(folder, name, data):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def main():
    out = os.path.join(HERE, "seeds")
    n = 0
    for selector in range(27):
        for modem in (0, 7, 10, 15, 19):
            body = b"\0".join(REPLIES[(selector + modem) % len(REPLIES):] +
                              REPLIES[:(selector + modem) % len(REPLIES)])
            write(os.path.join(out, "replies"), "seed%03d" % n,
                  bytes([selector, modem, 0x0b, 5]) + body)
            n += 1
    n = 0
    for selector in range(25):
        for modem in (0, 15, 16):
            body = b"\0".join(FILES + [REPLIES[selector % len(REPLIES)]])
            write(os.path.join(out, "files"), "seed%03d" % n,
                  bytes([selector, modem, 0x03, 0]) + body)
            n += 1
    n = 0
    for command, message, answers in MESSAGES:
        # shape: the port, a message or none, a lock left behind, a stale
        # line; waits; the port write that fails.
        for shape, waits, fail in ((0, 4, 0), (1, 1, 0), (0x10, 4, 0),
                                   (0x20, 8, 0), (0, 4, 2), (8, 4, 3)):
            body = b"\0".join([command, message] + answers)
            write(os.path.join(out, "sms"), "seed%03d" % n,
                  bytes([shape, waits, fail]) + body)
            n += 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
