"""P during the first scene of the real fullgame, recorded by OpenAL Soft's wave
backend: "paused" is heard, then the pause menu's first entry and its place, then the
device stops mixing, so the recording stops
growing for as long as the game stays paused (no sound of the game at all); P again
says "resumed" and the scene plays on from where it was to its end, its whole length
in the recording; Escape then quits with status 0. Escape while paused quits too.

Each clip the test listens for is a tone of its own in a test sound folder; every
other clip is short silence.

The wave backend of OpenAL Soft 1.19 writes its header's sizes when the device stops
(as it does for a pause) and does not seek back to the end: after the resume the mix
is written from byte 8 on, over the header and the start of the recording. So the
test keeps a copy of the recording as it stood during the pause, and joins it to what
the file holds from byte 8 at the end (its length in the RIFF size field, written at
the close)."""

import shutil
import tempfile
import time
import unittest

import lib
from test_qtechapter import WINDOW, channels, levels, runs

SCENE = 6.0       # the first scene's length
HELD = 3.0        # how long the test keeps the game paused (wall time)
# The pause menu's words after "paused": its first entry, the pause before a place,
# the place (silent clips of the test pack, 0.3 s each).
MENU_WORDS = 0.3 + 0.12 + 0.3
TONES = {"escena_1": 600, "paused": 1500, "resumed": 1700}
ON = 0.02         # a tone's level while its clip sounds


def stalled(rec, quiet=1.0, timeout=15):
    """Waits until the recording has not grown for `quiet` seconds of wall time;
    returns its length then."""
    deadline = time.monotonic() + timeout
    last, since = rec.seconds(), time.monotonic()
    while time.monotonic() - since < quiet:
        if time.monotonic() > deadline:
            raise AssertionError("the recording kept growing while paused (%.2f s)" % rec.seconds())
        time.sleep(0.05)
        now = rec.seconds()
        if now != last:
            last, since = now, time.monotonic()
    return last


def stitched(before, path, out_path):
    """Writes to `out_path` the whole recording: the mix up to the pause from `before`
    (the file's bytes during the pause), then the mix after the resume from `path`."""
    with open(path, "rb") as f:
        after = f.read()
    pos, data_start = 12, None
    while pos + 8 <= len(before):
        cid, size = before[pos:pos + 4], int.from_bytes(before[pos + 4:pos + 8], "little")
        if cid == b"data":
            data_start = pos + 8
            break
        pos += 8 + size + (size & 1)
    assert data_start is not None, "no data chunk in the recording made before the pause"
    resumed = bytearray(after[8:8 + int.from_bytes(after[4:8], "little")])
    # The close wrote the data size at data_start - 4, inside the resumed mix: one frame.
    resumed[data_start - 12:data_start - 8] = bytes(4)
    mix = before[data_start:] + bytes(resumed)
    head = bytearray(before[:data_start])
    head[4:8] = (len(head) - 8 + len(mix)).to_bytes(4, "little")
    head[data_start - 4:data_start] = len(mix).to_bytes(4, "little")
    with open(out_path, "wb") as f:
        f.write(bytes(head) + mix)


class PauseTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="darkwell-pause-")
        lib.make_tone_pack(cls.root, TONES, seconds={"escena_1": SCENE, "paused": 0.4, "resumed": 0.4})
        cls.captions = lib.clip_captions()

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    def test_p_in_the_first_scene_stops_all_sound_and_the_scene_plays_on_to_its_end(self):
        with lib.Xvfb() as x, lib.Game("fullgame", ["--captions", "--no-hrtf"], display=x.display,
                                       cwd=self.root, hrtf=False) as g:
            g.find_window()
            rec = lib.LiveRecording(g.wav_path)
            g.wait_for(self.captions["escena_1"][0], 30)
            rec.wait_until(rec.seconds() + 1.5)

            g.press("p", 0.1)
            g.wait_for(r"\[Paused\]\n", 10)
            paused_at = stalled(rec)
            with open(g.wav_path, "rb") as f:
                before = f.read()
            time.sleep(HELD)  # the player stays away; the device makes nothing meanwhile
            grown = rec.seconds() - paused_at

            g.press("p", 0.1)
            g.wait_for(r"\[Resumed\]\n", 10)
            # The file grows again once the mix after the resume, written from its
            # start, outruns what was there: then at least this much has been mixed.
            rec.wait_until(max(paused_at, SCENE) + 1.5)
            g.press("escape", 0.2)
            rc = g.wait_exit(30)
        self.assertEqual(rc, 0, g.err[-800:])
        self.assertLess(grown, 0.01, "the device mixed on while paused")

        whole = g.wav_path + ".whole.wav"
        stitched(before, g.wav_path, whole)
        wav = lib.Wav(whole)
        chans = channels(wav)
        lv = {c: [max(v) for v in zip(*(levels(ch, wav.rate, f) for ch in chans))] for c, f in TONES.items()}
        found = {c: runs(lv[c], ON) for c in TONES}
        for c in TONES:
            lib.log("%-9s %s" % (c, " ".join("%.2f-%.2f" % r for r in found[c])))
        scene, pause_cue, resume_cue = found["escena_1"], found["paused"], found["resumed"]
        self.assertEqual(len(scene), 2, "the scene in two parts, cut by the pause")
        self.assertEqual(len(pause_cue), 1)
        self.assertEqual(len(resume_cue), 1)
        # The whole scene is in the recording, and nothing of it between the cues.
        self.assertAlmostEqual(sum(e - s for s, e in scene), SCENE, delta=0.2)
        # In order, each within a window or two of the next (a tone that stops or
        # starts inside a window shows in it).
        edge = 2 * WINDOW
        self.assertLessEqual(scene[0][1], pause_cue[0][0] + edge)
        self.assertLessEqual(pause_cue[0][1], resume_cue[0][0] + edge)
        self.assertLessEqual(resume_cue[0][1], scene[1][0] + edge)
        # Between the two cues only the pause menu's first words were mixed; then the
        # device slept: the seconds the player stayed away took no recording at all.
        join = resume_cue[0][0] - pause_cue[0][1]
        lib.log("recording between the cues: %.2f s for %.1f s of pause" % (join, HELD))
        self.assertGreater(join, MENU_WORDS - edge, "the pause menu's first entry was not said")
        self.assertLess(join, MENU_WORDS + 4 * edge, "sound was mixed while paused")
        shutil.rmtree(g.tmp, ignore_errors=True)  # kept only when something failed

    def test_escape_while_paused_quits(self):
        with lib.Xvfb() as x, lib.Game("fullgame", ["--captions"], display=x.display, cwd=self.root) as g:
            g.find_window()
            g.wait_for(self.captions["escena_1"][0], 30)
            g.press("p", 0.1)
            g.wait_for(r"\[Paused\]\n", 10)
            g.press("escape", 0.2)
            self.assertEqual(g.wait_exit(15), 0, g.err[-800:])
            self.assertNotIn("[Resumed]", g.output())


if __name__ == "__main__":
    unittest.main(verbosity=2)
