"""The Windows build end to end under Wine and Xvfb: darkwell.exe and darkwell-chase.exe
from the unpacked zip (scripts/build-windows), started from another folder, keys sent
to their "Darkwell" window with xdotool, the mix recorded by OpenAL Soft's wave backend
(its configuration named by a Z:\\ path).

The checks are the Linux end-to-end tests' own, run on the Windows programs: each
Linux test that these name starts its game through lib.Game, which here starts the
Windows program under Wine instead. On top of them, the real sound pack is found
beside the program and the opening is heard with its caption and no missing-sound
message. Each run's own settings folder (XDG_CONFIG_HOME of the Linux tests) is, for
that run, the prefix's %APPDATA%\\Darkwell, where the Windows build keeps its settings.

    python3 tests/e2e/wine_tests.py [zip] [part of a test name]...

The zip defaults to the newest build-windows/darkwell-*-windows-x64.zip. Without Wine,
xdotool, Xvfb or a zip it says so and exits 0 (skipped), or 1 with
DARKWELL_WINDOWS_TEST=required (scripts/test as root, as in CI). Names that select no
test fail the run. One Wine prefix serves the whole run."""

import atexit
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile

import lib

HERE = os.path.dirname(os.path.abspath(__file__))
PROGRAMS = {"fullgame": "darkwell.exe", "qtechapter": "darkwell-chase.exe"}

# The Linux tests run on the Windows programs (those of the terminal keyboard, POSIX
# signals and the Linux install are the Linux build's alone).
LINUX_TESTS = [
    "test_startup.StartupTest.test_enter_skips_the_opening_and_escape_ends_the_stage",
    # (The pause test's own P check reads how OpenAL Soft 1.19's wave writer restarts
    # its file after a pause; 1.24's goes on where it was: WindowsOnlyTest checks P.)
    "test_pause.PauseTest.test_escape_while_paused_quits",
    "test_words.WordsTest",
    "test_volume_settings.VolumeSettingsTest",
    "test_qtechapter.QteChapterTest",
    "test_hearing.HearingTest",
]


def wine_command():
    # The wine64 loader itself: /usr/bin/wine also looks for a 32-bit Wine and says so.
    for path in ("/usr/lib/wine/wine64", shutil.which("wine64") or "", shutil.which("wine") or ""):
        if path and os.access(path, os.X_OK):
            return path
    return None


