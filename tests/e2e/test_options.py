"""What a player sets before the game starts, proven on the real programs: --help (and
-h) and exit status 2 on a bad option; the settings file and the save where --help
says they are kept, with no XDG folder set; the settings file and the command line together
(captions = on and hrtf = off give captions and plain panning, --hrtf wins over the
file, a run with no settings is binaural as OpenAL Soft reports it); --sounds DIR and
--sounds=DIR (the pack read from there; a folder without a pack said once, before the search goes
on); and a clip that is a well-formed WAV the loader cannot decode, reported at
start-up as a damaged one is.

The runs use the terminal keyboard and a tone pack whose short intro is a tone: the
intro heard in the recording shows the game is playing, and its caption, printed as
the clip starts, is there or not. --debug-view makes the game print what the
sound library renders with."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

import lib

INTRO = 900       # the chase chapter's short intro in the tone pack
HEARD = 2e-3      # its level (0..1) when it sounds


class OptionsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="darkwell-options-")
        lib.make_tone_pack(cls.root, {"intro_corta": INTRO}, seconds={"intro_corta": 5})
        cls.captions = lib.clip_captions()

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    def folder(self, prefix):
        path = tempfile.mkdtemp(prefix=prefix)
        self.addCleanup(shutil.rmtree, path, True)
        return path

    def run_intro(self, args=(), settings=None, cwd=None, program="qtechapter"):
        """Starts the chase chapter on the terminal with --debug-view, waits until the
        intro's tone is heard, quits with Escape; returns (rendering, stdout, stderr)."""
        env = {}
        if settings is not None:
            config = self.folder("darkwell-config-")
            os.makedirs(os.path.join(config, "darkwell"))
            with open(os.path.join(config, "darkwell", "settings.ini"), "w") as f:
                f.write(settings)
            env["XDG_CONFIG_HOME"] = config
        with lib.Game(program, ["--keyboard", "terminal", "--debug-view"] + list(args), terminal=True,
                      cwd=cwd or self.root, env=env) as g:
            rendering = g.wait_for(r"sound rendering: ([^\n]*)\n", 15).group(1)
            g.wait_for_raw_terminal()
            g.wait_for_tone(INTRO, HEARD, timeout=20)
            g.key_down("escape")
            self.assertEqual(g.wait_exit(10), 0, g.err)
            return rendering, g.output(), g.err

    def test_help_and_a_bad_option(self):
        for program in ("fullgame", "qtechapter"):
            with self.subTest(program=program):
                done = subprocess.run([os.path.join(lib.BIN_DIR, program), "--help"],
                                      capture_output=True, text=True, timeout=10)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertTrue(done.stdout.startswith("Usage: %s [options]\n" % program), done.stdout[:200])
                for option in ("--no-hrtf", "--hrtf", "--keyboard window", "--keyboard terminal",
                               "--captions", "--debug-view", "--sounds DIR", "--version", "--help"):
                    self.assertRegex(done.stdout, r"\n  %s " % re.escape(option))
                self.assertEqual(done.stderr, "")
        bad = [(["--no-such-option"], "unknown option '--no-such-option'"),
               (["--keyboard", "joystick"], "--keyboard takes window or terminal, not 'joystick'"),
               (["--sounds"], "--sounds needs a folder"),
               (["--sounds="], "--sounds needs a folder")]
        for args, message in bad:
            with self.subTest(args=args):
                done = subprocess.run([os.path.join(lib.BIN_DIR, "fullgame")] + args,
                                      capture_output=True, text=True, timeout=10)
                self.assertEqual(done.returncode, 2, done.stderr)
                self.assertEqual(done.stderr, "fullgame: %s\nTry 'fullgame --help'.\n" % message)
                self.assertEqual(done.stdout, "")

    def test_h_is_help(self):
        for program in ("fullgame", "qtechapter"):
            with self.subTest(program=program):
                runs = [subprocess.run([os.path.join(lib.BIN_DIR, program), flag], capture_output=True,
                                       text=True, timeout=10) for flag in ("-h", "--help")]
                self.assertEqual(runs[0].returncode, 0, runs[0].stderr)
                self.assertEqual(runs[0].stdout, runs[1].stdout)
                self.assertEqual(runs[0].stderr, "")

    def test_the_files_are_where_help_says(self):
        """--help names the settings file and the save, each under its XDG folder and,
        without one, under the home folder: with XDG_CONFIG_HOME and XDG_STATE_HOME
        empty (unset for the game), the settings are read from the one named and a
        quit in play saves to the other."""
        done = subprocess.run([os.path.join(lib.BIN_DIR, "fullgame"), "--help"], capture_output=True,
                              text=True, timeout=10)
        text = " ".join(done.stdout.split())
        places = {}
        for var, name in (("XDG_CONFIG_HOME", "settings.ini"), ("XDG_STATE_HOME", "save.ini")):
            m = re.search(r"\$%s/(\S+/%s) \(~/(\S+/%s)\)" % (var, re.escape(name), re.escape(name)),
                          text)
            self.assertIsNotNone(m, "--help does not say where %s is kept:\n%s" % (name, done.stdout))
            places[name] = m.groups()
        self.assertEqual(places["settings.ini"][0], "darkwell/settings.ini")
        self.assertEqual(places["save.ini"][0], "darkwell/save.ini")
        home = self.folder("darkwell-home-")
        no_xdg = {"HOME": home, "XDG_CONFIG_HOME": "", "XDG_STATE_HOME": ""}
        settings = os.path.join(home, places["settings.ini"][1])
        os.makedirs(os.path.dirname(settings))
        with open(settings, "w") as f:
            f.write("captions = on\nhrtf = off\n")
        with lib.Game("qtechapter", ["--keyboard", "terminal", "--debug-view"], terminal=True, cwd=self.root,
                      env=no_xdg) as g:
            self.assertEqual(g.wait_for(r"sound rendering: ([^\n]*)\n", 15).group(1), "plain stereo panning")
            g.wait_for(re.escape(self.captions["intro_corta"][0]), 20)
            g.wait_for_raw_terminal()
            g.key_down("escape")
            self.assertEqual(g.wait_exit(10), 0, g.err)
        save = os.path.join(home, places["save.ini"][1])
        with lib.Game("fullgame", ["--keyboard", "terminal", "--debug-view"], terminal=True, cwd=self.root,
                      env=no_xdg) as g:
            g.wait_for_raw_terminal()
            g.wait_for(r"En teclado", timeout=60)
            g.key_down("escape")
            self.assertEqual(g.wait_exit(30), 0, g.err)
        self.assertTrue(os.path.isfile(save), "no save at %s: %s" % (save, os.listdir(home)))

    def test_settings_file_and_command_line(self):
        caption = self.captions["intro_corta"][0]
        file = "captions = on\nhrtf = off\n"
        cases = [("no settings: binaural, no captions", None, [], "HRTF (binaural)", False),
                 ("the file: captions, plain panning", file, [], "plain stereo panning", True),
                 ("--hrtf wins over the file", file, ["--hrtf"], "HRTF (binaural)", True),
                 ("--no-hrtf wins over a run with no settings", None, ["--no-hrtf"], "plain stereo panning",
                  False)]
        for name, settings, args, rendering, captions in cases:
            with self.subTest(name):
                said, out, err = self.run_intro(args, settings)
                lib.log("%s: %s" % (name, said))
                self.assertEqual(said, rendering)
                self.assertEqual(caption in out, captions, out[-500:])
                self.assertNotIn("settings", err, "nothing to say about a good settings file")

    def test_sounds_option(self):
        elsewhere = self.folder("darkwell-elsewhere-")
        program = lib.outside_build_tree("qtechapter")
        # The pack read from the folder named, started where there is none.
        said, out, err = self.run_intro(["--sounds", os.path.join(self.root, "sounds")], cwd=elsewhere,
                                        program=program)
        self.assertNotIn("missing", err)
        self.assertNotIn("no sound pack", err)
        # The same, named as --sounds=DIR.
        said, out, err = self.run_intro(["--sounds=" + os.path.join(self.root, "sounds")], cwd=elsewhere,
                                        program=program)
        self.assertNotIn("missing", err)
        self.assertNotIn("no sound pack", err)
        # A folder named that holds no pack: said once, and the search goes on to ./sounds.
        empty = self.folder("darkwell-nopack-")
        said, out, err = self.run_intro(["--sounds", empty], program=program)
        lib.log(err.strip())
        self.assertEqual(err.count("no sound pack in"), 1, err)
        self.assertIn("darkwell: no sound pack in %s (--sounds); reading the sounds from %s.\n"
                      % (empty, os.path.join(self.root, "sounds")), err)
        self.assertNotIn("missing", err)

    def test_a_wav_the_loader_cannot_decode_is_reported(self):
        # Well-formed WAV files (RIFF header, format and data chunks all there) in
        # encodings the sound library has no format for: silent, so reported.
        # (encoding, reported): mu-law and 8-bit PCM the loader decodes, and they play.
        encodings = [("32-bit float", ["-e", "floating-point", "-b", "32"], True),
                     ("24-bit PCM", ["-e", "signed-integer", "-b", "24"], True),
                     ("A-law", ["-e", "a-law", "-b", "8"], True),
                     ("mu-law", ["-e", "u-law", "-b", "8"], False),
                     ("8-bit PCM", ["-e", "unsigned-integer", "-b", "8"], False)]
        victim = lib.clip_paths()["escena_2"][2:]
        for name, encoding, reported in encodings:
            with self.subTest(name):
                root = self.folder("darkwell-undecodable-")
                shutil.copytree(os.path.join(self.root, "sounds"), os.path.join(root, "sounds"))
                path = os.path.join(root, victim)
                os.remove(path)
                subprocess.run(["sox", "-n", "-r", "44100", "-c", "1"] + encoding + ["-t", "wav", path,
                                "synth", "0.5", "sine", "440"], check=True)
                said, out, err = self.run_intro(cwd=root)
                lib.log("%s: %s" % (name, err.strip()))
                if not reported:
                    self.assertEqual(err, "")
                    continue
                self.assertEqual(err.count("sound files are damaged"), 1, err)
                self.assertIn("cannot decode", err)
                self.assertEqual(err.count(victim), 1, "the file named once: " + err)


if __name__ == "__main__":
    unittest.main(verbosity=2)
