"""The door as a newcomer meets it, end to end on the installed name (darkwell, a link
to the build tree's fullgame) under Xvfb with --captions and the mix recorded:

- the title greets the player once, as the menu opens, then the first entry; the
  window shows the entry with its place, under a line of the menu's own keys;
- New game goes straight to the first scene; an arrow during it gets the "not now"
  knock; Escape goes back to the menu (no title again, no save left behind);
- Chase alone (C) goes to the chase's scene, and Escape back to the menu again;
- New game once more, then Enter held: the scene alone is skipped, the line after
  it ("G tells you where to go; F1 lists the keys.") is heard, the hero can step,
  and the seconds from New game to the first step are logged.

With speech = system (a fake speech-dispatcher), the title is still the game's clip, a
place in Learn the sounds reaches the server with its entry ("... 1 of 15"), and so
does the line after the first scene.

Each clip listened for is a tone of its own in a test sound folder; the scenes last
20 s, so only a skip or Escape gets through them quickly."""

import os
import re
import tempfile
import time
import unittest

import lib
from fake_speechd import FakeSpeechd

TONES = {"intro": 1900, "escena_1": 700, "escena_2": 900, "not_now": 1300, "opening_keys_line": 2300,
         "menu_new_game": 500}
SECONDS = {"intro": 2.0, "escena_1": 20.0, "escena_2": 20.0, "not_now": 0.3, "opening_keys_line": 1.5,
           "menu_new_game": 0.4}
HEARD = 2e-3
ON = 0.15  # a tone's level while its clip sounds at the head (0.5 of full scale, gain 0.5, stereo)

# The window's header line of keys (Allegro's 8-pixel font, its own size, grey) and the
# caption area under it (three times its size, white), in the window's coordinates.
KEYS_TOP, KEYS_BOTTOM = 42, 56
CAPTION_TOP, SCALE, LINE_PITCH = 62, 3, 27
MENU_KEYS = "Up and Down move. Enter chooses. Escape leaves. F1 lists the keys."


def light_span(shot, top, bottom, level=160):
    """The leftmost and rightmost light pixel in rows top..bottom; None if none."""
    xs = [x for y in range(top, bottom) for x in range(shot.width) if min(shot.rgb(x, y)) > level]
    return (min(xs), max(xs)) if xs else None


