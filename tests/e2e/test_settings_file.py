""".\\Quorvel.ini as the real program reads and writes it under Wine: the
platform's private-profile functions decide what a value means, so these
cases run the executable in a working folder holding the file and read the
file back after the program has ended."""

import os
import unittest

from harness import SOURCE, STANDIN_DLL, SessionTestCase, wait_for
from output_support import START_MARKER, read_bytes, read_settings, run_once, start_and_show, write_settings
from sensor_support import status_text

SEATED = 1012
# Skeleton tracking flags the program passes for each mode.
TRACKING_FLAGS = {False: 0, True: 4}


class SettingsFile(SessionTestCase):
    def workdir(self, settings=None):
        work = self.session.make_workdir()
        if settings is not None:
            write_settings(work, settings)
        return work

    def test_no_settings_file(self):
        work = self.workdir()
        # The default directory "." puts the files into ".ADDON" here.
        os.mkdir(os.path.join(work, ".ADDON"))
        app = start_and_show(self.session, work)
        self.assertEqual(app.control(SEATED)["check"], 0, "standing mode by default")
        self.assertEqual(read_bytes(os.path.join(work, ".ADDON", "REMOTE.LOG")), START_MARKER,
                         "output type 1 by default: the start marker is written")
        self.assertEqual(app.close_and_wait(), 0)
        self.assertEqual(read_settings(work), {"KINECT": {"SEATED_MODE": "0"}},
                         "a new file holds only the seated mode")

    def test_seated_mode_values(self):
        # file value, box checked at start, value saved at exit
        cases = [("1", 1, "1"), ("0", 0, "0"), ("2", 0, "0"), ("-1", 0, "0"), ("", 0, "0"), (" 1 ", 1, "1")]
        for value, checked, saved in cases:
            with self.subTest(value=value):
                work = self.workdir("[KINECT]\nSEATED_MODE=%s\n" % value)
                app = start_and_show(self.session, work)
                self.assertEqual(app.control(SEATED)["check"], checked)
                self.assertEqual(app.close_and_wait(), 0)
                self.assertEqual(read_settings(work)["KINECT"]["SEATED_MODE"], saved)

    def test_toggle_during_the_run_is_saved_at_exit(self):
        for start, after_click in (("0", "1"), ("1", "0")):
            with self.subTest(start=start):
                work = self.workdir("[KINECT]\nSEATED_MODE=%s\n" % start)
                app = start_and_show(self.session, work)
                wanted = int(after_click)
                self.session.click_control(SEATED)
                wait_for(lambda: app.control(SEATED)["check"] == wanted, 20, "the click on Seated")
                # Nothing is saved while the program runs.
                self.assertEqual(read_settings(work)["KINECT"]["SEATED_MODE"], start)
                self.assertEqual(app.close_and_wait(), 0)
                self.assertEqual(read_settings(work)["KINECT"]["SEATED_MODE"], after_click)

    def test_other_keys_are_read_but_never_written(self):
        settings = ("; robot bench\n[KINECT]\nSEATED_MODE=2\n[REMOTE]\nSERVO_SPEED=65566\nSERVO_TORQUE=25\n"
                    "TYPE=0\nDIRECTORY=\nCARD_URL=http://127.0.0.1:9/upload.cgi\n")
        work = self.workdir(settings)
        self.assertEqual(run_once(self.session, work), 0)
        saved = read_settings(work)
        self.assertEqual(saved["KINECT"], {"SEATED_MODE": "0"})
        self.assertEqual(saved["REMOTE"], {"SERVO_SPEED": "65566", "SERVO_TORQUE": "25", "TYPE": "0",
                                           "DIRECTORY": "", "CARD_URL": "http://127.0.0.1:9/upload.cgi"})


    def test_a_section_given_again_is_named_in_the_status_line(self):
        # The sample file with [MOTION] and [POSE] appended, as a user would:
        # the platform reads the first of each, and the status line says so.
        with open(os.path.join(SOURCE, "packaging", "Quorvel.ini"), "rb") as f:
            sample = f.read()
        lines = sample.split(b"\n")
        first_motion = lines.index(b"[MOTION]\r") + 1
        first_pose = lines.index(b"[POSE]\r") + 1
        end = sample.count(b"\n")
        work = self.session.make_workdir()
        os.mkdir(os.path.join(work, "ADDON"))
        with open(os.path.join(work, "Quorvel.ini"), "wb") as f:
            f.write(sample + b"[MOTION]\r\nENABLED=1\r\nMAX_SPEED=60\r\n[POSE]\r\nBODY_FRAME=1\r\n")
        app = start_and_show(self.session, work)
        told = ("Quorvel.ini [MOTION] again on line %d: its keys are not read; put them in the first [MOTION], on "
                "line %d | Quorvel.ini [POSE] again on line %d: its keys are not read; put them in the first "
                "[POSE], on line %d" % (end + 1, first_motion, end + 4, first_pose))
        # The sample looks for the sensor again (RECONNECT=1): the line starts
        # with why there is none, then the kept texts.
        wait_for(lambda: told in status_text(app), 20, "the sections named in the status line")
        self.assertEqual(app.close_and_wait(), 0)

    @unittest.skipUnless(os.path.isfile(STANDIN_DLL), "the stand-in sensor library is not built")
    def test_first_tracking_mode_follows_the_file(self):
        for value, seated in (("1", True), ("2", False)):
            with self.subTest(value=value):
                work = self.workdir("[KINECT]\nSEATED_MODE=%s\n" % value)
                script = os.path.join(work, "standin.txt")
                with open(script, "w") as out:
                    out.write("calls = calls.txt\n")
                app = start_and_show(self.session, work, standin=script)
                self.assertEqual(app.control(SEATED)["check"], int(seated))
                self.assertEqual(app.close_and_wait(), 0)
                with open(os.path.join(work, "calls.txt")) as calls:
                    tracking = [line.strip() for line in calls if line.startswith("tracking ")]
                self.assertTrue(tracking, "no tracking call")
                flags = int(tracking[0].split("flags=")[1].split()[0])
                self.assertEqual(flags, TRACKING_FLAGS[seated], tracking[0])


if __name__ == "__main__":
    unittest.main()
