"""The Windows package: what a user unpacks, and that it works as unpacked."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest
import zipfile

from harness import BUILD, SOURCE, WineSession, wait_for
from sensor_support import status_text

EXECUTABLES = ["Dantrel.exe", "dantrel-play.exe", "dantrel-replay.exe"]
# What a plain Windows brings: the executables may import nothing else.
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll", "msvcrt.dll", "d2d1.dll", "wininet.dll",
               "winmm.dll"}
DEMO_RECORDING = os.path.join(BUILD, "standin", "demo.rec")
NATIVE_REPLAY = os.path.join(SOURCE, "build", "native", "bin", "dantrel-replay")

KEYS = [("KINECT", "SEATED_MODE"), ("REMOTE", "SERVO_SPEED"), ("REMOTE", "SERVO_TORQUE"), ("REMOTE", "TYPE"),
        ("REMOTE", "DIRECTORY"), ("REMOTE", "CARD_URL")]
# The settings recommended for driving a robot, on in the package's file.
RECOMMENDED = {("POSE", "SOLVE_ARMS"): "1", ("POSE", "BODY_FRAME"): "1", ("MOTION", "ENABLED"): "1",
               ("MOTION", "MAX_SPEED"): "900", ("VIEW", "ROBOT"): "1", ("KINECT", "RECONNECT"): "1",
               ("MOTION", "REST_AFTER"): "2"}


class Package(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.temp = tempfile.TemporaryDirectory()
        out = subprocess.run([os.path.join(SOURCE, "scripts", "package.sh"), cls.temp.name],
                             stdout=subprocess.PIPE, check=True, text=True).stdout.strip().splitlines()[-1]
        cls.zip_path = out
        cls.unpacked = os.path.join(cls.temp.name, "unpacked")
        with zipfile.ZipFile(out) as archive:
            cls.names = archive.namelist()
            archive.extractall(cls.unpacked)
        cls.version = re.search(r"project\(Dantrel VERSION ([0-9.]+)",
                                open(os.path.join(SOURCE, "CMakeLists.txt")).read()).group(1)
        cls.top = os.path.join(cls.unpacked, "Dantrel-%s-win32" % cls.version)

    @classmethod
    def tearDownClass(cls):
        cls.temp.cleanup()

    def test_contents(self):
        self.assertEqual(os.path.basename(self.zip_path), "Dantrel-%s-win32.zip" % self.version)
        top = "Dantrel-%s-win32/" % self.version
        self.assertEqual(sorted(self.names), sorted(top + n for n in
                         ["", "ADDON/", "Dantrel.exe", "dantrel-play.exe", "dantrel-replay.exe", "Quorvel.ini",
                          "README.txt", "LICENSE.txt"]))
        self.assertFalse(any("kinect10" in n.lower() for n in self.names), "the stand-in must not ship")

    def test_executable_carries_its_version(self):
        exe = os.path.join(self.top, "Dantrel.exe")
        kind = subprocess.run(["file", exe], stdout=subprocess.PIPE, text=True).stdout
        self.assertIn("PE32 executable (GUI) Intel 80386", kind)
        version = subprocess.run(["wrestool", "-x", "--raw", "-t", "16", exe], stdout=subprocess.PIPE).stdout
        self.assertIn(self.version.encode("utf-16-le"), version)
        self.assertIn("ProductName".encode("utf-16-le"), version)

    def test_sample_settings_have_every_key_commented(self):
        lines = open(os.path.join(self.top, "Quorvel.ini"), newline="").read().split("\r\n")
        section = None
        found = {}
        for i, line in enumerate(lines):
            if line.startswith("["):
                section = line.strip("[]")
            elif "=" in line and not line.startswith(";"):
                key = line.split("=", 1)[0]
                self.assertTrue(lines[i - 1].startswith(";"), "%s has no comment above it" % key)
                found[(section, key)] = line.split("=", 1)[1]
        self.assertEqual(sorted(found), sorted(KEYS + list(RECOMMENDED)))
        self.assertEqual(found[("REMOTE", "CARD_URL")], "http://flashair/upload.cgi")
        for key, value in RECOMMENDED.items():
            self.assertEqual(found[key], value, key)

    def test_readme_covers_what_a_user_must_do(self):
        text = open(os.path.join(self.top, "README.txt")).read()
        for needle in ["Kinect for Windows Runtime", "Quorvel.ini", "ADDON", "UPLOAD=1", "APPNAME", "CARD_URL",
                       "WORKING directory", self.version]:
            self.assertIn(needle, text)
        self.assertTrue(os.path.isfile(os.path.join(self.top, "LICENSE.txt")))

    def test_play_tool_ships_as_a_console_program(self):
        play = os.path.join(self.top, "dantrel-play.exe")
        kind = subprocess.run(["file", play], stdout=subprocess.PIPE, text=True).stdout
        self.assertIn("PE32 executable (console) Intel 80386", kind)
        text = open(os.path.join(self.top, "README.txt")).read()
        for needle in ["dantrel-play", "RECORD=", "--loop", "--rate", "--from", "--to", "Ctrl+C"]:
            self.assertIn(needle, text)
        # What it reads of the settings, [MOTION] too.
        reads = " ".join(text.split("dantrel-play.exe, in this zip")[1].split("and run, for")[0].split())
        self.assertIn("the [SERVO] and [MOTION] sections", reads)
        settings = open(os.path.join(self.top, "Quorvel.ini")).read()
        self.assertIn(";RECORD=", settings, "RECORD is shown, commented out: no recording by default")

    def test_executables_import_only_system_libraries(self):
        for exe in EXECUTABLES:
            dump = subprocess.run(["i686-w64-mingw32-objdump", "-p", os.path.join(self.top, exe)],
                                  stdout=subprocess.PIPE, check=True, text=True).stdout
            dlls = {line.split()[-1].lower() for line in dump.splitlines() if "DLL Name:" in line}
            self.assertTrue(dlls, exe)
            self.assertLessEqual(dlls, SYSTEM_DLLS, exe)

    def test_readme_shows_how_to_look_before_sending(self):
        text = open(os.path.join(self.top, "README.txt")).read()
        self.assertIn("Look before you send", text)
        for needle in ["dantrel-replay --csv", "dantrel-replay --svg", "--settings Quorvel.ini", "--decode",
                       "any web browser", "dantrel-replay --html"]:
            self.assertIn(needle, text)
        # The page is the first thing to try.
        look = text[text.index("Look before you send"):]
        self.assertLess(look.index("dantrel-replay --html"), look.index("dantrel-replay --csv"))

    def test_tools_work_in_a_folder_of_their_own(self):
        # A user's copy: the zip's folder moved somewhere else, a recording
        # beside the tools, nothing from the build tree on the way.
        with tempfile.TemporaryDirectory() as elsewhere, WineSession() as session:
            folder = os.path.join(elsewhere, "Dantrel")
            shutil.copytree(self.top, folder)
            shutil.copy(DEMO_RECORDING, os.path.join(folder, "run.skel"))

            def run(exe, *args):
                # +loaddll: Wine names every library the process loads.
                result = session.wine([os.path.join(folder, exe)] + list(args), cwd=folder,
                                      env={"WINEDEBUG": "-all,+loaddll"}, timeout=120)
                loaded = [line for line in result.stderr.decode("utf-8", "replace").splitlines()
                          if "Loaded" in line]
                # Wine doubles the backslashes of the paths it prints.
                outside = [line for line in loaded if "c:\\\\windows\\\\" not in line.lower()
                           and not line.lower().split(" at ")[0].endswith("\\\\%s\"" % exe.lower())]
                self.assertEqual(outside, [], "%s loaded a library from outside the system folder" % exe)
                return result

            for exe in ["dantrel-play.exe", "dantrel-replay.exe"]:
                result = run(exe, "--help")
                self.assertEqual(result.returncode, 0, exe)
                self.assertIn(b"usage: " + exe[:-4].encode(), result.stdout)

            result = run("dantrel-replay.exe", "--csv", "run.skel")
            self.assertEqual(result.returncode, 0, result.stderr[-400:])
            native = subprocess.run([NATIVE_REPLAY, "--csv", DEMO_RECORDING], stdout=subprocess.PIPE,
                                    check=True).stdout
            self.assertEqual(result.stdout, native, "the packaged tool maps as the program's core does")

            result = run("dantrel-replay.exe", "--svg", "run.svg", "run.skel")
            self.assertEqual((result.returncode, result.stdout), (0, b""))
            svg = open(os.path.join(folder, "run.svg"), "rb").read()
            self.assertTrue(svg.startswith(b"<?xml") and svg.rstrip().endswith(b"</svg>"), svg[:80])
            self.assertIn(b"run.skel", svg)

            # With no sensor runtime anywhere the program says so and closes
            # cleanly; the sample settings (RECONNECT=1) say it looks again.
            app = session.start_app(folder, exe=os.path.join(folder, "Dantrel.exe"))
            app.wait_window()
            wait_for(lambda: status_text(app).startswith("No ready Kinect found! ") and
                     status_text(app).endswith("looking again every second"), 20, "the no-sensor text")
            self.assertEqual(app.close_and_wait(), 0)

    def test_runs_as_unpacked_with_the_sample_settings(self):
        # Double-clicking Dantrel.exe starts it in its own folder: the sample
        # settings put the start marker into the ADDON folder beside it.
        with WineSession() as session:
            app = session.start_app(self.top, exe=os.path.join(self.top, "Dantrel.exe"))
            app.wait_window()
            marker = os.path.join(self.top, "ADDON", "REMOTE.LOG")
            data = wait_for(lambda: os.path.isfile(marker) and open(marker, "rb").read(), 20, "the start marker")
            self.assertEqual(data, bytes([0xFE, 0xFF, 0x8B, 0x03]) + bytes(12))
            self.assertEqual(app.close_and_wait(), 0)
        self.assertEqual(open(marker, "rb").read(), bytes(16))


if __name__ == "__main__":
    unittest.main()
