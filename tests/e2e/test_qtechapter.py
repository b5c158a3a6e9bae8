"""The real qtechapter from start to end, played through the game window: Enter held
through the opening skips both short intros and the second scene; then the chase's
keys come one by one, each after a few wrong keys; the program ends with status 0
right after the thank-you clip. Escape quits the chase with status 0 and the sound
device closed, in play and while paused.

Every clip of the chase is a tone of its own in a test sound folder, so the recording
tells which clip sounded when: the prompts in the order of the chase (the "qte 0.1"
line twice), row 5's clip still sounding when the next one starts, and the river loop
from the start of the chase until the closing scene, silent after it. The river and
the first prompt, started with no place of their own, sound at the listener's head:
the first prompt as loud as the second, wherever the hero stands.

With --captions every call prints its caption as it starts: each key is pressed
once the call it answers has been recorded to its end, and the next call's caption
must follow that one press. A call that gets no answer is said again, caption and
all, after some seconds of silence, until its key comes."""

import math
import re
import shutil
import tempfile
import time
import unittest

import lib
from test_faults import assert_device_closed

PROMPT = 1.0   # seconds of every chase prompt but row 5's
ROW5 = 2.5     # row 5's clip, longer than its 1.5 s pause: the next prompt overlaps it
SCENE3, THANKS = 2.0, 1.0

# Tone frequencies, multiples of 20 Hz so that a steady tone fills every 0.05 s
# window with whole cycles. The river and the first prompt, which sound together,
# sit well below the rest.
TONES = {"jungla_rio_loop": 220, "qte_1": 360, "qte_2": 820, "qte_3": 940, "qte_4": 1060,
         "qte_5": 1180, "qte_6": 1300, "qte_7": 1420, "qte_8": 1540, "qte_0_1": 1660,
         "qte_0_2": 1780, "qte_9": 1900, "escena_3": 2020, "gracias": 2140}

# The wrong keys leaned on before each row's own key; none after row 5's call, which
# is answered while it still sounds.
WRONG = [["right", "enter"], ["left", "space"], ["right", "h"], ["down", "up"], ["space", "left"],
         ["up", "space"], [], ["left", "enter"], ["down", "right"], ["up", "left"],
         ["right", "down"]]
ORDER = [c for c, _ in lib.CHASE] + ["escena_3", "gracias"]

WINDOW = 0.05
# Levels: a clip at the listener (or at his head) measures about 0.15.
LISTENER_ON = 0.02
RIVER_OFF = 0.001


def channels(wav):
    """The recording's channels, each a list of samples."""
    ch, s = wav.channels, wav.samples
    return [s[c::ch] for c in range(ch)]


def levels(samples, rate, freq):
    """The tone's amplitude (0..1) in each WINDOW of the samples. The samples are
    Hann-weighted, so a loud clip that starts or stops inside a window spills next
    to nothing into a tone a few hundred hertz away."""
    n = int(WINDOW * rate)
    hann = [0.5 - 0.5 * math.cos(2 * math.pi * i / n) for i in range(n)]
    k = 2 * math.cos(2 * math.pi * freq / rate)
    out = []
    for start in range(0, len(samples) - n + 1, n):
        s1 = s2 = 0.0
        for x, w in zip(samples[start:start + n], hann):
            s1, s2 = x * w + k * s1 - s2, s1
        power = s1 * s1 + s2 * s2 - k * s1 * s2
        out.append(2 * math.sqrt(max(power, 0.0)) / (n / 2) / 32768.0)
    return out


def runs(lv, on, shortest=0.15):
    """(start, end) times of the stretches where a level stays at or above `on`
    (gaps of one window bridged). Stretches shorter than `shortest` are dropped: a
    loud clip that stops sends a click across every band for one window, and every
    clip here lasts a second or more."""
    out, start, gap = [], None, 0
    for i, v in enumerate(lv + [0.0, 0.0]):
        if v >= on:
            if start is None:
                start = i
            gap = 0
        elif start is not None:
            gap += 1
            if gap > 1:
                end = i - gap + 1
                if (end - start) * WINDOW >= shortest - 1e-9:
                    out.append((start * WINDOW, end * WINDOW))
                start, gap = None, 0
    return out


class QteChapterTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="darkwell-qte-")
        seconds = {c: PROMPT for c in TONES}
        seconds.update({"jungla_rio_loop": 1.0, "qte_7": ROW5, "escena_3": SCENE3, "gracias": THANKS,
                        # Long opening clips: only Enter gets through them quickly.
                        "intro_corta": 20, "escena_2": 20})
        lib.make_tone_pack(cls.root, TONES, seconds=seconds)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    def test_the_chase_from_the_opening_to_exit_zero(self):
        seconds = {c: PROMPT for c in TONES}
        seconds["qte_7"] = ROW5
        with lib.Xvfb() as x, lib.Game("qtechapter", ["--debug-view", "--captions", "--no-hrtf"],
                                       display=x.display, cwd=self.root, hrtf=False) as g:
            g.find_window()
            t_start = time.monotonic()
            # The keyboard thread starts after the intros and says so in the debug view;
            # the second scene follows at once, so Enter stays down a moment longer.
            g.enter_until_stage(timeout=20, then=1.0)
            lib.log("opening skipped in %.2f s (its clips last 20 s each)" % (time.monotonic() - t_start))
            called = lib.play_chase(g, seconds, wrong=WRONG)
            lib.log("calls' captions at %s s of the recording" % [round(t, 2) for _, t in called])
            t_last_key = time.monotonic()
            rc = g.wait_exit(30)
            t_exit = time.monotonic()
            self.assertEqual(rc, 0, g.err[-800:])
            lib.log("exit %.2f s after the last key" % (t_exit - t_last_key))
            # After the last Space: its call, the closing scene and the thank-you clip.
            self.assertGreater(t_exit - t_last_key, PROMPT + SCENE3 + THANKS - 0.5)

        with open(g.wav_path, "rb") as f:
            data = f.read()
        riff = int.from_bytes(data[4:8], "little")
        self.assertEqual(riff, len(data) - 8, "the sound device must be closed cleanly (WAV header written)")
        wav = lib.Wav(g.wav_path)
        lib.log("recording: %.2f s" % wav.duration)

        # Each tone in the louder channel.
        chans = channels(wav)
        lv = {c: [max(v) for v in zip(*(levels(x, wav.rate, f) for x in chans))] for c, f in TONES.items()}
        found = {c: runs(lv[c], LISTENER_ON) for c in TONES}
        for c, r in found.items():
            lib.log("%-16s %s" % (c, " ".join("%.2f-%.2f" % se for se in r)))

        # Every clip once, in the chase's order ("qte 0.1" twice), no clip out of turn.
        starts = []
        for c in dict.fromkeys(ORDER):
            self.assertEqual(len(found[c]), ORDER.count(c), "%s: %s" % (c, found[c]))
            starts += [(s, c) for s, _ in found[c]]
        self.assertEqual([c for _, c in sorted(starts)], ORDER)

        on = {c: [s for s, _ in found[c]] for c in found}
        # Every clip at the hero: placed at the listener, or (the river, the first
        # prompt) at his head.
        for c in TONES:
            peak = max(lv[c])
            lib.log("%-16s peak level %.4f" % (c, peak))
            self.assertGreater(peak, 0.1, "%s must sound at the hero" % c)

        # The first prompt (no place of its own) as loud as the second (at the listener).
        def median_db(c):
            s, e = found[c][0]
            part = sorted(lv[c][int(s / WINDOW) + 2:int(e / WINDOW) - 2])
            return 20 * math.log10(part[len(part) // 2])
        first, second = median_db("qte_1"), median_db("qte_2")
        lib.log("first prompt %.1f dB, second prompt %.1f dB" % (first, second))
        self.assertLess(abs(first - second), 3.0)
        # Row 5's clip is not waited for: the next prompt starts while it still sounds.
        self.assertGreaterEqual(on["qte_8"][0] - on["qte_7"][0], 1.5 - 2 * WINDOW)
        self.assertLess(on["qte_8"][0], found["qte_7"][0][1] - 0.2, "qte 7 and qte 8 must overlap")

        # The river: one stretch, from 1 s before the first prompt until the closing scene.
        river = found["jungla_rio_loop"]
        self.assertEqual(len(river), 1, river)
        self.assertAlmostEqual(river[0][0], on["qte_1"][0] - 1.0, delta=0.2)
        self.assertAlmostEqual(river[0][1], on["escena_3"][0], delta=0.15)
        during = lv["jungla_rio_loop"][int((river[0][0] + 0.2) / WINDOW):int((river[0][1] - 0.2) / WINDOW)]
        after = lv["jungla_rio_loop"][int((on["escena_3"][0] + 0.2) / WINDOW):]
        quiet_after = sorted(after)[len(after) // 2]
        lib.log("river level while it plays: min %.4f; after the closing scene starts: median %.5f"
                % (min(during), quiet_after))
        self.assertGreater(min(during), LISTENER_ON, "the river must sound without a break until then")
        self.assertLess(quiet_after, RIVER_OFF, "the river must be silent from the closing scene on")

        # The program ends right after the thank-you clip.
        thanks_end = found["gracias"][0][1]
        self.assertAlmostEqual(found["gracias"][0][1] - on["gracias"][0], THANKS, delta=0.15)
        self.assertLess(wav.duration - thanks_end, 0.6)
        shutil.rmtree(g.tmp, ignore_errors=True)  # kept only when something failed

    def test_escape_quits_the_chase_in_play_and_while_paused(self):
        for paused in (False, True):
            with self.subTest(paused=paused), lib.Xvfb() as x, \
                    lib.Game("qtechapter", ["--debug-view", "--captions", "--no-hrtf"], display=x.display,
                             cwd=self.root, hrtf=False) as g:
                g.enter_until_stage(timeout=20, then=1.0)
                captions = lib.clip_captions()
                g.wait_for(re.escape(captions["qte_1"][0]), 30)
                # The chase waits for its first key.
                g.live().wait_until(g.live().seconds() + PROMPT + 0.3)
                if paused:
                    g.press_heard("p", re.escape(captions["paused"][0]))
                g.press("escape")
                rc = g.wait_exit(10)
                self.assertEqual(rc, 0, g.err[-800:])
                self.assertNotIn(captions["qte_2"][0], g.output(), "Escape answered the chase")
                assert_device_closed(self, g.wav_path)
                shutil.rmtree(g.tmp, ignore_errors=True)

    def test_a_call_with_no_answer_is_said_again_until_answered(self):
        # Nobody answers the first call: it is said again (its caption printed again, its
        # tone in the recording) some seconds after it ends, and again; Space then answers
        # it and the second call follows.
        with lib.Xvfb() as x, lib.Game("qtechapter", ["--debug-view", "--captions", "--no-hrtf"],
                                       display=x.display, cwd=self.root, hrtf=False) as g:
            g.find_window()
            g.enter_until_stage(timeout=20, then=1.0)
            captions = lib.clip_captions()
            call = re.escape(captions["qte_1"][0])
            rec = g.live()
            g.wait_for(call, 30)
            first = rec.seconds()
            g.wait_for(call, 30)
            again = rec.seconds()
            g.wait_for(call, 30)
            third = rec.seconds()
            rec.wait_until(third + PROMPT + 0.3)
            g.press_heard("space", re.escape(captions["qte_2"][0]))
            g.press("escape")
            self.assertEqual(g.wait_exit(10), 0, g.err[-800:])
        lib.log("the first call's captions at %.2f, %.2f and %.2f s of the recording" % (first, again, third))
        # Six seconds of silence after each call (of one second here), as the game's clock counts.
        self.assertGreater(again - first, PROMPT + 5.0)
        self.assertGreater(third - again, PROMPT + 5.0)
        wav = lib.Wav(g.wav_path)
        lv = [max(v) for v in zip(*(levels(ch, wav.rate, TONES["qte_1"]) for ch in channels(wav)))]
        heard = runs(lv, LISTENER_ON)
        lib.log("the first call heard at " + " ".join("%.2f-%.2f" % r for r in heard))
        self.assertEqual(len(heard), 3, heard)
        shutil.rmtree(g.tmp, ignore_errors=True)


if __name__ == "__main__":
    unittest.main(verbosity=2)
