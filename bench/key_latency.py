"""From key to ear: how long after a key the game's answer starts in its mix, beside a
floor program that answers every key at once through the same window and device.

The floor is bench/key_latency (built with the benchmarks): the same Allegro window,
the same OpenAL Soft device with HRTF and the same exploring loops as fullgame; from
the window's own key callback it starts a short clip, already loaded, on a source at
the listener, Left or Right turns its listener one degree, and P stops its device
once the clip has played, the next P starting it again first. It runs through the
whole bench on an X display of its own, beside the real fullgame and then qtechapter
on another, each program recording its mix through OpenAL Soft's wave backend, with a
tone pack (each answer a sine of its own, every other clip silence). Every key sent
to the game is sent to the floor a moment later, so load on the machine weighs on
both alike.

Kinds of answer (at least PRESSES presses each, game and floor):
  step            Up or Down between two free cells: the footstep's tone
  wall bump       Down against the south wall: the bump's tone
  turn            Left or Right held 120 ms: the first 10 ms window where a loop's
                  level moves (the loops' tones, against their level just before)
  menu move       Down or Up in the main menu (--menu): the entry's tone
  O               where am I: the "Facing ..." tone
  chase call      qtechapter, each call answered by its key: the next call's tone
  P, pausing      P in play: the "Paused" tone (then the device stops)
  P, resuming     P while paused: the "Resumed" tone (the device starts again)

Where a key falls in a recording. Keys go through one long-running `xdotool -` per
display; each keydown is followed by a query whose reply proves the X server took the
key, so its moment is known to the time between writing the command and reading the
reply (printed: "key bracket"); a key whose bracket is wider than BRACKET_MS (the
xdotool process kept waiting on a busy machine) is left out of the figures and
counted. The wave backend mixes one period whenever its clock
(the wall clock from its start) has passed one, and writes it at once, so the file's
length is that clock, late by the writer's own wake-up (up to half a period) and by
how often the bench looks (every millisecond, in a thread of its own). The bench
records every change of length with the moment it was seen: the writer's start is the
earliest (seen moment - frames written / rate) over the second and a half around the
key, and the key's place in the recording is its moment minus that start. Printed:
how far the start found from the 1.5 s before a key and from the 1.5 s after it
differ (the method's own uncertainty), and, for the floor, the delay from the key to
its window's callback (the floor prints the callback's moment).

A source started at a moment is mixed in the period that the writer writes next: its
first sample lies up to one period before the key's place. A latency here is the
answer's first sample minus the key's place plus one period: the time from the key to
the end of the period that carries the answer, 0 to one period for an answer started
at the key. A real device then plays that period after the ones it holds queued
(printed with the device's figures). The figure that matters is the game minus the
floor, per kind: the median and the 95th percentile; the goal, both at most one
mixer period.

P: the wave backend writes nothing while the device is paused, and OpenAL Soft 1.19
leaves its file position at byte 8 when it stops, so after a resume it writes the
new mix over the start of the old one. While a program is paused the bench copies
its recording aside and cuts the file to 8 bytes: each resume starts a new recording
from byte 8, whose writer starts anew. The wave writer mixes its first period one
period after it starts (a real device fills its buffer at once): P resuming carries
that period, the floor's as the game's.

  python3 bench/key_latency.py            (from the repository root; the build in
                                           DARKWELL_BIN_DIR, default build/)
Environment: KEY_LATENCY_PRESSES  presses kept per kind, game and floor (default 30; a kind is
                                  pressed until that many are kept, at most three times as many)
             KEY_LATENCY_KEEP     keep the recordings and every press (the folder is printed).
It asserts nothing: it prints the table and one line per kind, "met" or "MISSED"."""

import array
import math
import operator
import os
import random
import re
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "e2e"))
import lib  # noqa: E402

PRESSES = max(1, int(os.environ.get("KEY_LATENCY_PRESSES", "30")))
# A key whose bracket (see below) is wider than this is left out of the figures: its
# moment is known only to half of that.
BRACKET_MS = 8.0

# Every tone a multiple of 100 Hz: a 10 ms window holds whole periods of each, so one
# tone does not leak into another's level.
STEP_HZ, BUMP_HZ, QTE_HZ, FACING_HZ, MENU_HZ, PAUSED_HZ, RESUMED_HZ = 1000, 1500, 1200, 1800, 2000, 2200, 2400
LOOP_HZ = {"serpientes_loop": 400, "agua_loop": 600, "escarabajos_loop": 800, "jungla_rio_loop": 700}
MENU_ENTRIES = ["menu_continue", "menu_new_game", "menu_chase_alone", "menu_learn_sounds", "menu_settings",
                "menu_how_to_play", "menu_quit"]
