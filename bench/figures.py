"""Darkwell's figures in one run: processor use of the whole process in each phase
of play, time to start a clip, resources over long runs, and start-up to the first
sound, each beside the design it replaces where there is one.

Run it through scripts/figures (which builds first). It plays the real programs
under Xvfb with OpenAL Soft's wave backend and the generated sound pack, drives
them with keys, and reads /proc for processor time. It asserts nothing."""

import os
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
SPAN = 10.0


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICK  # utime + stime


def cpu_share(game, span=SPAN):
    """Share of one core the whole process used over `span` seconds."""
    c0, t0 = cpu_seconds(game.proc.pid), time.monotonic()
    time.sleep(span)
    c1, t1 = cpu_seconds(game.proc.pid), time.monotonic()
    return 100.0 * (c1 - c0) / (t1 - t0)


def heading(title):
    print("\n== %s" % title, flush=True)


def phase_cpu():
    heading("Processor use of the whole process (%% of one core, over %.0f s each)" % SPAN)
    rows = []
    with lib.Xvfb() as x:
        with lib.Game("fullgame", ["--debug-view"], display=x.display) as g:
            g.find_window()
            g.hold_while("enter", r"En teclado", timeout=60)
            time.sleep(1.5)
            rows.append(("exploring, idle", cpu_share(g)))
            # The emerald beetle, then row 4: the companion makes the torch and calls.
            from test_story import Walker, NORTH, EAST, SOUTH
            import unittest

            class T(unittest.TestCase):
                def runTest(self):
                    pass

            w = Walker(T(), g)
            w.walk(NORTH, 11)
            w.walk(EAST, 4)
            w.step("emerald")
            w.walk(SOUTH, 2)
            w.step("torch")
            g.wait_for(r"", 1)
            time.sleep(4.5)  # the first torch hint begins about 4 s after the torch
            rows.append(("torch hints playing", cpu_share(g)))
            g.press("escape")
            g.wait_exit(10)
        with lib.Game("qtechapter", [], display=x.display) as g:
            g.find_window()
            g.key_down("enter")
            time.sleep(4.0)  # both intros and the second scene skipped; the first prompt
            g.key_up("enter")
            time.sleep(8.0)  # the river loop and the first prompt: the chase then waits for Space
            rows.append(("chase, waiting for a key", cpu_share(g)))
    for name, share in rows:
        print("  %-28s %6.1f %%" % (name, share))
    print("  (the chase polled back to back, as first written, kept a whole core busy: see below)")


def run_bench(name, *args, cwd=None):
    path = os.path.join(BENCH, name)
    out = subprocess.run([path] + list(args), cwd=cwd or REPO, capture_output=True, text=True,
                         env=dict(os.environ, ALSOFT_DRIVERS="null"))
    for line in out.stdout.splitlines():
        print("  " + line)
    if out.returncode != 0:
        print("  (%s failed: %s)" % (name, out.stderr.strip()[-300:]))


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


def main():
    lib.require_sound_pack()
    phase_cpu()
    heading("The chase waiting for a key: the mended loop against passes back to back")
    run_bench("chase_cpu", "10")
    heading("Time to start a clip")
    run_bench("clip_start")
    heading("10,000 steps and 1,000 bumps in a row (null backend, clock 200 times faster)")
    run_bench("steps_soak")
    heading("10,000 clips through the audio layer")
    run_bench("soak_clips")
    startup_to_first_sound()


if __name__ == "__main__":
    main()
