"""How long a walk from the start to the beetles takes for a player who follows the
beacon alone: the real fullgame under Xvfb, binaural, the mix recorded; every clip
silent but the beacon (a tone at the pack's level). A listener that hears only the
beacon's pings in the recording (left and right ear) and the bump of a wall chooses
each move:

  a ping louder in one ear by more than 3 dB   turn that way, 20 degrees
  a ping centred                               step forward, and if the next ping is
                                               quieter than the last, turn round
  a bump                                       turn 90 degrees toward the louder ear

It stops at the emerald beetle's crack (its caption) and prints the time from the
first move, the steps and the turns. It asserts nothing.

  python3 bench/beacon_walk.py       (after a build, from the repository root)"""

import math
import os
import re
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "e2e"))
import lib  # noqa: E402
from test_qtechapter import channels, levels  # noqa: E402

BEACON_HZ = 2000
BEACON_DB = -26           # the beacon's RMS in the pack
TURN_DEG_PER_S = 1000 / 30.0  # one degree a keyboard poll of 30 ms
LIMIT_S = 600


def ping(g, rec, since):
    """Waits for the next ping after `since` (a recording time); its (left, right) in dB."""
    threshold = 10 ** ((BEACON_DB - 45) / 20.0)
    t = g.wait_for_tone(BEACON_HZ, threshold, timeout=15, since=since, span=0.1)
    rec.wait_until(t + 0.4)
    wav = lib.Wav(g.wav_path)
    a, b = int((t - 0.15) * wav.rate), int((t + 0.35) * wav.rate)
    out = []
    for ch in channels(wav):
        lv = max(levels(ch[a:b], wav.rate, BEACON_HZ) or [0.0])
        out.append(20 * math.log10(lv) if lv > 0 else -200.0)
    return out[0], out[1], t + 0.4


def turn(g, side, degrees):
    g.press(side, degrees / TURN_DEG_PER_S)


def main():
    root = tempfile.mkdtemp(prefix="darkwell-walk-")
    lib.make_tone_pack(root, {"beacon": BEACON_HZ}, seconds={"beacon": 0.45})
    path = lib.clip_paths()["beacon"]
    import subprocess
    subprocess.run(["sox", "-R", "-n", "-b", "16", "-e", "signed-integer", "-c", "1", "-r", "44100", "-t", "wavpcm",
                    os.path.join(root, path[2:]), "synth", "0.45", "sine", str(BEACON_HZ), "vol",
                    "%.6f" % (10 ** (BEACON_DB / 20.0) * math.sqrt(2))], check=True)
    crack = lib.clip_captions()["esmeralda_rota"][0]
    with lib.Xvfb() as x, lib.Game("fullgame", ["--captions", "--debug-view"], display=x.display, cwd=root) as g:
        g.find_window()
        g.enter_until_stage(90)
        rec = g.live()
        start = time.monotonic()
        steps = turns = bumps = 0
        since = rec.seconds()
        last_total = None
        while crack not in g.output() and time.monotonic() - start < LIMIT_S:
            left, right, since = ping(g, rec, since)
            total = max(left, right)
            if last_total is not None and total < last_total - 1.0 and abs(right - left) <= 3:
                turn(g, "left", 180)  # quieter after a step: it was behind
                turns += 1
                last_total = None
                since = rec.seconds()
                continue
            if right - left > 3:
                turn(g, "right", 20)
                turns += 1
            elif left - right > 3:
                turn(g, "left", 20)
                turns += 1
            else:
                mark = g.mark()
                g.step("up")
                steps += 1
                if re.search(r"(?m)^TOUCH$", g.output()[mark:]):
                    bumps += 1
                    turn(g, "right" if right >= left else "left", 90)
                    turns += 1
                last_total = total
            since = rec.seconds()
        took = time.monotonic() - start
        g.press("escape", 0.2)
        g.wait_exit(30)
    found = crack in g.output()
    print("beacon walk to the beetles: %s in %.0f s, %d steps (%d bumps), %d turns"
          % ("reached" if found else "NOT reached", took, steps, bumps, turns))


if __name__ == "__main__":
    main()
