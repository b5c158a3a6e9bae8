"""speech = system on Windows, end to end under Wine and Xvfb on darkwell.exe from the
unpacked zip (scripts/build-windows), keys sent to its window with xdotool, the mix
recorded (as in wine_tests.py):

- --help says what system speech is on Windows.
- The zip carries NVDA's controller client unmodified (nvdaControllerClient64.dll, the
  checksum of third_party/) with its licence, and nothing of these tests.
- One game run, with speech = system, a tone pack and two stand-ins built here with
  mingw from tests/windows/: nvdaControllerClient64.dll in place of the real one in this
  run's copy of the unpacked zip (it writes each call to a file), and a program showing
  a window of class "wxWindowClassNR" titled "NVDA", which is how the game tells NVDA
  runs. While that window is up, the menu's entries and O's sentence reach "NVDA" as
  text, each new line after a cancel (a key cuts what is said), and the game's voice
  stays silent. Once it is gone, the game asks NVDA nothing more, tries the Windows
  voice (Wine's SAPI answers E_NOTIMPL: its "stub" note on Wine's debug channel shows
  the try), says once that system speech could not be reached, and speaks in its own
  voice.

    python3 tests/e2e/wine_speech_tests.py [zip]

Skipped (exit 0) without Wine, xdotool, Xvfb, mingw or a zip; with
DARKWELL_WINDOWS_TEST=required (CI) that fails instead."""

import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import zipfile

import lib
import wine_tests
from wine_tests import WineGame, WinePrefix

HERE = os.path.dirname(os.path.abspath(__file__))
STAND_INS = os.path.join(lib.REPO, "tests", "windows")
NVDA_DLL = "nvdaControllerClient64.dll"
TONES = {"menu_new_game": 600, "menu_chase_alone": 800, "agua_loop": 1000, "facing_north": 1200,
         "keys_f1": 1400, "speech_unavailable": 1600}
SECONDS = {"agua_loop": 1.0, "facing_north": 0.5, "keys_f1": 0.5, "speech_unavailable": 0.5,
           "menu_new_game": 0.5, "menu_chase_alone": 0.5}
SENTENCE = "Facing north. She is to your right, two steps away."


def build_stand_ins(out):
    """The stand-in client DLL and the NVDA window program, built into `out`."""
    gcc = wine_tests.mingw_gcc()
    dll = os.path.join(out, NVDA_DLL)
    window = os.path.join(out, "nvda_window.exe")
    subprocess.run([gcc, "-O2", "-Wall", "-shared", "-static-libgcc", "-o", dll,
                    os.path.join(STAND_INS, "nvda_stand_in.c")], check=True)
    subprocess.run([gcc, "-O2", "-Wall", "-municode", "-static-libgcc", "-o", window,
                    os.path.join(STAND_INS, "nvda_window.c")], check=True)
    return dll, window


def shipped_nvda_checksum():
    with open(os.path.join(lib.REPO, "third_party", "SHA256SUMS")) as f:
        for line in f:
            digest, name = line.split()
            if name.endswith("/" + NVDA_DLL):
                return digest
    raise AssertionError("third_party/SHA256SUMS names no " + NVDA_DLL)


class NvdaLog:
    """The stand-in client's record of the calls the game made, one a line."""

    def __init__(self, path):
        self.path = path

    def lines(self, since=0):
        try:
            with open(self.path, encoding="utf-8") as f:
                return f.read().splitlines()[since:]
        except FileNotFoundError:
            return []

    def mark(self):
        return len(self.lines())

    def wait_for(self, pattern, timeout, since=0):
        """Waits until a line after `since` matches; returns its index (from `since`)."""
        rx = re.compile(pattern)
        deadline = time.monotonic() + timeout
        while True:
            for i, line in enumerate(self.lines(since)):
                if rx.search(line):
                    return i
            if time.monotonic() > deadline:
                raise AssertionError("NVDA was never sent %r; it got:\n%s"
                                     % (pattern, "\n".join(self.lines()[-30:])))
            time.sleep(0.05)


