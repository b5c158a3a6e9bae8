"""Faults and bad input, survived as a player needs: damaged sound files, no sound
at all (no sounds folder, no audio device), the game window losing the focus in
the middle of a step, and Ctrl+C or SIGTERM in each phase of the game.

Surviving means: no crash (a status of our own, or for a signal, death by that
same signal once the game has cleaned up), the game plays on where it can, the player is told once what is wrong, the terminal is given
back as it was, and the audio device is closed. OpenAL Soft's wave backend writes
the sizes into the recording's header only when the device is closed, so a
recording whose RIFF and data sizes match its length shows a clean close."""

import os
import shutil
import signal
import subprocess
import tempfile
import termios
import time
import unittest

import lib

RIVER = 700   # the chase's river loop in the test sound folder
INTRO = 900   # the opening clips, long enough that the opening lasts
HEARD = 2e-3  # a tone's level (0..1) when its clip sounds


def header_sizes(path):
    """(file length, RIFF size, data offset, data size) of a wave-backend recording."""
    with open(path, "rb") as f:
        data = f.read()
    riff = int.from_bytes(data[4:8], "little")
    pos = 12
    while pos + 8 <= len(data):
        size = int.from_bytes(data[pos + 4:pos + 8], "little")
        if data[pos:pos + 4] == b"data":
            return len(data), riff, pos + 8, size
        pos += 8 + size
    raise AssertionError("no data chunk in %s" % path)


def assert_device_closed(test, wav_path):
    """The wave backend fills in its header's sizes only when the device closes."""
    length, riff, offset, size = header_sizes(wav_path)
    test.assertEqual((riff, size), (length - 8, length - offset),
                     "the audio device was not closed: header sizes %s/%s for a file of %d bytes"
                     % (riff, size, length))


def play_chase_to_the_end(g, timeout=30):
    """Holds every chase key on the terminal (a key counts as held for half a second
    after its bytes) until the program ends; returns its status."""
    deadline = time.monotonic() + timeout
    while g.proc.poll() is None:
        if time.monotonic() > deadline:
            raise AssertionError("the chase did not end; stderr:\n" + g.err)
        for k in lib.CHASE_KEYS:
            g.key_down(k)
        time.sleep(0.1)
    return g.wait_exit(5)


class FaultsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.paths = lib.clip_paths()
        cls.tones = {"intro": INTRO, "jungla_rio_loop": RIVER,
                     "serpientes_loop": 500, "escarabajos_loop": 1100, "agua_loop": 2300}
        cls.root = tempfile.mkdtemp(prefix="darkwell-faults-")
        lib.make_tone_pack(cls.root, cls.tones, seconds={"intro": 20, "jungla_rio_loop": 1.0,
                                                         "serpientes_loop": 1.0, "escarabajos_loop": 1.0,
                                                         "agua_loop": 1.0})

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    # ---- damaged sound files ---------------------------------------------
    def test_damaged_clip_files_are_named_once_and_play_as_silence(self):
        # (damage, clip): a waited clip, a looping ambient clip, the footsteps.
        damages = [("empty", "intro"), ("truncated", "agua_loop"), ("not a WAV", "pasos")]
        for damage, clip in damages:
            with self.subTest(damage=damage, clip=clip):
                root = tempfile.mkdtemp(prefix="darkwell-damaged-")
                subprocess.run(["cp", "-r", os.path.join(self.root, "sounds"), root], check=True)
                victim = os.path.join(root, self.paths[clip][2:])
                with open(victim, "rb") as f:
                    data = f.read()
                with open(victim, "wb") as f:
                    if damage == "truncated":
                        f.write(data[:len(data) // 3])  # the header promises three times more
                    elif damage == "not a WAV":
                        f.write(b"This is not a sound file.\n" * 40)
                with lib.Game("fullgame", ["--keyboard", "terminal", "--debug-view"], terminal=True,
                              cwd=root) as g:
                    # The intro lasts 20 s: Enter gets through the opening.
                    g.enter_until_stage(timeout=15)
                    self.assertEqual(g.step("up"), (12, 6), "a step on the stage")
                    g.key_down("escape")
                    self.assertEqual(g.wait_exit(10), 0, g.err)
                    err = g.err
                shutil.rmtree(root, ignore_errors=True)
                lib.log("%s %s: %s" % (damage, clip, err.strip()))
                self.assertEqual(err.count(self.paths[clip]), 1, "the damaged file must be named once: " + err)
                self.assertEqual(err.count("darkwell:"), 1, err)
                # The other ambient loops sound on.
                wav = lib.Wav(g.wav_path)
                for other in ("serpientes_loop", "escarabajos_loop", "agua_loop"):
                    if other != clip:
                        level = lib.goertzel_level(wav, wav.duration - 1.5, wav.duration - 0.2,
                                                   self.tones[other])
                        self.assertGreater(level, HEARD, "%s must sound on" % other)

    # ---- no sound at all -------------------------------------------------
    def test_without_sounds_or_device_the_game_plays_on_silently(self):
        empty = tempfile.mkdtemp(prefix="darkwell-nosounds-")
        cases = [("no sounds folder", {}, "sound files are missing"),
                 ("no audio device", {"ALSOFT_DRIVERS": "no-such-driver"}, "no audio device could be opened")]
        for name, env, message in cases:
            with self.subTest(name):
                # fullgame: no clip to wait for, so the stage begins at once, unprompted.
                with lib.Game(lib.outside_build_tree("fullgame"), ["--keyboard", "terminal", "--debug-view"],
                              terminal=True, cwd=empty, record=False, env=env) as g:
                    g.wait_for(r"En teclado", timeout=5)
                    self.assertEqual(g.step("up"), (12, 6))
                    g.key_down("escape")
                    self.assertEqual(g.wait_exit(10), 0, g.err)
                    self.assertEqual(g.err.count(message), 1, g.err)
                # qtechapter: the silent chase still takes its keys and ends the game.
                with lib.Game(lib.outside_build_tree("qtechapter"), ["--keyboard", "terminal"], terminal=True,
                              cwd=empty, record=False, env=env) as g:
                    self.assertEqual(play_chase_to_the_end(g), 0, g.err)
                    self.assertEqual(g.err.count(message), 1, g.err)

    # ---- the window loses the focus mid-step -----------------------------
    def test_focus_lost_mid_step_stops_the_hero_after_that_step(self):
        with lib.Xvfb() as x, lib.Game("fullgame", ["--debug-view"], display=x.display, cwd=self.root,
                                       record=False) as g:
            g.find_window()
            g.enter_until_stage(timeout=30)
            other = subprocess.Popen(["xmessage", "-display", x.display, "another window"],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--classname", "xmessage"],
                                       env=g.env, capture_output=True, text=True, timeout=10)
                other_window = found.stdout.split()[0]
                mark = g.mark()
                g.key_down("up")  # held, and never let go in the game's window
                g.wait_for(r"PASO ADELANTE NO TOUCH", 10, since=mark)
                subprocess.run(["xdotool", "windowfocus", "--sync", other_window], env=g.env, check=True)
                g.wait_for(r"En el mapa soy 12,6\n", 10, since=mark)
                # The keyboard thread looks every 30 ms: a key still held in the game
                # would start the next step within a poll or two of the last one's end.
                time.sleep(1.0)
                after = g.output()[mark:]
                self.assertEqual(after.count("PASO ADELANTE"), 1, "the hero walked on:\n" + after[-800:])
                subprocess.run(["xdotool", "keyup", "Up"], env=g.env, check=True)
            finally:
                other.kill()
                other.wait()
            angle, px, pz, column, row = g.where()
            lib.log("after the focus loss: row %d, column %d at x %.2f, z %.2f" % (row, column, px, pz))
            self.assertEqual((row, column, px, pz), (12, 6, 13.0, 25.0), "one whole step, onto the cell centre")
            g.press("escape")
            self.assertEqual(g.wait_exit(10), 0, g.err)

    # ---- Ctrl+C and SIGTERM in each phase --------------------------------
    def test_signals_in_each_phase_end_the_game_cleanly(self):
        phases = ["opening", "exploring, mid-step", "exploring, window keyboard", "chase"]
        signals = [(signal.SIGINT, "stopped by Ctrl+C"), (signal.SIGTERM, "stopped by a signal")]
        for phase in phases:
            for sig, message in signals:
                with self.subTest(phase=phase, signal=sig.name):
                    self.signal_in_phase(phase, sig, message)

    def signal_in_phase(self, phase, sig, message):
        window = phase.endswith("window keyboard")
        program = "qtechapter" if phase == "chase" else "fullgame"
        keyboard = [] if window else ["--keyboard", "terminal"]
        x = lib.Xvfb().__enter__() if window else None
        try:
            with lib.Game(program, keyboard + ["--debug-view"], terminal=not window,
                          display=x.display if x else None, cwd=self.root) as g:
                before = None if window else termios.tcgetattr(g.slave)
                if phase == "opening":
                    g.wait_for_raw_terminal()  # keys are on: the 20 s intro is playing
                    g.wait_for_tone(INTRO, HEARD, timeout=15)
                elif phase == "chase":
                    g.wait_for_tone(RIVER, HEARD, timeout=15)  # the river loop starts the chase
                else:
                    g.enter_until_stage(timeout=30)
                    mark = g.mark()
                    g.press("up", 0.12)
                    g.wait_for(r"PASO ADELANTE NO TOUCH", 10, since=mark)
                os.kill(g.proc.pid, sig)
                status = g.wait_exit(10)
                lib.log("%s, %s: status %s, stderr %r" % (phase, sig.name, status, g.err.strip()))
                self.assertEqual(status, -sig, "no crash, and death by the signal itself: " + g.err)
                self.assertIn(message, g.err)
                if not window:
                    self.assertEqual(termios.tcgetattr(g.slave), before, "the terminal must be restored")
        finally:
            if x:
                x.__exit__(None, None, None)
        assert_device_closed(self, g.wav_path)


if __name__ == "__main__":
    unittest.main(verbosity=2)
