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

With --event-waits it measures instead what the same player loses after a story
event: it moves on only at the beacon's next ping, so every event that holds the hero
costs the time from the event's end to that ping. Standing beside the snakes' nest (a
saved game, edited), it bumps the warning cell again and again; each bump holds the
hero through the companion's warning (a tone of its own), and the wait is read in the
recording from the end of her words to the onset of the next ping. It prints each
wait, their mean and their largest. Run it on two builds to compare
(DARKWELL_BIN_DIR=/path/to/build).

  python3 bench/beacon_walk.py       (after a build, from the repository root)
  python3 bench/beacon_walk.py --event-waits [--bumps N]"""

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


LINE_HZ = 400   # the companion's warnings, 2 s each
LINE_DB = -20


def event_waits(bumps):
    root = tempfile.mkdtemp(prefix="darkwell-waits-")
    lib.make_tone_pack(root, {"beacon": BEACON_HZ}, seconds={"beacon": 0.45})
    paths = lib.clip_paths()
    import subprocess
    for clip, freq, level, secs in [("beacon", BEACON_HZ, BEACON_DB, 0.45), ("linea_serpientes_b", LINE_HZ, LINE_DB, 2.0),
                                    ("linea_serpientes_c", LINE_HZ, LINE_DB, 2.0),
                                    ("linea_serpientes_d", LINE_HZ, LINE_DB, 2.0)]:
        subprocess.run(["sox", "-R", "-n", "-b", "16", "-e", "signed-integer", "-c", "1", "-r", "44100", "-t",
                        "wavpcm", os.path.join(root, paths[clip][2:]), "synth", str(secs), "sine", str(freq), "vol",
                        "%.6f" % (10 ** (level / 20.0) * math.sqrt(2))], check=True)
    captions = lib.clip_captions()
    # The game's own save at the start, the hero moved beside the nest (row 8, column 4),
    # facing the warning cell west of him.
    home = tempfile.mkdtemp(prefix="home-", dir=root)
    env = {"XDG_STATE_HOME": os.path.join(home, "state"), "XDG_CONFIG_HOME": os.path.join(home, "config")}
    with lib.Xvfb() as x, lib.Game("fullgame", ["--debug-view"], display=x.display, cwd=root, record=False,
                                   env=env) as g:
        g.find_window()
        g.enter_until_stage(90)
        g.press("escape", 0.2)
        g.wait_exit(30)
    save = os.path.join(home, "state", "darkwell", "save.ini")
    with open(save, encoding="utf-8") as f:
        text = f.read()
    for name, v in {"angulo": 180, "hero_x": 9, "hero_z": 17}.items():
        text = re.sub(r"(?m)^%s = .*$" % name, "%s = %s" % (name, v), text)
    with open(save, "w", encoding="utf-8") as f:
        f.write(text)
    lines = "|".join(re.escape(captions[c][0]) for c in ("linea_serpientes_b", "linea_serpientes_c",
                                                          "linea_serpientes_d"))
    waits = []
    with lib.Xvfb() as x, lib.Game("fullgame", ["--menu", "--captions", "--debug-view"], display=x.display,
                                   cwd=root, env=env) as g:
        g.find_window()
        g.wait_for("(?m)^" + re.escape(captions["menu_continue"][0]) + "$", 60)
        rec = g.live()
        g.press("enter")
        g.wait_for(r"En teclado", 60)
        for _ in range(bumps):
            g.press("up", 0.1)
            g.wait_for(lines, 15)
            said = rec.seconds()
            # Her words' end, then the first ping after it: the player moves on at that ping.
            threshold = 10 ** ((LINE_DB - 30) / 20.0)
            end = said
            while True:
                rec.wait_until(end + 0.1)
                if rec.tone(end, end + 0.05, LINE_HZ) < threshold and end > said + 0.5:
                    break
                end += 0.05
            ping = g.wait_for_tone(BEACON_HZ, 10 ** ((BEACON_DB - 45) / 20.0), timeout=15, since=end - 0.05,
                                   span=0.1)
            waits.append(max(0.0, ping - end))
            rec.wait_until(ping + 0.6)
        g.press("escape", 0.2)
        g.wait_exit(30)
    print("waits after the event, from her words' end to the next ping (s): %s"
          % " ".join("%.2f" % w for w in waits))
    print("mean %.2f s, largest %.2f s, over %d events (%s)"
          % (sum(waits) / len(waits), max(waits), len(waits), lib.BIN_DIR))


if __name__ == "__main__":
    if "--event-waits" in sys.argv:
        n = int(sys.argv[sys.argv.index("--bumps") + 1]) if "--bumps" in sys.argv else 8
        event_waits(n)
    else:
        main()
