"""Darkwell's figures in one run: processor use in each phase of play, per thread and
beside a floor program, time to start a clip, resources over long runs, and start-up
to the first sound, each beside the design it replaces where there is one.

Run it through scripts/figures (which builds first). It plays the real programs
under Xvfb with OpenAL Soft's wave backend and the generated sound pack, drives
them with keys, and reads /proc for processor time. It asserts nothing: it ends with
one line per goal, met or MISSED, and how many were met.

  figures.py              everything (several minutes)
  figures.py processor    only the processor table
  figures.py keys         only the key-to-ear table (bench/key_latency.py)
Environment: DARKWELL_FIGURES_SPAN  seconds measured per phase (default 10)."""

import os
import re
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(REPO, "tests", "e2e"))
import lib  # noqa: E402

BENCH = os.path.join(lib.BIN_DIR, "bench")
TICK = os.sysconf("SC_CLK_TCK")
SPAN = float(os.environ.get("DARKWELL_FIGURES_SPAN", "10"))

# The goal for every phase: the game's own threads (the main thread and every dw-
# thread) at most this share of a core, and the whole process at most this many
# points above the floor.
GAME_THREADS_GOAL = 0.3
ABOVE_FLOOR_GOAL = 0.5
# Over long runs: the resident memory flat once the buffer cache is full (growth
# from clip 1,000 to 10,000 at most this), and the live sources bounded (at most this
# many after 11,000 moves, far under the 256 OpenAL Soft gives).
GROWTH_GOAL_KIB = 64
SOURCES_GOAL = 16

# (goal, met, what was measured): printed last, one line each.
GOALS = []


def goal(text, met, measured):
    GOALS.append((text, met, measured))


def print_goals():
    heading("Goals")
    if not GOALS:
        print("  (nothing measured)")
    for text, met, measured in GOALS:
        print("  %-6s %s: %s" % ("met" if met else "MISSED", text, measured))
    missed = sum(1 for _, met, _ in GOALS if not met)
    print("  %d of %d goals met%s" % (len(GOALS) - missed, len(GOALS), "" if not missed else "; %d missed" % missed))
    return missed


def heading(title):
    print("\n== %s" % title, flush=True)


# ---- Processor time per thread ------------------------------------------------

def thread_times(pid):
    """{tid: (name, start, seconds on a processor)} for every thread of `pid` now;
    `start` orders the threads by when they began. The processor time is the
    scheduler's own count (schedstat, in ns) where the kernel has it, else the
    tick-grained utime + stime."""
    out = {}
    task = "/proc/%d/task" % pid
    for tid in os.listdir(task):
        try:
            with open("%s/%s/comm" % (task, tid)) as f:
                name = f.read().strip()
            with open("%s/%s/stat" % (task, tid)) as f:
                fields = f.read().rsplit(")", 1)[1].split()  # fields[0] is the stat's field 3
            start = (int(fields[19]), int(tid))
            try:
                with open("%s/%s/schedstat" % (task, tid)) as f:
                    cpu = int(f.read().split()[0]) / 1e9
            except OSError:
                cpu = (int(fields[11]) + int(fields[12])) / TICK
        except (OSError, ValueError, IndexError):
            continue  # the thread ended while we looked
        out[int(tid)] = (name, start, cpu)
    return out


def labels(pid, threads):
    """{tid: label}: "main", a dw- name, or "libraries". A thread that a library
    starts takes the name of the thread that started it, so a library thread started
    from a dw- thread (OpenAL Soft's mixer, started again when the device resumes
    after a pause) carries that dw- name too: of the threads sharing a dw- name, only
    the first to begin is the game's."""
    out, seen = {}, set()
    for tid, (name, start, _) in sorted(threads.items(), key=lambda t: t[1][1]):
        if tid == pid:
            out[tid] = "main"
        elif name.startswith("dw-") and name not in seen:
            out[tid] = name
            seen.add(name)
        else:
            out[tid] = "libraries"  # OpenAL Soft's mixer and event threads, Allegro's own
    return out


def measure(pids, span=SPAN):
    """Each process's share of one core (%) over the same `span` seconds:
    {"whole": ..., label: ...} per pid, threads of the same label added up."""
    before, t0 = [thread_times(p) for p in pids], time.monotonic()
    time.sleep(span)
    after, t1 = [thread_times(p) for p in pids], time.monotonic()
    out = []
    for pid, b, a in zip(pids, before, after):
        shares = {"whole": 0.0}
        names = labels(pid, a)
        for tid, (name, start, cpu) in a.items():
            was = b[tid][2] if tid in b and b[tid][1] == start else 0.0
            share = 100.0 * (cpu - was) / (t1 - t0)
            shares["whole"] += share
            shares[names[tid]] = shares.get(names[tid], 0.0) + share
        out.append(shares)
    return out


def game_threads(shares):
    return sum(v for k, v in shares.items() if k == "main" or k.startswith("dw-"))


