#!/usr/bin/env python3
"""A USB stick on a pseudo-terminal, for the demo: answers a few AT commands
as a Huawei E1550 does.

    demo_modem.py LINK

makes LINK a symbolic link to the pty's slave side (the port the library
opens) and answers until it is killed. It stops by itself after ten idle
minutes so that a forgotten run does not linger.
"""
import os
import select
import sys
import tty

REPLIES = {
    "ATI": "\r\nManufacturer: huawei\r\nModel: E1550\r\n"
           "Revision: 11.608.12.00.00\r\nIMEI: 351234567890123\r\n"
           "+GCAP: +CGSM,+DS,+ES\r\n\r\nOK\r\n",
    "AT+CSQ": "\r\n+CSQ: 20,99\r\n\r\nOK\r\n",
    "AT+COPS?": "\r\n+COPS: 0,0,\"vodafone UK\",2\r\n\r\nOK\r\n",
    "AT+CGMR": "\r\n11.608.12.00.00\r\n\r\nOK\r\n",
    "AT+CPIN?": "\r\n+CPIN: READY\r\n\r\nOK\r\n",
}
IDLE_SECONDS = 600


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: demo_modem.py LINK")
    link = sys.argv[1]
    master, slave = os.openpty()
    # Raw and without echo until the library sets the port up; the slave
    # stays open here so that the pty outlives each exchange.
    tty.setraw(slave)
    if os.path.lexists(link):
        os.unlink(link)
    os.symlink(os.ttyname(slave), link)
    pending = b""
    try:
        while True:
            ready, _, _ = select.select([master], [], [], IDLE_SECONDS)
            if not ready:
                break
            pending += os.read(master, 1024)
            while b"\r" in pending:
                line, pending = pending.split(b"\r", 1)
                command = line.decode("ascii", "replace").strip().upper()
                reply = REPLIES.get(command, "\r\nERROR\r\n")
                os.write(master, reply.encode("ascii"))
    finally:
        if os.path.islink(link):
            os.unlink(link)


if __name__ == "__main__":
    main()
