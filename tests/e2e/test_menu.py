"""The main menu, end to end on the real program under Xvfb with --captions and the mix
recorded: it opens first when the game is started as `darkwell` (the installed name)
or with --menu, and not with --no-menu; its entries are spoken and captioned in order as
Down is pressed, each followed by its place, with the edge sound past the last and a
quiet ambience under it all, after the game's title; How to play speaks its guide and any
key cuts it back to the menu; Enter on New game plays the first scene (the title is not
played again); Escape in the menu quits with status 0.

Each clip the test listens for is a tone of its own in a test sound folder, so the
recording tells which clip sounded when."""

import os
import re
import tempfile
import unittest

import lib

ENTRIES = ["menu_new_game", "menu_chase_alone", "menu_learn_sounds", "menu_settings", "menu_how_to_play",
           "menu_quit"]
TONES = {c: 500 + 150 * i for i, c in enumerate(ENTRIES)}
TONES.update({"menu_edge": 1700, "intro": 1900, "agua_loop": 220, "menu_how_to_play_guide": 2100,
              "escena_1": 2500})
SECONDS = {c: 0.4 for c in ENTRIES}
SECONDS.update({"menu_how_to_play_guide": 20.0, "intro": 3.0, "agua_loop": 2.0, "escena_1": 3.0})
ON = 0.02        # a tone's amplitude while its clip sounds at the head
WINDOW = 0.05


def first_heard(wav, freq, since=0.0):
    """The first recording time after `since` where `freq` sounds; None if never."""
    t = since
    while t + WINDOW <= wav.duration:
        if lib.goertzel_level(wav, t, t + WINDOW, freq) > ON:
            return t
        t += WINDOW
    return None


class MenuTest(lib.TonePackTest):
    PREFIX = "darkwell-menu-"
    TONES = TONES
    SECONDS = SECONDS
    INSTALLED = True

    def env(self):
        home = tempfile.mkdtemp(prefix="home-", dir=self.root)
        return {"XDG_CONFIG_HOME": os.path.join(home, "config"),
                "XDG_STATE_HOME": os.path.join(home, "state")}

    def test_entries_in_order_then_new_game_plays_the_first_scene(self):
        with lib.Xvfb() as x, lib.Game(self.darkwell, ["--captions", "--no-hrtf"], display=x.display,
                                       cwd=self.root, hrtf=False, env=self.env()) as g:
            g.find_window()
            g.wait_for(self.caption("menu_new_game"), 60)
            g.wait_for(r"(?m)^1 of %d$" % len(ENTRIES), 30)
            for i, entry in enumerate(ENTRIES[1:], start=2):
                g.press("down")
                g.wait_for(self.caption(entry), 30)
                g.wait_for(r"(?m)^%d of %d$" % (i, len(ENTRIES)), 30)
            g.press("down")  # past the last: the edge, and nothing said
            # How to play by its letter: the guide, cut by a key, then the menu again.
            g.press("h")
            g.wait_for(self.caption("menu_how_to_play"), 30)
            g.press("enter")
            g.wait_for(re.escape(self.captions["menu_how_to_play_guide"][0]), 30)
            g.press("left")
            g.wait_for(self.caption("menu_how_to_play"), 30)
            g.press("home")
            g.wait_for(self.caption("menu_new_game"), 30)
            mark = g.mark()
            g.press("enter")
            g.wait_for(re.escape(self.captions["escena_1"][0]), 30, since=mark)
            self.assertNotIn(self.captions["intro"][0], g.output()[mark:])
            rec = lib.LiveRecording(g.wav_path)
            start = rec.seconds()
            rec.wait_until(start + 1.0)
        wav = lib.Wav(g.wav_path)
        # The title greets first, then the entries in order, each after the one before it.
        title = first_heard(wav, TONES["intro"])
        self.assertIsNotNone(title, "the title was not heard as the menu opened")
        t = title
        heard_at = {}
        for entry in ENTRIES:
            heard = first_heard(wav, TONES[entry], t)
            self.assertIsNotNone(heard, "%s never heard after %.2f s" % (entry, t))
            heard_at[entry] = heard
            t = heard + WINDOW
        edge = first_heard(wav, TONES["menu_edge"], t)
        self.assertIsNotNone(edge, "no edge sound past the last entry")
        guide = first_heard(wav, TONES["menu_how_to_play_guide"], edge)
        self.assertIsNotNone(guide, "the guide was not heard")
        scene = first_heard(wav, TONES["escena_1"], guide)
        self.assertIsNotNone(scene, "New game did not play the first scene")
        # From inside New game's first saying on: the title's last window may share its first.
        self.assertIsNone(first_heard(wav, TONES["intro"], heard_at["menu_new_game"] + 0.2), "the title greets once")
        # The guide was cut by the key: far less than its 20 s sounded.
        self.assertLess(scene - guide, 15.0)
        # The ambience sounds under the menu, well below the words it carries.
        t0 = heard_at["menu_new_game"] + 0.1
        ambience = lib.goertzel_level(wav, t0, t0 + 0.2, TONES["agua_loop"])
        words = lib.goertzel_level(wav, t0, t0 + 0.2, TONES["menu_new_game"])
        lib.log("ambience %.4f, words %.4f" % (ambience, words))
        self.assertGreater(ambience, 0.002)
        self.assertLess(ambience, words / 2)

    def test_escape_quits_and_no_menu_starts_the_story(self):
        with lib.Xvfb() as x, lib.Game(self.darkwell, ["--captions", "--no-hrtf"], display=x.display,
                                       cwd=self.root, hrtf=False, record=False, env=self.env()) as g:
            g.find_window()
            g.wait_for(self.caption("menu_new_game"), 60)
            g.press("escape")
            self.assertEqual(g.wait_exit(30), 0)
        # The build tree's fullgame starts the story, as does darkwell --no-menu.
        for program, args in (("fullgame", []), (self.darkwell, ["--no-menu"])):
            with lib.Xvfb() as x, lib.Game(program, ["--captions", "--no-hrtf"] + args, display=x.display,
                                           cwd=self.root, hrtf=False, record=False, env=self.env()) as g:
                g.find_window()
                g.wait_for(re.escape(self.captions["intro"][0]), 60)
                self.assertNotIn(self.captions["menu_new_game"][0] + "\n", g.output())


if __name__ == "__main__":
    unittest.main()
