"""The program under Wine with a [SERVO] section in its settings: every
servo frame it delivers is fitted (inverted, trimmed and limited per
channel, template channels included), and the frames are the ones
dantrel-replay --settings gives for the same recording and settings file,
in both builds of the tool. The zero frames at exit are not fitted."""

import os
import unittest

import pose_support as ps
import test_pose_servo_log as servo_log
from sensor_support import read_calls
from harness import SessionTestCase, wait_for

# Written as a user might: names in any case, white space, quotes, a comment,
# and one channel (4) whose bad trim leaves it unfitted, which is reported.
SERVO_SECTION = (
    "[servo]\r\n"
    "; the head servo is mounted the other way round\r\n"
    "INVERT_12=1\r\n"
    "  trim_2 = -20 \r\n"
    "INVERT_15=1\r\nTRIM_15=\"30\"\r\n"
    "MIN_17=100\r\nMAX_17=500\r\n"
    "MIN_19=-300\r\nMAX_19=+0\r\n"
    "INVERT_4=1\r\nTRIM_4=5.5\r\n"
)


class FittedServoFrames(SessionTestCase):
    def test_live_run_matches_replay_with_settings(self):
        s = self.session
        work = s.make_workdir("servo-fit")
        os.makedirs(os.path.join(work, "ADDON"))
        servo_path = os.path.join(work, "ADDON", "SERVO.LOG")
        settings = os.path.join(work, "Quorvel.ini")
        # TYPE 1: run markers, so the zero frames at exit are written too.
        with open(settings, "wb") as f:
            f.write(("[KINECT]\r\nSEATED_MODE=0\r\n[REMOTE]\r\nSERVO_SPEED=300\r\nTYPE=1\r\nDIRECTORY=%s\\\r\n"
                     % s.winpath(work)).encode("ascii") + SERVO_SECTION.encode("ascii"))
        recording = os.path.join(work, "posture.rec")
        servo_log.posture_recording(recording, False)
        script = os.path.join(work, "standin.txt")
        with open(script, "w") as f:
            f.write("recording = posture.rec\nfps = 30\nloop = no\ncalls = calls.txt\n")

        app = s.start_app(work, standin=script)
        info = app.wait_window()
        view = next(c for c in info["controls"] if c["id"] == 1003)
        args = ["--speed", "300", "--view", "%dx%d" % tuple(view["client_size"])]

        # The bad trim of channel 4 is told, and the tool goes on.
        report = "[SERVO] TRIM_4: bad value, channel 4 left unfitted"
        status, out, err = ps.run_exe(s, args + ["--settings", s.winpath(settings), s.winpath(recording)])
        self.assertEqual((status, err), (0, ("dantrel-replay: %s: %s\r\n" % (s.winpath(settings), report)).encode()))
        fitted = ps.split_frames(out)
        self.assertEqual(len(fitted), servo_log.FRAMES + 1)
        status, native, err = ps.run_native(args + ["--settings", settings, recording])
        self.assertEqual((status, err), (0, ("dantrel-replay: %s: %s\n" % (settings, report)).encode()))
        self.assertEqual(native, out, "the native tool reads the settings file differently")
        status, out, err = ps.run_exe(s, args + [s.winpath(recording)])
        self.assertEqual((status, err), (0, b""))
        plain = ps.split_frames(out)

        for before, after in zip(plain, fitted):
            w, v = ps.words(before), ps.words(after)
            self.assertEqual(v[2], w[2] - 20)
            self.assertEqual(v[4], w[4])
            self.assertEqual(v[12], -w[12])
            self.assertEqual(v[15], 30 - w[15])
            self.assertEqual(v[17], min(max(w[17], 100), 500))
            self.assertEqual(v[19], min(max(w[19], -300), 0))
            self.assertEqual(after[:2], before[:2])
            self.assertEqual(after[42:], before[42:])

        seen = []

        def finished():
            content = servo_log.read_servo(servo_path)
            if content and (not seen or seen[-1] != content):
                seen.append(content)
            fetched = "frame -> ok %d" % (servo_log.FRAMES - 1) in read_calls(work)
            return fetched and content == fitted[-1]

        try:
            wait_for(finished, 60, "the last frame's fitted servo frame in SERVO.LOG", interval=0.01)
        except Exception:
            last = servo_log.read_servo(servo_path)
            self.fail("SERVO.LOG is %s, expected %s" % (
                ps.words(last)[:21] if last and len(last) == 128 else last, ps.words(fitted[-1])[:21]))
        predicted = set(fitted)
        matching = [content for content in seen if content in predicted]
        self.assertGreaterEqual(len(set(matching)), 10, "distinct fitted frames seen: %d" % len(set(matching)))
        self.assertFalse(set(seen) & set(plain), "an unfitted frame was delivered")

        # The program shows it in its status line for the whole run.
        self.assertEqual(app.control(-1)["text"], "Quorvel.ini " + report)
        self.assertEqual(app.close_and_wait(), 0)
        self.assertEqual(servo_log.read_servo(servo_path), bytes(128))
        self.assertEqual(servo_log.read_servo(os.path.join(work, "ADDON", "REMOTE.LOG")), bytes(16))
        # The section is never written back.
        with open(settings, "rb") as f:
            self.assertIn(SERVO_SECTION.encode("ascii"), f.read())


if __name__ == "__main__":
    unittest.main()
