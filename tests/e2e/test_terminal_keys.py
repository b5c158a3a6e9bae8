"""Terminal keys over a slow link, in the real fullgame on a pseudo-terminal: an
arrow whose bytes arrive split (its ESC, then 80 ms later the rest) turns the hero
and does not quit the game, as a lone ESC taken for Escape would."""

import os
import shutil
import tempfile
import time
import unittest

import lib

WATER = 2300  # the water's loop in the test sound folder


class TerminalKeysTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="darkwell-terminal-keys-")
        lib.make_tone_pack(cls.root, {"agua_loop": WATER}, seconds={"agua_loop": 1.0})

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    def test_an_arrow_split_on_a_slow_link_turns_and_does_not_quit(self):
        with lib.Game("fullgame", ["--keyboard", "terminal", "--debug-view"], terminal=True,
                      cwd=self.root, record=False) as g:
            g.wait_for_raw_terminal()
            g.wait_for(r"En teclado", timeout=30)
            angle = g.where()[0]
            # Right arrow, its first byte alone on the line for 80 ms (the split is
            # what this test sends, not a wait for the game).
            os.write(g.master, b"\x1b")
            time.sleep(0.08)
            os.write(g.master, b"[C")
            deadline = time.monotonic() + 20
            turned = angle
            while turned == angle:
                self.assertIsNone(g.proc.poll(), "the split arrow quit the game; output:\n"
                                  + g.output()[-800:] + "\nstderr:\n" + g.err)
                self.assertLess(time.monotonic(), deadline, "the hero never turned")
                time.sleep(0.2)
                turned = g.where()[0]
            lib.log("split right arrow: the hero turned from %d to %d degrees" % (angle, turned))
            self.assertIsNone(g.proc.poll())
            g.key_down("escape")
            self.assertEqual(g.wait_exit(15), 0, g.err)
        shutil.rmtree(g.tmp, ignore_errors=True)


if __name__ == "__main__":
    unittest.main(verbosity=2)
