"""Both programs played to their end with the generated sound pack, as a player
plays them: keys through the game window, the mix recorded.

fullgame: the opening skipped with Enter, then the route of the whole story (the
emerald beetle, the torch made and handed over, the snakes, the talisman, the lever
and the door, the wrong way, the way out), driven by what the debug view prints;
then the chase with its keys; status 0 after the thank-you clip. "tomo talisman" is
printed once, the mix is not silent in any phase of the story, and each line the
companion speaks (found in the recording from its caption's time by its clip's
envelope) stands above the rest of the mix while it plays.

qtechapter: the opening skipped, then each chase call answered with one press of its
key after a few wrong keys pressed while the chase waits (which start nothing);
status 0 after the thank-you clip. The keys are paced by the calls' captions and the
pack's clip lengths; a key the game did not hear fails the test."""

import time
import unittest
import wave

import lib
from test_story import walk_the_story

SILENT_DB = -60.0  # dBFS: below this over a whole phase, the phase is silent
# RMS of 50 ms, both channels: a chase prompt's louder words (a quarter of its windows
# are above 0.04, its loudest near 0.09); the river, at the hero's head too, stays
# below 0.03.
LOUD = 0.045
# How far (dB) each spoken line's mean level must stand above the median of the rest
# of the mix while it plays (the loops under it; see lib.line_in_mix). At +3 dB over a
# steady bed a sentence is understood nearly word for word by a listener with normal
# hearing. With the loops dipped while she speaks, the lines that stand lowest measure
# 5 to 6 dB (her hints while the hero walks toward her); before the dip her torch hint
# stood 3 dB under the torch in her hand, and her first snake warning was buried
# under the alert that sounded with it.
LINE_OVER_REST_DB = 3.0
# How closely the mix's envelope must follow a line's own (r of the two in dB, 50 ms
# windows, over the line): her lines measure 0.7 to 0.99; a line whose clip is silent
# measures 0.25 or less, whatever else sounds then.
LINE_FOLLOWED = 0.5
# The lines the route makes her say, each at least once (her hints come as they fall due).
STORY_LINES = {"linea_serpientes_b", "linea_escarabajos", "linea_talisman_cae", "linea_antorcha",
               "linea_bien_hecho", "linea_trae_talisman", "linea_no_volver", "linea_pozo", "linea_camino_errado"}


def clip_seconds(clip_id):
    path = lib.clip_paths()[clip_id]
    with wave.open(lib.os.path.join(lib.SOUNDS_ROOT, path[2:]), "rb") as w:
        return w.getnframes() / float(w.getframerate())


def spoken_lines(g, out, start, end):
    """Every line the companion speaks whose caption was printed between two output
    offsets: [(clip id, recording time of its caption)], in order."""
    captions = lib.clip_captions()
    found = []
    for clip, kind in lib.clip_kinds().items():
        if kind != "speech" or not captions.get(clip):
            continue
        first = captions[clip][0] + "\n"
        at = out.find(first, start)
        while 0 <= at < end:
            found.append((at, clip, g.recording_time_at(at + len(first))))
            at = out.find(first, at + 1)
    return [(clip, t) for _, clip, t in sorted(found)]


class PlaythroughTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        lib.require_sound_pack()

    def test_fullgame_from_the_opening_to_the_thank_you(self):
        with lib.Xvfb() as x, lib.Game("fullgame", ["--debug-view", "--captions"], display=x.display) as g:
            g.find_window()
            g.live()  # from here on each caption carries its recording time
            g.hold_while("enter", r"En teclado", timeout=60)
            t_stage = time.monotonic() - g.started
            stage_mark = g.mark()
            w, t_water = walk_the_story(self, g)
            rc = g.wait_exit(240)
            t_end = time.monotonic() - g.started
            out = g.output()
            lines = spoken_lines(g, out, stage_mark, w.water_mark)
        self.assertEqual(rc, 0, g.err[-800:])
        self.assertEqual(out.count("tomo talisman"), 1)
        self.assert_lines_heard(lib.Wav(g.wav_path), lines)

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

    def assert_lines_heard(self, wav, lines, sounds_root=None):
        """Each (clip id, recording time of its caption) is found in the mix, which
        follows its envelope (LINE_FOLLOWED), and stands LINE_OVER_REST_DB above the
        rest of the mix while it plays."""
        self.assertEqual(STORY_LINES - {c for c, _ in lines}, set(), "lines not captioned on the route")
        mix = wav.power_envelope()
        clips, envelopes = {}, {}
        for clip, _ in lines:
            if clip not in clips:
                clips[clip] = lib.clip_wav(clip, sounds_root)
                envelopes[clip] = clips[clip].power_envelope()
        spans = [(t, t + clips[clip].duration) for clip, t in lines]
        low = []
        for i, (clip, t) in enumerate(lines):
            others = spans[:i] + spans[i + 1:]
            r, over, offset = lib.line_in_mix(mix, envelopes[clip], t, skip=others)
            lib.log("%-20s caption at %6.2f s, heard %+.2f s from it: r %.2f, %5.1f dB over the rest"
                    % (clip, t, offset, r, over))
            if r < LINE_FOLLOWED or over < LINE_OVER_REST_DB:
                low.append("%s at %.1f s: r %.2f, %.1f dB" % (clip, t, r, over))
        self.assertEqual(low, [], "lines not heard above the rest of the mix")

    def test_qtechapter_with_wrong_keys_between_the_right_ones(self):
        wrong = [["right", "enter"], ["left", "space"], ["right", "down"], ["down", "left"], ["space", "up"],
                 ["up", "space"], ["right", "down"], ["left", "up"], ["down", "right"], ["up", "left"],
                 ["right", "down"]]
        seconds = {c: clip_seconds(c) for c, _ in lib.CHASE}
        with lib.Xvfb() as x, lib.Game("qtechapter", ["--debug-view", "--captions"], display=x.display) as g:
            g.find_window()
            # "En teclado" comes after both short intros and the second scene follows at
            # once: Enter stays down a moment longer so that the scene is skipped too.
            g.enter_until_stage(timeout=60, then=1.0)
            rec = g.live()
            t_chase = rec.seconds()

            def nothing_started(i, clip, started):
                # The wrong keys (pressed once the call was heard out) start nothing,
                # however long the chase has waited; the call not waited for is let end.
                quiet_from = started + max(seconds[clip], lib.CHASE_NO_WAIT_PAUSE) + 0.3
                rec.wait_until(quiet_from)
                self.assertIsNone(rec.first_loud(quiet_from, LOUD, timeout=0.3),
                                  "a wrong key started something before %s's answer" % clip)
                self.assertIsNone(g.proc.poll(), "the chase ended early: " + g.err[-500:])

            called = lib.play_chase(g, seconds, wrong=wrong, before_key=nothing_started)
            lib.log("calls' captions at %s s of the recording" % [round(t, 2) for _, t in called])
            t_keys = rec.seconds()
            rc = g.wait_exit(clip_seconds("qte_9") + clip_seconds("escena_3") + clip_seconds("gracias") + 20)
        self.assertEqual(rc, 0, g.err[-800:])
        wav = lib.Wav(g.wav_path)
        # No wrong key may have ended the chase early: the ending follows the last call.
        self.assertGreater(wav.duration - t_keys, clip_seconds("escena_3") + clip_seconds("gracias") - 1.0)
        lib.log("chase from %.1f s, last key at %.1f s, end at %.1f s; mix %.1f dBFS"
                % (t_chase, t_keys, wav.duration, wav.db(t_chase, t_keys)))
        self.assertGreater(wav.db(t_chase, t_keys), SILENT_DB)


if __name__ == "__main__":
    unittest.main(verbosity=2)
