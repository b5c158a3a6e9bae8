"""End-to-end harness: runs the real Darkwell programs as a player would.

- Xvfb: a private X display (-nolisten tcp) on a free display number.
- Game: starts build/fullgame or build/qtechapter in the folder that holds the
  sound pack, with OpenAL Soft's wave backend recording the mix to a WAV file,
  reads its standard output as it comes, and sends keys with xdotool through the
  Allegro window (or bytes through a pseudo-terminal for the terminal keyboard).
- Wav: reads a recording and measures levels over time and per channel.

Environment (set by CTest; defaults suit a run from the repository root):
  DARKWELL_BIN_DIR      folder with fullgame and qtechapter   (default: build)
  DARKWELL_SOUNDS_ROOT  folder that contains sounds/          (default: the repo root)
"""

import array
import atexit
import math
import os
import pty
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import termios
import threading
import time
import unittest

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BIN_DIR = os.path.abspath(os.environ.get("DARKWELL_BIN_DIR", os.path.join(REPO, "build")))
SOUNDS_ROOT = os.environ.get("DARKWELL_SOUNDS_ROOT", REPO)

ANSI = re.compile(r"\x1b\[[0-9;?]*[A-Za-z]")

# xdotool key names for the keys the game reads.
KEYS = {
    "up": "Up", "down": "Down", "left": "Left", "right": "Right",
    "enter": "Return", "escape": "Escape", "space": "space", "d": "d", "h": "h",
    # The player's own keys: repeat, pause, orientation, compass, volume, ambience, key help.
    "r": "r", "p": "p", "o": "o", "c": "c", "minus": "minus", "equal": "equal",
    "prior": "Prior", "next": "Next", "f1": "F1", "kp_plus": "KP_Add", "kp_minus": "KP_Subtract",
}
# The bytes a terminal sends for the same keys.
TERMINAL_BYTES = {
    "up": b"\x1b[A", "down": b"\x1b[B", "right": b"\x1b[C", "left": b"\x1b[D",
    "enter": b"\r", "escape": b"\x1b", "space": b" ", "d": b"d", "h": b"h",
    "r": b"r", "p": b"p", "o": b"o", "c": b"c", "minus": b"-", "equal": b"=",
    "prior": b"\x1b[5~", "next": b"\x1b[6~", "f1": b"\x1bOP",
}
# The menus' keys: Home, End, and a letter jumps to its entry.
KEYS.update({"home": "Home", "end": "End"})
TERMINAL_BYTES.update({"home": b"\x1b[H", "end": b"\x1b[F"})
# The history's keys: Comma and Period step back and forward (Home says the newest).
KEYS.update({"comma": "comma", "period": "period"})
TERMINAL_BYTES.update({"comma": b",", "period": b"."})
for _letter in "abcdefghijklmnopqrstuvwxyz":
    KEYS.setdefault(_letter, _letter)
    TERMINAL_BYTES.setdefault(_letter, _letter.encode())


# The terminal keyboard counts a key held this long after its last bytes (the first
# press; a repeat keeps it held 120 ms more).
TERMINAL_HOLD = 0.6

# The chase: each call in its order and the key that answers it (the last needs
# none: the closing scene and the thank-you clip follow, then the exit).
CHASE = [("qte_1", "space"), ("qte_2", "right"), ("qte_3", "left"), ("qte_4", "space"),
         ("qte_5", "down"), ("qte_6", "right"), ("qte_7", "space"), ("qte_8", "space"),
         ("qte_0_1", "space"), ("qte_0_2", "space"), ("qte_0_1", "space"), ("qte_9", None)]
# The call whose row does not wait for it: its answer counts CHASE_NO_WAIT_PAUSE s after it starts.
CHASE_NO_WAIT = "qte_7"
CHASE_NO_WAIT_PAUSE = 1.5
# The chase's keys: held together, they answer every call as it comes.
CHASE_KEYS = ("space", "right", "left", "down")


def log(*args):
    print("[e2e %7.2f]" % (time.monotonic() - _T0), *args, flush=True)


_T0 = time.monotonic()


