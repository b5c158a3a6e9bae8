"""Starting the real fullgame as a player does: Enter held from the start skips both
intros and the first scene; the stage then sounds (footsteps and the three ambient
loops, each a tone of its own in a test sound folder); Escape ends the game with
status 0. The same start through the terminal keyboard restores the terminal."""

import os
import signal
import termios
import tempfile
import time
import unittest

import lib

TONES = {"pasos_inicio": 200, "serpientes_loop": 500, "escarabajos_loop": 1100, "agua_loop": 2300}


class StartupTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="darkwell-tones-")
        # Long opening clips: only a skip gets through them quickly.
        lib.make_tone_pack(cls.root, TONES,
                           seconds={"intro": 20, "escena_1": 20, "pasos_inicio": 1.0,
                                    "serpientes_loop": 2, "escarabajos_loop": 2, "agua_loop": 2})

    def test_enter_skips_the_opening_and_escape_ends_the_stage(self):
        with lib.Xvfb() as x, lib.Game("fullgame", ["--debug-view", "--no-hrtf"], display=x.display,
                                       cwd=self.root) as g:
            g.find_window()
            t0 = time.monotonic()
            g.enter_until_stage(timeout=15)
            skipped_in = time.monotonic() - t0
            lib.log("opening skipped in %.2f s (the clips last 20 s each)" % skipped_in)
            self.assertLess(skipped_in, 10, "holding Enter must skip both intros and the first scene")
            # The stage sounds: every loop heard, then two seconds of them recorded.
            rec = g.live()
            since = rec.seconds()
            for name in ("serpientes_loop", "escarabajos_loop", "agua_loop"):
                g.wait_for_tone(TONES[name], 1e-4, timeout=15, since=since)
            rec.wait_until(rec.seconds() + 2.0)
            t_esc = time.monotonic()
            g.press("escape", 0.15)
            rc = g.wait_exit(10)
            took = time.monotonic() - t_esc
            lib.log("Escape to exit: %.2f s" % took)
            self.assertEqual(rc, 0)
            self.assertLess(took, 1.5 + g.process_end_delay)

        wav = lib.Wav(g.wav_path)
        lib.log("recording: %.2f s" % wav.duration)
        # The last two seconds before Escape: the stage, well after the skip.
        end = wav.duration - 0.4
        levels = {name: lib.goertzel_level(wav, end - 2.0, end, f) for name, f in TONES.items()}
        footsteps = lib.goertzel_level(wav, 0.0, end, TONES["pasos_inicio"])
        lib.log("tone levels in the stage: %s; footsteps anywhere: %.5f"
                % (", ".join("%s %.5f" % kv for kv in levels.items()), footsteps))
        for name in ("serpientes_loop", "escarabajos_loop", "agua_loop"):
            self.assertGreater(levels[name], 1e-4, "%s must loop through the stage" % name)
        self.assertGreater(footsteps, 1e-3, "the footsteps must sound when the stage begins")

    def test_terminal_keyboard_starts_and_restores_the_terminal(self):
        with lib.Game("fullgame", ["--keyboard", "terminal", "--debug-view"], terminal=True,
                      cwd=self.root, record=False) as g:
            before = termios.tcgetattr(g.slave)
            # A held key repeats in a terminal: Enter is sent again and again.
            g.enter_until_stage(timeout=15)
            during = termios.tcgetattr(g.slave)
            self.assertFalse(during[3] & termios.ICANON, "the game must put the terminal in raw mode")
            g.key_down("escape")
            self.assertEqual(g.wait_exit(10), 0)
            after = termios.tcgetattr(g.slave)
            self.assertEqual(before, after, "the terminal must be restored at exit")

    def test_ctrl_c_in_the_terminal_ends_cleanly(self):
        with lib.Game("fullgame", ["--keyboard", "terminal"], terminal=True, cwd=self.root,
                      record=False) as g:
            before = termios.tcgetattr(g.slave)
            g.wait_for_raw_terminal()  # in the intro, the keys on
            self.assertIsNone(g.proc.poll())
            os.write(g.master, b"\x03")
            rc = g.wait_exit(10)
            self.assertEqual(rc, -signal.SIGINT)  # a shell loop running the game stops too
            self.assertEqual(before, termios.tcgetattr(g.slave))
            self.assertIn("stopped by Ctrl+C", g.err)


if __name__ == "__main__":
    unittest.main(verbosity=2)