FACINGS = ["facing_north", "facing_north_east", "facing_east", "facing_south_east", "facing_south",
           "facing_south_west", "facing_west", "facing_north_west"]
TONES = {"pasos": STEP_HZ, "pasos_inicio": STEP_HZ, "paused": PAUSED_HZ, "resumed": RESUMED_HZ}
TONES.update({"choque_pared_%d" % i: BUMP_HZ for i in range(1, 5)})
TONES.update(LOOP_HZ)
TONES.update({c: MENU_HZ for c in MENU_ENTRIES})
TONES.update({c: FACING_HZ for c in FACINGS})
TONES.update({c: QTE_HZ for c, _ in lib.CHASE})
SECONDS = {c: 1.0 for c in LOOP_HZ}  # whole periods of each tone: the loops join without a seam

KINDS = ["step", "wall bump", "turn", "menu move", "O", "chase call", "P, pausing", "P, resuming"]
TURN = "turn"
WINDOW = 0.01
ON = 2e-3          # a tone above this in a 10 ms window sounds
SEARCH = 0.6       # how long after a key its answer is looked for (s)


def log(*args):
    print("  ...", *args, flush=True)


# ---- keys -------------------------------------------------------------------
class Keys:
    """Keys into one display's focused window through a long-running `xdotool -`:
    each command is followed by a pointer query, and its reply tells that the X server
    has taken the command."""

    def __init__(self, display, window):
        self.p = subprocess.Popen(["xdotool", "-"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  env=dict(os.environ, DISPLAY=display), bufsize=0)
        self.do("windowfocus --sync %s" % window)

    def do(self, command):
        """Runs one command; returns (written, replied): the moments around it."""
        t0 = time.monotonic()
        self.p.stdin.write(("%s\ngetmouselocation\n" % command).encode())
        ready, _, _ = select.select([self.p.stdout], [], [], 20)
        if not ready:
            raise AssertionError("xdotool did not answer %r" % command)
        self.p.stdout.readline()
        return t0, time.monotonic()

    def press(self, name, hold=0.12):
        keysym = lib.KEYS[name]
        moment = self.do("keydown --delay 0 %s" % keysym)
        time.sleep(hold)
        self.do("keyup --delay 0 %s" % keysym)
        return moment

    def down(self, name):
        return self.do("keydown --delay 0 %s" % lib.KEYS[name])

    def up(self, name):
        return self.do("keyup --delay 0 %s" % lib.KEYS[name])

    def close(self):
        try:
            self.p.stdin.close()
            self.p.wait(5)
        except (OSError, subprocess.TimeoutExpired):
            self.p.kill()


# ---- the recordings' clocks ----------------------------------------------------
class Segment:
    """One stretch of a recording the writer wrote from one start: its file (copied
    aside once it is over), where its samples begin, and every change of its length
    the bench saw: (moment of the look before, moment seen, length)."""

    def __init__(self, path, offset):
        self.path, self.offset, self.changes = path, offset, []
        self.audio = None

    def start(self, lo, hi, rate, frame):
        """The writer's start (a monotonic moment) from the changes seen in [lo, hi]."""
        best = None
        for _, seen, size in self.changes:
            frames = (size - self.offset) // frame
            if frames > 0 and lo <= seen <= hi:
                s = seen - frames / float(rate)
                best = s if best is None else min(best, s)
        return best


class Watch:
    """Looks at the length of each recording every millisecond, in a thread of its own."""

    def __init__(self):
        self.recs = {}   # name -> [Segment]
        self.lock = threading.Lock()
        self.stop = False
        self.looks = []  # intervals between looks, a sample
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def add(self, name, path):
        with self.lock:
            self.recs[name] = [Segment(path, 44)]
            self.recs[name][0].last = (None, None)

    def new_segment(self, name, copy_to, offset):
        """The recording so far is copied to `copy_to` and the file cut to `offset`
        bytes: what the writer writes next is a new segment (only while it writes
        nothing: the device paused)."""
        with self.lock:
            seg = self.recs[name][-1]
            shutil.copy(seg.path, copy_to)
            path = seg.path
            seg.path = copy_to
            os.truncate(path, offset)
            new = Segment(path, offset)
            new.last = (offset, time.monotonic())
            self.recs[name].append(new)
            return len(self.recs[name]) - 1

    def segment(self, name):
        with self.lock:
            return len(self.recs[name]) - 1

    def run(self):
        prev = time.monotonic()
        while not self.stop:
            with self.lock:
                for segs in self.recs.values():
                    seg = segs[-1]
                    try:
                        size = os.stat(seg.path).st_size
                    except OSError:
                        continue
                    now = time.monotonic()
                    last_size, last_look = seg.last
                    if size != last_size:
                        seg.changes.append((last_look, now, size))
                    seg.last = (size, now)
            now = time.monotonic()
            if len(self.looks) < 100000:
                self.looks.append(now - prev)
            prev = now
            time.sleep(0.001)

    def close(self):
        self.stop = True
        self.thread.join(2)


# ---- levels -------------------------------------------------------------------
class Audio:
    """A segment's samples and the level of a tone over any 10 ms window."""
    refs = {}

    def __init__(self, path, offset, channels, rate):
        with open(path, "rb") as f:
            data = f.read()[offset:]
        s = array.array("h")
        s.frombytes(data[:len(data) - len(data) % (2 * channels)])
        if sys.byteorder != "little":
            s.byteswap()
        self.ch = [s[c::channels] for c in range(channels)]
        self.rate = rate
        self.n = rate // 100
        self.duration = len(self.ch[0]) / float(rate)

    def level(self, t0, freq, c):
        a = int(round(t0 * self.rate))
        n = self.n
        if a + n > len(self.ch[c]) or a + n <= 0:
            return 0.0
        key = (n, freq)
        if key not in Audio.refs:
            w = 2 * math.pi * freq / self.rate
            Audio.refs[key] = ([math.sin(w * i) for i in range(n)], [math.cos(w * i) for i in range(n)])
        s, co = Audio.refs[key]
        # Before the first sample, silence: a segment that starts with a tone has its
        # onset at 0.
        seg = self.ch[c][a:a + n] if a >= 0 else [0] * -a + list(self.ch[c][0:a + n])
        return 2 * math.hypot(sum(map(operator.mul, seg, s)), sum(map(operator.mul, seg, co))) / n / 32768.0

    def louder(self, t0, freq):
        return max(self.level(t0, freq, c) for c in range(len(self.ch)))

    def onset(self, since, freq, limit=SEARCH):
        """The first sample of `freq` after `since` (seconds), to half a millisecond:
        where a 10 ms window holds half the tone's full level, its middle is the onset."""
        t = since
        while t < since + limit:
            if self.louder(t, freq) > ON and self.louder(t + 0.03, freq) > ON:
                full = self.louder(t + 0.02, freq)
                u = t - 0.015
                while u < t + 0.01 and self.louder(u, freq) < 0.5 * full:
                    u += 0.0005
                return u + 0.005
            t += 0.005
        return None

    def moved(self, since, freqs, limit=SEARCH):
        """The first moment after `since` where a loop's level (any of `freqs`, either
        channel) leaves its level just before: the end of the first 10 ms window that
        differs by more than three times the largest wobble over the 200 ms before
        (and at least 0.02 dB). Returns (moment, threshold as a ratio) or (None, ...)."""
        base, wobble = {}, 0.0
        for f in freqs:
            for c in range(len(self.ch)):
                b = self.level(since - 0.05, f, c)
                if b < 1e-3:
                    continue  # too quiet to tell a move
                base[(f, c)] = b
                u = since - 0.25
                while u < since - 0.05:
                    wobble = max(wobble, abs(self.level(u, f, c) / b - 1))
                    u += 0.01
        if not base:
            return None, 0.0
        threshold = max(3 * wobble, 10 ** (0.02 / 20) - 1)

        def differs(u):
            return any(abs(self.level(u, f, c) / b - 1) > threshold for (f, c), b in base.items())
        u = since - 0.03
        while u < since + limit:
            if differs(u):
                v = u - 0.005
                while v < u and not differs(v):
                    v += 0.001
                return v + WINDOW, threshold
            u += 0.005
        return None, threshold


# ---- the run ------------------------------------------------------------------
class Bench:
    def __init__(self, root):
        self.root = root
        self.watch = Watch()
        self.presses = []  # dict(kind, who, seg, t0, t1, freq, callback)
        self.captions = lib.clip_captions()
        self.floor = None
        self.fkeys = None
        self.not_taken = 0
        self.tmp = tempfile.mkdtemp(prefix="darkwell-key-latency-")

    def caption(self, clip):
        return re.escape(self.captions[clip][0])

    def record(self, kind, who, moment, freq, name):
        self.presses.append(dict(kind=kind, who=who, rec=name, seg=self.watch.segment(name), t0=moment[0],
                                 t1=moment[1], freq=freq))

    def more(self, kind):
        """Whether `kind` needs more presses: fewer than PRESSES kept (their key known to
        BRACKET_MS) on either side, and fewer than three times that many made."""
        def kept(who):
            return sum(1 for p in self.presses if p["kind"] == kind and p["who"] == who
                       and (p["t1"] - p["t0"]) * 1000 <= BRACKET_MS)
        made = sum(1 for p in self.presses if p["kind"] == kind and p["who"] == "game")
        return made < 3 * PRESSES and (kept("game") < PRESSES or kept("floor") < PRESSES)

    def answered(self, g, keys, key, pattern, hold=0.12):
        """Presses `key` until the game answers with `pattern` (a regex in its output
        after the press): the game reads a key as held, and on a busy machine a thread
        may wake only after a short press is over. Returns (the answered press's
        moment, the match); a press not taken is counted."""
        for _ in range(4):
            mark = g.mark()
            moment = keys.press(key, hold)
            try:
                return moment, g.wait_for(pattern, 6, since=mark)
            except AssertionError:
                if g.proc.poll() is not None:
                    raise
                self.not_taken += 1
                log("%s not taken: pressed again" % key)
        raise AssertionError("the game did not answer %s with %r" % (key, pattern))

    def floor_press(self, key, kind, hold=0.12):
        """The same key to the floor, once the game's answer has been heard out."""
        time.sleep(random.uniform(0.15, 0.4))
        mark = self.floor.mark()
        moment = self.fkeys.press(key, hold)
        m = self.floor.wait_for(r"key \d+ at ([0-9.]+)\n", 10, since=mark)
        self.record(kind, "floor", moment, TURN if kind == "turn" else STEP_HZ, "floor")
        self.presses[-1]["callback"] = float(m.group(1))
        time.sleep(random.uniform(0.3, 0.6))

    def still(self, seconds):
        time.sleep(seconds + random.uniform(0, 0.3))

    # -- fullgame: the menu, steps, bumps, turns, O, P --
    def fullgame(self, x):
        g = lib.Game("fullgame", ["--menu", "--captions", "--debug-view"], display=x.display, cwd=self.root)
        try:
            keys = Keys(x.display, g.find_window())
            g.wait_for(self.caption("menu_new_game"), 60)
            self.watch.add("fullgame", g.wav_path)
            self.still(1.0)
            log("menu moves")
            i = 0
            while self.more("menu move"):
                key, entry = ("down", "menu_chase_alone") if i % 2 == 0 else ("up", "menu_new_game")
                i += 1
                moment, _ = self.answered(g, keys, key, self.caption(entry))
                self.record("menu move", "game", moment, MENU_HZ, "fullgame")
                self.still(0.9)  # the entry, then its place
                self.floor_press(key, "menu move")
            if i % 2:
                keys.press("up")
                self.still(0.9)
            # New game, and Enter held through the opening until the keyboard starts.
            keys.down("enter")
            try:
                g.wait_for(r"En teclado", 120)
            finally:
                keys.up("enter")
            self.still(2.0)
            log("steps")
            # Down three cells from row 13 to row 16, then up and down between rows 15
            # and 16, ending on row 16, by the south wall.
            row = 13
            i = 0
            while i < 3 or self.more("step"):
                i += 1
                key = "down" if i <= 3 or row == 15 else "up"
                row += 1 if key == "down" else -1
                self.step(g, keys, key, "step", STEP_HZ, expect=row)
            if row != 16:
                row += 1
                self.step(g, keys, "down", "step", STEP_HZ, expect=row)
            log("wall bumps")
            while self.more("wall bump"):
                self.step(g, keys, "down", "wall bump", BUMP_HZ, expect=16)
            log("turns")
            i = 0
            while self.more("turn"):
                key = "left" if i % 2 == 0 else "right"
                i += 1
                moment = keys.press(key)
                self.record("turn", "game", moment, TURN, "fullgame")
                self.still(1.2)
                self.floor_press(key, "turn")
            log("O")
            while self.more("O"):
                moment, _ = self.answered(g, keys, "o", r"Facing")
                self.record("O", "game", moment, FACING_HZ, "fullgame")
                self.still(1.5)
                self.floor_press("o", "O")
            log("P")
            i = 0
            while self.more("P, pausing") or self.more("P, resuming"):
                i += 1
                moment, _ = self.answered(g, keys, "p", self.caption("paused"))
                self.record("P, pausing", "game", moment, PAUSED_HZ, "fullgame")
                if not self.device_still(g.wav_path):
                    raise AssertionError("P did not stop the sound device")
                self.watch.new_segment("fullgame", os.path.join(self.tmp, "fullgame-%d.wav" % i), 8)
                self.still(0.3)
                moment, _ = self.answered(g, keys, "p", self.caption("resumed"))
                self.record("P, resuming", "game", moment, RESUMED_HZ, "fullgame")
                self.still(1.0)
                # The floor pauses its device too, once its clip has played.
                self.floor_press("p", "P, pausing")
                if not self.device_still(self.floor.wav_path):
                    raise AssertionError("P did not stop the floor's sound device")
                self.watch.new_segment("floor", os.path.join(self.tmp, "floor-%d.wav" % i), 8)
                self.floor_press("p", "P, resuming")
            keys.press("escape")
            g.wait_exit(20)
            keys.close()
        finally:
            g.close()

    def step(self, g, keys, key, kind, freq, expect):
        moment, m = self.answered(g, keys, key, r"En el mapa soy (-?\d+),(-?\d+)\n")
        if int(m.group(1)) != expect:
            log("%s: at row %s, not %d" % (kind, m.group(1), expect))
        self.record(kind, "game", moment, freq, "fullgame")
        self.still(1.2)  # the glide (1 s), then standing still
        self.floor_press(key, kind)

    def device_still(self, path, quiet=0.5, timeout=10.0):
        deadline = time.monotonic() + timeout
        last, since = -1, time.monotonic()
        while time.monotonic() < deadline:
            size = os.path.getsize(path)
            if size != last:
                last, since = size, time.monotonic()
            elif time.monotonic() - since >= quiet:
                return True
            time.sleep(0.02)
        return False

    # -- qtechapter: each call of the chase answered --
    def chase(self, x, run):
        g = lib.Game("qtechapter", ["--captions", "--debug-view"], display=x.display, cwd=self.root)
        name = "qtechapter-%d" % run
        try:
            keys = Keys(x.display, g.find_window())
            keys.down("enter")
            try:
                g.wait_for(r"En teclado", 120)
                time.sleep(1.0)  # the second scene follows the keyboard's start at once
            finally:
                keys.up("enter")
            g.wait_for(self.caption(lib.CHASE[0][0]), 60)
            self.watch.add(name, g.wav_path)
            for i, (clip, key) in enumerate(lib.CHASE[:-1]):
                # Heard out: the call (0.3 s in the tone pack), or the pause that follows
                # the call not waited for.
                self.still(lib.CHASE_NO_WAIT_PAUSE + 0.3 if clip == lib.CHASE_NO_WAIT else 0.6)
                moment, _ = self.answered(g, keys, key, self.caption(lib.CHASE[i + 1][0]))
                self.record("chase call", "game", moment, QTE_HZ, name)
                self.floor_press(key, "chase call")
            g.wait_exit(60)
            keys.close()
        finally:
            g.close()

    # -- the whole run --
    def run(self):
        with lib.Xvfb() as fx, lib.Xvfb() as gx:
            self.floor = lib.Game(os.path.join("bench", "key_latency"), [], display=fx.display, cwd=self.root)
            try:
                m = self.floor.wait_for(r"floor: loops playing \((\d+) of (\d+)\), HRTF (\w+)", 30)
                if m.group(1) != m.group(2) or m.group(3) != "on":
                    log("the floor: %s" % m.group(0))
                self.fkeys = Keys(fx.display, self.floor.find_window())
                self.watch.add("floor", self.floor.wav_path)
                self.fullgame(gx)
                run = 0
                while self.more("chase call"):
                    run += 1
                    log("chase %d" % run)
                    self.chase(gx, run)
                self.fkeys.close()
                floor_out = self.floor.output()
            finally:
                self.floor.close()
        self.watch.close()
        for segs in self.watch.recs.values():
            last = segs[-1]
            keep = os.path.join(self.tmp, os.path.basename(os.path.dirname(last.path)) + ".wav")
            shutil.copy(last.path, keep)
            last.path = keep
        return floor_out


def wav_format(path):
    w = lib.Wav(path)
    return w.channels, w.rate


def quantile(values, q):
    v = sorted(values)
    if len(v) == 1:
        return v[0]
    pos = q * (len(v) - 1)
    i = int(pos)
    return v[i] + (v[min(i + 1, len(v) - 1)] - v[i]) * (pos - i)


def analyse(bench):
    """Per press: the latency (ms), or None when no answer was found; and the figures
    of the method's own uncertainty."""
    channels, rate = wav_format(bench.watch.recs["floor"][0].path)
    frame = 2 * channels
    # The mixer's period, from the recording's growth: the writer writes one period at a
    # time, so the length grows by whole periods (the commonest step).
    steps = {}
    for seg in bench.watch.recs["floor"]:
        sizes = [c[2] for c in seg.changes]
        for a, b in zip(sizes, sizes[1:]):
            if b > a:
                steps[(b - a) // frame] = steps.get((b - a) // frame, 0) + 1
    period_frames = max(steps, key=steps.get)
    period = period_frames / float(rate)
    out, spread = [], []
    for p in bench.presses:
        seg = bench.watch.recs[p["rec"]][p["seg"]]
        if seg.audio is None:
            seg.audio = Audio(seg.path, seg.offset, channels, rate)
        key = (p["t0"] + p["t1"]) / 2
        start = seg.start(key - 1.5, key + 1.5, rate, frame)
        before, after = seg.start(key - 1.5, key, rate, frame), seg.start(key, key + 1.5, rate, frame)
        if before is not None and after is not None:
            spread.append(abs(before - after) * 1000)
        if start is None:
            out.append(dict(p, ms=None))
            continue
        at = key - start
        if p["freq"] == TURN:
            onset, _ = seg.audio.moved(at, list(LOOP_HZ.values()))
        else:
            onset = seg.audio.onset(at - 0.04, p["freq"])
        out.append(dict(p, ms=None if onset is None else (onset - at + period) * 1000, at=at))
    return out, spread, period, period_frames


def device_figures():
    """The device the game gets (OpenAL Soft's defaults: the game asks for nothing),
    what asking for twice the updates gives, and what the player's own OpenAL
    configuration could give."""
    prog = os.path.join(lib.BIN_DIR, "bench", "key_latency")

    def probe(args, conf=None):
        env = dict(os.environ, ALSOFT_DRIVERS="null")
        if conf:
            path = os.path.join(tempfile.mkdtemp(prefix="darkwell-alconf-"), "alsoft.conf")
            with open(path, "w") as f:
                f.write("[general]\n%s\n" % conf)
            env["ALSOFT_CONF"] = path
        r = subprocess.run([prog, "--probe"] + args, env=env, capture_output=True, text=True, cwd=lib.SOUNDS_ROOT)
        return " ".join(r.stdout.split("\n")).strip() or r.stderr.strip()[-200:]
    return [("the game's device (OpenAL Soft's defaults; the game asks for no rate or period)", probe([])),
            ("the game asking for 86 updates a second (ALC_REFRESH, as the context is reset)",
             probe(["--refresh", "86"])),
            ("the player's OpenAL configuration asking period_size=512", probe([], "period_size=512")),
            ("... and period_size=512 with periods=2", probe([], "period_size=512\nperiods=2"))]


def report(results, spread, period, period_frames, bench, floor_out, goal=None):
    """Prints the table and one line per kind; `goal(text, met, measured)` is called
    for each kind (scripts/figures collects them)."""
    ms_period = period * 1000
    print("  mixer period: %d frames at %d Hz = %.2f ms (the recording grows a period at a time)"
          % (period_frames, wav_format(bench.watch.recs["floor"][0].path)[1], ms_period))
    brackets = sorted((p["t1"] - p["t0"]) * 1000 for p in bench.presses)
    looks = sorted(bench.watch.looks)
    print("  presses the game did not take (pressed again; left out): %d" % bench.not_taken)
    print("  key bracket (xdotool's command to its reply): median %.2f ms, 95th percentile %.2f ms"
          % (quantile(brackets, 0.5), quantile(brackets, 0.95)))
    print("  the recording looked at every %.2f ms (median), 95th percentile %.2f ms"
          % (quantile(looks, 0.5) * 1000, quantile(looks, 0.95) * 1000))
    if spread:
        print("  writer's start from the 1.5 s before a key against the 1.5 s after: median %.2f ms,"
              " 95th percentile %.2f ms, largest %.2f ms" % (quantile(spread, 0.5), quantile(spread, 0.95),
                                                           max(spread)))
    cb = [(p["callback"] - (p["t0"] + p["t1"]) / 2) * 1000 for p in bench.presses if "callback" in p]
    if cb:
        print("  the floor's key callback after the key: median %.2f ms, 95th percentile %.2f ms"
              % (quantile(cb, 0.5), quantile(cb, 0.95)))
    print()
    table(results, ms_period, goal)


def table(results, ms_period, goal=None):
    wide = [r for r in results if (r["t1"] - r["t0"]) * 1000 > BRACKET_MS]
    results = [r for r in results if (r["t1"] - r["t0"]) * 1000 <= BRACKET_MS]
    print("  %-12s %9s %17s %17s %17s   %s" % ("kind", "presses", "game med / p95", "floor med / p95",
                                                "game - floor", "goal"))
    for kind in KINDS:
        game = [r["ms"] for r in results if r["kind"] == kind and r["who"] == "game" and r["ms"] is not None]
        floor = [r["ms"] for r in results if r["kind"] == kind and r["who"] == "floor" and r["ms"] is not None]
        asked = [r for r in results if r["kind"] == kind and r["who"] == "game"]
        missing = len(asked) - len(game)
        text = "key to ear, %s: the game's median and 95th percentile at most one mixer period (%.1f ms)" \
               " above the floor's" % (kind, ms_period)
        if not game or not floor:
            print("  %-12s %4d/%-4d   not measured (no answer found)" % (kind, len(game), len(floor)))
            if goal:
                goal(text, False, "not measured")
            continue
        gm, g95, fm, f95 = quantile(game, 0.5), quantile(game, 0.95), quantile(floor, 0.5), quantile(floor, 0.95)
        enough = len(game) >= PRESSES and len(floor) >= PRESSES
        met = gm - fm <= ms_period and g95 - f95 <= ms_period and enough
        print("  %-12s %4d/%-4d %7.1f / %6.1f %7.1f / %6.1f %+7.1f / %+6.1f   %s%s"
              % (kind, len(game), len(floor), gm, g95, fm, f95, gm - fm, g95 - f95, "met" if met else "MISSED",
                 ("" if not missing else " (%d presses without an answer found)" % missing)
                 + ("" if enough else " (fewer than %d presses kept)" % PRESSES)))
        if goal:
            goal(text, met, "median %+.1f ms, 95th percentile %+.1f ms over %d presses"
                 % (gm - fm, g95 - f95, len(game)))
    print("  (ms from the key to the end of the mixer period that carries the answer's first sample;"
          " a real device plays it after the periods it holds; presses: game/floor; %d presses left"
          " out, their key bracket wider than %.0f ms)" % (len(wide), BRACKET_MS))


def main(goal=None):
    lib.require_sound_pack()
    for name, line in device_figures():
        print("  %s:\n    %s" % (name, line))
    print("  chosen: OpenAL Soft's defaults. The wave writer cannot hear an underrun, so no smaller"
          " period is shown safe here; OpenAL Soft 1.19 takes no ALC_REFRESH from the game, and a"
          " player may set period_size in their own OpenAL configuration at their own risk"
          " (clicks when the mixer misses a period on a busy machine).")
    root = tempfile.mkdtemp(prefix="darkwell-key-latency-pack-")
    lib.make_tone_pack(root, TONES, seconds=SECONDS)
    bench = Bench(root)
    print("  load before: %s" % " ".join(open("/proc/loadavg").read().split()[:3]), flush=True)
    floor_out = bench.run()
    print("  load after: %s" % " ".join(open("/proc/loadavg").read().split()[:3]), flush=True)
    results, spread, period, period_frames = analyse(bench)
    report(results, spread, period, period_frames, bench, floor_out, goal)
    if os.environ.get("KEY_LATENCY_KEEP"):
        import json
        with open(os.path.join(bench.tmp, "presses.json"), "w") as f:
            json.dump(results, f)
        print("  recordings and presses kept in %s" % bench.tmp)
    else:
        shutil.rmtree(bench.tmp, ignore_errors=True)
    shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