class Xvfb:
    """A private X server for one test. Use as a context manager."""

    def __enter__(self):
        # Xvfb picks a free display itself and writes its number to a pipe, so two
        # tests started at once never share a display.
        r, w = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(w), "-nolisten", "tcp", "-screen", "0", "800x600x24"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, pass_fds=(w,))
        os.close(w)
        number = b""
        deadline = time.monotonic() + 15
        while time.monotonic() < deadline and not number.endswith(b"\n"):
            ready, _, _ = select.select([r], [], [], 0.1)
            if ready:
                chunk = os.read(r, 16)
                if not chunk:
                    break
                number += chunk
        os.close(r)
        if not number.strip().isdigit():
            self.proc.kill()
            raise RuntimeError("could not start Xvfb")
        self.display = ":" + number.strip().decode()
        return self

    def screenshot(self, window="root"):
        """What the display shows in one window (an id, or "root"), through xwd."""
        data = subprocess.run(["xwd", "-silent", "-display", self.display] +
                              (["-root"] if window == "root" else ["-id", str(window)]),
                              check=True, capture_output=True).stdout
        return Screenshot(data)

    def __exit__(self, *exc):
        self.proc.terminate()
        try:
            self.proc.wait(5)
        except subprocess.TimeoutExpired:
            self.proc.kill()


class Screenshot:
    """An xwd dump (a 24- or 32-bit TrueColor ZPixmap, as Xvfb gives): .width,
    .height, and .rgb(x, y)."""

    def __init__(self, data):
        field = [int.from_bytes(data[i:i + 4], "big") for i in range(0, 100, 4)]
        header, version, fmt = field[0], field[1], field[2]
        if version != 7 or fmt != 2:
            raise ValueError("not an xwd ZPixmap dump (version %d, format %d)" % (version, fmt))
        self.width, self.height = field[4], field[5]
        self.byte_order, self.bpp, self.stride = field[7], field[11], field[12]
        self.masks = field[14:17]
        if self.bpp not in (24, 32):
            raise ValueError("expected 24 or 32 bits a pixel, got %d" % self.bpp)
        ncolors = field[19]
        self.data = data[header + 12 * ncolors:]

    def rgb(self, x, y):
        step = self.bpp // 8
        at = y * self.stride + x * step
        value = int.from_bytes(self.data[at:at + step], "little" if self.byte_order == 0 else "big")
        out = []
        for mask in self.masks:
            shift = (mask & -mask).bit_length() - 1
            out.append((value & mask) >> shift)
        return tuple(out)

    def lit(self, x, y, level=160):
        """A light pixel: every colour above `level`."""
        return min(self.rgb(x, y)) > level


