#!/usr/bin/env python3
"""Two COM ports joined like a null-modem cable, for the serial link's tests under Wine.

    com_pair.py DOSDEVICES NAME_A NAME_B

Makes two pseudo-terminals, names their slave sides DOSDEVICES/NAME_A and NAME_B (Wine
opens \\\\.\\COM8 through dosdevices/com8), prints "ready" and copies bytes between the two
master sides until standard input closes. Each way holds at most one read's worth of
bytes: when nothing reads one end, the other end's writes wait for room, as on a cable.
"""
import os
import select
import sys
import tty


def main():
    folder, names = sys.argv[1], sys.argv[2:4]
    ends = []
    for name in names:
        master, slave = os.openpty()
        tty.setraw(slave)
        link = os.path.join(folder, name.lower())
        if os.path.lexists(link):
            os.unlink(link)
        os.symlink(os.ttyname(slave), link)
        os.set_blocking(master, False)
        ends.append((master, slave))  # the slave stays open: its settings stay with it
    print("ready", flush=True)
    masters = [ends[0][0], ends[1][0]]
    pending = [b"", b""]  # bytes read from masters[i], on their way to the other
    while True:
        readers = [sys.stdin] + [masters[i] for i in (0, 1) if not pending[i]]
        writers = [masters[1 - i] for i in (0, 1) if pending[i]]
        r, w, _ = select.select(readers, writers, [])
        if sys.stdin in r and not sys.stdin.buffer.read1(1):
            return
        for i in (0, 1):
            if masters[i] in r and not pending[i]:
                try:
                    pending[i] = os.read(masters[i], 4096)
                except (BlockingIOError, OSError):
                    pass
            if pending[i] and masters[1 - i] in w:
                try:
                    n = os.write(masters[1 - i], pending[i])
                    pending[i] = pending[i][n:]
                except BlockingIOError:
                    pass


if __name__ == "__main__":
    main()
