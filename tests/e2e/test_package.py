"""The Debian package: scripts/package builds darkwell_<version>_<arch>.deb with no
lintian error, holding the programs in /usr/games, the whole generated pack in
/usr/share/games/darkwell/sounds, the manual page, desktop entry, metainfo and
copyright, and depending only on the shared libraries its programs link. As root
(as in CI) the package is installed with apt-get, the installed darkwell plays from
another folder, and `apt-get remove`, as README tells players, takes every file of
it away (a purge then cleans up, and the machine is as it was). Not root, or with
darkwell installed already, that part is skipped, and CTest shows the script as
skipped; with DARKWELL_PACKAGE_TEST=required (scripts/test as root, as in CI) it
cannot be skipped."""

import atexit
import os
import shutil
import subprocess
import tempfile
import unittest

import lib
from test_install import VERSION, pack_files, play_installed

GAMES = "/usr/games"
# apt-get, waiting for the package database when another apt-get holds it.
APT = ["apt-get", "-o", "DPkg::Lock::Timeout=300"]
PACK = "/usr/share/games/darkwell/sounds"


def installed_packages():
    done = subprocess.run(["dpkg-query", "-W", "-f", "${Package}:${Architecture} ${Status}\n"],
                          capture_output=True, text=True, check=True)
    return {line.split()[0] for line in done.stdout.splitlines() if line.endswith(" installed")}


class PackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.out = tempfile.mkdtemp(prefix="darkwell-deb-")
        atexit.register(shutil.rmtree, cls.out, True)
        done = subprocess.run([os.path.join(lib.REPO, "scripts", "package"), "--out", cls.out],
                              capture_output=True, text=True)
        lib.log("scripts/package:\n" + done.stderr[-3000:])
        if done.returncode != 0:
            raise AssertionError("scripts/package failed:\n" + done.stdout[-2000:] + done.stderr[-4000:])
        cls.lintian = [line for line in done.stderr.splitlines() if line[:3] in ("E: ", "W: ")]
        cls.deb = done.stdout.splitlines()[-1]

    def test_the_package_and_its_files(self):
        arch = subprocess.run(["dpkg", "--print-architecture"], capture_output=True, text=True,
                              check=True).stdout.strip()
        self.assertEqual(self.deb, os.path.join(os.path.realpath(self.out), "darkwell_%s_%s.deb" % (VERSION, arch)))
        self.assertEqual([t for t in self.lintian if t.startswith("E: ")], [], "lintian errors")
        lib.log("lintian warnings: %s" % (self.lintian or "none"))

        listing = subprocess.run(["dpkg-deb", "--fsys-tarfile", self.deb], capture_output=True, check=True)
        names = subprocess.run(["tar", "-t"], input=listing.stdout, capture_output=True, check=True)
        files = {n.decode("utf-8").lstrip(".").rstrip("/") for n in names.stdout.splitlines()}
        expected = {GAMES + "/darkwell", GAMES + "/darkwell-chase",
                    "/usr/share/man/man6/darkwell.6.gz", "/usr/share/man/man6/darkwell-chase.6.gz",
                    "/usr/share/applications/darkwell.desktop", "/usr/share/metainfo/darkwell.metainfo.xml",
                    "/usr/share/doc/darkwell/copyright"}
        expected.update(pack_files(PACK))
        self.assertEqual(sorted(expected - files), [], "missing from the package")
        strays = [f for f in files if f not in ("", "/usr") and not f.startswith(("/usr/games", "/usr/share"))]
        self.assertEqual(strays, [], "files outside /usr/games and /usr/share")

        depends = subprocess.run(["dpkg-deb", "-f", self.deb, "Depends"], capture_output=True, text=True,
                                 check=True).stdout
        names = [d.strip().split()[0] for d in depends.split(",")]
        lib.log("Depends: " + depends.strip())
        self.assertIn("libopenal1", names)
        self.assertTrue(all(n.startswith("lib") for n in names), "only shared libraries: " + depends)
        self.assertNotIn("libspeechd2", names, "speech-dispatcher is loaded at run time, never required")
        recommends = subprocess.run(["dpkg-deb", "-f", self.deb, "Recommends"], capture_output=True, text=True,
                                    check=True).stdout
        self.assertEqual(sorted(d.strip() for d in recommends.split(",")), ["libspeechd2", "speech-dispatcher"])

    def skip_or_fail(self, why):
        if os.environ.get("DARKWELL_PACKAGE_TEST") == "required":
            self.fail(why + ", and DARKWELL_PACKAGE_TEST=required")
        self.skipTest(why)

    def test_install_play_and_remove(self):
        if os.geteuid() != 0:
            self.skip_or_fail("installing the package needs root")
        before = installed_packages()
        if any(p.startswith("darkwell:") for p in before):
            self.skip_or_fail("darkwell is installed already: this test leaves it alone")
        env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
        own = []
        subprocess.run(APT + ["install", "-y", "-q", self.deb], env=env, check=True,
                       capture_output=True)
        try:
            owned = subprocess.run(["dpkg", "-L", "darkwell"], capture_output=True, text=True,
                                   check=True).stdout.split("\n")
            self.assertIn(PACK, owned)
            # Its files, and the folders that are its alone.
            own = [f for f in owned if os.path.isfile(f) or os.path.islink(f)]
            own += ["/usr/share/games/darkwell", "/usr/share/doc/darkwell"]
            done = subprocess.run([GAMES + "/darkwell", "--version"], capture_output=True, text=True,
                                  cwd=tempfile.gettempdir())
            self.assertEqual((done.returncode, done.stdout), (0, "darkwell (Darkwell) %s\n" % VERSION))
            with lib.Xvfb() as x:
                play_installed(self, GAMES + "/darkwell", x.display)
        finally:
            removed = subprocess.run(APT + ["remove", "-y", "-q", "darkwell"], env=env,
                                     capture_output=True, text=True)
            # What remove leaves behind, before a purge cleans up whatever dpkg still
            # keeps of it.
            left = [f for f in own if os.path.lexists(f)]
            if subprocess.run(["dpkg-query", "-W", "darkwell"], capture_output=True).returncode == 0:
                subprocess.run(APT + ["purge", "-y", "-q", "darkwell"], env=env, check=True,
                               capture_output=True)
        self.assertEqual(removed.returncode, 0, removed.stdout + removed.stderr)
        self.assertEqual(left, [], "left behind by apt-get remove")
        listed = subprocess.run(["dpkg", "-L", "darkwell"], capture_output=True, text=True)
        self.assertNotEqual(listed.returncode, 0, "dpkg still knows files of darkwell:\n" + listed.stdout)
        # Anything the install pulled in goes too.
        extra = installed_packages() - before
        if extra:
            subprocess.run(APT + ["purge", "-y", "-q"] + sorted(extra), env=env, check=True,
                           capture_output=True)
        self.assertEqual(installed_packages(), before)


if __name__ == "__main__":
    lib.main()