class NvdaWindow:
    """The stand-in NVDA window, a program of its own under Wine."""

    def __init__(self, exe, env, folder):
        self.stop_file = os.path.join(folder, "nvda-window.stop")
        self.proc = subprocess.Popen([WineGame.prefix.wine, exe, "Z:" + self.stop_file], env=env,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True)
        self.shown = threading.Event()
        self.out = []

        def read():
            for line in self.proc.stdout:
                self.out.append(line.strip())
                if line.strip() == "shown":
                    self.shown.set()

        threading.Thread(target=read, daemon=True).start()

    def wait_shown(self, timeout=60):
        deadline = time.monotonic() + timeout
        while not self.shown.wait(0.1):
            if self.proc.poll() is not None or time.monotonic() > deadline:
                raise AssertionError("the NVDA window did not show (status %s)" % self.proc.poll())

    def stop(self, timeout=60):
        """Destroys the window and waits for its program to end."""
        if self.proc.poll() is not None:
            return
        open(self.stop_file, "w").close()
        try:
            self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait(5)
            raise AssertionError("the NVDA window did not close")


class WineSpeechTest(lib.TonePackTest):
    zip_path = None  # set by main()

    PREFIX = "darkwell-wine-speech-"
    TONES = TONES
    SECONDS = SECONDS

    def test_the_zip_carries_nvdas_client_unmodified_with_its_licence(self):
        with zipfile.ZipFile(self.zip_path) as z:
            names = z.namelist()
            (dll,) = [n for n in names if n.endswith("/" + NVDA_DLL)]
            self.assertEqual(dll.count("/"), 1, "beside darkwell.exe")
            self.assertEqual(hashlib.sha256(z.read(dll)).hexdigest(), shipped_nvda_checksum())
            licence = [n for n in names if n.endswith("/nvdaControllerClient64-LICENSE.txt")]
            self.assertEqual(len(licence), 1, names)
            self.assertEqual(licence[0].count("/"), 1, "beside the DLL")
            self.assertIn("LESSER GENERAL PUBLIC LICENSE", z.read(licence[0]).decode("utf-8", "replace").upper())
            readme = z.read(next(n for n in names if n.endswith("/README.txt"))).decode("utf-8")
            self.assertIn(NVDA_DLL, readme)
        self.assertFalse([n for n in names if "nvda_window" in n or "stand_in" in n], names)

    def test_help_says_what_system_speech_is_on_windows(self):
        exe = os.path.join(WineGame.folder, "darkwell.exe")
        env = dict(os.environ, **WineGame.prefix.env, ALSOFT_DRIVERS="null")
        env.pop("DISPLAY", None)
        done = subprocess.run([WineGame.prefix.wine, exe, "--help"], env=env, capture_output=True, timeout=120,
                              cwd=tempfile.gettempdir())
        WineGame.prefix.settle()
        self.assertEqual(done.returncode, 0, done.stderr[-400:])
        text = " ".join(done.stdout.decode("utf-8", "replace").split())
        self.assertIn("your system voice (your screen reader, NVDA or JAWS, at its own voice and rate; "
                      "the Windows voice when none runs)", text)
        self.assertNotIn("speech-dispatcher", text)

    def test_nvda_gets_the_words_while_it_runs_and_the_game_voice_after(self):
        work = tempfile.mkdtemp(prefix="nvda-", dir=self.root)
        dll, window_exe = build_stand_ins(work)
        shutil.copy(dll, os.path.join(WineGame.folder, NVDA_DLL))  # this run's copy of the unpacked zip
        nvda = NvdaLog(os.path.join(work, "nvda-calls.txt"))
        config = os.path.join(work, "config")
        os.makedirs(os.path.join(config, "darkwell"))
        with open(os.path.join(config, "darkwell", "settings.ini"), "w") as f:
            f.write("speech = system\n")
        # Wine's SAPI notes its Speak stub on its debug channel: the Windows voice was tried.
        env = {"XDG_CONFIG_HOME": config, "DARKWELL_NVDA_STAND_IN_LOG": "Z:" + nvda.path,
               "WINEDEBUG": "-all,fixme+sapi"}
        with lib.Xvfb() as x:
            window = NvdaWindow(window_exe, dict(os.environ, **WineGame.prefix.env, DISPLAY=x.display), work)
            try:
                window.wait_shown()
                with lib.Game("fullgame", ["--menu", "--captions", "--debug-view", "--no-hrtf"], display=x.display,
                              cwd=self.root, hrtf=False, env=env) as g:
                    try:
                        self.play(g, nvda, window)
                    finally:
                        window.stop()  # before the game's end waits for every process of the prefix
            finally:
                if window.proc.poll() is None:
                    window.proc.kill()

    def play(self, g, nvda, window):
        g.find_window()
        rec = g.live()
        # The menu's entries, each with its place; a key cuts the line before.
        g.wait_for(self.caption("menu_new_game"), 90)
        nvda.wait_for(r"^speakText New game\. 1 of \d+$", 30)
        for key, entry in (("down", r"Chase alone\. 2 of \d+"), ("up", r"New game\. 1 of \d+")):
            mark = nvda.mark()
            g.press(key)
            said = nvda.wait_for("^speakText " + entry + "$", 30, since=mark)
            self.assertIn("cancelSpeech", nvda.lines(mark)[:said], "%s cut what was said" % key)
        # New game, the opening skipped with Enter held until the hero stands; O's
        # sentence goes to NVDA.
        g.press("enter")
        g.hold_while("enter", r"En teclado", timeout=90)
        mark = nvda.mark()
        g.press_heard("o", r"(?m)^Narrator: " + re.escape(SENTENCE) + "$", timeout=30)
        said = nvda.wait_for("^speakText " + re.escape(SENTENCE) + "$", 30, since=mark)
        # What NVDA said is cut, then whether it runs is asked again, for this line.
        self.assertEqual(nvda.lines(mark)[max(0, said - 2):said], ["cancelSpeech", "testIfRunning"])
        while_nvda = rec.seconds()

        # NVDA closes: the next lines in the game's voice, after the notice, said once.
        window.stop()
        gone = nvda.mark()
        mark = g.mark()
        g.press("o")
        g.wait_for(r"(?m)^Narrator: Facing", 30, since=mark)
        g.wait_for(self.caption("speech_unavailable"), 30, since=mark)
        notice = g.wait_for_tone(TONES["speech_unavailable"], 0.005, timeout=30, since=while_nvda)
        g.wait_for_tone(TONES["facing_north"], 0.005, timeout=30, since=notice)
        # F1's list in the game's voice too; Escape closes it, and the next, pressed while
        # "resumed" is said, quits.
        g.press_heard("f1", self.caption("keys_f1"), timeout=30)
        g.wait_for_tone(TONES["keys_f1"], 0.005, timeout=30)
        g.press_heard("escape", self.caption("resumed"), timeout=30)
        g.press("escape", 0.2)
        self.assertEqual(g.wait_exit(60), 0, g.err[-800:])

        out = g.output()
        self.assertEqual(len(re.findall(self.caption("speech_unavailable"), out)), 1, out[-1500:])
        self.assertEqual([l for l in nvda.lines(gone) if l.startswith("speakText")], [],
                         "no line for NVDA once its window is gone")
        self.assertRegex(g.err, r"fixme:sapi:.*[Ss]peak", "the Windows voice was tried")
        wav = lib.Wav(g.wav_path)
        for clip in ("menu_new_game", "menu_chase_alone", "facing_north"):
            self.assertLess(lib.goertzel_level(wav, 0.0, while_nvda, TONES[clip]), 0.005,
                            "%s in the game's voice while NVDA ran" % clip)
        lib.log("NVDA was sent %d calls: %s" % (len(nvda.lines()), "; ".join(nvda.lines())))


def main():
    zip_path, wine, status = wine_tests.zip_to_test("wine_speech_tests", needs_mingw=True)
    if not zip_path:
        return status
    WineSpeechTest.zip_path = zip_path
    wine_tests.unpack(zip_path)
    WineGame.prefix = WinePrefix(wine)
    lib.Game = WineGame
    return wine_tests.run(unittest.defaultTestLoader.loadTestsFromTestCase(WineSpeechTest))


if __name__ == "__main__":
    sys.exit(main())
