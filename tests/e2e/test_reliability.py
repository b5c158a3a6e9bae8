"""The ways out that are not the player's choice: the display going away under the
game window, the terminal hanging up under the terminal keyboard, and a crash; and
a broken pipe, which is not one.

Each ends the game in order: the player's terminal is given back as it was, the
audio device is closed (OpenAL Soft's wave backend writes the recording's sizes
into its header only then), and the process dies of the signal that stands for
what happened, so that whoever started it can tell."""

import fcntl
import os
import resource
import signal
import shutil
import struct
import tempfile
import termios
import time
import unittest

import lib
from test_faults import assert_device_closed

F_GETPIPE_SZ = 1032  # fcntl's request for a pipe's capacity (Linux)
WATER = 2300  # the water's loop in the test sound folder: the stage is playing
HEARD = 2e-3  # a tone's level (0..1) when its clip sounds


def cpu_seconds(pid):
    """Processor time used so far by every thread of `pid` (also once it has ended
    and not yet been waited for), and its state letter, from /proc."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK"), fields[0]


class ReliabilityTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # A crash's default action may write a core file: not here.
        resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
        cls.root = tempfile.mkdtemp(prefix="darkwell-reliability-")
        lib.make_tone_pack(cls.root, {"agua_loop": WATER}, seconds={"agua_loop": 1.0})

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    def start_stage_on_terminal(self, g):
        """Gets a game on the terminal keyboard through its short opening to the stage."""
        g.wait_for_raw_terminal()
        g.wait_for(r"En teclado", timeout=20)
        g.wait_for_tone(WATER, HEARD, timeout=20)

    # ---- the display goes away -------------------------------------------
    def test_display_lost_mid_play_ends_as_a_hang_up(self):
        # The X server ends alone (it crashed), or together with a hang-up signal (the
        # player's session ends): the game then closes Allegro as the display goes.
        for with_signal in (False, True):
            with self.subTest(with_hang_up_signal=with_signal):
                x = lib.Xvfb().__enter__()
                try:
                    with lib.Game("fullgame", ["--debug-view"], display=x.display, cwd=self.root) as g:
                        g.find_window()
                        g.wait_for(r"En teclado", timeout=20)
                        g.wait_for_tone(WATER, HEARD, timeout=20)
                        if with_signal:
                            os.kill(g.proc.pid, signal.SIGHUP)
                        x.proc.kill()
                        x.proc.wait(5)
                        status = g.wait_exit(15)
                        lib.log("display lost: status %s, stderr %r" % (status, g.err.strip()))
                        self.assertEqual(status, -signal.SIGHUP, "ended as a hang-up: " + g.err)
                        if not with_signal:
                            self.assertIn("darkwell: lost the display", g.err)
                        self.assertNotIn("did not stop in time", g.err, "every game thread stopped")
                        assert_device_closed(self, g.wav_path)
                finally:
                    x.__exit__(None, None, None)

    # ---- the terminal hangs up -------------------------------------------
    def test_terminal_hang_up_ends_the_game_without_spinning(self):
        with lib.Game("fullgame", ["--keyboard", "terminal", "--debug-view"], terminal=True,
                      cwd=self.root) as g:
            self.start_stage_on_terminal(g)
            g.key_down("up")  # a key held as the connection drops
            before, _ = cpu_seconds(g.proc.pid)
            hung_up = time.monotonic()
            os.close(g.master)  # the player's connection drops
            # An ended process keeps its processor time until it is waited for (the
            # harness may wait for it first: then the last look counts).
            deadline = hung_up + 10
            after, state = before, "R"
            while state != "Z":
                self.assertLess(time.monotonic(), deadline, "the game did not end after the hang-up")
                time.sleep(0.02)
                try:
                    after, state = cpu_seconds(g.proc.pid)
                except FileNotFoundError:
                    break
            took = time.monotonic() - hung_up
            status = g.wait_exit(5)
            lib.log("hang-up: ended %.2f s later, using %.2f s of processor; status %s; stderr %r"
                    % (took, after - before, status, g.err.strip()))
            self.assertEqual(status, -signal.SIGHUP, g.err)
            # A reader spinning on the hung-up terminal would take a whole core.
            self.assertLess(after - before, 1.0, "the game used the processor after the hang-up")
            assert_device_closed(self, g.wav_path)

    # ---- a crash ----------------------------------------------------------
    # Every signal whose default action ends the process (with a core dump or not),
    # but the four the exit takes itself (test_faults.py) and SIGPIPE (ignored, below).
    CRASH_SIGNALS = [signal.SIGABRT,  # where an uncaught exception ends (std::terminate calls abort)
                     signal.SIGSEGV, signal.SIGBUS, signal.SIGFPE, signal.SIGILL, signal.SIGTRAP,
                     signal.SIGSYS, signal.SIGXCPU, signal.SIGXFSZ,
                     signal.SIGALRM, signal.SIGUSR1, signal.SIGUSR2, signal.SIGPROF, signal.SIGVTALRM,
                     signal.SIGIO, signal.SIGPWR, signal.SIGSTKFLT, signal.SIGRTMIN, signal.SIGRTMAX]

    def test_a_crash_gives_the_terminal_back(self):
        for sig in self.CRASH_SIGNALS:
            # The first two mid-play; the rest as soon as the keys are on.
            mid_play = sig in (signal.SIGABRT, signal.SIGSEGV)
            with self.subTest(signal=signal.Signals(sig).name):
                with lib.Game("fullgame", ["--keyboard", "terminal", "--debug-view"], terminal=True,
                              cwd=self.root, record=mid_play) as g:
                    before = termios.tcgetattr(g.slave)
                    if mid_play:
                        self.start_stage_on_terminal(g)
                    else:
                        g.wait_for_raw_terminal()
                    os.kill(g.proc.pid, sig)
                    status = g.wait_exit(10)
                    lib.log("signal %d: status %s" % (sig, status))
                    self.assertEqual(status, -sig, g.err)
                    self.assertEqual(termios.tcgetattr(g.slave), before, "the terminal must be given back")

    # ---- an exit that hangs -----------------------------------------------
    EXIT_TIME_LIMIT = 5.0  # seconds, as the game's own
    EXIT_SLACK = 0.5  # seconds: the signal's delivery and the wait for the process, not the exit's

    def game_whose_device_never_closes(self):
        """A game on the terminal keyboard whose sound device never finishes closing,
        as with a sound server that never answers: the wave backend records into a
        pipe that nobody reads, so its mixer stays blocked writing, and closing the
        device waits for the mixer for ever. Returns the game, its keys on, and the
        terminal's settings before the game changed them."""
        folder = tempfile.mkdtemp(prefix="darkwell-hang-")
        self.addCleanup(shutil.rmtree, folder, True)
        pipe = os.path.join(folder, "mix.wav")
        os.mkfifo(pipe)
        reader = os.open(pipe, os.O_RDONLY | os.O_NONBLOCK)  # the device's open waits for a reader
        self.addCleanup(os.close, reader)
        conf = os.path.join(folder, "alsoft.conf")
        with open(conf, "w") as f:
            f.write("[general]\ndrivers=wave\n[wave]\nfile=%s\n" % pipe)
        g = lib.Game("fullgame", ["--keyboard", "terminal"], terminal=True, cwd=self.root,
                     env={"ALSOFT_CONF": conf, "ALSOFT_DRIVERS": "wave"})
        self.addCleanup(g.close)
        before = termios.tcgetattr(g.slave)
        g.wait_for_raw_terminal()
        # Until the pipe is full: from then on the mixer waits in its write.
        capacity = fcntl.fcntl(reader, F_GETPIPE_SZ)
        deadline = time.monotonic() + 20
        while struct.unpack("i", fcntl.ioctl(reader, termios.FIONREAD, b"\0\0\0\0"))[0] < capacity:
            self.assertLess(time.monotonic(), deadline, "the recording never filled its pipe")
            self.assertIsNone(g.proc.poll(), g.err)
            time.sleep(0.02)
        return g, before

    def test_an_exit_whose_clean_up_hangs_ends_within_its_time_limit(self):
        g, before = self.game_whose_device_never_closes()
        os.kill(g.proc.pid, signal.SIGTERM)
        asked = time.monotonic()
        status = g.wait_exit(self.EXIT_TIME_LIMIT + 20)
        took = time.monotonic() - asked
        lib.log("hanging clean-up: ended %.2f s after SIGTERM, status %s, stderr %r" % (took, status, g.err.strip()))
        self.assertEqual(status, -signal.SIGTERM, "ended by the signal that asked: " + g.err)
        self.assertIn("did not finish closing within 5.0 s", g.err)
        # README and the manual page: closing never takes more than 5 seconds. Beyond
        # them only the signal's way to the game's exit and this test's wait for the
        # ended process (it looks every 50 ms).
        self.assertLessEqual(took, self.EXIT_TIME_LIMIT + self.EXIT_SLACK,
                             "the exit outlasted the 5 s README and the manual page promise")
        self.assertEqual(termios.tcgetattr(g.slave), before, "the terminal must be given back")

    def test_the_game_is_saved_before_a_device_that_never_closes(self):
        # Started without the menu: the story's save comes before the device's close
        # whatever order the start-up met them in, so a stalled device loses nothing.
        g, _ = self.game_whose_device_never_closes()
        save = os.path.join(g.state_home, "darkwell", "save.ini")
        self.assertFalse(os.path.exists(save), "nothing saved before the exit")
        os.kill(g.proc.pid, signal.SIGTERM)
        status = g.wait_exit(self.EXIT_TIME_LIMIT + 20)
        self.assertEqual(status, -signal.SIGTERM, g.err)
        self.assertIn("did not finish closing", g.err, "the device stalled the exit")
        self.assertTrue(os.path.exists(save), "the game was saved before the stalled close: " + g.err)
        with open(save, encoding="utf-8") as f:
            self.assertIn("hero_x = ", f.read())

    def test_a_second_exit_signal_ends_a_hanging_exit_at_once(self):
        for first, second in ((signal.SIGTERM, signal.SIGINT), (signal.SIGINT, signal.SIGHUP),
                              (signal.SIGHUP, signal.SIGTERM)):
            with self.subTest(first=first.name, second=second.name):
                g, before = self.game_whose_device_never_closes()
                os.kill(g.proc.pid, first)
                deadline = time.monotonic() + 10
                while "darkwell: stopped by" not in g.err:  # the exit has begun
                    self.assertLess(time.monotonic(), deadline, "the first signal was not heard: " + g.err)
                    time.sleep(0.02)
                os.kill(g.proc.pid, second)
                asked = time.monotonic()
                status = g.wait_exit(self.EXIT_TIME_LIMIT + 20)
                took = time.monotonic() - asked
                lib.log("second signal: ended %.2f s after it, status %s" % (took, status))
                # Death by the second signal is the proof that it, not the time limit, ended it.
                self.assertEqual(status, -second, g.err)
                self.assertIn("stopped at once", g.err)
                self.assertNotIn("did not finish closing", g.err)
                self.assertEqual(termios.tcgetattr(g.slave), before, "the terminal must be given back")

    def test_a_broken_pipe_does_not_end_the_game(self):
        # SIGPIPE comes from writing to a pipe or socket nobody reads any more (the
        # game's output piped into a program that ended): the write fails, the game
        # plays on.
        with lib.Game("fullgame", ["--keyboard", "terminal", "--debug-view"], terminal=True,
                      cwd=self.root) as g:
            before = termios.tcgetattr(g.slave)
            self.start_stage_on_terminal(g)
            os.kill(g.proc.pid, signal.SIGPIPE)
            self.assertEqual(g.step("up"), (12, 6), "the game plays on")
            g.key_down("escape")
            self.assertEqual(g.wait_exit(10), 0, g.err)
            self.assertEqual(termios.tcgetattr(g.slave), before)


if __name__ == "__main__":
    unittest.main(verbosity=2)
