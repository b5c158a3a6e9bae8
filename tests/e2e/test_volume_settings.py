"""The volume keys and the settings file, end to end in the real fullgame: three
Minus presses lower what the player hears (the water's loop) by 9 dB, two Page Down
presses lower the loop 6 dB more against the voices; the changes are written to the
settings file once the keys have rested a second, and the next run starts at the
levels the first one ended on.

A file the game could not read whole (one bad line) is never written: after a
volume press it is the same byte for byte, and the game says once which line to
fix. A good file keeps the player's comments, blank lines and unknown names; a
change made just before quitting is saved at exit.

The water's loop is a steady tone in a test sound folder (every other clip is short
silence); the hero stands still at the start, so the loop's level changes only with
the keys. Both runs share one settings folder, a temporary one."""

import math
import os
import re
import shutil
import tempfile
import time
import unittest

import lib

WATER = 800    # the water loop's tone
HEARD = 1e-4   # the tone's level (0..1) once the loop sounds, 15 dB down and behind the hero
               # (-46 dB at the start); every other clip is digital silence
SPAN = 1.0     # seconds of the loop measured for a level


def tone_db(g, t0, t1):
    """The water tone's level (dB) between two recording times, read while the game runs."""
    level = lib.goertzel_level(lib.Wav(g.wav_path), t0, t1, WATER)
    return -200.0 if level <= 0 else 20 * math.log10(level)


class VolumeSettingsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="darkwell-volume-")
        lib.make_tone_pack(cls.root, {"agua_loop": WATER}, seconds={"agua_loop": 1.0})
        cls.config = tempfile.mkdtemp(prefix="darkwell-config-")
        cls.settings = os.path.join(cls.config, "darkwell", "settings.ini")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)
        shutil.rmtree(cls.config, ignore_errors=True)

    def start(self, x):
        return lib.Game("fullgame", ["--no-hrtf"], display=x.display, cwd=self.root, hrtf=False,
                        env={"XDG_CONFIG_HOME": self.config})

    def level_from_now(self, g, rec):
        """The loop's level over SPAN seconds recorded from now on (after a moment to settle)."""
        t = rec.seconds() + 0.3
        rec.wait_until(t + SPAN)
        return tone_db(g, t, t + SPAN)

    def press_until_saved(self, g, key, presses, setting, value):
        for _ in range(presses):
            g.press(key, 0.1)
        deadline = time.monotonic() + 10
        while True:
            try:
                with open(self.settings) as f:
                    text = f.read()
            except FileNotFoundError:
                text = ""
            if re.search(r"^%s = %d$" % (setting, value), text, re.M):
                return text
            if time.monotonic() > deadline:
                raise AssertionError("%s never reached %d in the settings file:\n%s" % (setting, value, text))
            time.sleep(0.05)

    def test_volume_keys_change_the_mix_and_the_next_run_keeps_them(self):
        with lib.Xvfb() as x:
            with self.start(x) as g:
                g.find_window()
                rec = g.live()
                g.wait_for_tone(WATER, HEARD, timeout=30)
                start = self.level_from_now(g, rec)
                self.press_until_saved(g, "minus", 3, "master_volume", -9)
                quieter = self.level_from_now(g, rec)
                text = self.press_until_saved(g, "next", 2, "ambience", -6)
                balanced = self.level_from_now(g, rec)
                g.press("escape", 0.2)
                self.assertEqual(g.wait_exit(30), 0, g.err[-800:])
            lib.log("water: %.1f dB, after three Minus %.1f dB, after two Page Down %.1f dB"
                    % (start, quieter, balanced))
            self.assertAlmostEqual(start - quieter, 9.0, delta=1.5)
            self.assertAlmostEqual(quieter - balanced, 6.0, delta=1.5)
            self.assertIn("compass_clicks = on", text)

            # The next run starts where this one ended.
            with self.start(x) as g:
                g.find_window()
                rec = g.live()
                g.wait_for_tone(WATER, HEARD, timeout=30)
                again = self.level_from_now(g, rec)
                g.press("escape", 0.2)
                self.assertEqual(g.wait_exit(30), 0, g.err[-800:])
            lib.log("water in the next run: %.1f dB" % again)
            self.assertAlmostEqual(again, balanced, delta=1.5)
            self.assertNotIn("settings", g.err, "nothing to say about a file the game wrote itself")
        shutil.rmtree(g.tmp, ignore_errors=True)

    def run_with_file(self, x, text, then):
        """A run on its own settings folder holding `text`; `then(g, path)` once the
        water's loop sounds; returns (the file's bytes after the run, stderr)."""
        config = tempfile.mkdtemp(prefix="darkwell-config-")
        path = os.path.join(config, "darkwell", "settings.ini")
        os.makedirs(os.path.dirname(path))
        with open(path, "wb") as f:
            f.write(text)
        try:
            with lib.Game("fullgame", ["--no-hrtf"], display=x.display, cwd=self.root, hrtf=False,
                          env={"XDG_CONFIG_HOME": config}) as g:
                g.find_window()
                g.live()
                g.wait_for_tone(WATER, HEARD, timeout=30)
                then(g, path)
                g.press("escape", 0.2)
                self.assertEqual(g.wait_exit(30), 0, g.err[-800:])
            with open(path, "rb") as f:
                return f.read(), g.err
        finally:
            shutil.rmtree(config, ignore_errors=True)
            shutil.rmtree(g.tmp, ignore_errors=True)

    def test_a_file_the_game_cannot_read_is_never_written(self):
        damaged = b"# captions for my screen reader\ncaptions = on\nhrtf = off\nmaster_volume = -40\n"
        said = "darkwell: settings not saved: fix line 4 of "

        def press(g, path):
            g.press("minus", 0.1)
            # Said once the keys have rested (the saver's quiet spell); a second
            # press after it says nothing more.
            deadline = time.monotonic() + 20
            while said not in g.err:
                self.assertLess(time.monotonic(), deadline, "nothing said; stderr:\n" + g.err)
                time.sleep(0.05)
            g.press("minus", 0.1)

        with lib.Xvfb() as x:
            after, err = self.run_with_file(x, damaged, press)
        lib.log("damaged file: " + err.strip().replace("\n", " | "))
        self.assertEqual(after, damaged, "the player's file was overwritten")
        self.assertEqual(err.count(said), 1, err)
        self.assertIn(said + lib.Game.absolute_path_start, err)
        self.assertIn("line 4: master_volume takes a whole number of dB from -30 to 6, not '-40'", err)

    def test_a_save_keeps_the_players_lines_and_a_last_change_is_saved_at_exit(self):
        mine = b"# my settings\n\nmaster_volume = 0   # loud enough\ncolour = blue\ncaptions = off\n"

        def press(g, path):
            g.press("minus", 0.1)
            g.press("next", 0.1)  # Page Down: the ambience, and at once Escape (no quiet spell)

        with lib.Xvfb() as x:
            after, err = self.run_with_file(x, mine, press)
        self.assertEqual(after, b"# my settings\n\nmaster_volume = -3   # loud enough\ncolour = blue\n"
                                b"captions = off\nambience = -3\n")
        self.assertNotIn("not saved", err)


if __name__ == "__main__":
    unittest.main(verbosity=2)
