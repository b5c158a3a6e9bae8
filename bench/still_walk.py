"""Does a walk sound the same on two builds, and how soon is a step heard after its key?

One scripted walk in the real fullgame (Xvfb window, keys by xdotool, --debug-view
--no-hrtf so the two channels are plain panning), with a tone pack where each clip of
interest is a sine of its own (footsteps, the wall bump, the water, beetles and snakes
loops, the companion's warning and remark, the snakes' alert; every other clip is
silence). The walk: standing still at the start, steps north, a held turn west, steps,
a bump at the snakes' nest (her warning), a turn north, the step onto the beetles' row
(her remark), steps, a bump into the north wall; at least 1.2 s standing still before
every step and longer stretches after the turns and the events.

The walk runs on the build in --before, the build in --after, then on each once more
(before against before again is the method's own run-to-run noise; the second pair adds
steps to the latency figures). Each pair of recordings is compared per
tone and per channel in 100 ms windows. Key timing through xdotool differs from run to
run by more than a window, so the recordings are aligned action by action: each step
and bump on the onset of its first sound in the recording (found to 1 ms), each turn on
its key's press (mapped onto the recording's clock), then moved by the lag (within 60 ms)
that best matches the loops' levels over the turn: the press is known to a mixer update
and the old keyboard's ticks may fall up to one period after it. A segment's windows start at its
anchor and stop before the next anchor in either run, so no window straddles an
action's onset. A window is counted where the tone is audible (above -60 dBFS) in either
run; a window in which the tone itself starts, stops or dips (two of its ten 10 ms parts
differ by more than 6 dB in either run: a clip's onset or end, a loop dipped under her
line) is an edge window for every tone, listed apart, with how far the onsets of the
companion's lines moved: a clip's start or end splatters over the other tones' levels in
that window.

Key-to-step latency: from the Up key's press (the wall-clock moment xdotool returned,
mapped onto the recording's clock by the wave file's growth sampled every 2 ms while
the hero stands still) to the first onset of the step's sound, for every step or bump
started after the hero stood still at least 1 s. The mapping carries a constant offset
of up to one mixer update, the same on both builds: compare the two, not the absolute.

It asserts nothing: it prints the tables and one line per goal, "met" or "MISSED".

  python3 bench/still_walk.py --before ../wt-lead/build --after build [--keep DIR]
  python3 bench/still_walk.py --load DIR     (compares the recordings kept before)

(each folder holds a fullgame; run from the repository root on a quiet machine)."""

import argparse
import json
import math
import operator
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "e2e"))
import lib  # noqa: E402

# Every tone a multiple of 100 Hz: over a 10 ms or a 100 ms window each is a whole
# number of periods, so one tone does not leak into another's level.
STEP_HZ, BUMP_HZ = 1000, 1500
TONES = {
    "pasos": STEP_HZ, "pasos_inicio": STEP_HZ,
    # On beetle floor the step's own sound is the beetles crushed.
    "escarabajos_pisados_1": STEP_HZ, "escarabajos_pisados_2": STEP_HZ, "escarabajos_pisados_3": STEP_HZ,
    "choque_pared_1": BUMP_HZ, "choque_pared_2": BUMP_HZ, "choque_pared_3": BUMP_HZ, "choque_pared_4": BUMP_HZ,
    "agua_loop": 600, "escarabajos_loop": 800, "serpientes_loop": 400,
    "linea_serpientes_b": 2000, "linea_escarabajos": 1800, "serpientes_alerta": 2200,
}
NAMES = {STEP_HZ: "footsteps", BUMP_HZ: "wall bump", 600: "water", 800: "beetles", 400: "snakes",
         2000: "warning", 1800: "remark", 2200: "snakes' alert"}
SECONDS = {"linea_serpientes_b": 1.0, "linea_escarabajos": 1.0, "serpientes_alerta": 0.6,
           "agua_loop": 1.0, "escarabajos_loop": 1.0, "serpientes_loop": 1.0}

WINDOW = 0.1
AUDIBLE = 1e-3       # -60 dBFS: a tone below this in both runs is not compared
EDGE_RATIO = 2.0     # 6 dB between two 10 ms parts of a window: the tone starts, stops or dips there
GOAL_DB = 0.5
STILL = 1.2          # standing still before each step
LONG_STILL = 2.5     # the longer still stretches
DEG_PER_S = 1000 / 30.0
GLIDE = 1.0          # a step glides one cell in 1 s
TOP = int(os.environ.get("STILL_WALK_TOP", "3"))
LAG_MS = 60         # how far a turn's alignment is searched
LATE = 250           # ms: a step's first sound later than this is not the step's own


