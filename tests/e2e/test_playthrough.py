"""Both programs played to their end with the generated sound pack, as a player
plays them: keys through the game window, the mix recorded.

fullgame: the opening skipped with Enter, then the route of the whole story (the
emerald beetle, the torch made and handed over, the snakes, the talisman, the lever
and the door, the wrong way, the way out), driven by what the debug view prints;
then the chase with its keys; status 0 after the thank-you clip. "tomo talisman" is
printed once, and the mix is not silent in any phase of the story.

qtechapter: the opening skipped, then each chase prompt answered with its key after
a few wrong keys pressed while the chase waits; status 0 after the thank-you clip.
The chase prints nothing, so the keys are paced by the lengths of the pack's clips."""

import time
import unittest
import wave

import lib
from test_story import walk_the_story

SILENT_DB = -60.0  # dBFS: below this over a whole phase, the phase is silent


def clip_seconds(clip_id):
    path = lib.clip_paths()[clip_id]
    with wave.open(lib.os.path.join(lib.SOUNDS_ROOT, path[2:]), "rb") as w:
        return w.getnframes() / float(w.getframerate())


class PlaythroughTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        lib.require_sound_pack()

    def test_fullgame_from_the_opening_to_the_thank_you(self):
        with lib.Xvfb() as x, lib.Game("fullgame", ["--debug-view"], display=x.display) as g:
            g.find_window()
            g.hold_while("enter", r"En teclado", timeout=60)
            t_stage = time.monotonic() - g.started
            w, t_water = walk_the_story(self, g)
            rc = g.wait_exit(240)
            t_end = time.monotonic() - g.started
            out = g.output()
        self.assertEqual(rc, 0, g.err[-800:])
        self.assertEqual(out.count("tomo talisman"), 1)

        wav = lib.Wav(g.wav_path)
        # Each phase from its first step to the next phase's first step.
        names = ["warning", "remark", "emerald", "torch", "handover", "edge", "snakes", "talisman",
                 "lever", "wrong way"]
        starts = [("exploring", t_stage)] + [(n, w.steps[n][0]) for n in names] + [("way out and chase", t_water)]
        quiet = []
        for (name, t0), (_, t1) in zip(starts, starts[1:] + [("end", t_end)]):
            level = wav.db(t0, min(t1, wav.duration))
            lib.log("%-18s %6.1f s to %6.1f s  %6.1f dBFS" % (name, t0, t1, level))
            if level < SILENT_DB:
                quiet.append(name)
        self.assertEqual(quiet, [], "phases with a silent mix")

    def test_qtechapter_with_wrong_keys_between_the_right_ones(self):
        prompts = ["qte_2", "qte_3", "qte_4", "qte_5", "qte_6", "qte_7", "qte_8", "qte_0_1", "qte_0_2",
                   "qte_0_1", "qte_9"]
        keys = ["space", "right", "left", "space", "down", "right", "space", "space", "space", "space", "space"]
        wrong = [["right", "enter"], ["left", "space"], ["right", "down"], ["down", "left"], ["space", "up"],
                 ["up", "space"], ["right", "down"], ["left", "up"], ["down", "right"], ["up", "left"],
                 ["right", "down"]]
        with lib.Xvfb() as x, lib.Game("qtechapter", ["--debug-view"], display=x.display) as g:
            g.find_window()
            # "En teclado" comes after both short intros; Enter still held skips the scene.
            g.hold_while("enter", r"En teclado", timeout=60)
            time.sleep(0.3)
            g.key_up("enter")
            # The river starts, a second's pause, then the first prompt: the chase waits after it.
            busy_until = time.monotonic() + 1.0 + clip_seconds("qte_1") + 0.5
            t_chase = time.monotonic() - g.started
            for prompt, key, others in zip(prompts, keys, wrong):
                time.sleep(max(0.0, busy_until - time.monotonic()))
                for k in others:  # ignored, however long the chase has waited
                    g.press(k, 0.12)
                    time.sleep(0.2)
                g.press(key, 0.15)
                # Row 5's clip is not waited for: a fixed 1.5 s pause follows its start.
                length = 1.5 if prompt == "qte_7" else clip_seconds(prompt)
                busy_until = time.monotonic() + length + 0.5
                self.assertIsNone(g.proc.poll(), "the chase ended early: " + g.err[-500:])
            t_keys = time.monotonic() - g.started
            rc = g.wait_exit(clip_seconds("qte_9") + clip_seconds("escena_3") + clip_seconds("gracias") + 20)
            t_end = time.monotonic() - g.started
        self.assertEqual(rc, 0, g.err[-800:])
        # No wrong key may have ended the chase early: the ending follows the last prompt.
        self.assertGreater(t_end - t_keys, clip_seconds("escena_3") + clip_seconds("gracias") - 1.0)
        wav = lib.Wav(g.wav_path)
        lib.log("chase %.1f s to %.1f s, last key at %.1f s; mix %.1f dBFS"
                % (t_chase, t_end, t_keys, wav.db(t_chase, t_end)))
        self.assertGreater(wav.db(t_chase, t_keys), SILENT_DB)


if __name__ == "__main__":
    unittest.main(verbosity=2)
