"""A stand-in for speech-dispatcher in end-to-end tests: a small server speaking its
text protocol (SSIP) on a Unix socket, which records what each client asks.

    with FakeSpeechd(path) as sd:      # the game gets SPEECHD_ADDRESS=sd.address
        ...
        sd.wait_for_text("Facing", 30)
        sd.texts()                      # every text received, in order
        sd.commands()                   # every command line, in order
        sd.kill()                       # the server goes away: every connection closed

    FakeSpeechd(path, answers=False) accepts and reads but never replies: a server
    that hangs.
"""

import os
import re
import socket
import threading
import time


class FakeSpeechd:
    def __init__(self, path, answers=True):
        self.path = path
        self.answers = answers
        self._conns = []
        self.address = "unix_socket:" + path
        self._lock = threading.Lock()
        self._texts = []
        self._commands = []
        self._next_id = 1
        self._sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        if os.path.exists(path):
            os.unlink(path)
        self._sock.bind(path)
        self._sock.listen(4)
        self._thread = threading.Thread(target=self._accept, daemon=True)

    def __enter__(self):
        self._thread.start()
        return self

    def __exit__(self, *exc):
        try:
            self._sock.close()
        finally:
            if os.path.exists(self.path):
                os.unlink(self.path)

    def kill(self):
        """Goes away as a killed server does: the listening socket and every connection
        closed."""
        self._sock.close()
        with self._lock:
            conns, self._conns = self._conns, []
        for conn in conns:
            try:
                conn.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            conn.close()

    def connections(self):
        with self._lock:
            return len(self._conns)

    def texts(self):
        with self._lock:
            return list(self._texts)

    def commands(self):
        with self._lock:
            return list(self._commands)

    def wait_for_text(self, pattern, timeout):
        rx = re.compile(pattern)
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for t in self.texts():
                if rx.search(t):
                    return t
            time.sleep(0.05)
        raise AssertionError("no text matching %r reached the fake speech server; it got %r"
                             % (pattern, self.texts()))

    # ---- the protocol -------------------------------------------------------
    def _accept(self):
        while True:
            try:
                conn, _ = self._sock.accept()
            except OSError:
                return
            with self._lock:
                self._conns.append(conn)
            threading.Thread(target=self._serve, args=(conn,), daemon=True).start()

    def _serve(self, conn):
        f = conn.makefile("rwb", buffering=0)
        data = None  # the lines of a text being received after SPEAK

        def reply(*lines):
            if not self.answers:
                return
            f.write(b"".join(l.encode() + b"\r\n" for l in lines))

        try:
            for raw in f:
                line = raw.decode("utf-8", "replace").rstrip("\r\n")
                if data is not None:
                    if line == ".":
                        text = "\n".join(data)
                        with self._lock:
                            self._texts.append(text)
                            msg_id = self._next_id
                            self._next_id += 1
                        data = None
                        reply("225-%d" % msg_id, "225 OK MESSAGE QUEUED")
                    else:
                        data.append(line[1:] if line.startswith("..") else line)
                    continue
                with self._lock:
                    self._commands.append(line)
                word = line.split(" ")[0].upper()
                if word == "SPEAK":
                    data = []
                    reply("230 OK RECEIVING DATA")
                elif word == "CANCEL":
                    reply("210 OK CANCELED")
                elif word == "QUIT":
                    reply("231 HAPPY HACKING")
                    return
                elif word == "SET":
                    reply("208 OK SET")
                else:
                    reply("200 OK")
        except (OSError, ValueError):
            pass
        finally:
            conn.close()
