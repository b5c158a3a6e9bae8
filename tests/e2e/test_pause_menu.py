"""F1 and the pause menu, end to end on the real program under Xvfb with --captions,
in one run of the game started as `darkwell` (the installed name: the menu first):

- F1 in the main menu opens the menus' list of keys: its first line and "1 of N",
  Down the next line with its place; Escape closes the list, and the menu says its
  entry again (it does not quit);
- New game; F1 during the first scene: the play keys' first line only (no 39-second
  help), Down steps, Escape says "[Resumed]" and play goes on; the story never saw
  the Escape (the game is still running);
- P: "[Paused]", then the pause menu's first entry and its place; Down steps to
  Settings, Enter opens it, Escape comes back to Settings; Save and quit to the menu
  ends the game, and the program starts again in the main menu with Continue offered
  (the save was written); Escape there quits with status 0.

Timings (F1 to its first line, P to the pause menu's first entry) are logged."""

import os
import re
import shutil
import tempfile
import time
import unittest

import lib


class PauseMenuTest(lib.TonePackTest):
    PREFIX = "darkwell-pause-menu-"
    SECONDS = {"intro": 6.0, "escena_1": 6.0}
    INSTALLED = True

    def heard(self, g, key, clip_id, place=None, timeout=30):
        """Presses `key`; waits for the clip's caption (and its place "k of n") after it."""
        since = g.mark()
        t0 = time.monotonic()
        g.press(key, 0.1)
        g.wait_for(self.caption(clip_id), timeout, since=since)
        took = time.monotonic() - t0
        if place:
            g.wait_for(r"(?m)^%s$" % re.escape(place), timeout, since=since)
        return took

    def test_f1_in_the_menu_and_in_play_then_the_pause_menu_back_to_the_menu(self):
        home = tempfile.mkdtemp(prefix="home-", dir=self.root)
        env = {"XDG_CONFIG_HOME": os.path.join(home, "config"), "XDG_STATE_HOME": os.path.join(home, "state")}
        with lib.Xvfb() as x, lib.Game(self.darkwell, ["--captions", "--no-hrtf"], display=x.display,
                                       cwd=self.root, hrtf=False, env=env) as g:
            g.find_window()
            g.wait_for(self.caption("menu_new_game"), 60)
            g.wait_for(r"(?m)^1 of \d$", 30)
            # The menus' keys, and back to the menu's entry.
            self.heard(g, "f1", "keys_f1", "1 of 7")
            self.heard(g, "down", "keys_menu_move", "2 of 7")
            self.heard(g, "escape", "menu_new_game")
            self.assertIsNone(g.proc.poll(), "Escape in the list quit the game")

            # New game: F1 in the opening scene says one line, not the whole help.
            since = g.mark()
            g.press("enter", 0.1)
            g.wait_for(self.caption("escena_1"), 30, since=since)
            took = self.heard(g, "f1", "keys_f1", "1 of 12")
            lib.log("F1 in play: its first line %.2f s after the press" % took)
            self.heard(g, "down", "keys_walk", "2 of 12")
            since = g.mark()
            self.heard(g, "escape", "resumed")
            self.assertNotIn("Left and Right turn. Up steps forward", g.output(), "the old spoken help")
            self.assertIsNone(g.proc.poll(), "Escape in the list quit the game")

            # P: "paused", then the pause menu.
            since = g.mark()
            t0 = time.monotonic()
            g.press("p", 0.1)
            g.wait_for(self.caption("paused"), 30, since=since)
            g.wait_for(self.caption("pause_resume"), 30, since=since)
            lib.log("P to the pause menu's first entry: %.2f s" % (time.monotonic() - t0))
            g.wait_for(r"(?m)^1 of 5$", 30, since=since)
            self.heard(g, "down", "menu_settings", "2 of 5")
            self.heard(g, "enter", "settings_volume")
            self.heard(g, "escape", "menu_settings", "2 of 5")
            for _ in range(2):
                g.press("down", 0.1)
            self.heard(g, "down", "pause_save_and_quit", "5 of 5")
            since = g.mark()
            g.press("enter", 0.1)
            # The program starts again in the menu, Continue first: the game was saved.
            g.window = None
            g.wait_for(self.caption("menu_continue"), 60, since=since)
            g.wait_for(r"(?m)^1 of 7$", 30, since=since)
            g.find_window()
            g.press("escape", 0.2)
            self.assertEqual(g.wait_exit(30), 0, g.err[-800:])
        shutil.rmtree(g.tmp, ignore_errors=True)  # kept only when something failed


if __name__ == "__main__":
    unittest.main(verbosity=2)
