"""Learn the sounds, end to end on the real program under Xvfb with plain stereo
panning and the mix recorded: L jumps to it, Enter lists the first sound (the snakes,
named and explained in a caption, then its place "1 of 15"), Enter plays it at once (its
words are not said again first) a few steps in front and moves it once round the head
over about six seconds: heard on the right a quarter of the way round, on the left three
quarters round (left and right swap), and behind lower than in front by at least the
game's rear cue (half the gain). The menu's water is silent meanwhile, and the list says
the sound's entry again at the end. S goes to the steps, which are heard well above the
menu's water, and a key stops them: the entry is said again."""

import shutil
import tempfile
import unittest

import lib

SNAKES = 440  # the snakes' loop as a tone (2 s: a whole number of cycles, so it loops clean)
STEPS = 1250
WATER = 220   # the menu's ambience
WORDS = 1700  # the snakes' name and meaning


class LearnTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="darkwell-learn-")
        lib.make_tone_pack(cls.root, {"serpientes_loop": SNAKES, "pasos": STEPS, "agua_loop": WATER,
                                      "learn_serpientes_loop": WORDS},
                           seconds={"serpientes_loop": 2.0, "agua_loop": 2.0, "pasos": 0.3,
                                    "learn_serpientes_loop": 0.5})
        cls.captions = lib.clip_captions()
        cls.listed = [i for i in lib.clip_paths() if i.startswith("learn_")]

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    def said(self, clip_id):
        return lib.caption_line(self.captions, clip_id)

    def test_the_snakes_go_round_the_head_and_the_steps_are_heard(self):
        n = len(self.listed)
        steps_place = self.listed.index("learn_pasos") + 1
        with lib.Xvfb() as x, lib.Game("fullgame", ["--menu", "--captions", "--no-hrtf"], display=x.display,
                                       cwd=self.root, hrtf=False) as g:
            g.find_window()
            rec = g.live()
            g.wait_for(r"(?m)^New game$", 60)
            g.press("l")
            g.wait_for(r"(?m)^Learn the sounds$", 30)
            g.press("enter")
            g.wait_for(self.said("learn_serpientes_loop"), 30)
            g.wait_for(r"(?m)^1 of %d$" % n, 30)
            rec.wait_until(rec.seconds() + 0.6)
            mark = g.mark()
            g.press("enter")
            # At its end the list says the snakes again, after the turn.
            g.wait_for(self.said("learn_serpientes_loop"), 30, since=mark)
            g.wait_for(r"(?m)^1 of %d$" % n, 30, since=mark)
            # The steps, stopped by a key once heard: their entry and place again.
            g.press_heard("s", self.said("learn_pasos"), timeout=30)
            g.wait_for(r"(?m)^%d of %d$" % (steps_place, n), 30)
            mark = g.mark()
            g.press("enter")
            steps_from = g.wait_for_tone(STEPS, 0.005, timeout=30)
            rec.wait_until(steps_from + 2.0)
            g.press("left")
            g.wait_for(self.said("learn_pasos"), 30, since=mark)
            g.wait_for(r"(?m)^%d of %d$" % (steps_place, n), 30, since=mark)
            g.press("escape")
            g.wait_for(r"(?m)^Learn the sounds$", 30, since=mark)
            g.press("escape")
            self.assertEqual(g.wait_exit(30), 0)
        wav = lib.Wav(g.wav_path)

        def first(freq, since, level=0.005):
            t = since
            while lib.goertzel_level(wav, t, t + 0.05, freq) < level:
                t += 0.05
                self.assertLess(t, wav.duration, "%d Hz was never heard after %.2f s" % (freq, since))
            return t

        words = first(WORDS, 0.0)
        t = first(SNAKES, words)
        # Enter plays the sound at once: its words come again only after the turn.
        again = first(WORDS, t)
        lib.log("the snakes' words at %.2f s, the snakes from %.2f s, their words again at %.2f s"
                % (words, t, again))
        between = lib.goertzel_level(wav, words + 0.6, t, WORDS) if t > words + 0.65 else 0.0
        self.assertLess(between, 0.005, "Enter plays the sound at once, its words not said again first")
        self.assertGreater(again - t, 5.5, "the words come again once the sound has gone round")

        def level(at, channel=None, freq=SNAKES):
            return lib.goertzel_level(wav, t + at - 0.25, t + at + 0.25, freq, channel)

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

        # The menu's water, before the sound and while it goes round.
        water_menu = lib.goertzel_level(wav, t - 0.6, t - 0.1, WATER)
        water_demo = max(level(at, freq=WATER) for at in (0.5, 2.0, 3.5, 5.0))
        steps = lib.goertzel_level(wav, steps_from - 0.25, steps_from + 1.75, STEPS)
        lib.log("water: %.4f in the menu, %.5f under the sound; steps %.4f" % (water_menu, water_demo, steps))
        self.assertGreater(water_menu, 0.002, "the menu's water plays under the list")
        self.assertLess(water_demo, water_menu / 10, "the water is silent while a sound is learnt")
        self.assertGreater(steps, 1.5 * water_menu, "the steps are heard well above the menu's water")


if __name__ == "__main__":
    unittest.main()
