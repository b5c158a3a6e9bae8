"""The player's own speech, end to end on the real programs under Xvfb with --captions
and the mix recorded, against a fake speech-dispatcher (tests/e2e/fake_speechd.py: its
text protocol on a Unix socket; the game finds it through SPEECHD_ADDRESS):

- speech = system: O's sentence and F1's list of keys (its first line and place) reach the server as text, and their
  captions print; the clips of the game's voice stay silent.
- speech = game: the same keys send the server nothing; the clips sound.
- speech = system with no server: the game says once that it could not be reached and
  speaks in its own voice.
- speech = system with a server that accepts and never answers: the menu still speaks
  (in the game's voice, after the notice, said once), Down moves, and Escape ends the
  game at once, no thread left behind.
- speech = system with a server killed mid-run: the next line is said in the game's
  voice, after the notice (once); later lines too.
- Comma after two chase calls says the first call again, heard in the mix.
- The menu's entries with speech = system reach the server, each with its place.

Each clip the test listens for is a tone of its own in a test sound folder."""

import os
import re
import time
import tempfile

import lib
from fake_speechd import FakeSpeechd

TONES = {"menu_new_game": 600, "agua_loop": 800, "facing_north": 1000, "keys_f1": 1200, "qte_1": 1400, "qte_2": 1600,
         "menu_chase_alone": 1800, "speech_unavailable": 2000}
SECONDS = {"menu_new_game": 0.5, "agua_loop": 1.0, "facing_north": 0.5, "keys_f1": 0.5, "qte_1": 0.5, "qte_2": 0.5,
           "menu_chase_alone": 0.5, "speech_unavailable": 0.5}
SENTENCE = "Facing north. She is to your right, two steps away."


