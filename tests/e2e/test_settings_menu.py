"""Settings by ear, end to end on the real program under Xvfb with --captions and the
mix recorded: S jumps to Settings, Enter opens it and says "Volume", its level and its
place; Left lowers the volume (said, and a tick), Down to the compass clicks and Left
turns them off; Escape back, Escape quits. The file holds both changes, and the next
run is heard 3 dB quieter. Reset to defaults asks once, and puts the file back. A
level the file holds off the menu's steps (-4 dB) is said, and Right goes to -3 dB."""

import contextlib
import os
import re
import unittest

import lib

TONES = {"menu_new_game": 700, "volume_tick": 1500}
WINDOW = 0.05


def first_level(wav, freq, threshold=0.01):
    """The level of `freq` through the first clip where it sounds (0 if never): the
    middle of that clip, away from its edges."""
    t = 0.0
    while t + WINDOW <= wav.duration:
        if lib.goertzel_level(wav, t, t + WINDOW, freq) > threshold:
            return lib.goertzel_level(wav, t + 0.1, t + 0.3, freq)
        t += WINDOW
    return 0.0


class SettingsMenuTest(lib.TonePackTest):
    PREFIX = "darkwell-settings-"
    TONES = TONES
    SECONDS = {"menu_new_game": 0.6}

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.config = os.path.join(cls.root, "config")
        cls.file = os.path.join(cls.config, "darkwell", "settings.ini")

    @contextlib.contextmanager
    def game(self, config=None):
        config = config or self.config
        with lib.Xvfb() as x, lib.Game("fullgame", ["--menu", "--captions", "--no-hrtf"], display=x.display,
                                       cwd=self.root, hrtf=False, env={"XDG_CONFIG_HOME": config}) as g:
            g.find_window()
            g.wait_for(self.caption("menu_new_game"), 60)
            yield g

    def settings(self, path=None):
        with open(path or self.file) as f:
            return dict(re.findall(r"(?m)^(\w+) = (\S+)", f.read()))

    def test_the_command_lines_options_stay_this_runs(self):
        # --captions and --no-hrtf are for this run: a volume change in Settings writes
        # the volume, and the file keeps the captions and the binaural sound it held.
        config = os.path.join(self.root, "config-one-run")
        path = os.path.join(config, "darkwell", "settings.ini")
        os.makedirs(os.path.dirname(path))
        with open(path, "w") as f:
            f.write("captions = off\nhrtf = on\n")
        with self.game(config) as g:
            g.wait_for(r"(?m)^1 of 6$", 30)
            g.press("s")
            g.wait_for(self.caption("menu_settings"), 30)
            g.press("enter")
            g.wait_for(self.caption("settings_volume"), 30)
            g.wait_for(r"(?m)^1 of 10$", 30)
            g.press("left")
            g.wait_for(self.caption("db_m3"), 30)
            g.press("escape")
            g.wait_for(self.caption("menu_settings"), 30)
            g.press("escape")
            self.assertEqual(g.wait_exit(30), 0)
        written = self.settings(path)
        self.assertEqual(written.get("master_volume"), "-3", "the change the player made is kept")
        self.assertEqual(written.get("captions"), "off", "--captions was for one run")
        self.assertEqual(written.get("hrtf"), "on", "--no-hrtf was for one run")

    def test_a_change_is_in_the_file_and_heard_in_the_next_run(self):
        with self.game() as g:
            g.wait_for(r"(?m)^1 of 6$", 30)  # New game heard out, at the volume of the start
            g.press("s")
            g.wait_for(self.caption("menu_settings"), 30)
            g.press("enter")
            g.wait_for(self.caption("settings_volume"), 30)
            g.wait_for(self.caption("db_p0"), 30)
            g.wait_for(r"(?m)^1 of 10$", 30)  # ten settings, Reset to defaults the last
            g.press("left")
            g.wait_for(self.caption("db_m3"), 30)
            g.press("down")
            g.wait_for(self.caption("settings_ambience"), 30)
            g.press("down")
            g.wait_for(self.caption("settings_compass"), 30)
            g.wait_for(self.caption("setting_on"), 30)
            g.press("left")
            g.wait_for(self.caption("setting_off"), 30)
            g.press("escape")
            g.wait_for(self.caption("menu_settings"), 30)
            self.assertEqual(self.settings().get("master_volume"), "-3")
            self.assertEqual(self.settings().get("compass_clicks"), "off")
            g.press("escape")
            self.assertEqual(g.wait_exit(30), 0)
            first = lib.Wav(g.wav_path)
        tick = first_level(first, TONES["volume_tick"])
        self.assertGreater(tick, 0.01, "the volume change is heard as a tick")
        with self.game() as g:
            g.wait_for(r"(?m)^1 of 6$", 30)
            g.press("escape")
            self.assertEqual(g.wait_exit(30), 0)
            second = lib.Wav(g.wav_path)
        before = first_level(first, TONES["menu_new_game"])
        after = first_level(second, TONES["menu_new_game"])
        lib.log("New game at %.4f, then %.4f (ratio %.3f; -3 dB is 0.708)" % (before, after, after / before))
        self.assertAlmostEqual(after / before, 0.708, delta=0.06)

        # Reset to defaults: asked once, then the file says the defaults.
        with self.game() as g:
            g.press("s")
            g.wait_for(self.caption("menu_settings"), 30)
            g.press("enter")
            g.wait_for(self.caption("settings_volume"), 30)
            g.press("end")
            g.wait_for(self.caption("settings_reset"), 30)
            g.press("enter")
            g.wait_for(self.caption("settings_confirm_reset"), 30)
            g.press("enter")
            g.wait_for(self.caption("settings_were_reset"), 30)
            self.assertEqual(self.settings().get("master_volume"), "0")
            self.assertEqual(self.settings().get("compass_clicks"), "on")
            g.press("escape")
            g.press("escape")
            self.assertEqual(g.wait_exit(30), 0)

    def test_a_level_off_the_steps_is_said_and_a_press_goes_to_the_next_step(self):
        os.makedirs(os.path.dirname(self.file), exist_ok=True)
        with open(self.file, "w") as f:
            f.write("master_volume = -4\n")
        with self.game() as g:
            g.press("s")
            g.wait_for(self.caption("menu_settings"), 30)
            g.press("enter")
            g.wait_for(self.caption("settings_volume"), 30)
            g.wait_for(self.caption("db_m4"), 30)
            g.wait_for(r"(?m)^1 of 10$", 30)
            g.press("right")
            g.wait_for(self.caption("db_m3"), 30)
            g.press("left")
            g.wait_for(self.caption("db_m6"), 30)
            g.press("escape")
            g.wait_for(self.caption("menu_settings"), 30)
            self.assertEqual(self.settings().get("master_volume"), "-6")
            g.press("escape")
            self.assertEqual(g.wait_exit(30), 0)
        os.remove(self.file)


if __name__ == "__main__":
    unittest.main()
