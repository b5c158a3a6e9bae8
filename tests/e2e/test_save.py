"""Saved games, end to end on the real fullgame under Xvfb with --captions: a game
saved by itself after the first story event (a bump at the snakes' nest) and left
with Escape is continued in a new process from the menu: "Continuing.", then where
the hero faces; he stands where he stood, and the next event (the beetles remark
two cells north) happens as it would have, and is saved in its turn. A save taken
in the chase resumes at its first call, the chase is finished with status 0, and the
save is gone. A damaged save is reported once, in words and a caption, kept aside as
save.ini.bad, and the menu offers New game; New game over a save asks first."""

import contextlib
import os
import re
import shutil
import tempfile
import unittest

import lib
from test_story import NORTH, WEST, Walker


def values(path):
    with open(path, encoding="utf-8") as f:
        return dict(line.split(" = ", 1) for line in f.read().split("\n") if " = " in line)


class SaveTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="darkwell-save-")
        lib.make_tone_pack(cls.root, {})  # every clip short silence: the captions tell
        cls.captions = lib.clip_captions()

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="home-", dir=self.root)
        self.env = {"XDG_STATE_HOME": os.path.join(self.home, "state"),
                    "XDG_CONFIG_HOME": os.path.join(self.home, "config")}
        self.save = os.path.join(self.home, "state", "darkwell", "save.ini")

    def caption(self, clip_id):
        return "(?m)^" + re.escape(self.captions[clip_id][0]) + "$"

    @contextlib.contextmanager
    def game(self, args):
        """One run on a display of its own."""
        with lib.Xvfb() as x, lib.Game("fullgame", ["--captions", "--no-hrtf"] + args, display=x.display,
                                       cwd=self.root, hrtf=False, record=False, env=self.env) as g:
            yield g

    def test_saved_after_the_first_event_and_continued_to_the_end(self):
        with self.game(["--debug-view"]) as g:
            g.find_window()
            g.wait_for(r"En teclado", 60)
            self.assertFalse(os.path.exists(self.save), "nothing saved before the first event")
            w = Walker(self, g)
            w.walk(NORTH, 5)
            w.walk(WEST, 2)
            w.step("warning", cell=(8, 3), moves=False)
            saved = values(self.save)
            self.assertEqual(saved["cont_aviso_serp"], "1")
            g.press("escape")
            self.assertEqual(g.wait_exit(30), 0)
        quit_save = values(self.save)
        self.assertEqual((quit_save["hero_x"], quit_save["hero_z"]), ("9", "17"))  # column 4, row 8

        # A new process: Continue is the first entry; Enter stands there again.
        with self.game(["--menu", "--debug-view"]) as g:
            g.find_window()
            g.wait_for(self.caption("menu_continue"), 60)
            g.wait_for(r"(?m)^1 of 7$", 30)
            g.press("enter")
            g.wait_for(self.caption("menu_continuing"), 30)
            g.wait_for(r"Facing west", 30)
            g.wait_for(r"En teclado", 30)
            w = Walker(self, g)
            w.pos, w.heading = (8, 4), WEST
            self.assertEqual(g.where()[3:], (4, 8))
            mark = g.mark()
            w.walk(NORTH, 3)
            w.step("remark")
            g.wait_for(re.escape(self.captions["linea_escarabajos"][0]), 30, since=mark)
            self.assertNotIn(self.captions["intro"][0], g.output(), "a continued game skips the opening")
            self.assertEqual(values(self.save)["cont_aviso_mens"], "1")
            self.assertEqual(values(self.save)["cont_aviso_serp"], "1")
            g.press("escape")
            self.assertEqual(g.wait_exit(30), 0)

        # As a save taken in the chase: Continue resumes at its first call.
        with open(self.save, encoding="utf-8") as f:
            text = f.read()
        with open(self.save, "w", encoding="utf-8") as f:
            f.write(text.replace("qte = 0", "qte = 1").replace(
                re.search(r"loops = .*", text).group(0), "loops ="))
        with self.game(["--menu"]) as g:
            g.find_window()
            g.wait_for(self.caption("menu_continue"), 60)
            g.press("enter")
            g.wait_for(self.caption("qte_1"), 30)
            for k in ("space", "right", "left", "down"):
                g.key_down(k)
            self.assertEqual(g.wait_exit(120), 0, g.err[-800:])
        self.assertFalse(os.path.exists(self.save), "the end of the story removes its save")

    def test_a_damaged_save_is_reported_once_and_kept_aside(self):
        os.makedirs(os.path.dirname(self.save))
        with open(self.save, "w") as f:
            f.write("version = 1\nangulo = ninety\n")
        with self.game(["--menu"]) as g:
            g.find_window()
            g.wait_for(self.caption("menu_save_damaged"), 60)
            g.wait_for(self.caption("menu_new_game"), 30)
            g.wait_for(r"(?m)^1 of 6$", 30)
            self.assertIn("could not be read", g.err)
            g.press("escape")
            self.assertEqual(g.wait_exit(30), 0)
        with open(self.save + ".bad") as f:
            self.assertEqual(f.read(), "version = 1\nangulo = ninety\n")
        self.assertFalse(os.path.exists(self.save))
        # Once: the next start has no save, and says nothing of it.
        with self.game(["--menu"]) as g:
            g.find_window()
            g.wait_for(self.caption("menu_new_game"), 60)
            self.assertNotIn(self.captions["menu_save_damaged"][0], g.output())
            g.press("escape")
            self.assertEqual(g.wait_exit(30), 0)

    def test_new_game_over_a_save_asks_first(self):
        with self.game(["--debug-view"]) as g:
            g.find_window()
            g.wait_for(r"En teclado", 60)
            w = Walker(self, g)
            w.walk(NORTH, 5)
            w.walk(WEST, 2)
            w.step("warning", cell=(8, 3), moves=False)
            g.press("escape")
            self.assertEqual(g.wait_exit(30), 0)
        with self.game(["--menu"]) as g:
            g.find_window()
            g.wait_for(self.caption("menu_continue"), 60)
            g.press("down")
            g.wait_for(self.caption("menu_new_game"), 30)
            g.press("enter")
            g.wait_for(self.caption("menu_confirm_new_game"), 30)
            mark = g.mark()
            g.press("escape")  # keeps the save: back to the menu
            g.wait_for(self.caption("menu_new_game"), 30, since=mark)
            self.assertTrue(os.path.exists(self.save))
            g.press("enter")
            g.wait_for(self.caption("menu_confirm_new_game"), 30, since=mark)
            g.press("enter")
            g.wait_for(re.escape(self.captions["intro"][0]), 30, since=mark)
            self.assertFalse(os.path.exists(self.save))


if __name__ == "__main__":
    unittest.main()