class WinePrefix:
    """One Wine prefix in a temporary folder, made once (about 10 s)."""

    def __init__(self, wine):
        self.wine = wine
        self.path = tempfile.mkdtemp(prefix="darkwell-wine-")
        self.env = {"WINEPREFIX": self.path, "WINEDEBUG": "-all",
                    # No offer to install Mono or Gecko: the game needs neither.
                    "WINEDLLOVERRIDES": "mscoree,mshtml="}
        e = dict(os.environ, **self.env)
        e.pop("DISPLAY", None)
        t0 = time.monotonic()
        subprocess.run([shutil.which("wineboot") or "wineboot", "-i"], env=e, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
        atexit.register(self.close)
        # wineboot returns while the prefix's own processes (its desktop among them,
        # with no display) still run; a program started meanwhile joins that desktop
        # and cannot open a window. Wait until they have all ended.
        self.settle()
        lib.log("Wine prefix made in %.1f s" % (time.monotonic() - t0))

    def server(self, *args, timeout=120):
        server = shutil.which("wineserver") or "/usr/lib/wine/wineserver64"
        subprocess.run([server] + list(args), env=dict(os.environ, **self.env),
                       stderr=subprocess.DEVNULL, timeout=timeout)

    def settle(self):
        """Waits until every process of the prefix has ended and its server has
        stopped (saving the registry), so the next program starts a desktop of its
        own on its own display."""
        try:
            self.server("-w", timeout=120)
        except subprocess.TimeoutExpired:
            self.server("-k")

    def appdata(self):
        """%APPDATA% of the prefix's user, as a Linux path."""
        users = os.path.join(self.path, "drive_c", "users")
        user = next(u for u in os.listdir(users) if u != "Public")
        return os.path.join(users, user, "AppData", "Roaming")

    def close(self):
        self.server("-k")
        shutil.rmtree(self.path, ignore_errors=True)


class WineGame(lib.Game):
    """lib.Game for a Windows program of the unpacked zip, run under Wine. Only the
    window keyboard exists there; XDG_CONFIG_HOME means nothing to it (the settings
    live in the prefix's %APPDATA%)."""

    prefix = None    # set by main()
    folder = None    # the unpacked zip's program folder

    def __init__(self, program, args=(), display=None, terminal=False, **kwargs):
        assert not terminal, "the Windows build has no terminal keyboard"
        super().__init__(program, args, display=display, **kwargs)

    def _command(self, program, args):
        name = os.path.basename(program)
        exe = os.path.join(self.folder, PROGRAMS.get(name, name))
        # darkwell.exe opens its menu first; the build tree's fullgame, which the Linux
        # tests name, starts the story at once.
        if name == "fullgame" and "--menu" not in args:
            args = ["--no-menu"] + args
        return [self.prefix.wine, exe] + args

    def _environment(self):
        return dict(os.environ, **self.prefix.env)

    def _prepare(self, env):
        # The settings folder each run of the Linux tests gets (XDG_CONFIG_HOME) is,
        # for this run, the prefix's %APPDATA%\Darkwell: a test's own settings, never
        # those an earlier test left (the saved game lands there too).
        folder = os.path.join(env["XDG_CONFIG_HOME"], "darkwell")
        os.makedirs(folder, exist_ok=True)
        link = os.path.join(self.prefix.appdata(), "Darkwell")
        if os.path.islink(link):
            os.remove(link)
        elif os.path.exists(link):
            shutil.rmtree(link)
        os.symlink(folder, link)

    def _default_cwd(self):
        # Started from another folder than the program's, where no sounds/ is.
        return tempfile.mkdtemp(prefix="darkwell-wine-cwd-", dir=self.tmp)

    def _program_path(self, path):
        # Wine's Z: drive; forward slashes, which Windows takes and OpenAL Soft's
        # configuration reader keeps as they are.
        return "Z:" + os.path.abspath(path)

    def _append(self, text):
        super()._append(text.replace("\r\n", "\n"))

    def close(self):
        super().close()
        # The game's desktop belongs to this test's display, which ends with the test.
        self.prefix.settle()

    absolute_path_start = "C:\\"  # the settings file in %APPDATA%
    # Wine ends a process that had a window about 2 s after the program's last
    # clean-up step (measured: clean-up done 0.26 s after Escape, process gone at
    # 2.3 s, the same with TerminateProcess as with ExitProcess).
    process_end_delay = 2.5

    # Wine takes a few seconds to start a program; its window is found by its title.
    window_search = ["--name", "^Darkwell$"]
    window_timeout = 60


class WindowsOnlyTest(unittest.TestCase):
    """What only the Windows build has to show: the zip's own pack found beside the
    program, the settings in %APPDATA%, --help as Windows has it, and no terminal
    keyboard."""

    def test_the_real_pack_beside_the_program_plays_the_opening(self):
        with lib.Xvfb() as x, lib.Game("fullgame", ["--captions", "--debug-view"], display=x.display) as g:
            g.find_window()
            rec = lib.LiveRecording(g.wav_path, timeout=60)
            g.wait_for(r"Narrator: Darkwell\. An adventure you play by ear", 60)
            loud = rec.first_loud(0.0, 0.01, timeout=30)
            self.assertIsNotNone(loud, "the opening was not heard")
            lib.log("the opening heard %.2f s into the recording" % loud)
            g.hold_while("enter", r"En teclado", timeout=60)
            g.press("escape", 0.2)
            self.assertEqual(g.wait_exit(30), 0, g.err[-800:])
        # No message at all: no missing sound file, no pack looked for elsewhere, no device trouble.
        self.assertNotIn("darkwell:", g.err, g.err)

    def run_program(self, *args, timeout=120):
        """darkwell.exe run with `args` under Wine, from another folder, no display:
        (status, standard output, standard error)."""
        exe = os.path.join(WineGame.folder, PROGRAMS["fullgame"])
        env = dict(os.environ, **WineGame.prefix.env)
        env.pop("DISPLAY", None)
        env["ALSOFT_DRIVERS"] = "null"  # no recording: only what the program prints counts
        done = subprocess.run([WineGame.prefix.wine, exe] + list(args), env=env, capture_output=True,
                              timeout=timeout, cwd=tempfile.gettempdir())
        WineGame.prefix.settle()
        return (done.returncode, done.stdout.decode("utf-8", "replace").replace("\r\n", "\n"),
                done.stderr.decode("utf-8", "replace").replace("\r\n", "\n"))

    def test_help_names_the_windows_keyboard_and_files(self):
        for flag in ("--help", "-h"):
            status, out, err = self.run_program(flag)
            self.assertEqual(status, 0, err)
            self.assertTrue(out.startswith("Usage: darkwell.exe [options]\n"), out[:200])
            text = " ".join(out.split())
            for said in ("--keyboard terminal is not available", "%APPDATA%\\Darkwell\\settings.ini",
                         "%APPDATA%\\Darkwell\\save.ini", "folder beside darkwell.exe"):
                self.assertIn(said, text, flag)
            self.assertNotIn("XDG_", out)
            self.assertNotIn("darkwell:", err)

    def test_the_terminal_keyboard_is_refused(self):
        status, out, err = self.run_program("--no-menu", "--keyboard", "terminal")
        self.assertEqual(status, 1, out[-400:] + err[-400:])
        self.assertIn("darkwell: on Windows the keys come through the game window only; "
                      "start without --keyboard terminal.\n", err)

    def test_p_silences_the_stage_and_p_again_brings_it_back(self):
        with lib.Xvfb() as x, lib.Game("fullgame", ["--debug-view", "--captions"], display=x.display) as g:
            g.find_window()
            rec = lib.LiveRecording(g.wav_path, timeout=60)
            g.hold_while("enter", r"En teclado", timeout=60)
            t = rec.seconds() + 0.5
            rec.wait_until(t + 1.0)
            playing = rec.rms(t, t + 1.0)
            g.press("p", 0.1)
            g.wait_for(r"\[Paused\]\n", 20)
            # The pause cue and the pause menu's first entry and place are heard out,
            # then the device stops: the file stops growing or, where it grows, it holds
            # silence.
            g.wait_for(r"(?m)^1 of 5\r?$", 20)
            time.sleep(2.0)
            t0, start = rec.seconds(), time.monotonic()
            time.sleep(2.0)
            grown = rec.seconds() - t0
            quiet = rec.rms(t0, t0 + grown) if grown > 0.05 else 0.0
            g.press("p", 0.1)
            g.wait_for(r"\[Resumed\]\n", 20)
            t = rec.seconds() + 1.0
            rec.wait_until(t + 1.0)
            again = rec.rms(t, t + 1.0)
            g.press("escape", 0.2)
            self.assertEqual(g.wait_exit(30), 0, g.err[-800:])
        lib.log("stage %.5f; paused: %.2f s recorded in %.1f s, level %.6f; resumed %.5f"
                % (playing, grown, time.monotonic() - start, quiet, again))
        self.assertGreater(playing, 1e-3, "the stage was not heard")
        self.assertLess(quiet, 1e-4, "sound while paused")
        self.assertGreater(again, 1e-3, "the stage did not come back after the second P")


class WindowsTurnTest(unittest.TestCase):
    """A turn moves a placed sound from one ear to the other: the water (row 15,
    column 11) is south-east of the hero at the start (row 13, column 6), so on his
    right when he faces east and on his left when he faces west. (test_hearing's walk
    checks the same sides; its rear-attenuation step differs under OpenAL Soft 1.24.)"""

    WATER = 1300

    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="darkwell-wine-turn-")
        lib.make_tone_pack(cls.root, {"agua_loop": cls.WATER}, seconds={"agua_loop": 1.0})

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    def test_a_turn_moves_the_water_from_one_ear_to_the_other(self):
        from test_story import EAST, WEST, Walker
        with lib.Xvfb() as x, lib.Game("fullgame", ["--debug-view", "--no-hrtf"], display=x.display,
                                       cwd=self.root, hrtf=False) as g:
            g.find_window()
            rec = lib.LiveRecording(g.wav_path, timeout=60)
            g.hold_while("enter", r"En teclado", timeout=60)
            w = Walker(self, g)
            spans = {}
            for name, heading in (("east", EAST), ("west", WEST)):
                w.turn(heading)
                t0 = rec.seconds() + 0.3
                rec.wait_until(t0 + 1.5)
                spans[name] = (t0, t0 + 1.5)
            g.press("escape", 0.2)
            self.assertEqual(g.wait_exit(30), 0, g.err[-800:])
        wav = lib.Wav(g.wav_path)
        sides = {}
        for name, (t0, t1) in spans.items():
            left, right = (lib.goertzel_level(wav, t0, t1, self.WATER, ch) for ch in (0, 1))
            lib.log("water facing %s: left %.5f right %.5f" % (name, left, right))
            self.assertGreater(max(left, right), 1e-4, "the water was not heard facing %s" % name)
            sides[name] = "left" if left > right else "right"
        self.assertEqual(sides, {"east": "right", "west": "left"})


