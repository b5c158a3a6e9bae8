"""Where the player hears things: the real fullgame with HRTF off, so the two channels
are plain stereo panning, and a test sound folder where each clip of interest is a
tone of its own. The hero walks the first part of the story (a bump at the snakes'
nest, the beetles remark, the emerald beetle, the torch made), and at each moment
where the scene's geometry says where a sound comes from, the louder channel of the
recording must be that side:

- the companion's warning at the nest, heard while the hero faces west: she stands
  south-east of him, to his left;
- her remark about the beetles as he steps onto row 4 facing north: she stands to
  the south, a little east, behind him and to his right;
- the torch burning beside her, heard from column 10 facing east (she is to his
  right) and facing west (to his left).

The same two facings check the rear attenuation: an ambient loop behind the hero
plays at 0.4 of its base gain, so with the hero on one spot, turning from facing a
loop to facing away from it lowers that loop by 8 dB over both channels. From
row 4, column 10 the water (row 15, column 11) is 4 degrees ahead of his right side
when he faces east and 4 degrees behind his left side when he faces west (so both
turns are made to within 2 degrees): neither
straight ahead nor straight behind, where the gain is left as it was, and near the
side, because OpenAL Soft's stereo panning itself favours the front a little (about
3 dB between 30 degrees ahead and 30 degrees behind) but not the side."""

import math
import os
import shutil
import tempfile
import time
import unittest

import lib
from test_story import EAST, NORTH, SOUTH, WEST, Walker

TONES = {
    "linea_serpientes_b": 620,      # the companion's first warning at the nest
    "linea_escarabajos": 780,       # her remark about the beetles
    "antorcha_ardiendo_loop": 940,  # the torch burning beside her
    "agua_loop": 1300,              # water, row 15 column 11
}
HEARD = 2e-3       # a tone's level (0..1) when its clip sounds (silence: ~2e-4)
REAR_DB = 20 * math.log10(0.4)  # the rear cue: a placed loop behind the hero, -7.96 dB
SETTLE = 0.3       # room left at the edges of a window for the timing of keys and clips
HOLD = 1.5         # seconds the hero stands still facing one way, for the torch and the water


def db(x):
    return 20 * math.log10(x) if x > 0 else -200.0


def channels(wav, t0, t1, freq):
    """(left, right) levels of one tone between two times of the recording."""
    return tuple(lib.goertzel_level(wav, t0, t1, freq, ch) for ch in (0, 1))


def steady_power(wav, span, freq):
    """A tone's power over both channels in a span, as the median of its 100 ms
    windows: the loops dip for a moment under each of the companion's torch hints (in
    this pack a short silence every few seconds), and the median is not moved by it."""
    t0, t1 = span
    n = max(1, int((t1 - t0) / 0.1))
    step = (t1 - t0) / n
    powers = sorted(sum(v * v for v in channels(wav, t0 + i * step, t0 + (i + 1) * step, freq)) for i in range(n))
    return powers[n // 2]


class HearingTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="darkwell-hearing-")
        lib.make_tone_pack(cls.root, TONES, seconds={c: 1.0 for c in TONES})

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    def assert_side(self, wav, what, span, clip, side):
        left, right = channels(wav, *span, TONES[clip])
        lib.log("%-44s left %6.1f dB  right %6.1f dB  (%s louder by %.1f dB)"
                % (what, db(left), db(right), "left" if left > right else "right", abs(db(left) - db(right))))
        self.assertGreater(max(left, right), HEARD, "%s: %s not heard" % (what, clip))
        louder = "left" if left > right else "right"
        self.assertEqual(louder, side, "%s: the %s channel must be the louder" % (what, side))

    def test_sounds_come_from_where_the_scene_puts_them(self):
        with lib.Xvfb() as x, lib.Game("fullgame", ["--debug-view", "--no-hrtf"], display=x.display,
                                       cwd=self.root, hrtf=False) as g:
            # The recording's clock: the wave file appears when the device opens.
            while not os.path.exists(g.wav_path):
                self.assertIsNone(g.proc.poll(), g.err)
                time.sleep(0.005)
            rec0 = time.monotonic() - g.started
            g.find_window()
            g.enter_until_stage(timeout=30)
            w = Walker(self, g)

            def rec(t):  # a moment of the walk (seconds since start) on the recording
                return t - rec0

            # The bump at the nest's edge, facing west from row 8 column 4: her warning.
            w.walk(NORTH, 5)
            w.walk(WEST, 2)
            w.step("warning", cell=(8, 3), moves=False)
            # North onto row 4 (column 4): her remark; he stands still while she speaks.
            w.walk(NORTH, 3)
            w.step("remark")
            time.sleep(1.0 + SETTLE)  # her remark (1 s) plays on after the step
            w.steps["remark"] = (w.steps["remark"][0], w.now(), "")
            # The emerald beetle, then south onto row 4 again: the torch is made.
            w.walk(NORTH, 3)
            w.walk(EAST, 5)
            w.step("emerald")
            w.walk(SOUTH, 2)
            w.step("torch")
            self.assertEqual(w.pos, (4, 10))
            # On one spot, facing east, then west.
            facing = {}
            for name, heading in (("east", EAST), ("west", WEST)):
                # The water is 4 degrees off his side line: only a heading that close to
                # east or west puts it ahead or behind as the checks below say.
                angle = w.turn(heading, within=2)
                lib.log("facing %s: heading %d" % (name, angle))
                t0 = w.now()
                time.sleep(HOLD)
                facing[name] = (rec(t0) + SETTLE, rec(w.now()) - SETTLE)
            g.press("escape", 0.15)
            self.assertEqual(g.wait_exit(10), 0, g.err[-800:])

        wav = lib.Wav(g.wav_path)
        lib.log("recording: %.1f s, begun %.2f s after the program" % (wav.duration, rec0))
        warn0, warn1, _ = w.steps["warning"]
        rem0, rem1, _ = w.steps["remark"]
        self.assert_side(wav, "warning at the nest, facing west",
                         (rec(warn0) - SETTLE, rec(warn1) + SETTLE), "linea_serpientes_b", "left")
        self.assert_side(wav, "beetles remark on row 4, facing north",
                         (rec(rem0), rec(rem1)), "linea_escarabajos", "right")
        self.assert_side(wav, "torch beside her, facing east", facing["east"], "antorcha_ardiendo_loop", "right")
        self.assert_side(wav, "torch beside her, facing west", facing["west"], "antorcha_ardiendo_loop", "left")

        # Rear attenuation: the water's power over both channels, in front against behind.
        ahead = steady_power(wav, facing["east"], TONES["agua_loop"])
        behind = steady_power(wav, facing["west"], TONES["agua_loop"])
        self.assertGreater(ahead, HEARD ** 2 / 4, "the water not heard")
        change = 10 * math.log10(behind / ahead)
        lib.log("water in front %6.1f dB, behind %6.1f dB: %+.2f dB (0.4 of the gain: %.2f dB)"
                % (10 * math.log10(ahead), 10 * math.log10(behind), change, REAR_DB))
        self.assertAlmostEqual(change, REAR_DB, delta=1.0, msg="the water behind the hero must play at 0.4 of its gain")


if __name__ == "__main__":
    unittest.main(verbosity=2)
