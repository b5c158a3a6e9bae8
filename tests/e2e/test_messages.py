"""What the player is told when something is wrong at start-up: missing sound files
(how many, and the first), no audio device (the game plays on silently), and no way
to read keys at all (a clear error and status 1)."""

import os
import signal
import tempfile
import unittest

import lib


class MessagesTest(unittest.TestCase):
    def start_and_quit(self, cwd, message, env=None):
        """Starts fullgame on the terminal keyboard, waits until it has said `message`
        (a regex) and taken the terminal, then ends it with Ctrl+C. Returns its stderr."""
        with lib.Game(lib.outside_build_tree("fullgame"), ["--keyboard", "terminal"], terminal=True,
                      cwd=cwd, record=False,
                      env=env) as g:
            g.wait_for_err(message, 15)
            g.wait_for_raw_terminal()
            self.assertIsNone(g.proc.poll(), "the game must play on: " + g.err)
            os.write(g.master, b"\x03")
            self.assertEqual(g.wait_exit(10), -signal.SIGINT)
            return g.err

    def test_missing_sound_folder_is_reported_once_with_the_first_path(self):
        err = self.start_and_quit(tempfile.mkdtemp(prefix="darkwell-empty-"), "sound files are missing")
        self.assertRegex(err, r"(\d+) of \1 sound files are missing \(first: \./sounds/")
        self.assertEqual(err.count("sound files are missing"), 1)

    def test_one_missing_file_is_named(self):
        root = tempfile.mkdtemp(prefix="darkwell-tones-")
        lib.make_tone_pack(root, {})
        victim = lib.clip_paths()["agua_loop"]
        os.remove(os.path.join(root, victim[2:]))
        err = self.start_and_quit(root, "sound files are missing")
        self.assertIn("1 of ", err)
        self.assertIn(victim, err)

    def test_no_audio_device_plays_on_silently(self):
        err = self.start_and_quit(tempfile.mkdtemp(prefix="darkwell-empty-"), "no audio device",
                                  env={"ALSOFT_DRIVERS": "no-such-driver"})
        self.assertIn("no audio device could be opened; playing silently", err)

    def test_no_display_and_no_terminal_is_a_clear_error(self):
        g = lib.Game("fullgame", [], record=False, cwd=tempfile.mkdtemp())
        self.assertEqual(g.wait_exit(10), 1)
        self.assertIn("no keyboard", g.err)
        g.close()


if __name__ == "__main__":
    unittest.main(verbosity=2)