# ---- levels ---------------------------------------------------------------
class Levels:
    """A recording's channels and the level of a tone in any span (dot products with a
    sine and a cosine of the span's length, cached by length and frequency)."""

    def __init__(self, path):
        wav = lib.Wav(path)
        self.rate, self.duration = wav.rate, wav.duration
        self.ch = [wav.samples[c::wav.channels] for c in range(wav.channels)]
        self.refs = {}

    def level(self, t0, n, freq, channel):
        a = int(round(t0 * self.rate))
        if a < 0 or a + n > len(self.ch[channel]):
            return 0.0
        key = (n, freq)
        if key not in self.refs:
            w = 2 * math.pi * freq / self.rate
            self.refs[key] = ([math.sin(w * i) for i in range(n)], [math.cos(w * i) for i in range(n)])
        s, c = self.refs[key]
        seg = self.ch[channel][a:a + n]
        x = sum(map(operator.mul, seg, s))
        y = sum(map(operator.mul, seg, c))
        return 2 * math.hypot(x, y) / n / 32768.0

    def louder(self, t0, n, freq):
        return max(self.level(t0, n, freq, c) for c in range(len(self.ch)))

    def onset(self, since, freqs, limit=1.5):
        """The first onset of any of `freqs` after `since` (recording seconds), to 1 ms:
        where a 10 ms window holds half the tone's full level (its middle then lies on
        the onset)."""
        n = self.rate // 100
        t = since
        while t < since + limit:
            # A tone that is still there 30 ms on: not another clip's click leaking in.
            hit = [f for f in freqs if self.louder(t, n, f) > 3 * AUDIBLE and self.louder(t + 0.03, n, f) > 3 * AUDIBLE]
            if hit:
                best = None
                for f in hit:
                    full = self.louder(t + 0.02, n, f)
                    u = t - 0.015
                    while u < t + 0.01 and self.louder(u, n, f) < 0.5 * full:
                        u += 0.001
                    best = u + 0.005 if best is None else min(best, u + 0.005)
                return best
            t += 0.005
        return None


# ---- the walk ---------------------------------------------------------------
class Run:
    def __init__(self, g, rec):
        self.g, self.rec = g, rec
        self.clock = []      # (wall, recording seconds) sampled while standing still
        self.actions = []    # dict(kind, label, press, still_before, end)
        self.last_move_end = None

    def rec_time(self, wall):
        """A wall-clock moment on the recording's clock: the wave file grows a mixer
        update at a time, so the upper envelope of (length - wall) over the last second
        of samples is the file's clock."""
        recent = [(w, r) for w, r in self.clock if wall - 1.0 <= w <= wall] or self.clock[-50:]
        return wall + max(r - w for w, r in recent)

    def still(self, seconds):
        end = time.monotonic() + seconds
        while True:
            now = time.monotonic()
            self.clock.append((now, self.rec.seconds()))
            if now >= end:
                return
            time.sleep(0.002)

    def key_down(self, key):
        subprocess.run(["xdotool", "keydown", lib.KEYS[key]], env=self.g.env, check=True)
        return time.monotonic()

    def key_up(self, key):
        subprocess.run(["xdotool", "keyup", lib.KEYS[key]], env=self.g.env, check=True)

    def step(self, label, kind="step"):
        since_move = time.monotonic() - self.last_move_end
        mark = self.g.mark()
        press = self.key_down("up")
        time.sleep(0.12)
        self.key_up("up")
        self.g.wait_for(r"En el mapa soy (-?\d+),(-?\d+)\n", 60, since=mark)
        self.last_move_end = time.monotonic()
        self.actions.append(dict(kind=kind, label=label, press=self.rec_time(press), still_before=since_move))

    def walk(self, count, name, first=1):
        """`count` steps, each after standing still, labelled "name first", "name first+1"..."""
        for i in range(count):
            self.still(STILL)
            self.step("%s %d" % (name, first + i))
        self.still(STILL)

    def where(self):
        return self.g.where()[0]

    def turn(self, label, key, degrees, target):
        since_move = time.monotonic() - self.last_move_end
        press = self.key_down(key)
        time.sleep(degrees / DEG_PER_S)
        self.key_up(key)
        # Onto the target exactly: a loop near the hero's side line plays at 0.4 of its
        # gain once it falls behind him, so one degree apart would differ by 8 dB. A short
        # press may be missed or taken twice: look again after each.
        for _ in range(12):
            angle = self.where()
            d = (target - angle + 180) % 360 - 180
            if d == 0:
                break
            side = "left" if d > 0 else "right"
            self.key_down(side)
            time.sleep((abs(d) - 0.5) / DEG_PER_S)
            self.key_up(side)
        self.last_move_end = time.monotonic()
        self.actions.append(dict(kind="turn", label=label, press=self.rec_time(press), still_before=since_move,
                                 end=self.rec.seconds(), heading=angle))


