"""Saved games, end to end on the real fullgame under Xvfb with --captions: a game
saved by itself after the first story event (a bump at the snakes' nest) and left
with Escape is continued in a new process from the menu: "Continuing.", then where
the hero faces; he stands where he stood, and the next event (the beetles remark
two cells north) happens as it would have, and is saved in its turn. A save taken
in the chase resumes at its first call, the chase is finished with status 0, and the
save is gone. A damaged save is reported once, in words and a caption, kept aside as
the first free save.ini.bad name (the message names it), and the menu offers New
game; so is a save whose hero stands off the stage. A save the player cannot open
(another user's) is said so, and left where it is, untouched. A save that cannot be
written is said once, in words and a caption. New game over a save asks first."""

import contextlib
import os
import stat
import re
import tempfile
import unittest

import lib
from test_story import NORTH, WEST, Walker


def values(path):
    with open(path, encoding="utf-8") as f:
        return dict(line.split(" = ", 1) for line in f.read().split("\n") if " = " in line)


class GameAsAnotherUser(lib.Game):
    """The game run as the unprivileged user when the tests run as root (as in CI), so
    that a file another user owns cannot be opened; as itself otherwise."""

    def _command(self, program, args):
        cmd = super()._command(program, args)
        if os.geteuid() == 0:
            cmd = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"] + cmd
        return cmd


class SaveTest(lib.TonePackTest):
    PREFIX = "darkwell-save-"  # every clip short silence: the captions tell

    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="home-", dir=self.root)
        self.env = {"XDG_STATE_HOME": os.path.join(self.home, "state"),
                    "XDG_CONFIG_HOME": os.path.join(self.home, "config")}
        self.save = os.path.join(self.home, "state", "darkwell", "save.ini")

    @contextlib.contextmanager
    def game(self, args, kind=lib.Game):
        """One run on a display of its own."""
        with lib.Xvfb() as x, kind("fullgame", ["--captions", "--no-hrtf"] + args, display=x.display,
                                   cwd=self.root, hrtf=False, record=False, env=self.env) as g:
            yield g

    def damaged_at_start(self, text, expect_aside):
        """A save holding `text` is said to be damaged and kept aside as `expect_aside`,
        which the message names; the menu offers New game first."""
        with open(self.save, "w") as f:
            f.write(text)
        with self.game(["--menu"]) as g:
            g.find_window()
            g.wait_for(self.caption("menu_save_damaged"), 60)
            g.wait_for(self.caption("menu_new_game"), 30)
            g.wait_for(r"(?m)^1 of 6$", 30)
            self.assertIn("kept aside as %s." % expect_aside, g.err)
            g.press("escape")
            self.assertEqual(g.wait_exit(30), 0)
        with open(expect_aside) as f:
            self.assertEqual(f.read(), text)
        self.assertFalse(os.path.exists(self.save))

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
            self.assertNotIn(self.captions["escena_1"][0], g.output(), "a continued game skips the opening")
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
            # From the menu a new game goes straight to the first scene.
            g.wait_for(re.escape(self.captions["escena_1"][0]), 30, since=mark)
            self.assertFalse(os.path.exists(self.save))

    def test_a_second_damaged_save_keeps_the_first_and_is_named_where_it_went(self):
        os.makedirs(os.path.dirname(self.save))
        self.damaged_at_start("first damage\n", self.save + ".bad")
        self.damaged_at_start("version = 1\nangulo = ninety\n", self.save + ".bad.1")
        with open(self.save + ".bad") as f:
            self.assertEqual(f.read(), "first damage\n")

    def test_a_save_with_the_hero_off_the_stage_is_damaged(self):
        # A real save, the hero then moved far east of the stage (it spans x 0 to 26).
        with self.game(["--debug-view"]) as g:
            g.find_window()
            g.wait_for(r"En teclado", 60)
            g.press("escape")
            self.assertEqual(g.wait_exit(30), 0)
        with open(self.save, encoding="utf-8") as f:
            text = f.read()
        self.damaged_at_start(re.sub(r"(?m)^hero_x = .*$", "hero_x = 95", text), self.save + ".bad")

    def test_a_save_the_player_cannot_open_is_said_so_and_left_where_it_is(self):
        # The save belongs to another user (left by a run with sudo): readable by no one else.
        os.makedirs(os.path.dirname(self.save))
        with open(self.save, "w") as f:
            f.write("version = 1\n")
        os.chmod(self.save, 0)
        for d in (self.root, self.home):  # the rest of the player's folders are theirs to read
            os.chmod(d, 0o755)
        for top, dirs, _ in os.walk(self.home):
            for d in dirs:
                os.chmod(os.path.join(top, d), 0o777)
        before = os.stat(self.save)
        with self.game(["--menu"], kind=GameAsAnotherUser) as g:
            g.find_window()
            g.wait_for(self.caption("menu_save_left"), 60)
            g.wait_for(self.caption("menu_new_game"), 30)
            g.wait_for(r"(?m)^1 of 6$", 30)
            self.assertIn("cannot be opened: Permission denied", g.err)
            self.assertNotIn(self.captions["menu_save_damaged"][0], g.output())
            g.press("escape")
            self.assertEqual(g.wait_exit(30), 0)
        after = os.stat(self.save)
        self.assertEqual((after.st_ino, after.st_mtime_ns, stat.S_IMODE(after.st_mode)),
                         (before.st_ino, before.st_mtime_ns, 0), "left where it is, as it was")
        self.assertEqual(os.listdir(os.path.dirname(self.save)), ["save.ini"], "nothing moved aside")

    def block_the_save_folder(self):
        # Where the save's folder should be, a file: no save can be written.
        os.makedirs(os.path.join(self.home, "state"))
        with open(os.path.join(self.home, "state", "darkwell"), "w") as f:
            f.write("not a folder")

    def test_a_save_that_cannot_be_written_is_said_once(self):
        self.block_the_save_folder()
        with self.game(["--debug-view"]) as g:
            g.find_window()
            g.wait_for(r"En teclado", 60)
            w = Walker(self, g)
            w.walk(NORTH, 5)
            w.walk(WEST, 2)
            w.step("warning", cell=(8, 3), moves=False)  # events on the way, each then saved
            g.wait_for(self.caption("save_failed"), 30, since=0)  # said at the first that failed
            g.press("escape")  # the quit's save fails too: not said again
            self.assertEqual(g.wait_exit(30), 0)
            out = g.output()
        self.assertEqual(len(re.findall(self.caption("save_failed"), out)), 1, out[-800:])
        self.assertEqual(g.err.count("the game could not be saved"), 1, g.err[-800:])

    def test_a_save_that_cannot_be_written_at_the_quit_is_said_before_the_game_ends(self):
        self.block_the_save_folder()
        with self.game(["--debug-view"]) as g:
            g.find_window()
            g.wait_for(r"En teclado", 60)
            g.press("escape")  # the first save is the quit's, and it fails
            self.assertEqual(g.wait_exit(30), 0)
            out = g.output()
        self.assertEqual(len(re.findall(self.caption("save_failed"), out)), 1, out[-800:])
        self.assertEqual(g.err.count("the game could not be saved"), 1, g.err[-800:])


if __name__ == "__main__":
    unittest.main()
