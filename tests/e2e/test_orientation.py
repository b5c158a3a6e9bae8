"""Where am I, end to end in the real fullgame with --captions: O at the start says
"Facing north. She is to your right, two steps away." (its three fragments heard one
after another in the recording, the sentence printed as one line), and a turn that
passes north clicks once with the higher click.

Each clip the test listens for is a tone of its own in a test sound folder; every
other clip is short silence."""

import shutil
import tempfile
import unittest

import lib
from test_qtechapter import channels, levels, runs

TONES = {"facing_north": 1000, "she_right": 1200, "steps_away_2": 1400,
         "compass_click_north": 1600, "compass_click": 1800, "agua_loop": 800}
FRAGMENT = 0.5   # seconds of each fragment O says
ON = 0.005       # a tone's level while its clip sounds at the listener's head


class OrientationTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="darkwell-where-")
        seconds = {c: FRAGMENT for c in TONES}
        seconds.update({"compass_click_north": 0.3, "compass_click": 0.3, "agua_loop": 1.0})
        lib.make_tone_pack(cls.root, TONES, seconds=seconds)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    def test_o_at_the_start_and_a_click_past_north(self):
        with lib.Xvfb() as x, lib.Game("fullgame", ["--captions", "--no-hrtf"], display=x.display,
                                       cwd=self.root, hrtf=False) as g:
            g.find_window()
            rec = g.live()
            # The hero stands at the start once the loops sound: the water is the first.
            g.wait_for_tone(TONES["agua_loop"], 1e-4, timeout=30)

            g.press("o", 0.1)
            line = g.wait_for(r"Narrator: Facing [^\n]*\n", 10).group(0)
            rec.wait_until(rec.seconds() + 3 * FRAGMENT + 0.5)
            # A little to the left, then back to the right past north.
            g.press("left", 0.3)
            g.press("right", 1.0)
            rec.wait_until(rec.seconds() + 1.0)
            g.press("escape", 0.2)
            rc = g.wait_exit(30)
        self.assertEqual(rc, 0, g.err[-800:])
        self.assertEqual(line, "Narrator: Facing north. She is to your right, two steps away.\n")

        wav = lib.Wav(g.wav_path)
        chans = channels(wav)
        lv = {c: [max(v) for v in zip(*(levels(ch, wav.rate, f) for ch in chans))] for c, f in TONES.items()}
        found = {c: runs(lv[c], ON) for c in TONES if c != "agua_loop"}
        for c, r in found.items():
            lib.log("%-20s %s" % (c, " ".join("%.2f-%.2f" % se for se in r)))
        said = [found[c] for c in ("facing_north", "she_right", "steps_away_2")]
        for r in said:
            self.assertEqual(len(r), 1, "each fragment heard once")
        # One after another, back to back (to a window or two: a tone that stops or
        # starts inside a window shows in it).
        for (first,), (second,) in zip(said, said[1:]):
            self.assertAlmostEqual(second[0] - first[1], 0.0, delta=0.15)
        self.assertEqual(len(found["compass_click_north"]), 1, "one click past north")
        self.assertEqual(found["compass_click"], [])
        self.assertGreater(found["compass_click_north"][0][0], said[-1][0][1])
        shutil.rmtree(g.tmp, ignore_errors=True)


if __name__ == "__main__":
    unittest.main(verbosity=2)
