"""Every player's key pressed through the game window of the real fullgame, once,
and what it did checked where the player meets it: the tick (or at either end of a
range the lower "no further" tick) in the recording and the new level in the
settings file for Equals, Minus, the keypad's + and -, Page Up and Page Down; C's
spoken answer and the file for the compass clicks; D turning the debug view off and
on. While paused exactly the keys README names act (P, Escape, the volume keys, O and
C; Escape while paused: test_pause, test_qtechapter; the pause menu's arrows, Enter and
Space, and F1: test_pause_menu): the others (R, Left, Right, H, D) do nothing, then or
after the pause. The window shows the latest caption in large light letters on black
(a screenshot of the X display, through xwd). D turns the view off or on once a
press, however long it is held.

The clips listened for are tones of their own in a test sound folder; every other
clip is short silence."""

import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest

import lib

TONES = {"volume_tick": 1500, "volume_limit": 700, "compass_on": 1100, "compass_off": 1300,
         "paused": 1900, "resumed": 2100, "facing_north": 2300}
HEARD = 2e-3   # a tone's level (0..1) when its clip sounds at the listener's head
MAP = r"(?:[^\n]{13}\n){18}"  # the debug view's map: 18 rows of 13 cells

# The window's caption area (its own coordinates): under three lines of text, Allegro's
# 8-pixel font drawn three times its size, one caption line every 27 pixels.
CAPTION_TOP = 62
SCALE = 3
LINE_PITCH = 27


def caption_lines(text):
    """The lines the window draws for a caption, as the game wraps them (its own
    caption_lines, through the build's caption_lines program)."""
    out = subprocess.run([os.path.join(lib.BIN_DIR, "caption_lines")], input=text.encode("utf-8"),
                         stdout=subprocess.PIPE, check=True, timeout=30).stdout.decode("utf-8")
    return out.splitlines()


