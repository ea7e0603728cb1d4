"""The sensor found again without a restart ([KINECT] RECONNECT=1): the real
Dantrel.exe under Wine with the stand-in playing a sensor plugged in late,
unplugged and plugged back, and slow to initialise; read back through the
stand-in's calls file, the status line, SERVO.LOG and the recording.

Times are measured and printed (the figures to hold: frames within 4 s of
the sensor appearing or coming back, the status line within 2 s of an
unplug, every ping answered within 250 ms); the assertions allow a busy
machine several times as much."""

import json
import os
import subprocess
import time
import unittest

import harness
import record_support as rs
import sensor_support as ss
from harness import SessionTestCase

NO_SENSOR = "No ready Kinect found!"
NOT_CONNECTED = "No ready Kinect found! The sensor is not connected: looking again every second"
STATUS_TEXT = "Click 'Seated' to change skeletal pipeline type!"
SEATED = 1012


def write_settings(folder, kinect_lines=()):
    """Quorvel.ini: standing, the given [KINECT] lines, local files without
    run markers into .\\ADDON."""
    os.makedirs(os.path.join(folder, "ADDON"), exist_ok=True)
    with open(os.path.join(folder, "Quorvel.ini"), "w") as f:
        f.write("[KINECT]\r\nSEATED_MODE=0\r\n")
        for line in kinect_lines:
            f.write(line + "\r\n")
        f.write("[REMOTE]\r\nTYPE=0\r\nDIRECTORY=.\\\r\n")


def replace_script(folder, **keys):
    """Writes the stand-in's script anew in one step, so that the library,
    which reads it at every count, never sees half of it."""
    ss.write_script(folder, name="standin.new", **keys)
    os.replace(os.path.join(folder, "standin.new"), os.path.join(folder, "standin.txt"))


def index_of(lines, line, start=0):
    """The index of the first line equal to line from start on, or None."""
    for i in range(start, len(lines)):
        if lines[i] == line:
            return i
    return None


def first_frame_after(lines, start):
    for i in range(start, len(lines)):
        if lines[i].startswith("frame -> ok "):
            return i
    return None


