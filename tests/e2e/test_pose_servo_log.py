"""The program under Wine with the stand-in sensor playing a recording:
"SERVO.LOG" in the ADDON folder follows the person's posture, and its last
content equals the last servo frame dantrel-replay gives for the same
recording and view size (two tracked bodies in the last frame, so the higher
slot's frame must be the one that remains)."""

import os
import random
import unittest

import pose_support as ps
from sensor_support import read_calls
from harness import SessionTestCase, wait_for

FRAMES = 240


def posture_recording(path, seated):
    """A person moving briskly through the routine of make_recording, one
    body per frame in slot 0; the last frame holds two tracked bodies in
    different postures, in slots 2 and 5."""
    generator = ps.generator()
    rng = random.Random(61)
    frames = []
    for n in range(FRAMES - 1):
        joints = generator.person(n / 6.0, rng, (0.0, 0.1, 2.3), seated)
        frames.append(ps.frame_bytes(n, {0: ps.body_bytes(ps.TRACKED, joints, joints[0])}))
    first = generator.person(3.0, rng, (-0.6, 0.1, 2.5), seated)
    second = generator.person(17.0, rng, (0.6, 0.1, 2.1), seated)
    frames.append(ps.frame_bytes(FRAMES - 1, {2: ps.body_bytes(ps.TRACKED, first, first[0]),
                                              5: ps.body_bytes(ps.TRACKED, second, second[0])}))
    with open(path, "wb") as f:
        f.write(b"".join(frames))


def read_servo(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return None


class ServoLogFollowsThePosture(SessionTestCase):
    def run_program(self, seated):
        s = self.session
        work = s.make_workdir("servo-log")
        os.makedirs(os.path.join(work, "ADDON"))
        servo_log = os.path.join(work, "ADDON", "SERVO.LOG")
        # TYPE 0: no run markers, so SERVO.LOG keeps the last frame at exit.
        with open(os.path.join(work, "Quorvel.ini"), "wb") as f:
            f.write(("[KINECT]\r\nSEATED_MODE=%d\r\n[REMOTE]\r\nSERVO_SPEED=300\r\nTYPE=0\r\nDIRECTORY=%s\\\r\n"
                     % (1 if seated else 0, s.winpath(work))).encode("ascii"))
        recording = os.path.join(work, "posture.rec")
        posture_recording(recording, seated)
        script = os.path.join(work, "standin.txt")
        with open(script, "w") as f:
            f.write("recording = posture.rec\nfps = 30\nloop = no\ncalls = calls.txt\n")

        app = s.start_app(work, standin=script)
        info = app.wait_window()
        view = next(c for c in info["controls"] if c["id"] == 1003)
        width, height = view["client_size"]

        # What the program should write, for this view size.
        args = ["--speed", "300", "--view", "%dx%d" % (width, height)] + (["--seated"] if seated else [])
        status, out, err = ps.run_exe(s, args + [s.winpath(recording)])
        self.assertEqual((status, err), (0, b""))
        expected = ps.split_frames(out)
        self.assertEqual(len(expected), FRAMES + 1)

        # Watch the file while the recording plays, until the last frame has
        # been fetched and its deliveries have landed.
        seen = []

        def finished():
            content = read_servo(servo_log)
            if content and (not seen or seen[-1] != content):
                seen.append(content)
            fetched = "frame -> ok %d" % (FRAMES - 1) in read_calls(work)
            return fetched and content == expected[-1]

        try:
            wait_for(finished, 60, "the last frame's servo frame in SERVO.LOG", interval=0.01)
        except Exception:
            last = read_servo(servo_log)
            self.fail("SERVO.LOG is %s, expected %s (last calls: %s)" % (
                ps.words(last)[:21] if last and len(last) == 128 else last, ps.words(expected[-1])[:21],
                read_calls(work)[-3:]))
        self.assertEqual(app.close_and_wait(), 0)
        self.assertEqual(read_servo(servo_log), expected[-1])
        return seen, expected

    def check(self, seated):
        seen, expected = self.run_program(seated)
        predicted = set(expected)
        matching = [content for content in seen if content in predicted]
        # The file moved through many of the predicted frames, not just one.
        self.assertGreaterEqual(len(set(matching)), 10, "distinct frames seen: %d" % len(set(matching)))
        for content in matching:
            self.assertEqual(content[:2], b"\x2c\x2c")
        # Two bodies in the last frame: the lower slot's frame came first and
        # was replaced by the higher slot's.
        self.assertNotEqual(expected[-2], expected[-1])
        template_word_2 = -830 if seated else 120
        self.assertEqual(ps.words(expected[-1])[2], template_word_2)

    def test_standing(self):
        self.check(seated=False)

    def test_seated(self):
        self.check(seated=True)


if __name__ == "__main__":
    unittest.main()