class Game:
    """One run of a Darkwell program.

    program: "fullgame" or "qtechapter". args: extra command-line arguments.
    display: an X display (from Xvfb) for the window keyboard; None with terminal=True.
    terminal: run on a pseudo-terminal and type keys as terminal bytes.
    hrtf: False writes an OpenAL configuration with HRTF off (plain panning).
    """

    def __init__(self, program, args=(), display=None, terminal=False, hrtf=True,
                 record=True, env=None, cwd=None):
        self.tmp = tempfile.mkdtemp(prefix="darkwell-e2e-")
        atexit.register(shutil.rmtree, self.tmp, True)  # the recording is read after close()
        self.wav_path = os.path.join(self.tmp, "mix.wav")
        self.program = program
        self.terminal = terminal
        self.window = None
        self.out = ""
        self.cursor = 0
        self._lock = threading.Lock()
        e = self._environment()
        e.pop("DISPLAY", None)
        # A settings file of its own (none unless the test writes one): a developer's
        # own settings never change a result.
        self.config_home = os.path.join(self.tmp, "config")
        self.state_home = os.path.join(self.tmp, "state")
        e["XDG_CONFIG_HOME"] = self.config_home
        e["XDG_STATE_HOME"] = self.state_home
        if display:
            e["DISPLAY"] = display
        if record:
            conf = os.path.join(self.tmp, "alsoft.conf")
            with open(conf, "w") as f:
                f.write("[general]\ndrivers=wave\nsample-type=int16\n")
                if not hrtf:
                    f.write("hrtf=false\n")
                f.write("[wave]\nfile=%s\nsample-type=int16\n" % self._program_path(self.wav_path))
            e["ALSOFT_CONF"] = self._program_path(conf)
            e["ALSOFT_DRIVERS"] = "wave"
        else:
            e["ALSOFT_DRIVERS"] = "null"
        if env:
            e.update(env)
        cmd = self._command(program, list(args))
        cwd = cwd or self._default_cwd()
        self._prepare(e)
        self.started = time.monotonic()
        if terminal:
            self.master, slave = pty.openpty()
            self.slave_path = os.ttyname(slave)
            self.proc = subprocess.Popen(cmd, cwd=cwd, env=e, stdin=slave,
                                         stdout=slave, stderr=subprocess.PIPE, start_new_session=True)
            self.slave = slave
            self._reader = threading.Thread(target=self._read_pty, daemon=True)
        else:
            self.proc = subprocess.Popen(cmd, cwd=cwd, env=e, stdin=subprocess.DEVNULL,
                                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            self._reader = threading.Thread(target=self._read_pipe, daemon=True)
        self._live = None
        self.stamps = []
        self.err = ""
        self._reader.start()
        self._err_reader = threading.Thread(target=self._read_err, daemon=True)
        self._err_reader.start()
        self.env = e
        log("started", program, " ".join(args))

    absolute_path_start = "/"  # how the program's messages begin a full path
    process_end_delay = 0.0    # what the system adds between the program's own end and its process's

    # How the program is started; a subclass runs another build of it (wine_tests.py).
    def _command(self, program, args):
        return [os.path.join(BIN_DIR, program)] + args

    def _environment(self):
        return dict(os.environ)

    def _default_cwd(self):
        return SOUNDS_ROOT

    def _prepare(self, env):
        """Called with the program's environment just before it starts."""

    def _program_path(self, path):
        """A file of the test as the program names it."""
        return path

    # ---- output -----------------------------------------------------------
    def _append(self, text):
        live = self._live
        with self._lock:
            self.out += ANSI.sub("", text)
            if live is not None:
                # Where the recording stood when this output came: see recording_time_at.
                self.stamps.append((len(self.out), live.seconds()))

    def _read_pipe(self):
        for chunk in iter(lambda: self.proc.stdout.read1(4096), b""):
            self._append(chunk.decode("utf-8", "replace"))

    def _read_pty(self):
        while True:
            try:
                r, _, _ = select.select([self.master], [], [], 0.1)
                if r:
                    data = os.read(self.master, 4096)
                    if not data:
                        return
                    self._append(data.decode("utf-8", "replace").replace("\r\n", "\n"))
                elif self.proc.poll() is not None:
                    return
            except OSError:
                return

    def _read_err(self):
        for chunk in iter(lambda: self.proc.stderr.read1(4096), b""):
            with self._lock:
                self.err += chunk.decode("utf-8", "replace")

    def output(self):
        with self._lock:
            return self.out

    def wait_for(self, pattern, timeout=30.0, since=None):
        """Waits until `pattern` (a regex) appears in the output after the cursor
        (or after `since`); moves the cursor past the match and returns it."""
        rx = re.compile(pattern)
        start = self.cursor if since is None else since
        deadline = time.monotonic() + timeout
        while True:
            with self._lock:
                m = rx.search(self.out, start)
            if m:
                self.cursor = m.end()
                return m
            if time.monotonic() > deadline:
                raise AssertionError("timed out after %.0f s waiting for %r; output tail:\n%s\nstderr:\n%s"
                                     % (timeout, pattern, self.output()[-1500:], self.err[-800:]))
            if self.proc.poll() is not None:
                time.sleep(0.2)
                with self._lock:
                    m = rx.search(self.out, start)
                if m:
                    self.cursor = m.end()
                    return m
                raise AssertionError("the program ended (status %s) while waiting for %r; output tail:\n%s\nstderr:\n%s"
                                     % (self.proc.returncode, pattern, self.output()[-1500:], self.err[-800:]))
            time.sleep(0.02)

    def wait_for_err(self, pattern, timeout=30.0):
        """Waits until `pattern` (a regex) appears in the standard error; returns the match."""
        rx = re.compile(pattern)
        deadline = time.monotonic() + timeout
        while True:
            with self._lock:
                m = rx.search(self.err)
            if m:
                return m
            if self.proc.poll() is not None or time.monotonic() > deadline:
                time.sleep(0.2)
                with self._lock:
                    m = rx.search(self.err)
                if m:
                    return m
                raise AssertionError("no %r on stderr (status %s); stderr:\n%s"
                                     % (pattern, self.proc.poll(), self.err[-1500:]))
            time.sleep(0.02)

    def mark(self):
        """The current end of the output, for wait_for(..., since=mark)."""
        with self._lock:
            return len(self.out)

    # ---- keys -------------------------------------------------------------
    # How xdotool finds the game's window, and how long it may take to show.
    window_search = ["--classname", "allegro"]
    window_timeout = 20

    def find_window(self, timeout=None):
        deadline = time.monotonic() + (timeout or self.window_timeout)
        while time.monotonic() < deadline:
            r = subprocess.run(["xdotool", "search", "--onlyvisible"] + self.window_search,
                               env=self.env, capture_output=True, text=True)
            ids = r.stdout.split()
            if ids:
                self.window = ids[0]
                return self.window
            if self.proc.poll() is not None:
                raise AssertionError("the program ended before its window showed: %s" % self.err)
            time.sleep(0.1)
        raise AssertionError("the game window did not show")

    def _xdotool(self, *args):
        if self.window is None:
            self.find_window()
        subprocess.run(["xdotool", "windowfocus", "--sync", self.window] + list(args),
                       env=self.env, check=True, capture_output=True)

    def key_down(self, name):
        if self.terminal:
            os.write(self.master, TERMINAL_BYTES[name])
        else:
            self._xdotool("keydown", KEYS[name])

    def key_up(self, name):
        if not self.terminal:
            self._xdotool("keyup", KEYS[name])

    def press(self, name, hold=0.15):
        """Holds a key for `hold` seconds (at least 80 ms, so a 30 ms poll sees it)."""
        if self.terminal:
            os.write(self.master, TERMINAL_BYTES[name])
            time.sleep(hold)
            return
        self._xdotool("keydown", KEYS[name], "sleep", "%.3f" % max(hold, 0.08), "keyup", KEYS[name])

    def hold_while(self, name, pattern, timeout=60, then=0.0):
        """Holds a key down until `pattern` shows in the output, and `then` seconds
        more (for what the program starts right after printing it)."""
        self.key_down(name)
        try:
            m = self.wait_for(pattern, timeout)
            time.sleep(then)
            return m
        finally:
            self.key_up(name)

    # ---- the hero, through the debug view --------------------------------
    H_LINE = (r"ang: (-?\d+), x: (\S+), z: (\S+)\| pos  x: (\S+), z: (\S+) heroe: (-?\d+),(-?\d+)")

    def where(self, timeout=10):
        """Presses H (debug view on) and returns (angle, x, z, column, row)."""
        since = self.mark()
        self.press("h", 0.1)
        m = self.wait_for(self.H_LINE, timeout, since=since)
        return (int(m.group(1)), float(m.group(4)), float(m.group(5)),
                int(m.group(6)), int(m.group(7)))

    def step(self, name="up", timeout=60):
        """One step (Up or Down) and its cell event; returns (row, column) after it."""
        since = self.mark()
        self.press(name, 0.12)
        m = self.wait_for(r"En el mapa soy (-?\d+),(-?\d+)\n", timeout, since=since)
        return int(m.group(1)), int(m.group(2))

    def press_heard(self, name, pattern, timeout=10, hold=0.15):
        """Presses a key once and waits for what it must bring (a regex in the output
        newer than the press). A press the game did not hear fails the test: it is
        never pressed again."""
        since = self.mark()
        self.press(name, hold)
        try:
            return self.wait_for(pattern, timeout, since=since)
        except AssertionError as e:
            raise AssertionError("the game did not answer %s with %r:\n%s" % (name, pattern, e))

    # ---- phases -------------------------------------------------------------
    def wait_for_raw_terminal(self, timeout=10):
        """The terminal keyboard is on once the game has put the terminal in raw mode."""
        deadline = time.monotonic() + timeout
        while termios.tcgetattr(self.slave)[3] & termios.ICANON:
            if self.proc.poll() is not None or time.monotonic() > deadline:
                raise AssertionError("the terminal never went raw (status %s); stderr:\n%s"
                                     % (self.proc.poll(), self.err))
            time.sleep(0.01)

    def enter_until_stage(self, timeout=60, then=0.0):
        """Gets through the opening with Enter until the keyboard thread starts (the
        debug view's "En teclado"; needs --debug-view): held in the window, sent again
        and again on a terminal. `then`: Enter stays down that much longer (the window),
        for a scene that follows at once. On a terminal the game counts a key held for
        half a second after its last bytes: the helper returns once that has passed, so
        Enter no longer reads as held."""
        if not self.terminal:
            if self.window is None:
                self.find_window()
            return self.hold_while("enter", r"En teclado", timeout=timeout, then=then)
        deadline = time.monotonic() + timeout
        while True:
            m = re.search(r"En teclado", self.output())
            if m:
                break
            if self.proc.poll() is not None or time.monotonic() > deadline:
                raise AssertionError("the opening was not got through (status %s); output tail:\n%s\nstderr:\n%s"
                                     % (self.proc.poll(), self.output()[-800:], self.err[-800:]))
            self.key_down("enter")
            time.sleep(0.05)
        self.cursor = max(self.cursor, m.end())
        time.sleep(TERMINAL_HOLD + then)
        return m

    def live(self):
        """The recording as the game writes it (see LiveRecording). From the first call
        on, every piece of output is stamped with the recording's length as it came."""
        if self._live is None:
            self._live = LiveRecording(self.wav_path)
        return self._live

    def recording_time_at(self, offset):
        """The recording's length when the output up to `offset` (a position in
        output()) had come: when a caption printed as its clip started sounds in the
        recording. None for output that came before live() was first called."""
        with self._lock:
            for end, t in self.stamps:
                if end >= offset:
                    return t
        return None

    def wait_for_tone(self, freq, threshold=2e-3, timeout=20, since=None, span=0.25):
        """Waits until a tone pack's clip of frequency `freq` sounds in the recording
        (its level over `span` seconds above `threshold`), from `since` (a recording
        time) or from now on; returns the recording time where that span ends. Fails
        when the program ends first."""
        rec = self.live()
        deadline = time.monotonic() + timeout
        t = (since if since is not None else max(0.0, rec.seconds() - span)) + span
        while True:
            while t <= rec.seconds():
                if rec.tone(t - span, t, freq) >= threshold:
                    return t
                t += span / 2
            if self.proc.poll() is not None or time.monotonic() > deadline:
                raise AssertionError("tone %d Hz never sounded (status %s); stderr:\n%s"
                                     % (freq, self.proc.poll(), self.err[-800:]))
            time.sleep(0.02)

    # ---- end --------------------------------------------------------------
    def wait_exit(self, timeout=30):
        try:
            rc = self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError("the program did not end within %s s; output tail:\n%s\nstderr:\n%s"
                                 % (timeout, self.output()[-1500:], self.err[-800:]))
        self._reader.join(2)
        self._err_reader.join(2)  # the last words on stderr, up to its end
        log("%s ended with status %s" % (self.program, rc))
        return rc

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait(5)
        for stream in (self.proc.stdout, self.proc.stderr):
            if stream:
                try:
                    stream.close()
                except OSError:
                    pass
        if self.terminal:
            for fd in (self.master, self.slave):
                try:
                    os.close(fd)
                except OSError:
                    pass

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class Wav:
    """A 16-bit PCM recording (the wave backend's output), read whole."""

    def __init__(self, path):
        with open(path, "rb") as f:
            data = f.read()
        if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
            raise ValueError("%s is not a WAV file" % path)
        pos, self.channels, self.rate, bits, samples = 12, 2, 44100, 16, b""
        while pos + 8 <= len(data):
            cid, size = data[pos:pos + 4], int.from_bytes(data[pos + 4:pos + 8], "little")
            body = data[pos + 8:pos + 8 + size]
            if cid == b"fmt ":
                self.channels = int.from_bytes(body[2:4], "little")
                self.rate = int.from_bytes(body[4:8], "little")
                bits = int.from_bytes(body[14:16], "little")
            elif cid == b"data":
                # A recording cut short may carry a wrong size: take what is there.
                samples = data[pos + 8:] if size == 0 or pos + 8 + size > len(data) else body
                break
            pos += 8 + size + (size & 1)
        if bits != 16:
            raise ValueError("expected 16-bit samples, got %d" % bits)
        samples = samples[:len(samples) - len(samples) % (2 * self.channels)]
        self.samples = array.array("h")
        self.samples.frombytes(samples)
        if sys.byteorder != "little":
            self.samples.byteswap()
        self.frames = len(self.samples) // self.channels

    @property
    def duration(self):
        return self.frames / float(self.rate)

    def segments(self, start, end, channel=None):
        """The samples between two times in seconds: one sequence per channel (all
        channels, or the one asked for); none when the span is empty."""
        a = max(0, int(start * self.rate))
        b = min(self.frames, int(end * self.rate))
        if b <= a:
            return []
        ch = self.channels
        chans = range(ch) if channel is None else [channel]
        return [self.samples[a * ch + c:b * ch:ch] for c in chans]

    def rms(self, start, end, channel=None):
        """RMS level (0..1) between two times in seconds, of one channel or all."""
        total, n = 0.0, 0
        for seg in self.segments(start, end, channel):
            total += sum(s * s for s in seg)
            n += len(seg)
        return math.sqrt(total / n) / 32768.0 if n else 0.0

    def db(self, start, end, channel=None):
        r = self.rms(start, end, channel)
        return 20 * math.log10(r) if r > 0 else -200.0

    def power_envelope(self, window=0.05):
        """Mean power (0..1, all channels) of each `window` seconds, from the start."""
        step = int(window * self.rate) * self.channels
        s = self.samples
        return [sum(x * x for x in s[i:i + step]) / step / 1073741824.0
                for i in range(0, len(s) - step + 1, step)]

    def profile(self, window=0.5):
        """dBFS of each window over the whole recording."""
        out, t = [], 0.0
        while t < self.duration:
            out.append((t, self.db(t, t + window)))
            t += window
        return out


def play_chase(g, seconds, wrong=None, before_key=None, timeout=30):
    """Answers every call of the chase as a player who hears each call out (the game
    runs with --captions): a call's caption marks its start; once the recording holds
    the call to its end (`seconds`: clip id -> length; the call that is not waited for,
    CHASE_NO_WAIT_PAUSE), the keys of `wrong[i]` are pressed, then
    `before_key(i, clip, started)` runs, then the call's own key is pressed once and
    the next call's caption must follow that press. Returns [(clip id, recording time
    its caption showed)]."""
    captions = clip_captions()
    rec = g.live()

    def caption(clip):
        return re.escape(captions[clip][0])
    g.wait_for(caption(CHASE[0][0]), timeout)
    called = [(CHASE[0][0], rec.seconds())]
    for i, (clip, key) in enumerate(CHASE[:-1]):
        started = called[-1][1]
        busy = CHASE_NO_WAIT_PAUSE if clip == CHASE_NO_WAIT else seconds[clip]
        rec.wait_until(started + busy + 0.3)
        for k in (wrong[i] if wrong else ()):
            g.press(k, 0.12)
        if before_key:
            before_key(i, clip, started)
        following = CHASE[i + 1][0]
        g.press_heard(key, caption(following), timeout=10)
        called.append((following, rec.seconds()))
    return called


SKIPPED = 77  # the exit status CTest reads as "skipped" (SKIP_RETURN_CODE)


def main():
    """Runs the script's tests (unittest.main's work) and ends with 1 when one
    failed, SKIPPED when none failed but one was skipped, else 0: CTest shows a
    skipped test as skipped, not passed."""
    import unittest
    program = unittest.main(verbosity=2, exit=False)
    result = program.result
    if not result.wasSuccessful():
        sys.exit(1)
    sys.exit(SKIPPED if result.skipped else 0)


def outside_build_tree(program):
    """A copy of build/<program> in a folder of its own: started from there, the game
    has no build tree's pack to fall back on, so it finds only the packs a test gives it."""
    folder = tempfile.mkdtemp(prefix="darkwell-bin-")
    atexit.register(shutil.rmtree, folder, True)
    shutil.copy2(os.path.join(BIN_DIR, program), folder)
    return os.path.join(folder, program)


def require_sound_pack():
    """Fails with a clear message when the sound pack has not been generated."""
    probe = os.path.join(SOUNDS_ROOT, "sounds", "pasos loop.wav")
    if not os.path.exists(probe):
        raise SystemExit("the sound pack is missing under %s: run scripts/make-sounds first" % SOUNDS_ROOT)


def goertzel_level(wav, start, end, freq, channel=None):
    """Amplitude (0..1) of one frequency between two times: tells which of several
    test tones sounds, each clip of a tone pack having its own."""
    k = 2 * math.cos(2 * math.pi * freq / wav.rate)
    best = 0.0
    for seg in wav.segments(start, end, channel):
        s1 = s2 = 0.0
        for x in seg:
            s0 = x + k * s1 - s2
            s2, s1 = s1, s0
        power = s1 * s1 + s2 * s2 - k * s1 * s2
        best = max(best, 2 * math.sqrt(max(power, 0.0)) / len(seg) / 32768.0)
    return best


def make_tone_pack(root, tones, seconds=None, default_seconds=0.3):
    """Writes a sound folder under `root` where each clip named in `tones` (clip id
    -> frequency) is a sine of its own frequency and every other clip is short
    silence, so a test can tell from the recording which clips sounded. `seconds`
    gives lengths by clip id."""
    seconds = seconds or {}
    for clip, path in clip_paths().items():
        out = os.path.join(root, path[2:] if path.startswith("./") else path)
        os.makedirs(os.path.dirname(out), exist_ok=True)
        length = str(seconds.get(clip, default_seconds))
        shape = ["sine", str(tones[clip]), "vol", "0.5"] if clip in tones else ["sine", "0", "vol", "0"]
        subprocess.run(["sox", "-R", "-n", "-b", "16", "-e", "signed-integer", "-c", "1", "-r", "44100",
                        "-t", "wavpcm", out, "synth", length] + shape, check=True)
    return root


def manifest_column(column):
    """id -> one column of the manifest (1: the path, 2: the kind)."""
    out = {}
    with open(os.path.join(REPO, "assets", "sounds.tsv"), encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            cols = line.rstrip("\n").split("\t")
            out[cols[0]] = cols[column]
    return out


def clip_paths():
    """id -> path, from the manifest."""
    return manifest_column(1)


def clip_kinds():
    """id -> kind (speech, scene, prompt, effect, loop, answer...), from the manifest."""
    return manifest_column(2)


def clip_wav(clip_id, root=None):
    """The pack's clip (lib.Wav) of one id, from `root` (default SOUNDS_ROOT)."""
    path = clip_paths()[clip_id]
    return Wav(os.path.join(root or SOUNDS_ROOT, path[2:] if path.startswith("./") else path))


def line_in_mix(mix_envelope, clip_envelope, start, window=0.05, search=0.1, skip=()):
    """Where and how well a spoken clip is heard in a recording, from power envelopes
    (Wav.power_envelope, same window). The clip is looked for within `search` seconds
    of `start` (its caption's recording time); windows inside the spans in `skip`
    ((t0, t1) in seconds: other lines) are left out. Over the clip's span the mix's
    power is fitted as gain x the clip's power + the rest, at the offset where the
    clip's share is largest. Returns (r, over, offset): how closely the mix follows the
    clip's envelope there (Pearson's r of the two in dB: near 0 when the clip is not
    in the mix), the
    dB of the clip's mean power in the mix over the median of the rest (footsteps and
    other short sounds move the median little; the loops under the line set it), and
    the offset in seconds."""
    n = len(clip_envelope)
    k0 = int(round(start / window))
    reach = int(round(search / window))
    db = lambda p: 10 * math.log10(p) if p > 0 else -200.0
    best = None
    for lag in range(-reach, reach + 1):
        if k0 + lag < 0 or k0 + lag + n > len(mix_envelope):
            continue
        pairs = [(clip_envelope[i], mix_envelope[k0 + lag + i]) for i in range(n)
                 if not any(t0 <= (k0 + lag + i) * window < t1 for t0, t1 in skip)]
        if len(pairs) < n // 2:
            continue
        mean_c = sum(c for c, _ in pairs) / len(pairs)
        mean_m = sum(m for _, m in pairs) / len(pairs)
        var_c = sum((c - mean_c) ** 2 for c, _ in pairs)
        var_m = sum((m - mean_m) ** 2 for _, m in pairs)
        if var_c == 0 or var_m == 0:
            continue  # a clip without a sound, or a mix without a change: not heard
        gain = sum((c - mean_c) * (m - mean_m) for c, m in pairs) / var_c
        if best is None or gain > best[0]:
            rest = sorted(m - gain * c for c, m in pairs)[len(pairs) // 2]
            best = (gain, pairs, db(gain * mean_c) - db(max(rest, 1e-12)), lag * window)
    if best is None:
        return 0.0, -200.0, 0.0
    gain, pairs, over, offset = best
    # Followed: the correlation of the two envelopes in dB (the clip's below 40 dB
    # under its peak counted as that), so that a loud step weighs no more than a word.
    floor = db(max(clip_envelope)) - 40.0
    a = [max(db(c), floor) for c, _ in pairs]
    b = [db(max(m, 1e-12)) for _, m in pairs]
    mean_a, mean_b = sum(a) / len(a), sum(b) / len(b)
    var_a = sum((x - mean_a) ** 2 for x in a)
    var_b = sum((y - mean_b) ** 2 for y in b)
    r = (sum((x - mean_a) * (y - mean_b) for x, y in zip(a, b)) / math.sqrt(var_a * var_b)
         if var_a and var_b else 0.0)
    return r, over, offset


def clip_captions():
    """id -> caption lines (a list, empty for none), as the game prints them with
    --captions: read from the clip table generated into the build folder."""
    import json
    with open(os.path.join(BIN_DIR, "generated", "clip_table.h"), encoding="utf-8") as f:
        text = f.read()

    def array(name):
        body = re.search(r"\b%s\[\] = \{(.*?)\n\};" % name, text, re.S).group(1)
        return [item.strip().rstrip(",") for item in body.strip().split("\n")]

    ids = array("all")  # the path constants' names: the clip ids
    captions = [json.loads(c) for c in array("captions")]  # C literals, JSON's escapes
    assert len(ids) == len(captions) and set(ids) <= set(clip_paths())
    return {cid: (c.split("\n") if c else []) for cid, c in zip(ids, captions)}


def caption_line(captions, clip_id):
    """A pattern for a line of standard output that is the clip's caption and nothing else."""
    return "(?m)^" + re.escape(captions[clip_id][0]) + "$"


class TonePackTest(unittest.TestCase):
    """A test class that plays a pack of tones made in a folder of its own (`root`,
    removed at the end): TONES and SECONDS as make_tone_pack takes them. With INSTALLED,
    `darkwell` is fullgame by its installed name (a link), as the menu is opened by it."""
    PREFIX = "darkwell-"
    TONES = {}
    SECONDS = None
    INSTALLED = False

    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix=cls.PREFIX)
        make_tone_pack(cls.root, cls.TONES, seconds=cls.SECONDS)
        cls.captions = clip_captions()
        if cls.INSTALLED:
            cls.darkwell = os.path.join(cls.root, "bin", "darkwell")
            os.makedirs(os.path.dirname(cls.darkwell))
            os.symlink(os.path.join(BIN_DIR, "fullgame"), cls.darkwell)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    def caption(self, clip_id):
        return caption_line(self.captions, clip_id)


class LiveRecording:
    """The wave backend's recording read while the game still writes it, so a test
    can wait until it hears something, as a player does. Its clock is the
    recording's own: seconds of sound written so far."""

    def __init__(self, path, timeout=20):
        self.path = path
        deadline = time.monotonic() + timeout
        while True:
            if os.path.exists(path) and os.path.getsize(path) > 128:
                with open(path, "rb") as f:
                    head = f.read(4096)
                pos = 12
                self.offset = None
                while pos + 8 <= len(head):
                    cid, size = head[pos:pos + 4], int.from_bytes(head[pos + 4:pos + 8], "little")
                    if cid == b"fmt ":
                        self.channels = int.from_bytes(head[pos + 10:pos + 12], "little")
                        self.rate = int.from_bytes(head[pos + 12:pos + 16], "little")
                        bits = int.from_bytes(head[pos + 22:pos + 24], "little")
                    elif cid == b"data":
                        self.offset = pos + 8
                        break
                    pos += 8 + size + (size & 1)
                if self.offset is not None:
                    if bits != 16:
                        raise ValueError("expected 16-bit samples, got %d" % bits)
                    self.frame = 2 * self.channels
                    return
            if time.monotonic() > deadline:
                raise AssertionError("no recording appeared at %s" % path)
            time.sleep(0.02)

    def seconds(self):
        return max(0, os.path.getsize(self.path) - self.offset) // self.frame / float(self.rate)

    def rms(self, t0, t1):
        """RMS (0..1) of all channels between two recording times already written."""
        a = self.offset + int(max(0.0, t0) * self.rate) * self.frame
        b = self.offset + int(t1 * self.rate) * self.frame
        with open(self.path, "rb") as f:
            f.seek(a)
            data = f.read(max(0, b - a))
        samples = array.array("h")
        samples.frombytes(data[:len(data) - len(data) % 2])
        if not samples:
            return 0.0
        return math.sqrt(sum(s * s for s in samples) / len(samples)) / 32768.0

    def _samples(self, t0, t1):
        a = self.offset + int(max(0.0, t0) * self.rate) * self.frame
        b = self.offset + int(t1 * self.rate) * self.frame
        with open(self.path, "rb") as f:
            f.seek(a)
            data = f.read(max(0, b - a))
        samples = array.array("h")
        samples.frombytes(data[:len(data) - len(data) % self.frame])
        if sys.byteorder != "little":
            samples.byteswap()
        return samples

    def tone(self, t0, t1, freq):
        """Amplitude (0..1) of one frequency between two recording times already
        written, in the louder channel (as goertzel_level)."""
        samples = self._samples(t0, t1)
        ch = self.channels
        k = 2 * math.cos(2 * math.pi * freq / self.rate)
        best = 0.0
        for c in range(ch):
            seg = samples[c::ch]
            if not seg:
                continue
            s1 = s2 = 0.0
            for x in seg:
                s0 = x + k * s1 - s2
                s2, s1 = s1, s0
            power = s1 * s1 + s2 * s2 - k * s1 * s2
            best = max(best, 2 * math.sqrt(max(power, 0.0)) / len(seg) / 32768.0)
        return best

    def wait_until(self, t, timeout=60):
        deadline = time.monotonic() + timeout
        while self.seconds() < t:
            if time.monotonic() > deadline:
                raise AssertionError("the recording stopped growing before %.1f s" % t)
            time.sleep(0.02)

    def first_loud(self, since, threshold, timeout, window=0.05):
        """The first recording time after `since` where a `window` is louder than
        `threshold`, waiting up to `timeout` seconds of wall time; None if none came."""
        deadline = time.monotonic() + timeout
        t = since
        while True:
            while t + window <= self.seconds():
                if self.rms(t, t + window) > threshold:
                    return t
                t += window
            if time.monotonic() > deadline:
                return None
            time.sleep(0.02)