def iter_tests(suite):
    for t in suite:
        if isinstance(t, unittest.TestSuite):
            yield from iter_tests(t)
        else:
            yield t


def newest_zip():
    zips = glob.glob(os.path.join(lib.REPO, "build-windows", "darkwell-*-windows-x64.zip"))
    return max(zips, key=os.path.getmtime) if zips else None


def mingw_gcc():
    """The mingw-w64 C compiler that builds the stand-ins, or None."""
    for name in ("x86_64-w64-mingw32-gcc-posix", "x86_64-w64-mingw32-gcc"):
        if shutil.which(name):
            return shutil.which(name)
    return None


def zip_to_test(suite_name, needs_mingw=False):
    """The zip a suite tests (the one named on the command line, else the newest built)
    and Wine, as (zip path, wine, None); or (None, None, exit status) when one of them,
    or a tool, is missing: a skip, and a failure where DARKWELL_WINDOWS_TEST=required
    (CI), where the Windows build must be proven."""
    wine = wine_command()
    zips = [a for a in sys.argv[1:] if a.endswith(".zip")]
    zip_path = zips[0] if zips else newest_zip()
    missing = None
    if not wine or not shutil.which("xdotool") or not shutil.which("Xvfb"):
        missing = "Wine, xdotool or Xvfb is not installed (scripts/setup installs them)"
    elif needs_mingw and not mingw_gcc():
        missing = "mingw-w64 is not installed (scripts/setup installs it)"
    elif not zip_path or not os.path.exists(zip_path):
        missing = "no Windows zip; scripts/build-windows makes it"
    if not missing:
        return zip_path, wine, None
    if os.environ.get("DARKWELL_WINDOWS_TEST") == "required":
        print("%s: FAILED: %s, and DARKWELL_WINDOWS_TEST=required" % (suite_name, missing))
        return None, None, 1
    print("%s: skipped: %s" % (suite_name, missing))
    return None, None, 0