def start_floor(display, which):
    """The floor program for `which` (explore or chase), its loops playing. Start it
    after the game's window has been found: both windows are Allegro's."""
    f = lib.Game(os.path.join("bench", "audio_floor"), [which], display=display)
    try:
        m = f.wait_for(r"floor %s: loops playing \((\d+) of (\d+)\), HRTF (\w+)" % which, 30)
    except AssertionError:
        f.close()
        raise
    if m.group(1) != m.group(2) or m.group(2) == "0":
        print("  (the floor plays %s of its %s loops: its figures are too low)" % (m.group(1), m.group(2)))
    if m.group(3) != "on":
        print("  (the floor renders without HRTF: its figures are too low)")
    return f


def press_key(game, keysym, hold=0.12):
    """A key the harness has no name for (the player's own keys), by X keysym."""
    game._xdotool("keydown", keysym, "sleep", "%.3f" % hold, "keyup", keysym)


def wav_still(game, quiet=0.6, timeout=10.0):
    """Whether the recording stops growing for `quiet` seconds within `timeout`:
    the device has stopped mixing (a pause)."""
    deadline = time.monotonic() + timeout
    last, since = -1, time.monotonic()
    while time.monotonic() < deadline:
        size = os.path.getsize(game.wav_path) if os.path.exists(game.wav_path) else 0
        if size != last:
            last, since = size, time.monotonic()
        elif time.monotonic() - since >= quiet:
            return True
        time.sleep(0.05)
    return False


def caption(clip_id):
    """A pattern for the first caption line the game prints (--captions) as the clip starts."""
    import re
    return re.escape(lib.clip_captions()[clip_id][0])


def clip_seconds(clip_id):
    return lib.Wav(os.path.join(lib.SOUNDS_ROOT, lib.clip_paths()[clip_id])).duration


def phase_cpu():
    heading("Processor use per phase (%% of one core over %.0f s each, per thread, beside the floor)"
            % SPAN)
    # The floor plays beside the game, and both are measured over the same seconds,
    # so other work on the machine weighs on both alike.
    rows = []  # (phase, game shares, floor shares) or (phase, None, reason)
    with lib.Xvfb() as x:
        with lib.Game("fullgame", ["--debug-view", "--captions"], display=x.display) as g:
            g.find_window()
            with start_floor(x.display, "explore") as f:
                both = [g.proc.pid, f.proc.pid]
                g.enter_until_stage(timeout=60)
                time.sleep(1.5)  # the step clip that opens the exploration ends
                rows.append(("exploring, idle", *measure(both)))

                # The paused phase needs the pause key (P): the device stops mixing,
                # so the recording stops growing. A build without it keeps playing.
                press_key(g, "p")
                if wav_still(g):
                    rows.append(("paused", *measure(both)))
                    press_key(g, "p")
                    # Keys count again once "resumed" has been said and the clock runs.
                    g.wait_for(caption("resumed"), 20)
                    time.sleep(clip_seconds("resumed") + 0.5)
                else:
                    rows.append(("paused", None, "not measured: P did not stop the sound device;"
                                                 " no pause key in this build?"))

                walk_to_the_torch(g)
                g.wait_for(caption("aviso_antorcha_1"), 60)
                rows.append(("torch hints playing", *measure(both)))
            g.press("escape")
            g.wait_exit(10)
        with lib.Game("qtechapter", ["--debug-view", "--captions"], display=x.display) as g:
            g.find_window()
            with start_floor(x.display, "chase") as f:
                # Enter through both intros and the second scene, which follows the
                # keyboard's start at once.
                g.enter_until_stage(timeout=60, then=1.0)
                g.wait_for(caption("qte_1"), 30)
                time.sleep(clip_seconds("qte_1") + 0.5)  # the first prompt ends: the chase waits
                rows.append(("chase, waiting for a key", *measure([g.proc.pid, f.proc.pid])))
    print_phase_table(rows)


def walk_to_the_torch(g):
    """The story's route (tests/e2e/test_story.py) up to the torch: the companion
    makes it, and her torch hints begin 4 s later."""
    from test_story import walk_the_story
    import unittest

    class T(unittest.TestCase):
        def runTest(self):
            pass

    walk_the_story(T(), g, until="torch")


