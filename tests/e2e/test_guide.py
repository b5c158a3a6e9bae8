"""Finding the way by ear, end to end in the real fullgame under Xvfb with the mix
recorded: at the start G says the beetles (both legs of the way) and the beacon
sounds on the beetles' side, and B switches it off (kept in the settings file); a
player standing still hears the reminder of G, and G while paused says "Not now.";
the beacon sounds as soon as a story event gives the hero back;
from the lever's row, once the door has shut, the water and the beacon are above
-55 dBFS; every placed loop (snakes, beetles, water, the fire, the talisman's shine)
and the beacon is at least 6 dB quieter directly behind the hero than directly in
front at the same distance; an arrow pressed while a story event holds the hero
answers "not now".

Each clip measured is a tone of its own at its clip's level in the pack (the loops'
RMS, the beacon's), so a level read in the mix is the level the real pack gives;
every other clip is short silence. The story's states are reached through saved
games: one written by the game at the start, edited to stand where each check needs."""

import contextlib
import math
import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest

import lib
from fake_speechd import FakeSpeechd
from test_qtechapter import channels, levels, runs

TONES = {"beacon": 2000, "agua_loop": 700, "antorcha_ardiendo_loop": 1100, "talisman_brillo_loop": 1300,
         "serpientes_loop": 1500, "escarabajos_loop": 1700, "not_now": 2600, "linea_serpientes_b": 400}
# dBFS RMS of each clip in the pack (assets/sounds.tsv).
PACK_DB = {"beacon": -26, "agua_loop": -32, "antorcha_ardiendo_loop": -27, "talisman_brillo_loop": -28,
           "serpientes_loop": -28, "escarabajos_loop": -30, "not_now": -28, "linea_serpientes_b": -20}
SECONDS = {"beacon": 0.45, "not_now": 0.3, "linea_serpientes_b": 4.0}
AUDIBLE_DB = -55.0
LISTEN = 6.0  # seconds of mix measured at each place: two or three beacon pings

# Headings: 90 faces north (up the map, toward row 0), 270 south.
NORTH, SOUTH = 90, 270


def centre(cell):
    return cell * 2 + 1


def saved(g, setting, value, timeout):
    """Waits until the run's settings file holds `setting = value`."""
    path = os.path.join(g.config_home, "darkwell", "settings.ini")
    deadline = time.monotonic() + timeout
    while True:
        try:
            with open(path, encoding="utf-8") as f:
                if re.search(r"(?m)^%s = %s$" % (setting, value), f.read()):
                    return
        except FileNotFoundError:
            pass
        if time.monotonic() > deadline:
            raise AssertionError("%s = %s never saved in %s" % (setting, value, path))
        time.sleep(0.05)


def frange(a, b, step):
    while a <= b:
        yield a
        a += step


def db(amplitude):
    """A sine's peak amplitude as dBFS RMS."""
    return 20 * math.log10(amplitude / math.sqrt(2)) if amplitude > 0 else -200.0


class GuideTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        top = tempfile.mkdtemp(prefix="darkwell-guide-")
        cls.top = top
        cls.silent = lib.make_tone_pack(os.path.join(top, "silent"), {})
        cls.root = os.path.join(top, "tones")
        shutil.copytree(cls.silent, cls.root)
        paths = lib.clip_paths()
        cls.paths = paths
        for clip, freq in TONES.items():
            out = os.path.join(cls.root, paths[clip][2:])
            amplitude = 10 ** (PACK_DB[clip] / 20.0) * math.sqrt(2)
            subprocess.run(["sox", "-R", "-n", "-b", "16", "-e", "signed-integer", "-c", "1", "-r", "44100",
                            "-t", "wavpcm", out, "synth", str(SECONDS.get(clip, 2.0)), "sine", str(freq),
                            "vol", "%.6f" % amplitude], check=True)
        cls.captions = lib.clip_captions()
        cls.base = cls.first_save()

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.top, ignore_errors=True)

    @classmethod
    def first_save(cls):
        """The game's own save at the start, quit with Escape at once."""
        home = tempfile.mkdtemp(prefix="home-", dir=cls.top)
        env = {"XDG_STATE_HOME": os.path.join(home, "state"), "XDG_CONFIG_HOME": os.path.join(home, "config")}
        with lib.Xvfb() as x, lib.Game("fullgame", ["--debug-view"], display=x.display, cwd=cls.root,
                                       record=False, env=env) as g:
            g.find_window()
            g.enter_until_stage(90)
            g.press("escape", 0.2)
            assert g.wait_exit(30) == 0, g.err[-800:]
        with open(os.path.join(home, "state", "darkwell", "save.ini"), encoding="utf-8") as f:
            return f.read()

    # ---- saved states --------------------------------------------------------------

    def state(self, story, row, col, heading):
        """The start's save with the story at `story` and the hero at (row, col) facing `heading`."""
        values = {"angulo": heading, "hero_x": centre(col), "hero_z": centre(row)}
        loops = ["serpientes_loop", "escarabajos_loop", "agua_loop"]
        walls_row_12 = False
        if story in ("fire", "shine", "door"):
            values.update(cont_aviso_esme=1, cont_aviso_anto=2, cont_aviso_serpiente=1, activarCompaniera=1,
                          aviso_antorcha=1)
            loops = ["serpientes_loop", "agua_loop", "antorcha_ardiendo_loop"]
        if story in ("shine", "door"):
            values.update(activarCompaniera=2, cont_aviso_comp=1, aviso_antorcha=0, cont_aviso_talisman=1,
                          fuego=0, serpiente_loop_vol=0)
            values["talisman_position"] = "3 0 17"
            loops = ["serpientes_loop", "agua_loop", "talisman_brillo_loop"]
        if story == "door":
            values.update(cont_recojer_talisman=1, cont_cierre_puerta=1, activar_escena2=1, talisman=0)
            loops = ["serpientes_loop", "agua_loop"]
            walls_row_12 = True
        text = self.base
        for name, v in values.items():
            text, n = re.subn(r"(?m)^%s = .*$" % name, "%s = %s" % (name, v), text)
            self.assertEqual(n, 1, name)
        text = re.sub(r"(?m)^loops = .*$", "loops = " + " ".join(loops), text)
        if walls_row_12:
            text = re.sub(r"(?m)^row_12 = .*$", "row_12 =" + " 1/1/1" * 13, text)
        return text

    def real_pack(self, clip):
        """A sound folder where `clip` is the pack's own and every other clip is silent."""
        folder = os.path.join(self.top, "real-" + clip)
        if not os.path.isdir(folder):
            shutil.copytree(self.silent, folder)
            shutil.copyfile(os.path.join(lib.SOUNDS_ROOT, self.paths[clip][2:]),
                            os.path.join(folder, self.paths[clip][2:]))
        return folder

    def run_at(self, save_text, keys=(), pack=None, terminal=False):
        """Continues `save_text` and records LISTEN seconds once the hero stands there;
        `keys(g)` may act first; `pack`, the sound folder (the tones by default).
        Returns (wav, t0, t1, output)."""
        home = tempfile.mkdtemp(prefix="home-", dir=self.top)
        os.makedirs(os.path.join(home, "state", "darkwell"))
        with open(os.path.join(home, "state", "darkwell", "save.ini"), "w", encoding="utf-8") as f:
            f.write(save_text)
        env = {"XDG_STATE_HOME": os.path.join(home, "state"), "XDG_CONFIG_HOME": os.path.join(home, "config")}
        with contextlib.ExitStack() as stack:
            if terminal:
                g = stack.enter_context(lib.Game("fullgame", ["--menu", "--captions", "--debug-view"],
                                                 terminal=True, cwd=pack or self.root, env=env))
                g.wait_for_raw_terminal()
            else:
                x = stack.enter_context(lib.Xvfb())
                g = stack.enter_context(lib.Game("fullgame", ["--menu", "--captions", "--debug-view"],
                                                 display=x.display, cwd=pack or self.root, env=env))
                g.find_window()
            g.wait_for("(?m)^" + re.escape(self.captions["menu_continue"][0]) + "$", 60)
            rec = g.live()
            g.press("enter")
            g.wait_for(r"En teclado", 60)
            for k in keys:
                k(g)
            t0 = rec.seconds()
            rec.wait_until(t0 + LISTEN)
            t1 = rec.seconds()
            g.press("escape", 0.2)
            self.assertEqual(g.wait_exit(30), 0, g.err[-800:])
        return lib.Wav(g.wav_path), t0, t1, g.output()

    def tone_db(self, wav, t0, t1, clip):
        """The clip's loudest level between t0 and t1 (dBFS RMS, the louder ear), and per ear."""
        chans = channels(wav)
        a, b = int(t0 * wav.rate), int(t1 * wav.rate)
        per_ear = [max(levels(ch[a:b], wav.rate, TONES[clip]) or [0.0]) for ch in chans]
        return db(max(per_ear)), [db(v) for v in per_ear]

    # ---- the checks ----------------------------------------------------------------------

    def test_at_the_start_g_says_the_beetles_and_the_beacon_is_on_their_side(self):
        with lib.Xvfb() as x, lib.Game("fullgame", ["--captions", "--debug-view"], display=x.display,
                                       cwd=self.root) as g:
            g.find_window()
            g.enter_until_stage(90)
            rec = g.live()
            g.press("g", 0.1)
            line = g.wait_for(r"Narrator: The beetles: [^\n]*\n", 15).group(0)
            t0 = rec.seconds()
            rec.wait_until(t0 + LISTEN)
            t1 = rec.seconds()
            # B: the beacon off, said, and kept in the settings file; then nothing pings.
            g.press("b", 0.1)
            saved(g, "beacon", "off", timeout=30)
            off = rec.seconds()
            rec.wait_until(off + LISTEN)
            off_end = rec.seconds()
            g.press("escape", 0.2)
            self.assertEqual(g.wait_exit(30), 0, g.err[-800:])
        # Twelve rows north and four columns east: both legs, along the way his steps go.
        self.assertEqual(line, "Narrator: The beetles: twelve steps ahead, then four to your right.\n")
        wav = lib.Wav(g.wav_path)
        loudest, (left, right) = self.tone_db(wav, t0, t1, "beacon")
        lib.log("beacon at the start: left %.1f dBFS, right %.1f dBFS" % (left, right))
        pings = runs(levels(channels(wav)[1][int(t0 * wav.rate):int(t1 * wav.rate)], wav.rate, TONES["beacon"]),
                     10 ** ((right - 12) / 20) * math.sqrt(2), shortest=0.1)
        self.assertGreaterEqual(len(pings), 2, "a ping every 2.5 s")
        self.assertGreater(right, left + 1.0, "the beetles lie ahead and to the right (north-east)")
        self.assertGreaterEqual(loudest, AUDIBLE_DB)
        silent, _ = self.tone_db(wav, off, off_end, "beacon")
        self.assertLess(silent, loudest - 30, "B switched it off")

    def test_the_way_out_is_heard_from_the_lever_row_once_the_door_has_shut(self):
        # The door where they came in, and the far end of the lever's row; facing north,
        # the water behind.
        for col in (6, 1):
            wav, t0, t1, _ = self.run_at(self.state("door", 13, col, NORTH))
            water, _ = self.tone_db(wav, t0, t1, "agua_loop")
            beacon, _ = self.tone_db(wav, t0, t1, "beacon")
            lib.log("lever row, column %d: water %.1f dBFS, beacon %.1f dBFS" % (col, water, beacon))
            self.assertGreaterEqual(water, AUDIBLE_DB, "column %d" % col)
            self.assertGreaterEqual(beacon, AUDIBLE_DB, "column %d" % col)

    def test_every_placed_loop_is_quieter_directly_behind(self):
        # Each sound measured alone, as the pack has it (its own spectrum: the rear cue's
        # gain and the head's own shadow together), three cells from the hero, once in
        # front of him and once directly behind. A loop's level is the whole stretch's;
        # the beacon's, its loudest quarter second (a ping).
        # (story, hero's cell three cells south of the sound, the sounds measured there)
        places = [
            ("start", (4, 10), ["escarabajos_loop", "beacon"]),
            ("start", (12, 1), ["serpientes_loop"]),
            ("fire", (16, 8), ["antorcha_ardiendo_loop", "beacon"]),
            ("shine", (11, 1), ["talisman_brillo_loop", "beacon"]),
            ("door", (13, 11), ["agua_loop", "beacon"]),
        ]
        lib.require_sound_pack()
        for story, (row, col), clips in places:
            for c in clips:
                measured = {}
                for heading in (NORTH, SOUTH):
                    wav, t0, t1, _ = self.run_at(self.state(story, row, col, heading), pack=self.real_pack(c))
                    if c == "beacon":
                        measured[heading] = max(wav.db(t, t + 0.25) for t in frange(t0, t1 - 0.25, 0.05))
                    else:
                        measured[heading] = wav.db(t0, t1)
                front, behind = measured[NORTH], measured[SOUTH]
                if story == "door":  # the water lies south of the hero
                    front, behind = behind, front
                lib.log("%-24s %-6s front %.1f dBFS, behind %.1f dBFS: %.1f dB" % (c, story, front, behind,
                                                                                  front - behind))
                self.assertGreaterEqual(front - behind, 6.0, "%s (%s)" % (c, story))

    def test_an_arrow_during_a_story_event_says_not_now(self):
        # Beside the snakes' nest, facing the warning cell west of him: a step bumps it and
        # her warning (four seconds here) holds him.
        def bump_and_turn(g):
            g.press("up", 0.1)
            g.wait_for(re.escape(self.captions["linea_serpientes_b"][0]), 15)
            rec = g.live()
            knock = 10 ** ((PACK_DB["not_now"] - 20) / 20.0)
            for _ in range(2):
                since = rec.seconds()
                g.press("left", 0.1)
                heard = g.wait_for_tone(TONES["not_now"], knock, timeout=10, since=since, span=0.1)
                rec.wait_until(heard + SECONDS["not_now"] + 0.2)  # the knock over, the next apart
        for terminal in (False, True):
            wav, t0, t1, out = self.run_at(self.state("start", 8, 4, 180), keys=[bump_and_turn], terminal=terminal)
            chans = channels(wav)
            lv = [max(v) for v in zip(*(levels(ch, wav.rate, TONES["not_now"]) for ch in chans))]
            knocks = runs(lv, 10 ** ((PACK_DB["not_now"] - 30) / 20.0), shortest=0.1)
            lib.log("not now heard at " + " ".join("%.2f-%.2f" % k for k in knocks))
            self.assertEqual(len(knocks), 2, "one knock a press (%s)" % ("terminal" if terminal else "window"))

    def test_g_while_paused_says_not_now_and_a_player_standing_still_hears_of_g(self):
        # Nothing pressed after the opening: about 20 s later the reminder of G. Then P,
        # and G while paused answers "Not now." instead of being dropped.
        reminder = re.escape(self.captions["goal_reminder"][0])
        not_now = re.escape(self.captions["goal_not_now"][0])
        with lib.Xvfb() as x, lib.Game("fullgame", ["--captions", "--debug-view"], display=x.display,
                                       cwd=self.root, record=False) as g:
            g.find_window()
            g.enter_until_stage(90)
            still = time.monotonic()
            g.wait_for(reminder, 90)
            waited = time.monotonic() - still
            g.press_heard("p", re.escape(self.captions["paused"][0]))
            g.press_heard("g", not_now)
            g.press_heard("p", re.escape(self.captions["resumed"][0]))
            # Playing again, G says the goal (a press while "Resumed" is said is not taken).
            for attempt in range(10):
                try:
                    g.press_heard("g", r"Narrator: The beetles: ", timeout=3)
                    break
                except AssertionError:
                    if attempt == 9:
                        raise
            g.press("escape", 0.2)
            self.assertEqual(g.wait_exit(30), 0, g.err[-800:])
        lib.log("the reminder of G after %.1f s standing still" % waited)
        self.assertGreater(waited, 19.0)
        self.assertEqual(g.output().count(self.captions["goal_reminder"][0]), 1)

    def test_with_system_speech_the_reminder_and_not_now_reach_the_players_voice(self):
        # speech = system: the reminder and G's "Not now." go to speech-dispatcher as text.
        config = tempfile.mkdtemp(prefix="config-", dir=self.top)
        os.makedirs(os.path.join(config, "darkwell"))
        with open(os.path.join(config, "darkwell", "settings.ini"), "w") as f:
            f.write("speech = system\n")
        with FakeSpeechd(os.path.join(self.top, "speechd.sock")) as sd:
            env = {"XDG_CONFIG_HOME": config, "SPEECHD_ADDRESS": sd.address}
            with lib.Xvfb() as x, lib.Game("fullgame", ["--captions", "--debug-view"], display=x.display,
                                           cwd=self.root, record=False, env=env) as g:
                g.find_window()
                g.enter_until_stage(90)
                sd.wait_for_text("^Not sure of the way\\? Press G\\.$", 90)
                g.press_heard("p", re.escape(self.captions["paused"][0]))
                g.press("g", 0.1)
                sd.wait_for_text("^Not now\\.$", 30)
                g.press("escape", 0.2)
                self.assertEqual(g.wait_exit(30), 0, g.err[-800:])

    def test_the_beacon_sounds_as_soon_as_an_event_gives_the_hero_back(self):
        # Beside the snakes' nest, facing the warning cell west of him: a step bumps it and
        # her warning (four seconds here) holds him; G meanwhile says "Not now."; the
        # beacon's next ping follows the end of her words at once.
        def bump_and_ask(g):
            g.press("up", 0.1)
            g.wait_for(re.escape(self.captions["linea_serpientes_b"][0]), 15)
            g.press_heard("g", re.escape(self.captions["goal_not_now"][0]))
        wav, t0, t1, out = self.run_at(self.state("start", 8, 4, 180), keys=[bump_and_ask])
        chans = channels(wav)

        def heard(clip, level_db):
            lv = [max(v) for v in zip(*(levels(ch, wav.rate, TONES[clip]) for ch in chans))]
            return runs(lv, 10 ** (level_db / 20.0), shortest=0.1)
        line = heard("linea_serpientes_b", PACK_DB["linea_serpientes_b"] - 30)
        pings = heard("beacon", PACK_DB["beacon"] - 30)
        self.assertTrue(line, "her warning")
        end = line[-1][1]
        after = [s for s, _ in pings if s >= end - 0.1]
        lib.log("her warning ends at %.2f s; pings at %s" % (end, " ".join("%.2f" % s for s, _ in pings)))
        self.assertTrue(after, "a ping after her warning")
        self.assertLess(after[0] - end, 0.5, "the ping follows the event's end at once")


if __name__ == "__main__":
    lib.main()
