"""The Windows build under Wine where a player's machine differs from a developer's: a
screen reader's keyboard hook, and folders named beyond ASCII. darkwell.exe of the
unpacked zip (scripts/build-windows) runs from a folder named "音楽 Ñ", started from
another folder, for a Windows user named "José" (its %APPDATA% under C:\\users\\José).

Beside it run two stand-ins for JAWS, built here with mingw from tests/windows/ and
never shipped: jhookldr.exe (the name of JAWS's keyboard hook loader, which the game
looks for) and key_thief.exe, whose low-level keyboard hook, installed before the
game starts, takes every key from every window, as JAWS's may. The checks share two
runs of the game:
  - the thief takes a key before the game runs (so it would take the game's);
  - the first run finds the pack beside the program (no message; a clip heard), its
    Enter and Escape reach the game, and the quit writes the save in José's folder;
  - the second run offers Continue; Down and Up move in the menu; a key sent to the
    thief's window meanwhile is the thief's; Enter continues into the chase, whose
    keys end it; the end of the story removes the save;
  - after the game has quit, the thief takes the keys again, and it never saw one of
    the game's keys while the game had focus.
And, read from the programs themselves (no Wine needed), the version information by
which Windows and screen readers name them.

    python3 tests/e2e/wine_keys_paths_tests.py [zip]

Without Wine, mingw, xdotool, Xvfb or a zip it says so and exits 0 (skipped), or 1
with DARKWELL_WINDOWS_TEST=required, as wine_tests.py does."""

import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest

import lib
import wine_tests

HERE = os.path.dirname(os.path.abspath(__file__))
STAND_INS = os.path.join(os.path.dirname(HERE), "windows")
USER = "José"
PROGRAM_FOLDER = "音楽 Ñ"
# The virtual keys of the keys the game is sent, as the thief prints them.
GAME_KEYS = {"enter": 0x0D, "escape": 0x1B, "space": 0x20, "left": 0x25, "up": 0x26,
             "right": 0x27, "down": 0x28}
MENU_TONE = 1000  # Hz: the menu's "Continue", so the clip is heard from the pack
# What the game says with --debug-view as its hook goes on and comes off.
KEPT = r"JAWS runs: the game's keys go to its window first\n"
GIVEN_BACK = r"JAWS has every key again\n"


class StandIn:
    """A stand-in program run under Wine with its standard output read as it comes."""

    def __init__(self, exe, env):
        self.out = ""
        self._lock = threading.Lock()
        self.proc = subprocess.Popen([wine_tests.WineGame.prefix.wine, exe], env=env,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, cwd=os.path.dirname(exe))
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for chunk in iter(lambda: self.proc.stdout.read1(4096), b""):
            with self._lock:
                self.out += chunk.decode("utf-8", "replace").replace("\r\n", "\n")

    def output(self):
        with self._lock:
            return self.out

    def wait_for(self, text, timeout=60):
        deadline = time.monotonic() + timeout
        while text not in self.output():
            if self.proc.poll() is not None or time.monotonic() > deadline:
                raise AssertionError("no %r from the stand-in (status %s): %r"
                                     % (text, self.proc.poll(), self.output()[-400:]))
            time.sleep(0.05)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait(10)


class GameAmongStandIns(wine_tests.WineGame):
    """darkwell.exe from the folder "音楽 Ñ" in José's account. The save stays in
    his %APPDATA% from one run to the next, and the stand-ins keep running when a
    run ends (the prefix is not waited for)."""

    folder = None

    def _prepare(self, env):
        pass

    def close(self):
        lib.Game.close(self)


class KeysAndPathsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="darkwell-wine-keys-")
        cls.stand_ins = {}
        for name in ("key_thief", "jhookldr"):
            exe = os.path.join(cls.root, name + ".exe")
            subprocess.run([wine_tests.mingw_gcc(), "-O2", "-static", "-o", exe, os.path.join(STAND_INS, name + ".c")],
                           check=True)
            cls.stand_ins[name] = exe
        # The unpacked programs in a folder named beyond ASCII, with a pack of silent
        # clips (the captions tell) but for the menu's "Continue", a tone.
        cls.folder = os.path.join(cls.root, PROGRAM_FOLDER)
        os.makedirs(cls.folder)
        for f in os.listdir(wine_tests.WineGame.folder):
            if f.endswith((".exe", ".dll")):
                shutil.copy(os.path.join(wine_tests.WineGame.folder, f), cls.folder)
        lib.make_tone_pack(cls.folder, {"menu_continue": MENU_TONE}, seconds={"menu_continue": 0.8})
        GameAmongStandIns.folder = cls.folder
        cls.captions = lib.clip_captions()

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    def caption(self, clip_id):
        return lib.caption_line(self.captions, clip_id)

    def focus(self, display, window):
        subprocess.run(["xdotool", "windowfocus", "--sync", window], env=dict(os.environ, DISPLAY=display),
                       check=True, timeout=60)

    def focus_game(self, g):
        """Brings the game's window to the front; waits until its hook is on (the
        latest of the two lines says so)."""
        g.find_window()
        self.focus(g.env["DISPLAY"], g.window)
        deadline = time.monotonic() + 60
        while True:
            out = g.output()
            on = [m.end() for m in re.finditer(KEPT, out)]
            off = [m.end() for m in re.finditer(GIVEN_BACK, out)]
            if on and (not off or on[-1] > off[-1]):
                return
            self.assertLess(time.monotonic(), deadline, "the game's hook never went on:\n" + out[-800:])
            self.assertIsNone(g.proc.poll(), g.err[-800:])
            time.sleep(0.05)

    def thief_takes(self, thief, display, key, game=None):
        """Sends `key` to the thief's own window (once `game` has heard that it lost
        the focus); waits until the thief has taken it."""
        since = len(thief.output())
        env = dict(os.environ, DISPLAY=display)
        window = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "^Key thief$"],
                                env=env, capture_output=True, text=True, timeout=60).stdout.split()[0]
        mark = game.mark() if game else None
        self.focus(display, window)
        if game:
            game.wait_for(GIVEN_BACK, 30, since=mark)
        subprocess.run(["xdotool", "key", lib.KEYS[key]], env=env, check=True, timeout=60)
        taken = "taken 0x%02x down" % GAME_KEYS.get(key, ord(key.upper()))
        deadline = time.monotonic() + 30
        while taken not in thief.output()[since:]:
            if time.monotonic() > deadline:
                focus = subprocess.run(["xdotool", "getwindowfocus"], env=env, capture_output=True, text=True).stdout
                self.fail("the thief did not take %s: %r (focus %s, thief %s)%s" % (
                    key, thief.output()[-400:], focus, window, game.output()[-600:] if game else ""))
            time.sleep(0.05)

    def test_the_games_keys_pass_jaws_and_its_files_keep_their_names(self):
        prefix = wine_tests.WineGame.prefix
        appdata = prefix.appdata()
        self.assertIn(os.sep + USER + os.sep, appdata)
        save = os.path.join(appdata, "Darkwell", "save.ini")
        with lib.Xvfb() as x:
            env = dict(os.environ, DISPLAY=x.display, **prefix.env)
            thief = StandIn(self.stand_ins["key_thief"], env)
            loader = None
            try:
                thief.wait_for("ready")
                self.thief_takes(thief, x.display, "a")
                loader = StandIn(self.stand_ins["jhookldr"], env)
                loader.wait_for("running")
                game_start = len(thief.output())

                # 1. The opening: its Enter and Escape reach the game; the quit saves.
                with GameAmongStandIns("fullgame", ["--captions", "--no-hrtf", "--debug-view"],
                                       display=x.display, hrtf=False, record=False) as g:
                    self.focus_game(g)
                    g.hold_while("enter", r"En teclado", timeout=90)
                    g.press("escape", 0.2)
                    self.assertEqual(g.wait_exit(60), 0, g.err[-800:])
                self.assertNotIn("darkwell:", g.err, "the pack beside the program was not found whole")
                self.assertTrue(os.path.exists(save), "no save in %s" % save)

                # As a save taken in the chase: Continue resumes at its first call.
                with open(save, encoding="utf-8") as f:
                    text = f.read()
                with open(save, "w", encoding="utf-8") as f:
                    f.write(text.replace("qte = 0", "qte = 1").replace(
                        re.search(r"loops = .*", text).group(0), "loops ="))

                # 2. The menu offers Continue, heard from the pack; the thief's window
                # gets its own key meanwhile; the chase's keys end the story.
                with GameAmongStandIns("fullgame", ["--menu", "--captions", "--no-hrtf", "--debug-view"],
                                       display=x.display, hrtf=False) as g:
                    self.focus_game(g)
                    g.wait_for(self.caption("menu_continue"), 90, since=0)
                    g.wait_for_tone(MENU_TONE, since=0, timeout=30)
                    g.wait_for(r"(?m)^1 of 7$", 30, since=0)
                    g.press_heard("down", r"(?m)^2 of 7$", timeout=30)
                    self.thief_takes(thief, x.display, "b", game=g)
                    self.focus_game(g)
                    g.press_heard("up", r"(?m)^1 of 7$", timeout=30)
                    g.press_heard("enter", self.caption("menu_continuing"), timeout=30)
                    g.wait_for(self.caption("qte_1"), 30)
                    # Held to the end, these keys go on repeating after the game has
                    # gone: what the thief saw is taken before they are pressed.
                    seen_by_thief = thief.output()[game_start:]
                    for k in ("space", "right", "left", "down"):
                        g.key_down(k)
                    self.assertEqual(g.wait_exit(120), 0, g.err[-800:])
                subprocess.run(["xdotool", "keyup"] + [lib.KEYS[k] for k in ("space", "right", "left", "down")],
                               env=env, timeout=60)
                self.assertFalse(os.path.exists(save), "the end of the story removes its save")

                # 3. With the game gone, the thief takes the keys again.
                self.thief_takes(thief, x.display, "c")
            finally:
                for stand_in in (loader, thief):
                    if stand_in:
                        stand_in.stop()
                prefix.settle()
        for name, vk in GAME_KEYS.items():
            self.assertNotIn("taken 0x%02x" % vk, seen_by_thief, "the thief saw %s while the game ran" % name)
        self.assertIn("taken 0x42 down", seen_by_thief, "the key sent to the thief's window")


