"""Learn the sounds, end to end on the real program under Xvfb with plain stereo
panning and the mix recorded: L jumps to it, Enter lists the first sound (the snakes,
named and explained in a caption), Enter plays it a few steps in front and moves it
once round the head over about six seconds: heard on the right a quarter of the way
round, on the left three quarters round (left and right swap), and behind lower than in
front by at least the game's rear cue (half the gain)."""

import re
import shutil
import tempfile
import unittest

import lib

SNAKES = 440  # the snakes' loop as a tone (2 s: a whole number of cycles, so it loops clean)


class LearnTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="darkwell-learn-")
        lib.make_tone_pack(cls.root, {"serpientes_loop": SNAKES}, seconds={"serpientes_loop": 2.0})
        cls.captions = lib.clip_captions()

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    def test_the_snakes_go_round_the_head(self):
        with lib.Xvfb() as x, lib.Game("fullgame", ["--menu", "--captions", "--no-hrtf"], display=x.display,
                                       cwd=self.root, hrtf=False) as g:
            g.find_window()
            g.wait_for(r"(?m)^New game$", 60)
            g.press("l")
            g.wait_for(r"(?m)^Learn the sounds$", 30)
            g.press("enter")
            snakes = re.escape(self.captions["learn_serpientes_loop"][0])
            g.wait_for("(?m)^" + snakes + "$", 30)
            mark = g.mark()
            g.press("enter")
            g.wait_for(snakes, 30, since=mark)
            rec = lib.LiveRecording(g.wav_path)
            rec.wait_until(rec.seconds() + 8.0)
            g.press("escape")
            g.wait_for(r"(?m)^Learn the sounds$", 30, since=mark)
            g.press("escape")
            self.assertEqual(g.wait_exit(30), 0)
        wav = lib.Wav(g.wav_path)
        t = 0.0
        while lib.goertzel_level(wav, t, t + 0.05, SNAKES) < 0.005:
            t += 0.05
            self.assertLess(t, wav.duration, "the snakes were never heard")

        def level(at, channel=None):
            return lib.goertzel_level(wav, t + at - 0.25, t + at + 0.25, SNAKES, channel)

        front, behind = level(0.35), level(3.0)
        right = (level(1.5, 0), level(1.5, 1))
        left = (level(4.5, 0), level(4.5, 1))
        lib.log("front %.4f behind %.4f; right L %.4f R %.4f; left L %.4f R %.4f"
                % (front, behind, right[0], right[1], left[0], left[1]))
        self.assertGreater(right[1], 2 * right[0], "a quarter round, it is on the right")
        self.assertGreater(left[0], 2 * left[1], "three quarters round, it is on the left")
        # The rear cue halves it; OpenAL Soft's stereo panning lowers a sound behind a
        # little more on its own (measured: about 0.27 of the front in all).
        self.assertLess(behind / front, 0.6)
        self.assertGreater(behind / front, 0.1, "still heard behind")


if __name__ == "__main__":
    unittest.main()
