"""Opening the sensor session: the real Dantrel.exe under Wine with no
sensor runtime, or with the stand-in Kinect10.dll, read back through the
stand-in's calls file and the dialog's status line."""

import os
import shutil
import unittest

import harness
import sensor_support as ss
from harness import SessionTestCase

NO_SENSOR = "No ready Kinect found!"
STATUS_TEXT = "Click 'Seated' to change skeletal pipeline type!"
SEATED = 1012


class SensorSession(SessionTestCase):
    def start(self, standin=None, seated=False, **keys):
        """Starts the program in a fresh folder; standin: None (no runtime),
        or script keys for the stand-in. Returns (app, work)."""
        work = self.session.make_workdir("sensor")
        ss.write_settings(work, seated=seated)
        script = ss.write_script(work, **keys) if standin else None
        app = self.session.start_app(work, standin=script)
        app.wait_window(timeout=60)
        return app, work

    def close(self, app):
        self.assertEqual(app.close_and_wait(timeout=60), 0)

    def wait_status(self, app, text):
        return ss.wait_for(lambda: ss.status_text(app) == text, 20, "the status text %r" % text)

    def test_without_a_sensor_runtime_the_status_says_so_and_the_loop_sleeps(self):
        app, _ = self.start()
        self.wait_status(app, NO_SENSOR)
        # Only input wakes the loop: an idle program uses next to no CPU.
        ss.cpu_over(app.process.pid, 0.5)
        self.assertLess(ss.cpu_over(app.process.pid, 2.0), 0.2)
        self.close(app)

    def test_a_library_without_the_exports_counts_as_no_runtime(self):
        work = self.session.make_workdir("sensor")
        ss.write_settings(work)
        shutil.copy(os.path.join(harness.BUILD, "standin", "no-exports", "Kinect10.dll"), work)
        app = self.session.start_app(work)
        app.wait_window(timeout=60)
        self.wait_status(app, NO_SENSOR)
        self.close(app)

    def test_no_sensor_attached(self):
        app, work = self.start(standin=True, sensors=0)
        self.wait_status(app, NO_SENSOR)
        self.assertLess(ss.cpu_over(app.process.pid, 2.0), 0.2)
        self.close(app)
        self.assertEqual(ss.read_calls(work), ["count -> 0"])

    def test_a_failing_count_shows_no_text(self):
        app, work = self.start(standin=True, sensors="fail")
        ss.wait_for_calls(work, lambda lines: lines == ["count -> fail"], 20, "the count")
        self.assertEqual(ss.status_text(app), STATUS_TEXT)
        self.close(app)
        self.assertEqual(ss.read_calls(work), ["count -> fail"])

    def test_which_sensor_is_opened(self):
        # Columns: script keys, the calls up to the start of tracking.
        cases = [
            (dict(sensors=2, status="1 0"),
             ["count -> 2", "create index=0 -> ok", "status index=0 -> 1", "release index=0 refs=0",
              "create index=1 -> ok", "status index=1 -> 0"], 1),
            (dict(sensors=2),
             ["count -> 2", "create index=0 -> ok", "status index=0 -> 0"], 0),
            (dict(sensors=3, create="fail ok", status="0 0x0000000F"),
             ["count -> 3", "create index=0 -> fail", "create index=1 -> ok", "status index=1 -> 15",
              "release index=1 refs=0", "create index=2 -> ok", "status index=2 -> 0"], 2),
        ]
        for keys, opening, index in cases:
            with self.subTest(**keys):
                app, work = self.start(standin=True, **keys)
                expected = opening + ["initialize index=%d flags=8 -> ok" % index,
                                      "tracking index=%d flags=0 -> ok" % index]
                lines = ss.wait_for_calls(work, lambda lines: len(lines) >= len(expected), 20, "the start")
                self.assertEqual(lines[:len(expected)], expected)
                ss.wait_for_calls(work, ss.fetched_frames, 30, "a frame")
                self.assertEqual(ss.status_text(app), STATUS_TEXT)
                self.close(app)
                lines = ss.read_calls(work)
                self.assertEqual(lines[-3], "shutdown index=%d" % index)
                self.assertTrue(lines[-2].startswith("summary "), lines[-2])
                self.assertEqual(lines[-1], "release index=%d refs=0" % index)
                # Sensors at higher indices are never opened.
                self.assertFalse([l for l in lines if "index=%d" % (index + 1) in l])

    def test_no_sensor_ready(self):
        app, work = self.start(standin=True, sensors=2, status="1 -2147024809")
        self.wait_status(app, NO_SENSOR)
        self.close(app)
        self.assertEqual(ss.read_calls(work), [
            "count -> 2", "create index=0 -> ok", "status index=0 -> 1", "release index=0 refs=0",
            "create index=1 -> ok", "status index=1 -> -2147024809", "release index=1 refs=0"])

    def test_a_failed_start_keeps_the_sensor_until_exit(self):
        # Initialisation fails: no event, no tracking; the seated toggle still
        # calls tracking on the held sensor.
        app, work = self.start(standin=True, initialize="fail")
        self.wait_status(app, NO_SENSOR)
        self.session.click_control(SEATED)
        ss.wait_for_calls(work, lambda lines: "tracking index=0 flags=4 -> fail" in lines, 20, "the toggle")
        self.close(app)
        self.assertEqual(ss.read_calls(work), [
            "count -> 1", "create index=0 -> ok", "status index=0 -> 0", "initialize index=0 flags=8 -> fail",
            "tracking index=0 flags=4 -> fail", "shutdown index=0", "summary signalled=0 fetched=0 missed=0",
            "release index=0 refs=0"])

        # Tracking fails to start: the text, and the sensor is shut down and
        # released at exit.
        app, work = self.start(standin=True, tracking="fail")
        self.wait_status(app, NO_SENSOR)
        self.close(app)
        self.assertEqual(ss.read_calls(work), [
            "count -> 1", "create index=0 -> ok", "status index=0 -> 0", "initialize index=0 flags=8 -> ok",
            "tracking index=0 flags=0 -> fail", "shutdown index=0", "summary signalled=0 fetched=0 missed=0",
            "release index=0 refs=0"])

    def test_seated_toggle_reenables_tracking_with_its_flags(self):
        app, work = self.start(standin=True, seated=True)
        ss.wait_for_calls(work, lambda lines: "tracking index=0 flags=4 -> ok" in lines, 20, "seated tracking")
        self.assertEqual(app.control(SEATED)["check"], 1)
        self.session.click_control(SEATED)
        ss.wait_for_calls(work, lambda lines: "tracking index=0 flags=0 -> ok" in lines, 20, "standing tracking")
        self.session.click_control(SEATED)
        lines = ss.wait_for_calls(work, lambda lines: len([l for l in lines if l.startswith("tracking ")]) == 3,
                                  20, "seated again")
        self.assertEqual([l for l in lines if l.startswith("tracking ")], [
            "tracking index=0 flags=4 -> ok", "tracking index=0 flags=0 -> ok", "tracking index=0 flags=4 -> ok"])
        # Playback went on through the toggles.
        before = len(ss.fetched_frames(lines))
        ss.wait_for_calls(work, lambda lines: len(ss.fetched_frames(lines)) > before + 3, 20, "more frames")
        self.close(app)

    def test_a_bad_script_means_no_sensor_and_says_why(self):
        app, work = self.start(standin=True, sensors=2, speed="fast")
        self.wait_status(app, NO_SENSOR)
        self.close(app)
        lines = ss.read_calls(work)
        self.assertEqual(len(lines), 2, lines)
        self.assertTrue(lines[0].startswith("error: script "), lines[0])
        self.assertTrue(lines[0].endswith("line 4: unknown key 'speed'"), lines[0])
        self.assertEqual(lines[1], "count -> 0")

        work2 = self.session.make_workdir("sensor")
        with open(os.path.join(work2, "broken.rec"), "wb") as f:
            f.write(bytes(ss.FRAME_SIZE * 2 - 1))
        ss.write_settings(work2)
        script = ss.write_script(work2, recording="broken.rec")
        app = self.session.start_app(work2, standin=script)
        app.wait_window(timeout=60)
        self.wait_status(app, NO_SENSOR)
        self.close(app)
        lines = ss.read_calls(work2)
        self.assertEqual(len(lines), 2, lines)
        self.assertIn("broken.rec' is 5327 bytes, not a whole number of 2664-byte frames", lines[0])
        self.assertEqual(lines[1], "count -> 0")


if __name__ == "__main__":
    unittest.main()