class OpeningTest(lib.TonePackTest):
    PREFIX = "darkwell-opening-"
    TONES = TONES
    SECONDS = SECONDS
    INSTALLED = True

    def first_heard(self, wav, freq, since):
        """The first recording time after `since` where `freq` sounds clearly (its
        level over 0.1 s a third of a tone's at the head or more)."""
        t = since
        while lib.goertzel_level(wav, t, t + 0.1, freq) < ON / 3:
            t += 0.05
            self.assertLess(t, wav.duration, "%d Hz never heard after %.2f s" % (freq, since))
        return t

    def assert_window_shows_the_menu(self, x, g):
        """Two caption lines (the entry, its place) under the menu's own keys."""
        deadline = time.monotonic() + 10
        while True:
            shot = x.screenshot(g.window)
            keys = light_span(shot, KEYS_TOP, KEYS_BOTTOM, level=150)
            lines = [light_span(shot, CAPTION_TOP + i * LINE_PITCH, CAPTION_TOP + (i + 1) * LINE_PITCH)
                     for i in range(3)]
            widths = [None if s is None else s[1] - s[0] + 1 for s in lines]
            lib.log("window: keys line %s, caption line widths %s" % (keys, widths))
            ok = (keys is not None and abs(keys[1] - keys[0] + 1 - 8 * len(MENU_KEYS)) <= 8
                  and widths[2] is None and widths[0] is not None and widths[1] is not None
                  and abs(widths[0] - 8 * SCALE * len("New game")) <= 8 * SCALE
                  and abs(widths[1] - 8 * SCALE * len("1 of 6")) <= 8 * SCALE)
            if ok or time.monotonic() > deadline:
                break
            time.sleep(0.2)
        self.assertTrue(ok, "the window shows the entry and its place under the menu's keys")

    def test_the_door(self):
        with lib.Xvfb() as x, lib.Game(self.darkwell, ["--captions", "--no-hrtf", "--debug-view"],
                                       display=x.display, cwd=self.root, hrtf=False) as g:
            g.find_window()
            rec = g.live()
            # The title once, then the first entry and its place.
            g.wait_for(self.caption("intro"), 60)
            g.wait_for(self.caption("menu_new_game"), 30)
            g.wait_for(r"(?m)^1 of 6$", 30)
            self.assert_window_shows_the_menu(x, g)

            # New game: the first scene at once; an arrow knocks; Escape goes back.
            mark = g.mark()
            g.press("enter")
            g.wait_for(self.caption("escena_1"), 30, since=mark)
            g.wait_for_tone(TONES["escena_1"], HEARD, timeout=30)
            self.assertNotRegex(g.output()[mark:], self.caption("intro"), "the title is not played again")
            since = rec.seconds()
            g.press("left")
            g.wait_for_tone(TONES["not_now"], HEARD, timeout=15, since=since)
            mark = g.mark()
            g.press("escape")
            g.wait_for(self.caption("menu_new_game"), 30, since=mark)
            g.wait_for(r"(?m)^1 of 6$", 30, since=mark)  # no Continue: nothing was saved
            self.assertNotRegex(g.output()[mark:], self.caption("intro"), "the title greets once")

            # Chase alone by its letter: its scene, then Escape back to the menu.
            g.press_heard("c", self.caption("menu_chase_alone"), timeout=30)
            mark = g.mark()
            g.press("enter")
            g.wait_for(self.caption("escena_2"), 30, since=mark)
            mark = g.mark()
            g.press("escape")
            g.wait_for(self.caption("menu_new_game"), 30, since=mark)

            # New game again, then Enter held: the scene alone is skipped (the press
            # that chose New game does not skip it), the line after it is heard.
            mark = g.mark()
            g.press("enter")
            t_new_game = time.monotonic()
            g.wait_for(self.caption("escena_1"), 30, since=mark)
            g.key_down("enter")
            try:
                g.wait_for(r"En teclado", 30, since=mark)
                g.wait_for(self.caption("opening_keys_line"), 30, since=mark)
            finally:
                g.key_up("enter")
            g.wait_for_tone(TONES["opening_keys_line"], HEARD, timeout=15)
            g.step("up")
            lib.log("from New game to the first step: %.2f s (the scene skipped)" % (time.monotonic() - t_new_game))
            self.assertEqual(g.where()[4], 12, "the hero stepped one row up from row 13")
            g.press("escape")
            self.assertEqual(g.wait_exit(30), 0)
        wav = lib.Wav(g.wav_path)
        # Once back in the menu (its first entry said after the scene began), the scene is
        # silent: Escape stopped it.
        scene = self.first_heard(wav, TONES["escena_1"], 0.0)
        back = self.first_heard(wav, TONES["menu_new_game"], scene + 0.1)
        level = lib.goertzel_level(wav, back + 0.15, back + 0.35, TONES["escena_1"])
        lib.log("the scene from %.2f s, the menu again at %.2f s; the scene's level then: %.5f"
                % (scene, back, level))
        self.assertLess(level, ON / 15)

    def test_the_door_through_system_speech(self):
        config = tempfile.mkdtemp(prefix="config-", dir=self.root)
        os.makedirs(os.path.join(config, "darkwell"))
        with open(os.path.join(config, "darkwell", "settings.ini"), "w") as f:
            f.write("speech = system\n")
        learn = [i for i in lib.clip_paths() if i.startswith("learn_")]
        with FakeSpeechd(os.path.join(self.root, "door.sock")) as sd:
            env = {"XDG_CONFIG_HOME": config, "SPEECHD_ADDRESS": sd.address}
            with lib.Xvfb() as x, lib.Game(self.darkwell, ["--captions", "--no-hrtf", "--debug-view"],
                                           display=x.display, cwd=self.root, hrtf=False, env=env) as g:
                g.find_window()
                g.wait_for(self.caption("intro"), 60)
                g.wait_for_tone(TONES["intro"], HEARD, timeout=30)  # the title is the game's own clip
                sd.wait_for_text(r"^New game\. 1 of 6$", 30)
                g.press_heard("l", r"(?m)^Learn the sounds$", timeout=30)
                g.press("enter")
                first = re.escape(lib.clip_captions()[learn[0]][0].rstrip("."))
                sd.wait_for_text(r"^%s\.? 1 of %d$" % (first, len(learn)), 30)
                g.press("escape")
                sd.wait_for_text(r"^Learn the sounds\. 3 of 6$", 30)
                g.press_heard("home", self.caption("menu_new_game"), timeout=30)
                mark = g.mark()
                g.press("enter")
                g.wait_for(self.caption("escena_1"), 30, since=mark)
                g.hold_while("enter", r"En teclado", timeout=30)
                g.wait_for(self.caption("opening_keys_line"), 30, since=mark)
                sd.wait_for_text(r"^G tells you where to go; F1 lists the keys\.$", 30)
                g.press("escape")
                self.assertEqual(g.wait_exit(30), 0, g.err[-800:])


if __name__ == "__main__":
    unittest.main()