def walk(build, root):
    lib.BIN_DIR = os.path.abspath(build)
    with lib.Xvfb() as x, lib.Game("fullgame", ["--debug-view", "--no-hrtf"], display=x.display,
                                   cwd=root, hrtf=False) as g:
        rec = g.live()
        g.find_window()
        g.enter_until_stage(timeout=60)
        start = g.recording_time_at(g.cursor)
        r = Run(g, rec)
        r.last_move_end = time.monotonic()
        r.still(LONG_STILL)
        r.walk(5, "north")                      # from (13, 6) to (8, 6)
        r.turn("turn west", "left", 90, 180)
        r.still(LONG_STILL)
        r.walk(2, "west")                       # to (8, 4)
        r.step("nest bump, warning", kind="event")
        r.still(LONG_STILL)
        r.turn("turn north", "right", 90, 90)
        r.still(LONG_STILL)
        r.walk(3, "north", first=6)             # to (5, 4)
        r.step("beetles row, remark", kind="event")
        r.still(LONG_STILL)
        r.walk(3, "north", first=10)            # to (1, 4)
        r.step("north wall bump", kind="bump")
        r.still(LONG_STILL)
        end = rec.seconds()
        g.press("escape", 0.15)
        g.wait_exit(15)
    return finish(g.wav_path, start, end, r.actions)


def finish(wav_path, start, end, actions):
    """The run's recording and its anchors: each action's place on the recording."""
    lv = Levels(wav_path)
    lv.saved = (wav_path, start, end, actions)
    anchors = [dict(kind="start", label="start", at=lv.onset(start - 0.1, [STEP_HZ]), still_before=0)]
    for a in actions:
        if a["kind"] == "turn":
            at = a["press"]
        else:
            at = lv.onset(a["press"] - 0.1, [STEP_HZ, BUMP_HZ, 2200, 2000])
            if at is None:
                raise SystemExit("no sound found for %s in %s" % (a["label"], wav_path))
        anchors.append(dict(a, at=at))
    anchors.append(dict(kind="end", label="end", at=end, still_before=0))
    return lv, anchors


# ---- comparing two runs -------------------------------------------------------
def phase(anchor, u):
    """What the player is doing `u` seconds after an anchor."""
    kind = anchor["kind"]
    if kind == "turn":
        return "turn" if anchor["at"] + u < anchor["end"] + WINDOW else "still"
    if kind == "event":
        return "event" if u < GLIDE + 1.5 else "still"
    if kind in ("step", "bump"):
        return ("glide" if kind == "step" else "bump") if u < GLIDE + WINDOW else "still"
    return "still"


def db(x):
    return 20 * math.log10(max(x, 1e-5))


def turn_lag(la, ta0, lb, tb0, span):
    """A turn's key press is known on the recording's clock to a mixer update or so,
    and the keyboard's ticks may fall up to one period apart: the lag of run B's turn
    (within +-LAG_MS) that best matches the loops' levels over it (least squares in dB,
    windows every 0.3 s), in seconds."""
    n = la.rate // 10
    probes = []
    u = 0.0
    while u + WINDOW <= span:
        for f in (400, 600, 800):
            for c in range(len(la.ch)):
                v = la.level(ta0 + u, n, f, c)
                if v >= 10 * AUDIBLE:
                    probes.append((u, f, c, db(v)))
        u += 0.3
    best = (float("inf"), 0.0)
    for ms in range(-LAG_MS, LAG_MS + 1, 2):
        cost = sum((lb.level(tb0 + ms / 1000.0 + u, n, f, c) and db(lb.level(tb0 + ms / 1000.0 + u, n, f, c)) - d) ** 2
                   for u, f, c, d in probes)
        best = min(best, (cost, ms / 1000.0))
    return best[1]


