"""Every word reaches the player, end to end in the real qtechapter with --captions:
each chase call prints its caption as it starts, in the chase's order; R while the
chase waits replays the call at the listener's head (heard twice in the recording, as
loud as the first time) and prints it again; Space pressed while that repeat still
sounds is taken at once, and the next call cuts the repeat short; F1 opens the chase's
list of keys (its first line and place) and Escape closes it; the chase still ends with
status 0.

Each clip of the chase is a tone of its own in a test sound folder, so the recording
tells which clip sounded when. The keys are paced by the captions: a call's caption
shows the moment it starts, and its key is pressed once the call has been recorded to
its end; a key the game did not hear fails the test."""

import math
import re
import shutil
import tempfile
import unittest

import lib
from test_qtechapter import channels, levels, runs

CALL = 0.8      # seconds of every chase call but the first
FIRST = 1.5     # the first call, which R replays
HELP = 1.2      # the first line of F1's list
LOUD = 0.02     # RMS of 50 ms: a call at the head (everything else here is silence)
ON = 0.02       # a tone's level while its clip sounds

TONES = {"qte_1": 360, "qte_2": 820, "qte_3": 940, "qte_4": 1060, "qte_5": 1180, "qte_6": 1300,
         "qte_7": 1420, "qte_8": 1540, "qte_0_1": 1660, "qte_0_2": 1780, "qte_9": 1900,
         "keys_f1": 2260}


class WordsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="darkwell-words-")
        seconds = {c: CALL for c in TONES}
        seconds.update({"qte_1": FIRST, "keys_f1": HELP, "escena_3": 0.5, "gracias": 0.5})
        lib.make_tone_pack(cls.root, TONES, seconds=seconds)
        cls.captions = lib.clip_captions()

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    def caption(self, clip_id):
        return re.escape(self.captions[clip_id][0])

    def test_captions_repeat_and_key_list_in_the_chase(self):
        seconds = {c: CALL for c in TONES}
        seconds["qte_1"] = FIRST
        with lib.Xvfb() as x, lib.Game("qtechapter", ["--captions", "--no-hrtf"], display=x.display,
                                       cwd=self.root, hrtf=False) as g:
            g.find_window()
            rec = g.live()

            def before_key(i, clip_id, started):
                if clip_id == "qte_1":
                    first = rec.first_loud(max(0.0, started - 1.0), LOUD, timeout=10)
                    self.assertIsNotNone(first, "the first call was not heard")
                    rec.wait_until(first + FIRST + 0.3)
                    # R while the chase waits: the call again, and its caption again.
                    g.press_heard("r", self.caption("qte_1"))
                    again = rec.first_loud(first + FIRST + 0.3, LOUD, timeout=10)
                    self.assertIsNotNone(again, "the repeat was not heard")
                    # Space (pressed next) while the repeat still sounds: the chase takes
                    # it at once, and its next call cuts the repeat short.
                    rec.wait_until(again + FIRST / 2)
                elif clip_id == "qte_3":
                    # F1 while the chase waits: the chase's keys, the first line heard
                    # out with its place; Escape closes the list, and the chase waits on.
                    g.press_heard("f1", self.caption("keys_f1"))
                    g.wait_for(r"(?m)^1 of 8$", 10)
                    g.press_heard("escape", self.caption("resumed"))
                    # Play goes on once "resumed" has been heard out (0.3 s here).
                    rec.wait_until(rec.seconds() + 0.6)

            lib.play_chase(g, seconds, before_key=before_key)
            rc = g.wait_exit(30)
            out = g.output()
        self.assertEqual(rc, 0, g.err[-800:])

        # Every call's caption in the chase's order, the first twice (the repeat).
        order = ["qte_1", "qte_1"] + [c for c, _ in lib.CHASE[1:]]
        pos = 0
        for clip_id in order:
            line = self.captions[clip_id][0]
            found = out.find(line + "\n", pos)
            self.assertGreaterEqual(found, 0, "%s's caption, in order, after:\n%s" % (clip_id, out[pos:pos + 400]))
            pos = found + len(line)
        self.assertEqual(out.count(self.captions["keys_f1"][0] + "\n"), 1)
        self.assertNotIn("\x1b", out, "captions are plain text")

        wav = lib.Wav(g.wav_path)
        chans = channels(wav)
        lv = {c: [max(v) for v in zip(*(levels(ch, wav.rate, f) for ch in chans))] for c, f in TONES.items()}
        found = {c: runs(lv[c], ON) for c in TONES}
        for c in ("qte_1", "qte_2", "keys_f1"):
            lib.log("%-10s %s" % (c, " ".join("%.2f-%.2f" % se for se in found[c])))
        # The first call heard twice, the repeat as loud as the call.
        self.assertEqual(len(found["qte_1"]), 2, found["qte_1"])
        repeat_end = found["qte_1"][1][1]

        def level(start, end):
            part = lv["qte_1"][int(start / 0.05) + 2:int(end / 0.05) - 2]
            return sorted(part)[len(part) // 2]
        first_db, again_db = (math.log10(level(*r)) * 20 for r in found["qte_1"])
        lib.log("first call %.1f dB, its repeat %.1f dB" % (first_db, again_db))
        self.assertLess(abs(first_db - again_db), 3.0)
        # Space was taken while the repeat sounded: the next call starts before the
        # repeat would have ended, and the repeat stops as the call begins.
        repeat_start = found["qte_1"][1][0]
        next_call = found["qte_2"][0][0]
        self.assertLess(next_call, repeat_start + FIRST - 0.2, "the chase waited for the repeat")
        self.assertLess(abs(repeat_end - next_call), 0.2, "the next call did not cut the repeat")
        # The list's first line heard once, while the chase waited at the third call.
        self.assertEqual(len(found["keys_f1"]), 1, found["keys_f1"])
        self.assertGreater(found["keys_f1"][0][0], found["qte_3"][0][1])
        self.assertLess(found["keys_f1"][0][1], found["qte_4"][0][0])
        shutil.rmtree(g.tmp, ignore_errors=True)  # kept only when something failed


if __name__ == "__main__":
    unittest.main(verbosity=2)