class SystemSpeechTest(lib.TonePackTest):
    PREFIX = "darkwell-speech-"
    TONES = TONES
    SECONDS = SECONDS

    def config(self, speech):
        """A settings folder whose file says `speech = ...`."""
        config = tempfile.mkdtemp(prefix="config-", dir=self.root)
        os.makedirs(os.path.join(config, "darkwell"))
        with open(os.path.join(config, "darkwell", "settings.ini"), "w") as f:
            f.write("speech = %s\n" % speech)
        return config

    def o_and_f1(self, speech, address, game_voice=False):
        """Runs fullgame with `speech`, presses O then F1 at the start, and quits.
        With `game_voice`, each answer is heard in the recording before the next key
        cuts it. Returns the game (its output and recording)."""
        env = {"XDG_CONFIG_HOME": self.config(speech), "SPEECHD_ADDRESS": address}
        with lib.Xvfb() as x, lib.Game("fullgame", ["--captions", "--no-hrtf"], display=x.display,
                                       cwd=self.root, hrtf=False, env=env) as g:
            g.find_window()
            g.live()
            g.wait_for_tone(TONES["agua_loop"], 1e-4, timeout=60)  # the hero stands at the start
            for key, said, clip in (("o", r"(?m)^Narrator: " + re.escape(SENTENCE) + "$", "facing_north"),
                                    ("f1", self.caption("keys_f1"), "keys_f1")):
                pressed_at = g.live().seconds()
                g.press_heard(key, said, timeout=30)
                if game_voice:
                    g.wait_for_tone(TONES[clip], 0.005, timeout=30, since=pressed_at)
            yield_point = g.mark()
            g.press("o")
            g.wait_for(r"(?m)^Narrator: Facing", 30, since=yield_point)
            g.press("escape", 0.2)
            self.assertEqual(g.wait_exit(30), 0, g.err[-800:])
        return g

    def heard(self, g, clip_id):
        """Whether `clip_id`'s tone sounds anywhere in the recording."""
        wav = lib.Wav(g.wav_path)
        t = 0.0
        while t + 0.1 <= wav.duration:
            if lib.goertzel_level(wav, t, t + 0.1, TONES[clip_id]) > 0.005:
                return True
            t += 0.05
        return False

    def test_system_speech_gets_the_words_and_game_speech_sends_nothing(self):
        with FakeSpeechd(os.path.join(self.root, "speechd.sock")) as sd:
            g = self.o_and_f1("system", sd.address)
            sd.wait_for_text("^" + re.escape(SENTENCE) + "$", 10)
            # F1's list: its first line and place; O closes it (play resumes) and answers.
            key_help = sd.wait_for_text("^F1 lists the keys", 10)
            self.assertIn("1 of 12", key_help)
            # "Resumed" may be overtaken by O's answer before the worker sends it: the
            # newest line replaces one not yet said, as it cuts one being said.
            said = sd.texts()
            self.assertEqual([t for t in said if t != "Resumed"], [SENTENCE, key_help, SENTENCE])
            self.assertLessEqual(said.count("Resumed"), 1)
            commands = [c.upper() for c in sd.commands()]
            self.assertIn("SET SELF PRIORITY TEXT", commands)
            self.assertFalse([c for c in commands if c.startswith(("SET SELF RATE", "SET SELF VOICE",
                                                                   "SET SELF LANGUAGE", "SET SELF SYNTHESIS"))],
                             "the player's own voice, language and rate")
            self.assertGreaterEqual(commands.count("CANCEL SELF"), 3, "each line cuts the one before")
            self.assertFalse(self.heard(g, "facing_north") or self.heard(g, "keys_f1"),
                             "the game's voice stays silent")

            g = self.o_and_f1("game", sd.address, game_voice=True)
            self.assertEqual(sd.texts(), said, "nothing more with speech = game")
            self.assertTrue(self.heard(g, "facing_north") and self.heard(g, "keys_f1"))

    def test_without_a_server_the_game_says_so_once_and_speaks_itself(self):
        g = self.o_and_f1("system", "unix_socket:" + os.path.join(self.root, "no", "such.sock"), game_voice=True)
        out = g.output()
        self.assertEqual(len(re.findall(self.caption("speech_unavailable"), out)), 1, out[-1500:])
        self.assertEqual(len(re.findall(r"(?m)^Narrator: Facing north", out)), 2)
        self.assertTrue(self.heard(g, "facing_north") and self.heard(g, "keys_f1"))

    def test_the_menu_speaks_through_system_speech(self):
        env = {"XDG_CONFIG_HOME": self.config("system")}
        with FakeSpeechd(os.path.join(self.root, "menu.sock")) as sd:
            env["SPEECHD_ADDRESS"] = sd.address
            with lib.Xvfb() as x, lib.Game("fullgame", ["--menu", "--captions", "--no-hrtf"], display=x.display,
                                           cwd=self.root, hrtf=False, env=env) as g:
                g.find_window()
                g.wait_for(self.caption("menu_new_game"), 60)
                sd.wait_for_text(r"^New game\. 1 of \d$", 30)
                g.press_heard("down", self.caption("menu_chase_alone"), timeout=30)
                sd.wait_for_text(r"^Chase alone\. 2 of \d$", 30)
                g.press("escape", 0.2)
                self.assertEqual(g.wait_exit(30), 0, g.err[-800:])
            self.assertFalse(self.heard(g, "menu_new_game"), "the game's voice stays silent")

    def notices(self, g):
        return len(re.findall(self.caption("speech_unavailable"), g.output()))

    def assert_ends_at_once(self, g):
        """Escape: status 0, within the exit's bound, every game thread stopped."""
        pressed = time.monotonic()
        g.press("escape", 0.2)
        self.assertEqual(g.wait_exit(30), 0, g.err[-800:])
        lib.log("Escape to the end of the process: %.2f s" % (time.monotonic() - pressed))
        self.assertNotIn("did not stop in time", g.err)
        self.assertNotIn("did not finish closing", g.err)

    def test_a_server_that_never_answers_leaves_the_menu_speaking_and_escape_working(self):
        with FakeSpeechd(os.path.join(self.root, "mute.sock"), answers=False) as sd:
            env = {"XDG_CONFIG_HOME": self.config("system"), "SPEECHD_ADDRESS": sd.address}
            with lib.Xvfb() as x, lib.Game("fullgame", ["--menu", "--captions", "--no-hrtf"], display=x.display,
                                           cwd=self.root, hrtf=False, env=env) as g:
                g.find_window()
                g.live()
                g.wait_for(self.caption("menu_new_game"), 60)
                # The connection never answers: once its time is up, the notice and the
                # entry in the game's voice.
                g.wait_for(self.caption("speech_unavailable"), 30)
                notice = g.wait_for_tone(TONES["speech_unavailable"], 0.005, timeout=30)
                g.wait_for_tone(TONES["menu_new_game"], 0.005, timeout=30, since=notice)
                mark = g.mark()
                g.press("down")
                g.wait_for(self.caption("menu_chase_alone"), 30, since=mark)
                g.wait_for_tone(TONES["menu_chase_alone"], 0.005, timeout=30)
                self.assert_ends_at_once(g)
            self.assertGreaterEqual(sd.connections(), 1, "the game did reach the server")
            self.assertEqual(sd.texts(), [], "the server never took a word")
        self.assertEqual(self.notices(g), 1, g.output()[-1500:])

    def test_a_server_killed_mid_run_hands_the_words_back_to_the_game_voice(self):
        with FakeSpeechd(os.path.join(self.root, "killed.sock")) as sd:
            env = {"XDG_CONFIG_HOME": self.config("system"), "SPEECHD_ADDRESS": sd.address}
            with lib.Xvfb() as x, lib.Game("fullgame", ["--captions", "--no-hrtf"], display=x.display,
                                           cwd=self.root, hrtf=False, env=env) as g:
                g.find_window()
                g.live()
                g.wait_for_tone(TONES["agua_loop"], 1e-4, timeout=60)  # the hero stands at the start
                g.press_heard("o", r"(?m)^Narrator: " + re.escape(SENTENCE) + "$", timeout=30)
                sd.wait_for_text("^" + re.escape(SENTENCE) + "$", 10)
                sd.kill()
                g.press_heard("f1", self.caption("keys_f1"), timeout=30)
                g.wait_for(self.caption("speech_unavailable"), 30)
                notice = g.wait_for_tone(TONES["speech_unavailable"], 0.005, timeout=30)
                g.wait_for_tone(TONES["keys_f1"], 0.005, timeout=30, since=notice)
                mark = g.mark()
                g.press("o")
                g.wait_for(r"(?m)^Narrator: Facing", 30, since=mark)
                g.wait_for_tone(TONES["facing_north"], 0.005, timeout=30)
                self.assert_ends_at_once(g)
            self.assertEqual(sd.texts(), [SENTENCE])
        self.assertEqual(self.notices(g), 1, g.output()[-1500:])

    def test_comma_after_two_chase_calls_says_the_first_again(self):
        with lib.Xvfb() as x, lib.Game("qtechapter", ["--debug-view", "--captions", "--no-hrtf"],
                                       display=x.display, cwd=self.root, hrtf=False) as g:
            g.find_window()
            rec = g.live()
            g.enter_until_stage(timeout=30, then=1.0)
            g.wait_for(self.caption("qte_1"), 30)
            first = g.wait_for_tone(TONES["qte_1"], 0.005, timeout=30)
            rec.wait_until(first + SECONDS["qte_1"])
            g.press_heard("space", self.caption("qte_2"), timeout=15)
            second = g.wait_for_tone(TONES["qte_2"], 0.005, timeout=30)
            rec.wait_until(second + SECONDS["qte_2"])
            g.press_heard("comma", self.caption("qte_1"), timeout=15)
            again = g.wait_for_tone(TONES["qte_1"], 0.005, timeout=30, since=second + SECONDS["qte_2"])
            lib.log("qte 1 at %.2f s, qte 2 at %.2f s, qte 1 again at %.2f s" % (first, second, again))
            self.assertGreater(again, second)
            g.press("escape", 0.2)
            g.wait_exit(30)


if __name__ == "__main__":
    lib.main()