def text_bands(shot):
    """The caption area of a window screenshot: (share of black pixels, [(top, bottom,
    left, right)] of the light pixels in each caption line's rows, one line every
    LINE_PITCH from CAPTION_TOP, up to the first line with none)."""
    black, total, slots = 0, 0, {}
    for y in range(CAPTION_TOP, shot.height):
        for x in range(shot.width):
            rgb = shot.rgb(x, y)
            total += 1
            if rgb == (0, 0, 0):
                black += 1
            elif min(rgb) > 160:
                band = slots.setdefault((y - CAPTION_TOP) // LINE_PITCH, [y, y, x, x])
                band[1], band[2], band[3] = y, min(band[2], x), max(band[3], x)
    bands = []
    while len(bands) in slots:
        bands.append(tuple(slots[len(bands)]))
    return black / float(total), bands


class KeysTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="darkwell-keys-")
        seconds = {c: 0.3 for c in TONES}
        seconds.update({"paused": 0.5, "resumed": 0.5, "facing_north": 0.5})
        lib.make_tone_pack(cls.root, TONES, seconds=seconds)
        cls.captions = lib.clip_captions()

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    def caption(self, clip_id):
        return re.escape(self.captions[clip_id][0])

    def saved(self, g, setting, value, timeout=10):
        """Waits until the settings file holds `setting = value`; returns the file."""
        path = os.path.join(g.config_home, "darkwell", "settings.ini")
        deadline = time.monotonic() + timeout
        while True:
            try:
                with open(path) as f:
                    text = f.read()
            except FileNotFoundError:
                text = ""
            if re.search(r"^%s = %s$" % (setting, value), text, re.M):
                return text
            if time.monotonic() > deadline:
                raise AssertionError("%s never became %s in the settings file:\n%s" % (setting, value, text))
            time.sleep(0.05)

    def answered(self, g, key, clip, setting=None, value=None):
        """Presses `key` once: `clip`'s tone must follow in the recording (not while
        paused: the wave backend writes the mix after a device pause over the file's
        start), and the settings file must then hold `setting = value`."""
        since = g.live().seconds()
        g.press(key, 0.1)
        if clip:
            g.wait_for_tone(TONES[clip], HEARD, timeout=10, since=since)
        if setting:
            self.saved(g, setting, value)

    def assert_caption_shown(self, x, g, text):
        """The window shows `text` as the game wraps it: a band of letters a line."""
        expected = caption_lines(text)
        deadline = time.monotonic() + 10
        while True:
            black, bands = text_bands(x.screenshot(g.window))
            widths = [right - left + 1 for _, _, left, right in bands]
            lib.log("window: %.3f black; text bands %s for %r" % (black, bands, expected))
            ok = len(bands) == len(expected) and all(
                abs(w - 8 * SCALE * len(line)) <= 8 * SCALE for w, line in zip(widths, expected))
            if ok or time.monotonic() > deadline:
                break
            time.sleep(0.2)
        self.assertEqual(len(bands), len(expected), "one band of letters a line of %r" % text)
        self.assertGreater(black, 0.8, "light letters on black")
        for (top, bottom, left, right), line in zip(bands, expected):
            # Large: the font's 7-pixel letters three times their size, as wide as the line.
            self.assertGreaterEqual(bottom - top + 1, 6 * SCALE, line)
            self.assertLessEqual(bottom - top + 1, 9 * SCALE, line)
            self.assertAlmostEqual(right - left + 1, 8 * SCALE * len(line), delta=8 * SCALE)

    def test_every_key_once_in_play_and_while_paused(self):
        with lib.Xvfb() as x, lib.Game("fullgame", ["--debug-view", "--captions", "--no-hrtf"],
                                       display=x.display, cwd=self.root, hrtf=False) as g:
            g.enter_until_stage(timeout=60)
            # In play: each volume key once; the top end of the volume, the bottom end
            # of the surrounding sounds.
            self.answered(g, "equal", "volume_tick", "master_volume", 3)
            self.answered(g, "kp_plus", "volume_tick", "master_volume", 6)
            self.answered(g, "kp_plus", "volume_limit", "master_volume", 6)
            self.answered(g, "kp_minus", "volume_tick", "master_volume", 3)
            self.answered(g, "minus", "volume_tick", "master_volume", 0)
            self.answered(g, "prior", "volume_tick", "ambience", 3)
            for level in range(0, -19, -3):
                self.answered(g, "next", "volume_tick", "ambience", level)
            self.answered(g, "next", "volume_limit", "ambience", -18)
            # C: the compass clicks off, said and saved; the window shows the words.
            g.press_heard("c", self.caption("compass_off"))
            self.saved(g, "compass_clicks", "off")
            self.assert_caption_shown(x, g, self.captions["compass_off"][0])
            # D, held for a dozen keyboard passes: the debug view off, once (no map
            # printed), so H prints nothing; D again: on (the map).
            off = g.mark()
            g.press("d", 0.4)
            g.press("h", 0.1)
            on = g.mark()
            g.press_heard("d", MAP)
            self.assertEqual(g.output()[off:on].strip(), "", "D held flipped the view more than once, "
                             "or H printed the position with the view off")
            before = g.where()

            # Paused: the keys README names act, and no other.
            g.press_heard("p", self.caption("paused"))
            # The pause menu's first entry and its place, then the keys.
            g.wait_for(r"(?m)^1 of 5$", 10)
            paused_at = g.mark()
            self.answered(g, "equal", None, "master_volume", 3)
            self.answered(g, "minus", None, "master_volume", 0)
            self.answered(g, "kp_plus", None, "master_volume", 3)
            self.answered(g, "kp_minus", None, "master_volume", 0)
            self.answered(g, "prior", None, "ambience", -15)
            self.answered(g, "next", None, "ambience", -18)
            # O's answer takes more than one of the window's lines.
            facing = g.press_heard("o", r"Narrator: Facing [^\n]*\n").group(0).strip()
            self.assertGreater(len(caption_lines(facing)), 1, facing)
            self.assert_caption_shown(x, g, facing)
            g.press_heard("c", self.caption("compass_on"))
            self.saved(g, "compass_clicks", "on")
            self.assert_caption_shown(x, g, self.captions["compass_on"][0])
            for key in ("r", "left", "right", "h", "d"):
                g.press(key, 0.1)
            g.press_heard("p", self.caption("resumed"))
            resumed_at = g.mark()
            # The story plays on once "resumed" has been heard out: O, pressed as it
            # starts, answers only then (the controls thread is free again).
            g.press_heard("o", r"Facing [^\n]*\n")
            # Nothing acted after the pause either: H finds the hero where he was, and
            # nothing but O's answer came before it.
            self.assertEqual(g.where(), before, "the hero turned or stepped")
            after = g.output()[resumed_at:]
            self.assertRegex(after, r"^\s*Narrator: Facing [^\n]*\n%s" % MAP,
                             "printed after the resume before H: " + after[:300])
            # While paused: only the answers of O and C, then the resume.
            said = [line for line in g.output()[paused_at:resumed_at].split("\n") if line.strip()]
            lib.log("printed while paused: %s" % said)
            self.assertEqual(len(said), 3, said)
            self.assertRegex(said[0], r"Facing ")
            self.assertEqual(said[1:], [self.captions["compass_on"][0], self.captions["resumed"][0]])
            g.press("escape")
            self.assertEqual(g.wait_exit(10), 0, g.err[-800:])
        shutil.rmtree(g.tmp, ignore_errors=True)  # kept only when something failed


if __name__ == "__main__":
    unittest.main(verbosity=2)
