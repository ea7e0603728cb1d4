"""The output files and run markers as the real program writes them under
Wine, read back byte for byte: where they go, how they are opened, the
start marker, and the reset after the pause at exit. No sensor is needed:
the start marker is written while the dialog initialises and the reset
happens at exit whether or not a frame was ever written."""

import os
import unittest

from harness import SessionTestCase, wait_for
from output_support import (SERVO_RESET, START_MARKER, STOP_MARKER, ChangeWatch, Holder, read_bytes, run_once,
                            start_and_show, tree, write_bytes, write_settings)

SEATED = 1012
# Folders a setting might wrongly lead to; each case makes them all and
# expects the files in exactly one.
CANDIDATES = [".ADDON", "ADDON", os.path.join("out", "ADDON"), "outADDON", os.path.join("out", ".ADDON")]


def pattern(length, first):
    return bytes((first + i) % 256 for i in range(length))


class OutputFiles(SessionTestCase):
    def workdir(self, settings=None, folders=()):
        work = self.session.make_workdir()
        if settings is not None:
            write_settings(work, settings)
        for folder in folders:
            os.makedirs(os.path.join(work, folder), exist_ok=True)
        return work

    def files_in(self, work, folder):
        path = os.path.join(work, folder)
        return sorted(os.listdir(path)) if os.path.isdir(path) else []

    def test_directory_setting_decides_the_folder(self):
        # settings text (None: no file), folder that receives the files
        cases = [
            (None, ".ADDON"),  # the default "." joins to ".ADDON", not ".\ADDON"
            ("[REMOTE]\nTYPE=1\n", ".ADDON"),  # DIRECTORY missing
            ("[REMOTE]\nDIRECTORY=\n", "ADDON"),  # empty: ADDON in the working folder
            ("[REMOTE]\nDIRECTORY=out\n", "outADDON"),  # no separator: beside "out"
            ("[REMOTE]\nDIRECTORY=out\\\n", os.path.join("out", "ADDON")),
            ("[REMOTE]\nDIRECTORY=.\\out\\.\n", os.path.join("out", ".ADDON")),
        ]
        for settings, folder in cases:
            with self.subTest(settings=settings):
                work = self.workdir(settings, CANDIDATES)
                app = start_and_show(self.session, work)
                self.assertEqual(read_bytes(os.path.join(work, folder, "REMOTE.LOG")), START_MARKER)
                self.assertEqual(app.close_and_wait(), 0)
                self.assertEqual(read_bytes(os.path.join(work, folder, "REMOTE.LOG")), STOP_MARKER)
                self.assertEqual(read_bytes(os.path.join(work, folder, "SERVO.LOG")), SERVO_RESET)
                for other in CANDIDATES:
                    if other != folder:
                        self.assertEqual(self.files_in(work, other), [], other)

    def test_absolute_directory(self):
        for trailing, folder in (("\\", os.path.join("abs", "ADDON")), ("", "absADDON")):
            with self.subTest(trailing=trailing):
                work = self.workdir(folders=[os.path.join("abs", "ADDON"), "absADDON"])
                directory = self.session.winpath(os.path.join(work, "abs")) + trailing
                write_settings(work, "[REMOTE]\nDIRECTORY=%s\n" % directory)
                self.assertEqual(run_once(self.session, work), 0)
                self.assertEqual(read_bytes(os.path.join(work, folder, "REMOTE.LOG")), STOP_MARKER)
                self.assertEqual(read_bytes(os.path.join(work, folder, "SERVO.LOG")), SERVO_RESET)

    def test_directory_too_long_for_the_path_is_skipped(self):
        # 300 characters, held as the first 259: "sub\" 64 times and "sub".
        # With "ADDON\REMOTE.LOG" the path no longer fits its 260 characters,
        # so nothing is written. A path cut to fit would create a file "sub"
        # in the deepest folder; the folder that the whole path names exists,
        # so that a path built without the bound shows wherever the platform
        # accepts such a path.
        directory = "sub\\" * 75
        held = directory[:259]
        target = os.path.join(*held.split("\\")[:-1], held.split("\\")[-1] + "ADDON")
        work = self.workdir("[REMOTE]\nDIRECTORY=%s\n" % directory, [target])
        before = tree(work)
        self.assertEqual(run_once(self.session, work), 0)
        self.assertEqual(tree(work), before)

    def test_missing_addon_folder(self):
        work = self.workdir()
        self.assertEqual(run_once(self.session, work), 0, "a normal exit without any output file")
        self.assertEqual(tree(work), ["Quorvel.ini"])

    def test_existing_longer_files_keep_their_tail(self):
        work = self.workdir(folders=[".ADDON"])
        remote = os.path.join(work, ".ADDON", "REMOTE.LOG")
        servo = os.path.join(work, ".ADDON", "SERVO.LOG")
        write_bytes(remote, pattern(100, 0x40))
        write_bytes(servo, pattern(200, 0x10))
        app = start_and_show(self.session, work)
        self.assertEqual(read_bytes(remote), START_MARKER + pattern(100, 0x40)[16:])
        self.assertEqual(app.close_and_wait(), 0)
        self.assertEqual(read_bytes(remote), STOP_MARKER + pattern(100, 0x40)[16:])
        self.assertEqual(read_bytes(servo), SERVO_RESET + pattern(200, 0x10)[128:])

    def test_output_type(self):
        # TYPE value, run markers written
        for value, markers in (("0", False), ("1", True), ("5", True)):
            with self.subTest(type=value):
                work = self.workdir("[REMOTE]\nTYPE=%s\n" % value, [".ADDON"])
                remote = os.path.join(work, ".ADDON", "REMOTE.LOG")
                servo = os.path.join(work, ".ADDON", "SERVO.LOG")
                last_frame = pattern(128, 0x21)
                write_bytes(servo, last_frame)
                app = start_and_show(self.session, work)
                self.assertEqual(os.path.exists(remote), markers)
                if markers:
                    self.assertEqual(read_bytes(remote), START_MARKER)
                self.assertEqual(app.close_and_wait(), 0)
                if markers:
                    self.assertEqual(read_bytes(remote), STOP_MARKER)
                    self.assertEqual(read_bytes(servo), SERVO_RESET)
                else:
                    self.assertFalse(os.path.exists(remote), "TYPE 0 never touches REMOTE.LOG")
                    self.assertEqual(read_bytes(servo), last_frame, "TYPE 0 keeps the last servo frame")

    def test_reset_order_after_the_pause(self):
        work = self.workdir(folders=[".ADDON"])
        addon = os.path.join(work, ".ADDON")
        with ChangeWatch(work, addon) as watch:
            self.assertEqual(run_once(self.session, work), 0)
            written = [name for name in watch.names() if name in ("Quorvel.ini", "REMOTE.LOG", "SERVO.LOG")]
        # Start marker; at exit the settings, then the marker cleared, then the frame.
        self.assertEqual(written, ["REMOTE.LOG", "Quorvel.ini", "REMOTE.LOG", "SERVO.LOG"])
        saved = os.stat(os.path.join(work, "Quorvel.ini")).st_mtime_ns
        remote = os.stat(os.path.join(addon, "REMOTE.LOG")).st_mtime_ns
        servo = os.stat(os.path.join(addon, "SERVO.LOG")).st_mtime_ns
        # The file times come from the kernel's coarse clock (a few ms).
        self.assertGreaterEqual(remote - saved, 980_000_000, "the pause of 1000 ms before the reset")
        self.assertGreaterEqual(servo, remote)

    def test_file_held_without_write_sharing_is_skipped(self):
        work = self.workdir(folders=[".ADDON"])
        remote = os.path.join(work, ".ADDON", "REMOTE.LOG")
        servo = os.path.join(work, ".ADDON", "SERVO.LOG")
        old = pattern(16, 0x70)
        write_bytes(remote, old)
        with Holder(self.session, remote, "read"):
            app = start_and_show(self.session, work)
            self.assertEqual(read_bytes(remote), old, "the start marker is skipped")
            # The program goes on as usual.
            self.session.click_control(SEATED)
            wait_for(lambda: app.control(SEATED)["check"] == 1, 20, "the click on Seated")
        # Held again at exit, the servo frame is skipped, the marker reset.
        write_bytes(servo, pattern(128, 0x30))
        with Holder(self.session, servo, "read"):
            self.assertEqual(app.close_and_wait(), 0)
        self.assertEqual(read_bytes(remote), STOP_MARKER)
        self.assertEqual(read_bytes(servo), pattern(128, 0x30))

    def test_other_readers_may_share_writing(self):
        # A reader that allows writing does not stand in the way.
        work = self.workdir(folders=[".ADDON"])
        remote = os.path.join(work, ".ADDON", "REMOTE.LOG")
        write_bytes(remote, pattern(16, 0x70))
        with Holder(self.session, remote, "read-write"):
            app = start_and_show(self.session, work)
            self.assertEqual(read_bytes(remote), START_MARKER)
        self.assertEqual(app.close_and_wait(), 0)


if __name__ == "__main__":
    unittest.main()