def compare(a, b, lags=None):
    """Per window, tone and channel: (phase, tone, channel, |dB difference|, edge, the
    segment's label, the window's index, the level in run A). `lags` collects the lag
    found for each turn."""
    la, aa = a
    lb, ab = b
    if [x["label"] for x in aa] != [x["label"] for x in ab]:
        raise SystemExit("the two walks differ in their actions")
    n, e = la.rate // 10, la.rate // 100
    out = []
    for i in range(len(aa) - 1):
        span = min(aa[i + 1]["at"] - aa[i]["at"], ab[i + 1]["at"] - ab[i]["at"])
        lag = 0.0
        if aa[i]["kind"] == "turn":
            lag = turn_lag(la, aa[i]["at"], lb, ab[i]["at"], min(span, aa[i]["end"] - aa[i]["at"]))
            if lags is not None:
                lags.append(lag * 1000)
            span = min(span, ab[i + 1]["at"] - ab[i]["at"] - lag)
        k = 0
        while (k + 1) * WINDOW <= span:
            ta, tb = aa[i]["at"] + k * WINDOW, ab[i]["at"] + lag + k * WINDOW
            ph = phase(aa[i], k * WINDOW)
            rows = []
            for f in sorted(set(TONES.values())):
                for c in range(len(la.ch)):
                    va, vb = la.level(ta, n, f, c), lb.level(tb, n, f, c)
                    if max(va, vb) < AUDIBLE:
                        continue
                    edge = False
                    for lv, t in ((la, ta), (lb, tb)):
                        parts = [lv.level(t + j * 0.01, e, f, c) for j in range(10)]
                        if max(parts) > EDGE_RATIO * max(min(parts), 1e-6):
                            edge = True
                    rows.append((ph, f, c, abs(db(va) - db(vb)), edge, aa[i]["label"], k, db(va)))
            # A clip that starts or ends in a window splatters over every tone's level
            # there: the whole window is an edge window.
            shaken = any(r[4] for r in rows)
            out += [r[:4] + (shaken,) + r[5:] for r in rows]
            k += 1
    return out


def onset_shifts(a, b, freq):
    """How far each onset of one tone moved between two runs, relative to its segment's
    anchor, in ms (the largest)."""
    la, aa = a
    lb, ab = b
    worst = 0.0
    for i in range(len(aa) - 1):
        ta = la.onset(aa[i]["at"] + 0.02, [freq], limit=aa[i + 1]["at"] - aa[i]["at"] - 0.05)
        tb = lb.onset(ab[i]["at"] + 0.02, [freq], limit=ab[i + 1]["at"] - ab[i]["at"] - 0.05)
        if ta is not None and tb is not None:
            worst = max(worst, abs((ta - aa[i]["at"]) - (tb - ab[i]["at"])) * 1000)
    return worst


def report(title, rows, a, b):
    print("\n%s" % title)
    phases = ["still", "turn", "glide", "bump", "event"]
    print("  %-8s %8s %10s %10s %12s" % ("phase", "windows", "max dB", "edge wins", "edge max dB"))
    worst = 0.0
    for ph in phases:
        steady = [r[3] for r in rows if r[0] == ph and not r[4]]
        edges = [r[3] for r in rows if r[0] == ph and r[4]]
        worst = max([worst] + steady)
        print("  %-8s %8d %10.2f %10d %12.2f" % (ph, len(steady), max(steady or [0]), len(edges),
                                                 max(edges or [0])))
    print("  per tone (steady windows, left/right max dB):")
    for f in sorted(set(TONES.values())):
        per = []
        for c in (0, 1):
            v = [r[3] for r in rows if r[1] == f and r[2] == c and not r[4]]
            per.append("%5.2f (%3d)" % (max(v or [0]), len(v)))
        print("    %-14s %s" % (NAMES[f], "   ".join(per)))
    top = sorted((r for r in rows if not r[4]), key=lambda r: -r[3])[:TOP]
    for r in top:
        print("    largest: %.2f dB, %s, %s at %.1f dBFS ch %d, %.1f s after '%s'"
              % (r[3], r[0], NAMES[r[1]], r[7], r[2], r[6] * WINDOW, r[5]))
    for f in (2000, 1800, 2200):
        print("  onset shift of %s: %.1f ms" % (NAMES[f], onset_shifts(a, b, f)))
    return worst


def latencies(run):
    """Key to first sound (ms) of each step started after standing still >= 1 s. A step
    whose first sound comes later than LATE (a silent step whose cell event sounds on
    arrival) is left out and counted."""
    _, anchors = run
    ms = [(x["at"] - x["press"]) * 1000 for x in anchors
          if x["kind"] in ("step", "event", "bump") and x["still_before"] >= 1.0]
    return [m for m in ms if m <= LATE], len([m for m in ms if m > LATE])


