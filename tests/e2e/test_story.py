"""The whole story of the stage, played by keys on the real fullgame: a bump at the
snakes' nest, the beetles remark, the emerald beetle, the torch made and handed
over, the snakes driven back, the talisman taken, the lever and the door, the wrong
way, and a step onto the water cell that ends the exploration and starts the chase,
which the held chase keys then run to its end (status 0). With --captions, each
story clip's caption is printed as it starts, in the order of the story.

The route is driven by the debug view: every step waits for the "En el mapa soy"
line, the cell each step reached is read from "Colision en la celda", turns are
checked and corrected with H, and the lever's wall is read from the printed map.
Each story clip is a tone of its own in a test sound folder, so the recording tells
which clips sounded during which step. A clip with no place of its own sounds at the
hero's head: the second scene at the way out as loud as the same tone at the start
and as the chase's next call (placed at the hero, at the same gain), a wall bump at
the far end of the map as loud as one near the scene's origin."""

import math
import os
import re
import tempfile
import time
import unittest

import lib

# The clips whose sound the test looks for, each a sine of its own frequency.
TONED = ["linea_escarabajos", "serpientes_alerta", "linea_serpientes_b", "esmeralda_rota", "puerta_trampa",
         "talisman_golpe", "linea_talisman_cae", "linea_antorcha", "rasgar_vestido", "enciende_antorcha",
         "antorcha_ardiendo_loop", "aviso_antorcha_1", "antorcha_cargada_loop", "antorcha_movida",
         "linea_bien_hecho", "talisman_brillo_loop", "linea_trae_talisman", "palanca", "puerta_cierra",
         "linea_no_volver", "linea_pozo", "linea_camino_errado", "escena_2", "jungla_rio_loop", "gracias"]
TONES = {cid: 330 + 110 * i for i, cid in enumerate(TONED)}
# Two clips with no place of their own, each heard at two ends of the map: the opening
# scene (at the start) as the second scene's tone and length (at the way out); every
# wall bump one tone (near the scene's origin, and at the far end).
TONES["escena_1"] = TONES["escena_2"]
BUMP = 330 + 110 * len(TONED)
TONES.update({"choque_pared_%d" % n: BUMP for n in range(1, 5)})
# The chase's second call, placed at the listener at the second scene's gain: the level
# of a clip at the hero.
TONES["qte_2"] = BUMP + 110
LOOPS = ["antorcha_ardiendo_loop", "antorcha_cargada_loop", "talisman_brillo_loop", "jungla_rio_loop"]

# Headings (degrees) and the (row, column) change of a step along each.
NORTH, WEST, SOUTH, EAST = 90, 180, 270, 0
DELTA = {NORTH: (-1, 0), WEST: (0, -1), SOUTH: (1, 0), EAST: (0, 1)}
HEARD = 2e-3  # a tone's level (0..1) when its clip sounds, far from the hero included (silence: ~2e-4)


class Walker:
    """The hero on the route: turns with checked headings, steps with checked cells."""

    def __init__(self, test, game):
        self.t, self.g = test, game
        self.pos = (13, 6)
        self.heading = NORTH
        self.steps = {}

    def now(self):
        return time.monotonic() - self.g.started

    def turn(self, target, within=25):
        """Turns until the heading is `within` degrees of `target` (a step only needs
        its grid direction; where a sound's side hangs on a few degrees, ask for them)."""
        for _ in range(12):
            angle = self.g.where()[0]
            d = (target - angle + 180) % 360 - 180
            if abs(d) <= within:
                self.heading = target
                return angle
            # Left raises the heading by one degree a keyboard pass (30 ms), Right lowers it;
            # a press shorter than about three passes may be missed.
            self.g.press("left" if d > 0 else "right", max(abs(d) * 0.030, 0.08))
        self.t.fail("could not turn to within %d degrees of %d" % (within, target))

    def step(self, name=None, cell=None, moves=True):
        """One step ahead; `cell` is the cell the step must find (default: the one
        ahead), `moves` whether the hero gets there. Returns the step's output."""
        dr, dc = DELTA[self.heading]
        ahead = (self.pos[0] + dr, self.pos[1] + dc)
        mark, t0 = self.g.mark(), self.now()
        got = self.g.step("up")
        out = self.g.output()[mark:]
        found = re.findall(r"Colision en la celda: (\d+),(\d+)", out)
        self.t.assertTrue(found, "no cell found by the step toward %s:\n%s" % (ahead, out[-800:]))
        self.t.assertEqual(tuple(map(int, found[-1])), cell or ahead, "the step toward %s" % (ahead,))
        if moves:
            self.pos = ahead
        self.t.assertEqual(got, self.pos, "where the step toward %s ended" % (ahead,))
        if name:
            self.steps[name] = (t0, self.now(), out)
        return out

    def walk(self, heading, count):
        if self.heading != heading:
            self.turn(heading)
        for _ in range(count):
            self.step()


