"""Walking the stage in the real fullgame: Enter skips the opening; the hero walks
north from his start (row 13, column 6) to row 1, bumps the north wall twice
without moving, turns left until he faces west and takes one step there. The
debug view (H and the line after each step) tells his row, column and heading;
the recording tells that the footsteps sounded with each step and that the first
two wall-bump clips sounded, in that order, and the third did not."""

import tempfile
import unittest

import lib

# Each clip a tone of its own; every other clip is short silence.
TONES = {"pasos": 330, "choque_pared_1": 620, "choque_pared_2": 880, "choque_pared_3": 1240,
         "choque_pared_4": 1760}
START = (13, 6)
H_NORTH = 90


class StageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="darkwell-stage-")
        lib.make_tone_pack(cls.root, TONES,
                           seconds={"intro": 20, "escena_1": 20, "pasos": 0.4, "choque_pared_1": 0.5,
                                    "choque_pared_2": 0.5, "choque_pared_3": 0.5, "choque_pared_4": 0.5})

    def test_walk_north_bump_the_wall_turn_and_step_west(self):
        with lib.Xvfb() as x, lib.Game("fullgame", ["--debug-view", "--no-hrtf"], display=x.display,
                                       cwd=self.root) as g:
            g.find_window()
            g.enter_until_stage(timeout=15)
            rec = g.live()

            angle, px, pz, col, row = g.where()
            self.assertEqual((angle, px, pz), (H_NORTH, 13.0, 27.0))
            self.assertEqual((col, row), (0, 0), "no step taken yet")

            # North, one cell a step, landing on each centre.
            for expected_row in range(START[0] - 1, 0, -1):
                self.assertEqual(g.step("up"), (expected_row, START[1]))
            angle, px, pz, col, row = g.where()
            self.assertEqual((angle, px, pz, col, row), (H_NORTH, 13.0, 3.0, 6, 1))

            # Row 0 is wall: two bumps, and the hero stays where he is.
            for _ in range(2):
                since = g.mark()
                self.assertEqual(g.step("up"), (1, 6))
                self.assertIn("en funcion colision", g.output()[since:])
            angle, px, pz, col, row = g.where()
            self.assertEqual((px, pz, col, row), (13.0, 3.0, 6, 1))

            # Left turns toward a higher heading; hold it until the hero faces west.
            for _ in range(40):
                angle = g.where()[0]
                if 150 <= angle <= 210:
                    break
                self.assertTrue(H_NORTH <= angle < 150, "Left must raise the heading, got %d" % angle)
                g.press("left", 0.25)
            lib.log("heading after the turn: %d" % angle)
            self.assertTrue(150 <= angle <= 210, "the hero should face west, heading %d" % angle)
            before_west = rec.seconds()
            self.assertEqual(g.step("up"), (1, 5))
            angle2, px, pz, col, row = g.where()
            self.assertEqual((angle2, px, pz, col, row), (angle, 11.0, 3.0, 5, 1))

            # The step west's footsteps are in the recording before the game is left.
            g.wait_for_tone(TONES["pasos"], since=before_west)
            g.press("escape", 0.15)
            self.assertEqual(g.wait_exit(10), 0)

        wav = lib.Wav(g.wav_path)
        lib.log("recording: %.2f s" % wav.duration)
        window = 0.1

        def onsets(name, threshold=0.03):
            """Start times of the windows where the tone rises above the threshold (the
            tones play at 0.1 to 0.3; the clicks of other clips leak below 0.01)."""
            out, t, on = [], 0.0, False
            while t < wav.duration:
                level = lib.goertzel_level(wav, t, t + window, TONES[name])
                if level > threshold and not on:
                    out.append(t)
                on = level > threshold
                t += window
            return out

        steps = onsets("pasos")
        bumps = {n: onsets(n) for n in ("choque_pared_1", "choque_pared_2", "choque_pared_3", "choque_pared_4")}
        lib.log("footstep onsets: %s" % ["%.2f" % t for t in steps])
        lib.log("bump onsets: %s" % {n: ["%.2f" % t for t in v] for n, v in bumps.items()})
        # A step lasts 1 s and its footsteps 0.4 s here, so each step is an onset.
        self.assertEqual(len(bumps["choque_pared_1"]), 1, "the first bump clip must sound once")
        self.assertEqual(len(bumps["choque_pared_2"]), 1, "the second bump clip must sound once")
        self.assertEqual(bumps["choque_pared_3"], [])
        self.assertEqual(bumps["choque_pared_4"], [])
        first_bump, second_bump = bumps["choque_pared_1"][0], bumps["choque_pared_2"][0]
        self.assertEqual(len([t for t in steps if t < first_bump]), 12, "twelve steps north, each heard")
        self.assertEqual(len([t for t in steps if first_bump <= t < second_bump + 0.5]), 0,
                         "a bump makes no footsteps")
        self.assertEqual(len([t for t in steps if t > second_bump]), 1, "the step west is heard")
        self.assertGreater(second_bump - first_bump, 0.85, "a bump holds the hero about one second")


if __name__ == "__main__":
    unittest.main(verbosity=2)
