"""`cmake --install` into a temporary prefix under DESTDIR, as a packager does: every
file in its place, then the installed darkwell started from a folder that holds no
sounds finds the pack installed beside it (no missing-sound message, the opening
heard in the recording, Escape ends it with 0). Without that pack it names the
folders it looked in."""

import atexit
import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest

import lib

VERSION = re.search(r"project\(Darkwell VERSION ([0-9.]+)",
                    open(os.path.join(lib.REPO, "CMakeLists.txt"), encoding="utf-8").read()).group(1)
# Louder than this in a 50 ms window of the recording is a sound (-50 dBFS).
HEARD = 0.003


def pack_files(folder):
    """Every clip of the manifest as it lies in an installed pack folder."""
    return [os.path.join(folder, path[len("./sounds/"):]) for path in lib.clip_paths().values()]


def temporary_folder(prefix):
    folder = tempfile.mkdtemp(prefix=prefix)
    atexit.register(shutil.rmtree, folder, True)
    return folder


def play_installed(test, program, display, elsewhere=None):
    """Starts the installed `program` from an empty folder (or `elsewhere`): hears its
    menu, chooses New game with Enter, skips the opening with Enter held, and quits
    with Escape; checks the exit status and that no sound was missing."""
    elsewhere = elsewhere or temporary_folder("darkwell-elsewhere-")
    with lib.Game(program, ["--debug-view", "--no-hrtf", "--captions"], display=display, cwd=elsewhere) as g:
        g.find_window()
        recording = lib.LiveRecording(g.wav_path)
        g.wait_for(r"(?m)^New game$", 30)
        heard = recording.first_loud(0.0, HEARD, timeout=30)
        test.assertIsNotNone(heard, "the menu must be heard; stderr:\n" + g.err)
        lib.log("menu heard at %.2f s of the recording" % heard)
        g.press("enter")
        g.wait_for(r"Narrator: ", 30)  # the opening has begun
        g.enter_until_stage(timeout=60)
        g.press("escape")
        test.assertEqual(g.wait_exit(15), 0, g.err)
        test.assertNotIn("missing", g.err)
        test.assertNotIn("damaged", g.err)


class InstallTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        lib.require_sound_pack()
        cls.destdir = temporary_folder("darkwell-destdir-")
        prefix = "/opt/darkwell-test"
        env = dict(os.environ, DESTDIR=cls.destdir)
        done = subprocess.run(["cmake", "--install", lib.BIN_DIR, "--prefix", prefix],
                              env=env, capture_output=True, text=True)
        if done.returncode != 0 or "Warning" in done.stderr:
            raise AssertionError("cmake --install failed or warned:\n" + done.stdout[-2000:] + done.stderr)
        cls.root = cls.destdir + prefix

    def test_every_file_in_its_place(self):
        expected = ["bin/darkwell", "bin/darkwell-chase", "share/man/man6/darkwell.6",
                    "share/man/man6/darkwell-chase.6", "share/applications/darkwell.desktop",
                    "share/metainfo/darkwell.metainfo.xml", "share/doc/darkwell/README.md",
                    "share/doc/darkwell/LICENSE"]
        for name in expected:
            self.assertTrue(os.path.isfile(os.path.join(self.root, name)), name)
        for name in ("bin/darkwell", "bin/darkwell-chase"):
            self.assertTrue(os.access(os.path.join(self.root, name), os.X_OK), name)
        pack = os.path.join(self.root, "share/darkwell/sounds")
        absent = [f for f in pack_files(pack) if not os.path.isfile(f)]
        self.assertEqual(absent, [], "the whole pack is installed")
        # Nothing but the prefix was written under DESTDIR.
        self.assertEqual(os.listdir(self.destdir), ["opt"])
        with open(os.path.join(self.root, "share/applications/darkwell.desktop"), encoding="utf-8") as f:
            entry = f.read()
        for line in ("Exec=darkwell", "Terminal=false", "Categories=Game;AdventureGame;"):
            self.assertIn(line + "\n", entry)

    def test_each_program_names_itself(self):
        for name in ("darkwell", "darkwell-chase"):
            done = subprocess.run([os.path.join(self.root, "bin", name), "--version"],
                                  capture_output=True, text=True, cwd=tempfile.gettempdir())
            self.assertEqual((done.returncode, done.stdout), (0, "%s (Darkwell) %s\n" % (name, VERSION)))

    def test_installed_game_plays_from_another_folder(self):
        with lib.Xvfb() as x:
            play_installed(self, os.path.join(self.root, "bin", "darkwell"), x.display)

    def test_a_stray_sound_file_in_the_folder_does_not_hide_the_installed_pack(self):
        # ./sounds counts as the pack only when it holds more than half of its files:
        # one clip copied there by chance leaves the installed pack in use.
        elsewhere = temporary_folder("darkwell-stray-")
        clip = lib.clip_paths()["intro"][2:]
        os.makedirs(os.path.dirname(os.path.join(elsewhere, clip)))
        shutil.copy(os.path.join(lib.SOUNDS_ROOT, clip), os.path.join(elsewhere, clip))
        with lib.Xvfb() as x:
            play_installed(self, os.path.join(self.root, "bin", "darkwell"), x.display, elsewhere)

    def test_without_its_pack_it_names_the_folders_it_looked_in(self):
        # A copy of the installed tree whose pack folder is empty.
        bare = temporary_folder("darkwell-bare-")
        shutil.copytree(os.path.join(self.root, "bin"), os.path.join(bare, "bin"))
        os.makedirs(os.path.join(bare, "share/darkwell/sounds"))
        elsewhere = temporary_folder("darkwell-elsewhere-")
        with lib.Game(os.path.join(bare, "bin", "darkwell"), ["--keyboard", "terminal", "--debug-view", "--no-menu"],
                      terminal=True, cwd=elsewhere, record=False,
                      env={"DARKWELL_SOUNDS": os.path.join(bare, "nothing"), "XDG_CONFIG_HOME": elsewhere}) as g:
            # No clip to wait for: the stage begins at once, and Escape ends it.
            g.wait_for(r"En teclado", timeout=15)
            g.key_down("escape")
            self.assertEqual(g.wait_exit(10), 0, g.err)
        lib.log(g.err.strip())
        self.assertEqual(g.err.count("sound files are missing"), 1, "one message: " + g.err)
        looked = re.search(r"No sound pack in (.*?)\. Run", g.err).group(1)
        self.assertEqual(looked, "%s/nothing (DARKWELL_SOUNDS), %s/sounds and %s/share/darkwell/sounds"
                         % (bare, elsewhere, bare))


if __name__ == "__main__":
    unittest.main(verbosity=2)
