"""Speech that never goes mute, the interface voice's speeds and R, end to end on the
real program under Xvfb with the mix recorded (each clip the test listens for is a
tone of its own in a test sound folder; tests/e2e/fake_speechd.py stands for
speech-dispatcher):

- A settings file with speech = none and captions = off, no speech-dispatcher: the
  menu speaks anyway, after saying why; V in the menu tries system speech (the notice,
  the game's voice stays), V again chooses captions only (said in the game's voice, and
  from then on the captions print); the file then holds captions = on. The next start
  prints the menu, and V brings the game's voice back.
- The same file with a speech-dispatcher: V in the menu reaches it at once ("System
  voice." as text), the file says system, and the menu's next entry goes to it.
- R after O says O's answer again (caption and clip), not the story's last line.
- --voice-speed fast plays the menu's fast copies; Settings' Voice speed moves to
  faster, heard at once; menu_places = off leaves every place unsaid."""

import os
import re
import subprocess
import tempfile
import time

import lib
from fake_speechd import FakeSpeechd

TONES = {"menu_new_game": 600, "agua_loop": 800, "facing_north": 1000, "speech_mute_start": 1200,
         "speech_unavailable": 1400, "speech_none_chosen": 1600, "speech_game": 1800}
SECONDS = {"menu_new_game": 0.5, "agua_loop": 1.0, "facing_north": 0.5, "speech_mute_start": 0.6,
           "speech_unavailable": 0.5, "speech_none_chosen": 0.5, "speech_game": 0.5}
# The menu's first entry at each faster speed: a tone of its own.
SPEED_TONES = {"fast": 2200, "faster": 2600}
SENTENCE = "Facing north. She is to your right, two steps away."
NO_SERVER = "unix_socket:/nonexistent/darkwell/speechd.sock"


def tone_file(path, freq, seconds):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    subprocess.run(["sox", "-R", "-n", "-b", "16", "-e", "signed-integer", "-c", "1", "-r", "44100", "-t", "wavpcm",
                    path, "synth", str(seconds), "sine", str(freq), "vol", "0.5"], check=True)