def unpack(zip_path):
    """Unpacks the zip in a folder removed at exit; its programs' folder becomes WineGame's."""
    unpacked = tempfile.mkdtemp(prefix="darkwell-zip-")
    atexit.register(shutil.rmtree, unpacked, True)
    with zipfile.ZipFile(zip_path) as z:
        z.extractall(unpacked)
    (top,) = os.listdir(unpacked)
    WineGame.folder = os.path.join(unpacked, top)


def run(suite):
    """Runs the suite; 0 when every test passed, else 1."""
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    return 0 if result.wasSuccessful() else 1


def main():
    zip_path, wine, status = zip_to_test("wine_tests")
    if not zip_path:
        return status
    only = [a for a in sys.argv[1:] if not a.endswith(".zip")]  # parts of test names
    # The tests run are chosen first: names that select none fail before Wine starts.
    sys.path.insert(0, HERE)
    suite = unittest.TestSuite()
    suite.addTests(unittest.defaultTestLoader.loadTestsFromTestCase(WindowsOnlyTest))
    suite.addTests(unittest.defaultTestLoader.loadTestsFromTestCase(WindowsTurnTest))
    suite.addTests(unittest.defaultTestLoader.loadTestsFromNames(LINUX_TESTS))
    if only:
        suite = unittest.TestSuite(t for t in iter_tests(suite) if any(w in t.id() for w in only))
        if suite.countTestCases() == 0:
            print("wine_tests: FAILED: no test's name holds %s" % " or ".join(only))
            return 1
    unpack(zip_path)
    WineGame.prefix = WinePrefix(wine)
    lib.Game = WineGame
    return run(suite)


if __name__ == "__main__":
    sys.exit(main())