def version_resource(exe):
    """The VERSIONINFO resource of a PE file: (fixed version numbers, {string: value})."""
    with open(exe, "rb") as f:
        data = f.read()
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    assert data[pe:pe + 4] == b"PE\0\0", exe
    sections, optional_size = struct.unpack_from("<H", data, pe + 6)[0], struct.unpack_from("<H", data, pe + 20)[0]
    table = pe + 24 + optional_size
    for i in range(sections):
        name, _, va, _, raw = struct.unpack_from("<8sIIII", data, table + 40 * i)
        if name.rstrip(b"\0") == b".rsrc":
            break
    else:
        raise AssertionError("%s has no resources" % exe)

    def entries(directory):
        named, ids = struct.unpack_from("<HH", data, raw + directory + 12)
        for k in range(named + ids):
            ident, target = struct.unpack_from("<II", data, raw + directory + 16 + 8 * k)
            yield ident, target

    rt_version = 16
    (target,) = [t for ident, t in entries(0) if ident == rt_version]
    while target & 0x80000000:  # name, then language: the first of each
        target = next(entries(target & 0x7FFFFFFF))[1]
    rva, size = struct.unpack_from("<II", data, raw + target)
    start = raw + rva - va

    def text(pos):
        end = pos
        while data[end:end + 2] != b"\0\0":
            end += 2
        return data[pos:end].decode("utf-16-le"), end + 2

    def block(pos, strings):
        """One VS_VERSIONINFO block (length, value length, type, key, value, children)."""
        length, value_length, kind = struct.unpack_from("<HHH", data, pos)
        key, value = text(pos + 6)
        value = (value + 3) & ~3
        fixed = None
        if key == "VS_VERSION_INFO":
            fixed = struct.unpack_from("<13I", data, value)
            value += value_length
        elif kind == 1 and value_length:
            strings[key] = text(value)[0]
            value += 2 * value_length
        child = (value + 3) & ~3
        while child < pos + length:
            child_length = struct.unpack_from("<H", data, child)[0]
            block(child, strings)
            child = (child + child_length + 3) & ~3
        return fixed

    strings = {}
    fixed = block(start, strings)
    assert fixed and fixed[0] == 0xFEEF04BD, "no VS_FIXEDFILEINFO in %s" % exe
    return (fixed[2] >> 16, fixed[2] & 0xFFFF, fixed[3] >> 16, fixed[3] & 0xFFFF), strings


class VersionInfoTest(unittest.TestCase):
    """The programs name themselves "Darkwell", with the version of CMake's project()."""

    def test_both_programs_carry_the_games_name_and_version(self):
        with open(os.path.join(lib.REPO, "CMakeLists.txt"), encoding="utf-8") as f:
            version = re.search(r"project\(Darkwell VERSION ([0-9.]+)", f.read()).group(1)
        for exe in wine_tests.PROGRAMS.values():
            with self.subTest(exe):
                fixed, strings = version_resource(os.path.join(wine_tests.WineGame.folder, exe))
                self.assertEqual(strings.get("ProductName"), "Darkwell")
                self.assertEqual(strings.get("FileDescription"), "Darkwell")
                self.assertEqual(strings.get("ProductVersion"), version)
                self.assertEqual(strings.get("FileVersion"), version)
                self.assertEqual(fixed, tuple(int(n) for n in version.split(".")) + (0,))


def main():
    zip_path, wine, status = wine_tests.zip_to_test("wine_keys_paths_tests", needs_mingw=True)
    if not zip_path:
        return status
    wine_tests.unpack(zip_path)
    # The prefix's Windows user, named beyond ASCII: Wine names the account and its
    # folders (C:\users\José) after these when it makes the prefix.
    os.environ.update(USER=USER, WINEUSERNAME=USER)
    prefix = wine_tests.WineGame.prefix = wine_tests.WinePrefix(wine)
    # With no window manager, Wine makes a window active only when a window manager
    # offers it the focus; told not to wait for that, a focus moved by xdotool
    # moves the active window as Alt+Tab does (focus lost, then gained).
    env = dict(os.environ, **prefix.env)
    env.pop("DISPLAY", None)
    subprocess.run([wine, "reg", "add", r"HKCU\Software\Wine\X11 Driver", "/v", "UseTakeFocus", "/d", "N",
                    "/f"], env=env, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
    prefix.settle()
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(VersionInfoTest)
    suite.addTests(unittest.defaultTestLoader.loadTestsFromTestCase(KeysAndPathsTest))
    return wine_tests.run(suite)


if __name__ == "__main__":
    sys.exit(main())