class SpeechChoiceTest(lib.TonePackTest):
    PREFIX = "darkwell-speech-choice-"
    TONES = TONES
    SECONDS = SECONDS

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        rel = lib.clip_paths()["menu_new_game"][len("./"):]  # sounds/menu/new game.wav
        for speed, freq in SPEED_TONES.items():
            tone_file(os.path.join(cls.root, "sounds", speed, rel[len("sounds/"):]), freq, 0.5)

    def config(self, text):
        config = tempfile.mkdtemp(prefix="config-", dir=self.root)
        os.makedirs(os.path.join(config, "darkwell"))
        with open(os.path.join(config, "darkwell", "settings.ini"), "w") as f:
            f.write(text)
        return config

    def settings(self, config):
        with open(os.path.join(config, "darkwell", "settings.ini")) as f:
            return dict(re.findall(r"(?m)^(\w+) = (\S+)", f.read()))

    def wait_for_setting(self, config, name, value, timeout=30):
        """The file says `name = value` (written off the key thread, a moment after the key)."""
        deadline = time.monotonic() + timeout
        while self.settings(config).get(name) != value:
            if time.monotonic() > deadline:
                self.fail("the settings file never said %s = %s: %r" % (name, value, self.settings(config)))
            time.sleep(0.05)

    def menu(self, config, address, args=()):
        env = {"XDG_CONFIG_HOME": config, "SPEECHD_ADDRESS": address}
        return lib.Game("fullgame", ["--menu", "--no-hrtf"] + list(args), display=self.x.display, cwd=self.root,
                        hrtf=False, env=env)

    def setUp(self):
        self.x = lib.Xvfb()
        self.x.__enter__()

    def tearDown(self):
        self.x.__exit__(None, None, None)

    def test_a_mute_file_speaks_and_v_never_leaves_the_player_without_words(self):
        config = self.config("speech = none\ncaptions = off\n")
        with self.menu(config, NO_SERVER) as g:
            g.find_window()
            g.live()
            told = g.wait_for_tone(TONES["speech_mute_start"], 0.005, timeout=60)
            g.wait_for_tone(TONES["menu_new_game"], 0.005, timeout=30, since=told)
            self.assertNotIn(self.captions["menu_new_game"][0], g.output(), "no captions printed yet")
            g.press("v")  # system speech, tried: not there
            unreachable = g.wait_for_tone(TONES["speech_unavailable"], 0.005, timeout=30)
            g.press("v")  # on to captions only, said in the game's voice
            g.wait_for_tone(TONES["speech_none_chosen"], 0.005, timeout=30, since=unreachable)
            g.wait_for(self.caption("speech_none_chosen"), 30)
            g.press_heard("down", self.caption("menu_chase_alone"), timeout=30)
            self.wait_for_setting(config, "captions", "on")
            g.press("escape", 0.2)
            self.assertEqual(g.wait_exit(30), 0, g.err[-800:])
        self.assertEqual(self.settings(config).get("speech"), "none")

        # The next start reads the menu out as captions, and V brings the voice back.
        with self.menu(config, NO_SERVER) as g:
            g.find_window()
            g.live()
            g.wait_for(self.caption("menu_new_game"), 60)
            g.press("v")
            g.wait_for_tone(TONES["speech_game"], 0.005, timeout=30)
            self.wait_for_setting(config, "speech", "game")
            mark = g.mark()
            g.press("down")
            g.wait_for(self.caption("menu_chase_alone"), 30, since=mark)
            g.press("escape", 0.2)
            self.assertEqual(g.wait_exit(30), 0, g.err[-800:])
        self.assertNotIn(self.captions["speech_mute_start"][0], g.output(), "captions printed: nothing to mend")
        self.assertEqual(self.settings(config).get("captions"), "on")

    def test_v_in_the_menu_reaches_system_speech_at_once(self):
        config = self.config("speech = none\ncaptions = off\n")
        with FakeSpeechd(os.path.join(self.root, "speechd.sock")) as sd:
            with self.menu(config, sd.address, ["--captions"]) as g:
                g.find_window()
                g.wait_for(self.caption("menu_new_game"), 60)
                g.press("v")  # from captions only: the game's voice
                g.wait_for(r"(?m)^Narrator: Game voice\.$", 30)
                g.press("v")  # system speech, tried now and heard there
                sd.wait_for_text(r"^System voice\.$", 30)
                g.wait_for(r"(?m)^Narrator: System voice\.$", 30)
                self.wait_for_setting(config, "speech", "system")
                g.press("down")
                sd.wait_for_text(r"^Chase alone\. 2 of \d$", 30)
                g.press("escape", 0.2)
                self.assertEqual(g.wait_exit(30), 0, g.err[-800:])
        self.assertNotIn(self.captions["speech_unavailable"][0], g.output())

    def test_r_after_o_says_os_answer_again(self):
        with lib.Game("fullgame", ["--captions", "--no-hrtf"], display=self.x.display, cwd=self.root,
                      hrtf=False) as g:
            g.find_window()
            g.live()
            g.wait_for_tone(TONES["agua_loop"], 1e-4, timeout=60)  # the hero stands at the start
            g.press_heard("o", r"(?m)^Narrator: " + re.escape(SENTENCE) + "$", timeout=30)
            first = g.wait_for_tone(TONES["facing_north"], 0.005, timeout=30)
            # R once O's answer has ended, so that only R's saying can sound from then on.
            rec = g.live()
            rec.wait_until(first + SECONDS["facing_north"])
            pressed = rec.seconds()
            mark = g.mark()
            g.press("r")
            g.wait_for(r"(?m)^Narrator: " + re.escape(SENTENCE) + "$", 30, since=mark)
            g.wait_for_tone(TONES["facing_north"], 0.005, timeout=30, since=pressed)
            g.press("escape", 0.2)
            self.assertEqual(g.wait_exit(30), 0, g.err[-800:])

    def test_the_voice_speed_and_places_left_out(self):
        config = self.config("menu_places = off\n")
        with self.menu(config, NO_SERVER, ["--captions", "--voice-speed", "fast"]) as g:
            g.find_window()
            g.live()
            g.wait_for(self.caption("menu_new_game"), 60)
            fast = g.wait_for_tone(SPEED_TONES["fast"], 0.005, timeout=30)
            g.press_heard("s", self.caption("menu_settings"), timeout=30)
            g.press_heard("enter", self.caption("settings_volume"), timeout=30)
            for entry in ("settings_ambience", "settings_compass", "settings_captions", "settings_speech",
                          "settings_voice_speed"):
                g.press_heard("down", self.caption(entry), timeout=30)
            g.press_heard("right", self.caption("voice_faster"), timeout=30)
            self.wait_for_setting(config, "voice_speed", "faster")
            g.press_heard("escape", self.caption("menu_settings"), timeout=30)
            g.press_heard("home", self.caption("menu_new_game"), timeout=30)
            g.wait_for_tone(SPEED_TONES["faster"], 0.005, timeout=30, since=fast)
            g.press("escape", 0.2)
            self.assertEqual(g.wait_exit(30), 0, g.err[-800:])
        self.assertIsNone(re.search(r"(?m)^\d+ of \d+$", g.output()), "no place said: " + g.output()[-800:])
        self.assertEqual(self.settings(config).get("menu_places"), "off")


if __name__ == "__main__":
    lib.main()