def printed_map(out):
    """The 18 map lines printed just before the last "En el mapa soy" line."""
    lines = out.split("\n")
    end = max(i for i, line in enumerate(lines) if line.startswith("En el mapa soy"))
    return lines[end - 18:end]


def heard(wav, t0, t1, freq):
    """The loudest 0.25 s of one tone between two times of the recording."""
    best, t = 0.0, max(0.0, t0)
    while t < min(t1, wav.duration):
        best = max(best, lib.goertzel_level(wav, t, t + 0.25, freq))
        t += 0.125
    return best


def walk_the_story(test, g, bumps=False, until=None):
    """Plays the stage from its start (the opening already skipped) through every
    story event to the step onto the water, then holds every chase key at once so
    that each prompt is answered as it comes. Returns the Walker (its `steps` say
    when each story step ran) and the time of the step onto the water. `bumps`: also
    walk into a wall near the scene's origin ("bump near", at row 1) and at the far
    end of the map ("bump far", at row 15). `until="torch"`: stop once the companion
    has made the torch (her torch hints begin 4 s later); returns the Walker alone."""
    w = Walker(test, g)

    # A bump against the nest's edge: the hero stays; alert and the first warning.
    w.walk(NORTH, 5)
    w.walk(WEST, 2)
    w.step("warning", cell=(8, 3), moves=False)
    # North across the torch-making row (the beetles remark), east to the emerald beetle.
    w.walk(NORTH, 3)
    w.step("remark")
    w.walk(NORTH, 3)
    if bumps:
        w.step("bump near", cell=(0, 4), moves=False)
    w.walk(EAST, 5)
    w.step("emerald")
    # South across the torch-making row again: now the torch.
    w.walk(SOUTH, 2)
    w.step("torch")
    if until == "torch":
        return w
    w.walk(SOUTH, 8)
    # The torch hints have widened the companion's cell: the step into the lever
    # row beside her is handed to her, and she gives the torch.
    w.step("handover", cell=(13, 8))
    # Into the nest, open now: its edge, a snake cell, the talisman.
    w.walk(NORTH, 5)
    w.walk(WEST, 6)
    w.step("edge")
    w.step("snakes")
    w.step("talisman")
    test.assertIn("tomo talisman", w.steps["talisman"][2])
    # Back to the lever row with the talisman: the door shuts, row 12 is wall.
    test.assertEqual(printed_map(w.steps["talisman"][2])[12], "#           #")
    w.walk(EAST, 4)
    w.walk(SOUTH, 4)
    w.step("lever")
    test.assertEqual(printed_map(w.steps["lever"][2])[12], "#" * 13)
    # The wrong way, then east along row 15 to the water.
    w.walk(SOUTH, 2)
    w.walk(WEST, 3)
    w.step("wrong way")
    if bumps:
        w.step("bump far", cell=(15, 0), moves=False)
    w.walk(EAST, 9)

    # The way out never returns from its step: the chase runs on the keyboard
    # thread. Every chase key held at once answers each prompt as it comes.
    w.water_mark, t_water = g.mark(), w.now()
    g.press("up", 0.12)
    g.wait_for(r"Colision en la celda: 15,11", 15, since=w.water_mark)
    for k in lib.CHASE_KEYS:
        g.key_down(k)
    return w, t_water


class StoryTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="darkwell-story-")
        seconds = {c: 1.0 for c in LOOPS}
        seconds["escena_2"] = seconds["escena_1"] = seconds["qte_2"] = 0.6
        lib.make_tone_pack(cls.root, TONES, seconds=seconds)

    def test_the_story_from_the_start_to_the_way_out_and_the_chase(self):
        # OpenAL Soft takes the sample type from [general]: 16-bit samples, as lib.Wav reads.
        wav_path = os.path.join(self.root, "mix.wav")
        conf = os.path.join(self.root, "alsoft.conf")
        with open(conf, "w") as f:
            f.write("[general]\ndrivers=wave\nhrtf=false\nsample-type=int16\n[wave]\nfile=%s\n" % wav_path)
        with lib.Xvfb() as x, lib.Game("fullgame", ["--debug-view", "--no-hrtf", "--captions"],
                                       display=x.display, cwd=self.root, env={"ALSOFT_CONF": conf}) as g:
            g.find_window()
            g.wait_for(r"En teclado", 30)  # the opening heard out: it is short here
            t_stage = time.monotonic() - g.started
            w, t_water = walk_the_story(self, g, bumps=True)
            rc = g.wait_exit(120)
            t_end = w.now()
            self.assertEqual(rc, 0, g.err[-800:])
            self.assertNotIn("En el mapa soy", g.output()[w.water_mark:], "the step onto the water returned")
            out = g.output()

        wav = lib.Wav(wav_path)
        lib.log("recording: %.1f s; route took %.1f s" % (wav.duration, t_end))
        # The recording starts when the device opens, a little after the program: look
        # for each clip from a second before its step to a moment after it.
        span = {name: (t0 - 1.5, t1 + 1.0) for name, (t0, t1, _) in w.steps.items()}
        span["way out"] = (t_water - 1.5, t_end + 1.0)
        expected = {
            "warning": ["serpientes_alerta", "linea_serpientes_b"],
            "remark": ["linea_escarabajos"],
            "emerald": ["esmeralda_rota", "puerta_trampa", "talisman_golpe", "linea_talisman_cae"],
            "torch": ["linea_antorcha", "rasgar_vestido", "enciende_antorcha", "antorcha_ardiendo_loop"],
            "handover": ["antorcha_cargada_loop"],
            "snakes": ["antorcha_movida", "linea_bien_hecho", "talisman_brillo_loop"],
            "talisman": ["linea_trae_talisman"],
            "lever": ["palanca", "puerta_cierra", "linea_no_volver", "linea_pozo"],
            "wrong way": ["linea_camino_errado"],
            "way out": ["escena_2", "jungla_rio_loop", "gracias"],
        }
        failures = []
        for name, clips in expected.items():
            for c in clips:
                level = heard(wav, *span[name], TONES[c])
                lib.log("%-10s %-24s %.4f" % (name, c, level))
                if level < HEARD:
                    failures.append("%s: %s not heard (%.4f)" % (name, c, level))
        # Between the torch making and the hand-over, she calls him with the torch hints.
        between = (w.steps["torch"][1], w.steps["handover"][0])
        if heard(wav, *between, TONES["aviso_antorcha_1"]) < HEARD:
            failures.append("no torch hint while the companion waited with the torch")
        # The burning torch falls silent at the hand-over, the carried one at the snakes.
        quiet = [("antorcha_ardiendo_loop", w.steps["handover"][1] + 1.0, w.steps["edge"][0] - 1.0),
                 ("antorcha_cargada_loop", w.steps["snakes"][1] + 1.0, w.steps["lever"][0] - 1.0)]
        for c, t0, t1 in quiet:
            level = heard(wav, t0, t1, TONES[c])
            lib.log("after it stopped: %-24s %.4f" % (c, level))
            if level >= HEARD:
                failures.append("%s still heard after it should have stopped (%.4f)" % (c, level))

        # Each clip with no place of its own as loud at both ends of the map, and the
        # second scene at the way out as loud as the chase's call placed at the hero.
        pairs = [("second scene: at the start, at the way out", TONES["escena_2"], (0.0, t_stage + 1.0),
                  TONES["escena_2"], span["way out"]),
                 ("at the way out: the chase's call at the hero, the second scene", TONES["qte_2"],
                  span["way out"], TONES["escena_2"], span["way out"]),
                 ("wall bump: near the origin, at the far end", BUMP, span["bump near"], BUMP, span["bump far"])]
        for what, freq, here, freq_there, there in pairs:
            a, b = heard(wav, *here, freq), heard(wav, *there, freq_there)
            lib.log("%s: %.1f dB, %.1f dB" % (what, 20 * math.log10(max(a, 1e-9)), 20 * math.log10(max(b, 1e-9))))
            if min(a, b) < HEARD or abs(20 * math.log10(a / b)) > 3.0:
                failures.append("%s differ by more than 3 dB (%.4f, %.4f)" % (what, a, b))

        # The story's captions, each as its clip started, in the order of the story.
        captions = lib.clip_captions()
        pos = 0
        for name, clips in expected.items():
            for c in clips:
                for line in captions[c]:
                    at = out.find(line + "\n", pos)
                    if at < 0:
                        failures.append("%s: caption %r not printed in order" % (name, line))
                    else:
                        pos = at + len(line)
        self.assertEqual(failures, [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