class SensorReconnect(SessionTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        ss.unmanaged_windows(cls.session)

    def start(self, kinect_lines=("RECONNECT=1",), record=False, **keys):
        """Starts the program with the settings' [KINECT] lines and the script
        keys; record: with a RECORD folder "rec" in the working folder."""
        work = self.session.make_workdir("reconnect")
        if record:
            os.makedirs(os.path.join(work, "rec"))
            kinect_lines = tuple(kinect_lines) + ("RECORD=" + self.session.winpath(os.path.join(work, "rec")),)
        write_settings(work, kinect_lines)
        # One person tracked in every frame: a sensor back is a robot driven again.
        ss.write_recording(os.path.join(work, "person.rec"), [[ss.TRACKED] + [ss.NOT_TRACKED] * 5] * 300)
        keys.setdefault("recording", "person.rec")
        script = ss.write_script(work, **keys)
        app = self.session.start_app(work, standin=script)
        app.wait_window(timeout=60)
        return app, work

    def close(self, app):
        self.assertEqual(app.close_and_wait(timeout=60), 0)

    def wait_status(self, app, condition, what, timeout=30):
        return ss.wait_for(lambda: condition(ss.status_text(app)), timeout, what)

    def servo_log_after(self, work, moment):
        """Waits until SERVO.LOG was written after the given time.time()."""
        path = os.path.join(work, "ADDON", "SERVO.LOG")
        return ss.wait_for(lambda: os.path.exists(path) and os.stat(path).st_mtime >= moment, 30,
                           "a servo frame after %.1f" % moment)

    def test_without_reconnect_a_sensor_plugged_in_later_is_never_looked_for(self):
        # Columns: the [KINECT] lines, the status line's start, a report.
        cases = [
            ((), None),
            (("RECONNECT=0",), None),
            (("RECONNECT=",), None),
            (("RECONNECT=yes",), "Quorvel.ini [KINECT] RECONNECT: bad value 'yes' (0 or 1), 0 used"),
        ]
        for kinect_lines, report in cases:
            with self.subTest(kinect_lines=kinect_lines):
                app, work = self.start(kinect_lines, sensors=0)
                expected = NO_SENSOR if report is None else report + " | " + NO_SENSOR
                self.wait_status(app, lambda text: text == expected, repr(expected))
                replace_script(work, sensors=1)
                # Three seconds in which a search would have counted again.
                deadline = time.monotonic() + 3.0
                while time.monotonic() < deadline:
                    self.assertEqual(ss.read_calls(work), ["count -> 0"])
                    time.sleep(0.2)
                self.assertEqual(ss.status_text(app), expected)
                self.close(app)
                self.assertEqual(ss.read_calls(work), ["count -> 0"])

    def test_a_sensor_that_will_not_track_is_tried_once_a_second(self):
        # The sensor is found and initialised but tracking cannot be started:
        # it is let go and tried again after the watch's second, not at once.
        app, work = self.start(tracking="fail")
        self.wait_status(app, lambda text: text.startswith(NO_SENSOR + " Skeleton tracking cannot be started"),
                         "the failed start in the status line")
        counted = sum(line.startswith("count") for line in ss.read_calls(work))
        deadline = time.monotonic() + 3.0
        while time.monotonic() < deadline:
            time.sleep(0.2)
        searches = sum(line.startswith("count") for line in ss.read_calls(work)) - counted
        print("searches in 3 s with tracking failing: %d" % searches)
        self.assertLessEqual(searches, 6)
        self.assertGreaterEqual(searches, 1, "it still looks again")
        self.close(app)

    def test_a_sensor_plugged_in_3_s_after_start(self):
        started = time.monotonic()
        app, work = self.start(sensors=0)
        self.wait_status(app, lambda text: text == NOT_CONNECTED, "the words of no sensor")
        ss.wait_for_calls(work, lambda lines: lines.count("count -> 0") >= 2, 30, "a second count")
        # The box ticked while no sensor tracks: tracking starts seated.
        self.session.click_control(SEATED)
        ss.wait_for(lambda: app.control(SEATED)["check"] == 1, 20, "the tick")
        first_count = time.monotonic()
        while time.monotonic() - first_count < 3.0:
            time.sleep(0.05)
        plugged = time.monotonic()
        # Looked again once a second, not faster.
        self.assertLessEqual(ss.read_calls(work).count("count -> 0"), plugged - started + 2)
        plugged_wall = time.time()
        replace_script(work, sensors=1, recording="person.rec")
        lines = ss.wait_for_calls(work, ss.fetched_frames, 30, "a frame from the sensor plugged in")
        self.servo_log_after(work, plugged_wall)
        took = time.monotonic() - plugged
        print("\nframes reach the robot %.2f s after the sensor was plugged in" % took)
        self.assertLess(took, 20.0)
        self.wait_status(app, lambda text: not text.startswith(NO_SENSOR), "the status without the sensor's words")
        start = index_of(lines, "count -> 1")
        self.assertEqual(lines[start:start + 5], [
            "count -> 1", "create index=0 -> ok", "status index=0 -> 0", "initialize index=0 flags=8 -> ok",
            "tracking index=0 flags=4 -> ok"])
        self.assertTrue(all(line == "count -> 0" for line in lines[:start]), lines[:start])
        self.close(app)
        lines = ss.read_calls(work)
        self.assertEqual(lines[-3], "shutdown index=0")
        self.assertEqual(lines[-1], "release index=0 refs=0")

    def test_unplugged_and_plugged_back_twice(self):
        app, work = self.start(("RECONNECT=1", "FOLLOW=1"), record=True, unplug="5 7 12 14")
        work_record = os.path.join(work, "rec")
        for unplug, replug in ((5, 7), (12, 14)):
            lines = ss.wait_for_calls(work, lambda lines: ss.plug_change(lines, "unplugged", unplug), 60,
                                      "the unplug")
            # Counted from the unplug itself: the line comes when a call sees it.
            gone = time.monotonic() - ss.plug_change(lines, "unplugged", unplug)[1]
            self.wait_status(app, lambda text: text == NOT_CONNECTED, "the sensor gone", timeout=20)
            said = time.monotonic() - gone
            lines = ss.wait_for_calls(work, lambda lines: ss.plug_change(lines, "plugged in", replug), 30,
                                      "the replug")
            at, late = ss.plug_change(lines, "plugged in", replug)
            back = time.monotonic() - late
            back_wall = time.time() - late
            lines = ss.wait_for_calls(work, lambda lines: first_frame_after(lines, at) is not None, 30,
                                      "a frame after the replug")
            self.servo_log_after(work, back_wall)
            again = time.monotonic() - back
            print("\nunplugged at %d s: the status line said so after %.2f s; plugged back at %d s: frames "
                  "reach the robot %.2f s later" % (unplug, said, replug, again))
            self.assertLess(said, 10.0)
            self.assertLess(again, 20.0)
            self.wait_status(app, lambda text: not text.startswith(NO_SENSOR), "tracking again")
        self.close(app)
        lines = ss.read_calls(work)
        # Each loss: the old sensor shut down and released, a new one made.
        self.assertEqual(lines.count("shutdown index=0"), 3)
        self.assertEqual(lines.count("release index=0 refs=0"), lines.count("create index=0 -> ok"))
        self.assertEqual(lines.count("tracking index=0 flags=0 -> ok"), 3)
        # After the first unplug a status call tells that the sensor is gone.
        first_unplug = ss.plug_change(lines, "unplugged", 5)[0]
        lost = [l for l in lines[first_unplug:] if l.startswith("status index=0 -> -")]
        self.assertTrue(lost, lines)
        # One recording all through, with the frames from after each replug.
        self.assertEqual(len(rs.recordings(work_record)), 1)
        frames = rs.read_frames(os.path.join(work_record, rs.recordings(work_record)[0]))
        self.assertEqual(len(frames), len(ss.fetched_frames(lines)))

    def test_initialising_for_1_5_s_leaves_the_window_answering(self):
        # Every initialise takes 1.5 s; the sensor goes away at 6 s and comes
        # back at 8 s, when the view has drawn already (its first frame sets
        # up the drawing, which takes Wine a while on the window's thread).
        app, work = self.start(initialize_ms=1500, unplug="6 8")
        ss.wait_for_calls(work, ss.fetched_frames, 60, "the first frame")
        ss.wait_for_calls(work, lambda lines: ss.plug_change(lines, "unplugged", 6), 60, "the unplug")
        # From the unplug until well after the sensor is back.
        ping = self.session.run_windows_program(harness.PROBE, ["ping", "--for", "6000", "--every", "20"],
                                                stdout=subprocess.PIPE)
        lines = ss.wait_for_calls(work, lambda lines: lines.count("initialize index=0 flags=8 -> ok") == 2, 30,
                                  "the second initialise")
        out, _ = ping.communicate(timeout=60)
        result = json.loads(out.decode().strip().splitlines()[-1])
        print("\nwhile the sensor came back and initialised for 1.5 s: %(pings)d pings, the longest answer "
              "%(longest_ms).1f ms, %(over_250_ms)d over 250 ms" % result)
        self.assertTrue(result["found"])
        self.assertEqual(result["failed"], 0)
        self.assertGreater(result["pings"], 20)
        # Held up by the initialise, one answer would take 1.5 s.
        self.assertLess(result["longest_ms"], 1000.0)
        at = ss.plug_change(lines, "plugged in", 8)[0]
        ss.wait_for_calls(work, lambda lines: first_frame_after(lines, at) is not None, 30, "a frame")
        self.close(app)

    def test_ten_unplug_cycles_keep_memory_and_handles_flat(self):
        # Unplugged for 1.5 s every 5 s, from 5 s on.
        pairs = [(5.0 + 5 * k, 6.5 + 5 * k) for k in range(10)]
        app, work = self.start(unplug=" ".join("%g %g" % pair for pair in pairs))
        windows_pid = self.session.probe("window")["pid"]
        figures = []
        for k, (_, replug) in enumerate(pairs):
            lines = ss.wait_for_calls(work, lambda lines: ss.plug_change(lines, "plugged in", replug), 60,
                                      "replug %d" % (k + 1))
            at = ss.plug_change(lines, "plugged in", replug)[0]
            ss.wait_for_calls(work, lambda lines: first_frame_after(lines, at) is not None, 30,
                              "a frame after replug %d" % (k + 1))
            if k in (0, 9):
                figures.append((ss.rss_kib(app.process.pid), ss.handle_count(self.session, windows_pid)))
        self.close(app)
        lines = ss.read_calls(work)
        self.assertEqual(lines.count("tracking index=0 flags=0 -> ok"), 11)
        (rss_first, handles_first), (rss_last, handles_last) = figures
        print("\nafter replug 1: %s KiB, %s handles; after replug 10: %s KiB, %s handles" %
              (rss_first, handles_first, rss_last, handles_last))
        if handles_first is not None and handles_last is not None:
            # A handle lost per cycle would be 9 more.
            self.assertLessEqual(handles_last - handles_first, 4)
        if rss_first is not None and rss_last is not None:
            self.assertLess(rss_last - rss_first, 16 * 1024)


if __name__ == "__main__":
    unittest.main()