def print_phase_table(rows):
    names = ["main"]
    for _, shares, _ in rows:
        if shares:
            names += sorted(k for k in shares if k.startswith("dw-") and k not in names)
    head = "  %-26s %7s %7s %7s %7s" % ("phase", "whole", "floor", "above", "game")
    print(head + "".join(" %11s" % n for n in names) + " %10s" % "libraries")
    for phase, shares, floor in rows:
        if shares is None:
            print("  %-26s (%s)" % (phase, floor))
            continue
        line = "  %-26s %7.2f %7.2f %+7.2f %7.2f" % (phase, shares["whole"], floor["whole"],
                                                     shares["whole"] - floor["whole"], game_threads(shares))
        line += "".join(" %11.3f" % shares.get(n, 0.0) for n in names)
        print(line + " %10.2f" % shares.get("libraries", 0.0))
    print("  (floor: bench/audio_floor, the same device with HRTF, window and loops, no game threads;"
          " its libraries: %s)" % ", ".join("%.2f" % f["libraries"] for _, s, f in rows if s))
    print("  goal: the game's threads at most %.1f %% of a core, the whole process at most %.1f points"
          " above the floor" % (GAME_THREADS_GOAL, ABOVE_FLOOR_GOAL))
    for phase, shares, floor in rows:
        if shares is None:
            goal("%s: the game's threads at most %.1f %% of a core" % (phase, GAME_THREADS_GOAL), False,
                 "not measured (%s)" % floor)
            continue
        own, above = game_threads(shares), shares["whole"] - floor["whole"]
        goal("%s: the game's threads at most %.1f %% of a core" % (phase, GAME_THREADS_GOAL),
             own <= GAME_THREADS_GOAL, "%.2f %%" % own)
        goal("%s: the whole process at most %.1f points above the floor" % (phase, ABOVE_FLOOR_GOAL),
             above <= ABOVE_FLOOR_GOAL, "%+.2f points" % above)
    with open("/proc/loadavg") as f:
        print("  machine: %d processors, load average %s (1 min)" % (os.cpu_count(), f.read().split()[0]))


def run_bench(name, *args, cwd=None):
    path = os.path.join(BENCH, name)
    out = subprocess.run([path] + list(args), cwd=cwd or REPO, capture_output=True, text=True,
                         env=dict(os.environ, ALSOFT_DRIVERS="null"))
    for line in out.stdout.splitlines():
        print("  " + line)
    if out.returncode != 0:
        print("  (%s failed: %s)" % (name, out.stderr.strip()[-300:]))
    return out.stdout


def startup_to_first_sound():
    heading("Start-up to the first sound (fullgame, from exec to the first non-silent sample)")
    results = []
    for _ in range(3):
        tmp = tempfile.mkdtemp(prefix="darkwell-first-")
        with lib.Xvfb() as x:
            g = lib.Game("fullgame", [], display=x.display)
            t_exec = g.started
            created = None
            deadline = time.monotonic() + 20
            while time.monotonic() < deadline:
                if created is None and os.path.exists(g.wav_path):
                    created = time.monotonic()
                if created is not None and os.path.getsize(g.wav_path) > 44100 * 4 * 3:
                    break
                time.sleep(0.005)
            g.close()
        wav = lib.Wav(g.wav_path)
        first = next((i for i in range(0, len(wav.samples)) if abs(wav.samples[i]) > 64), None)
        if created is None or first is None:
            print("  (no sound recorded)")
            continue
        results.append((created - t_exec) + first / wav.channels / wav.rate)
    if results:
        print("  %s s (three runs); the device opens after the stage and the threads start, and"
              " the intro is the first clip" % ", ".join("%.3f" % r for r in results))


def key_to_ear():
    heading("From key to ear: the game's answer to each kind of key beside a floor program's"
            " (bench/key_latency.py)")
    import key_latency
    key_latency.main(goal=goal)


def main():
    lib.require_sound_pack()
    if sys.argv[1:] == ["keys"]:
        key_to_ear()
        return 1 if print_goals() else 0
    phase_cpu()
    if sys.argv[1:] == ["processor"]:
        return 1 if print_goals() else 0
    heading("The chase waiting for a key, alone (no sound device): asleep until a key against"
            " the designs it replaces")
    run_bench("chase_cpu", "10")
    heading("Time to start a clip")
    run_bench("clip_start")
    heading("10,000 steps and 1,000 bumps in a row (null backend, clock 200 times faster)")
    out = run_bench("steps_soak")
    live = [int(n) for n in re.findall(r"live sources +(\d+)", out)]
    goal("live sources bounded over 10,000 steps and 1,000 bumps (at most %d)" % SOURCES_GOAL,
         bool(live) and max(live) <= SOURCES_GOAL, "at most %d" % max(live) if live else "not measured")
    heading("10,000 clips through the audio layer")
    out = run_bench("soak_clips")
    growth = re.search(r"resident growth from clip 1,000 to 10,000: (-?\d+) KiB", out)
    goal("resident memory flat from clip 1,000 to 10,000 (growth at most %d KiB)" % GROWTH_GOAL_KIB,
         bool(growth) and int(growth.group(1)) <= GROWTH_GOAL_KIB,
         "%s KiB" % growth.group(1) if growth else "not measured")
    startup_to_first_sound()
    key_to_ear()
    # A goal MISSED fails the run.
    return 1 if print_goals() else 0


if __name__ == "__main__":
    sys.exit(main())