def quiet_starts(run):
    """How many steps and bumps begin quieter than they go on: the footstep tone's
    first 10 ms more than 1 dB below its level 150 ms on (the clip is a steady tone)."""
    lv, anchors = run
    n = lv.rate // 100
    found = total = 0
    for x in anchors:
        if x["kind"] in ("step", "event", "bump"):
            total += 1
            first, later = lv.louder(x["at"] + 0.01, n, STEP_HZ), lv.louder(x["at"] + 0.15, n, STEP_HZ)
            found += later > 0 and db(first) < db(later) - 1.0
    return found, total


def describe(ms):
    q = statistics.quantiles(ms, n=4)
    return "median %5.1f ms, quartiles %5.1f..%5.1f, range %5.1f..%5.1f (n=%d)" % (
        statistics.median(ms), q[0], q[2], min(ms), max(ms), len(ms))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--before", help="build folder of the reference (holds fullgame)")
    ap.add_argument("--after", help="build folder of the changed game (holds fullgame)")
    ap.add_argument("--keep", help="a folder to keep the four recordings and their actions in")
    ap.add_argument("--load", help="compare the recordings kept by an earlier --keep instead of playing")
    args = ap.parse_args()
    names = ("before", "after", "before again", "after again")
    if args.load:
        with open(os.path.join(args.load, "runs.json")) as f:
            saved = json.load(f)
        runs = [finish(os.path.join(args.load, s[0]), *s[1:]) for s in saved]
    else:
        if not (args.before and args.after):
            raise SystemExit("give --before and --after (or --load)")
        for d in (args.before, args.after):
            if not os.path.exists(os.path.join(d, "fullgame")):
                raise SystemExit("no fullgame in %s" % d)
        root = tempfile.mkdtemp(prefix="darkwell-still-walk-")
        lib.make_tone_pack(root, TONES, seconds=SECONDS)
        print("load before the runs:", " ".join(open("/proc/loadavg").read().split()[:3]))
        runs = [walk(args.before if n.startswith("before") else args.after, root) for n in names]
        print("load after the runs:", " ".join(open("/proc/loadavg").read().split()[:3]))
        if args.keep:
            os.makedirs(args.keep, exist_ok=True)
            saved = []
            for name, run in zip(names, runs):
                path, start, end, actions = run[0].saved
                wav = name.replace(" ", "-") + ".wav"
                shutil.copy(path, os.path.join(args.keep, wav))
                saved.append([wav, start, end, actions])
            with open(os.path.join(args.keep, "runs.json"), "w") as f:
                json.dump(saved, f)
    before, after, again = runs[:3]
    print("\nheadings after the turns (%s):" % " / ".join(names[:len(runs)]),
          [[x.get("heading") for x in r[1] if x["kind"] == "turn"] for r in runs])

    lags = [], []
    worst = report("before against after (|dB| per 100 ms window)", compare(before, after, lags[0]), before, after)
    floor = report("before against before (the method's own noise)", compare(before, again, lags[1]), before, again)
    print("\nturns aligned by their loops' levels: after lags before by %s ms; before again by %s ms"
          % (", ".join("%+.0f" % x for x in lags[0]), ", ".join("%+.0f" % x for x in lags[1])))

    lb, la, left_out = [], [], 0
    for name, run in zip(names, runs):
        ms, late = latencies(run)
        (lb if name.startswith("before") else la).extend(ms)
        left_out += late
    print("\nkey to step's first sound, steps started after >= 1 s standing still"
          " (%d left out as later than %d ms):" % (left_out, LATE))
    print("  before: %s" % describe(lb))
    print("  after:  %s" % describe(la))
    print("  after - before (medians): %+.1f ms" % (statistics.median(la) - statistics.median(lb)))
    print("\nsteps whose footstep begins more than 1 dB quieter than it goes on (first 10 ms against 150 ms on):")
    for name, run in zip(names, runs):
        print("  %-13s %d of %d" % (name, *quiet_starts(run)))

    print()
    print("mix within %.1f dB in every 100 ms window (steady windows; largest %.2f dB, noise floor %.2f dB): %s"
          % (GOAL_DB, worst, floor, "met" if worst <= GOAL_DB else "MISSED"))
    print("a key pressed while still is seen at once (after's median latency below before's): %s"
          % ("met" if statistics.median(la) < statistics.median(lb) else "MISSED"))


if __name__ == "__main__":
    main()
