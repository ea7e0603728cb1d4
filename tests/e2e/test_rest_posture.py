"""[MOTION] REST_AFTER through the real program: the operator walks out and
back (the robot is brought to its rest posture from the sensor's frames
with nobody in them, the person's frames start from it again), and the
live frames are those dantrel-replay --settings and dantrel-play give over
the frames the program fetched (RECORD); the sensor's frames stop with the
operator in view (the stand-in's recording ends, or, with RECONNECT=1,
the sensor is unplugged for good) and the program's own timer brings the
robot to rest; bad values are named.

Every servo frame is read back from the card double, which records each
upload."""

import os
import struct
import time

import arm_model
import card_support as cs
import pose_support as ps
import record_support as rs
from harness import SessionTestCase, wait_for
from sensor_support import fetched_frames, plug_change, status_text, wait_for_calls

FPS = 30
HEADER = 48
START = cs.START_MARKER
STOP = cs.STOP_MARKER
RESET = cs.SERVO_RESET
MOTION = ["[MOTION]", "ENABLED=1", "MAX_SPEED=60", "REST_AFTER=1", "[SERVO]", "TRIM_2=-20", "INVERT_12=1"]


def rest_frame(seated=False, speed=30):
    """The template of the mode with its speed bytes, fitted by MOTION's [SERVO]."""
    words = list(arm_model.read_templates()["seated" if seated else "standing"])
    words += [0] * (64 - len(words))  # the table lists the words up to the last one set
    words[2] -= 20
    words[12] = -words[12]
    frame = bytearray(struct.pack("<64h", *words))
    frame[0] = frame[1] = speed
    return bytes(frame)


def restamped(frames):
    """The frames with a fresh 30-a-second stamp and number each, as one take."""
    out = []
    for k, frame in enumerate(frames):
        head = struct.pack("<QI", 1000 + (k * 1000 + 15) // 30, k)
        out.append(head + frame[len(head):])
    return out


def nobody(frame):
    """The frame's header with no body in any slot."""
    return frame[:HEADER] + bytes(len(frame) - HEADER)


def largest_step(a, b):
    wa, wb = ps.words(a), ps.words(b)
    return max(abs(wa[n] - wb[n]) for n in range(1, 21))


class RestPosture(SessionTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.input = cls.session.make_workdir("rest-input")
        routine = rs.read_frames(rs.genrec(os.path.join(cls.input, "routine.rec"), "--one-person", "--fps",
                                           str(FPS)))
        cls.routine = routine
        # Nobody (1 s), the person raising the arms to 7 s, out of view for
        # 4 s, back for the routine's next 5 s, out again for 4 s.
        cut = 7 * FPS
        walk = (routine[:cut] + [nobody(f) for f in routine[cut:cut + 4 * FPS]] + routine[cut:cut + 5 * FPS] +
                [nobody(f) for f in routine[cut + 5 * FPS:cut + 9 * FPS]])
        cls.walk = rs.write_frames(os.path.join(cls.input, "walk.skel"), restamped(walk))
        # The sensor's frames end at 7 s, the person's arms raised.
        cls.cut_short = rs.write_frames(os.path.join(cls.input, "short.skel"), restamped(routine[:cut]))
        cls.settings = os.path.join(cls.input, "motion.ini")
        with open(cls.settings, "wb") as f:
            f.write(("\r\n".join(MOTION) + "\r\n").encode("ascii"))
        cls.view = None

    def start_live(self, recording, name, lines, kinect=(), script_lines=""):
        """The program on the stand-in playing recording once at 30 frames
        a second, recording what it fetched, to the card double; kinect:
        more [KINECT] lines, script_lines: more lines of the stand-in's
        script. Returns (app, work, recordings folder, card)."""
        app, work, folder, card = rs.start_recorded_run(self, recording, name, FPS, kinect=kinect, remote=lines,
                                                        script_lines=script_lines)
        info = app.wait_window()
        view = next(c for c in info["controls"] if c["id"] == 1003)
        type(self).view = "%dx%d" % tuple(view["client_size"])
        return app, work, folder, card

    def recorded(self, folder):
        names = rs.recordings(folder)
        self.assertEqual(len(names), 1, names)
        return os.path.join(folder, names[0])

    def replay(self, recording, *args):
        status, out, err = ps.run_exe(self.session, ["--view", self.view, "--settings",
                                                     self.session.winpath(self.settings)] + list(args) +
                                      [self.session.winpath(recording)])
        self.assertEqual((status, err), (0, b""))
        return ps.split_frames(out)

    def csv_slots(self, recording):
        """Per servo frame of the replay: (frame index, slot)."""
        status, out, err = ps.run_exe(self.session, ["--view", self.view, "--csv", "--settings",
                                                     self.session.winpath(self.settings),
                                                     self.session.winpath(recording)])
        self.assertEqual((status, err), (0, b""))
        return [tuple(int(v) for v in line.split(",")[:2]) for line in out.decode().splitlines()[1:]]

    def assert_run(self, uploads, servo):
        self.assertEqual(uploads[0], ("REMOTE.LOG", START))
        self.assertEqual(uploads[-2:], [("REMOTE.LOG", STOP), ("SERVO.LOG", RESET)])
        got = [content for name, content in uploads[1:-2]]
        self.assertEqual([name for name, _ in uploads[1:-2]], ["SERVO.LOG"] * len(got))
        for index, (a, b) in enumerate(zip(got, servo)):
            self.assertEqual(a, b, "servo frame %d of %d" % (index, len(servo)))
        self.assertEqual(len(got), len(servo))

    def test_the_operator_walks_out_and_back(self):
        s = self.session
        count = len(rs.read_frames(self.walk))
        app, work, folder, card = self.start_live(self.walk, "rest-walk", MOTION)
        wait_for_calls(work, lambda lines: (count - 1) in fetched_frames(lines), 90,
                       "the last frame fetched")
        self.assertEqual(app.close_and_wait(), 0)
        recording = self.recorded(folder)
        frames = rs.read_frames(recording)
        uploads = card.uploads()

        # The live frames are those of dantrel-replay --settings over the
        # frames fetched, rest frames included.
        servo = self.replay(recording)
        self.assert_run(uploads, servo)
        slots = self.csv_slots(recording)
        self.assertEqual(len(slots), len(servo))
        rest = [k for k, (_, slot) in enumerate(slots) if slot == 6]
        self.assertTrue(rest, "rest frames")
        # Two walks out: each brings the robot to rest, exactly on the
        # fitted template, and then nothing more comes until the person is
        # back.
        runs = []
        for k in rest:
            if runs and runs[-1][-1] == k - 1:
                runs[-1].append(k)
            else:
                runs.append([k])
        self.assertEqual(len(runs), 2, [(r[0], r[-1]) for r in runs])
        for run in runs:
            self.assertEqual(servo[run[-1]], rest_frame(), "at rest on the template")
            self.assertGreater(len(run), 10, "on its way at the limit")
            last_body = run[0] - 1
            self.assertNotEqual(slots[last_body][1], 6)
            after = (rs.stamp_ms(frames[slots[run[0]][0]]) - rs.stamp_ms(frames[slots[last_body][0]])) / 1000.0
            self.assertGreaterEqual(after, 1.0)
            self.assertLess(after, 1.1)
        # No word moves faster than 60 degrees a second (2 degrees a frame
        # at 30 a second): a rest frame, and the person's first frame after
        # the robot came to rest, for the time since the frame fetched
        # before it; the person's other frames since the last delivery.
        self.assertNotEqual(slots[runs[0][-1] + 1][1], 6, "the person back after the first rest")
        for k in range(1, len(servo)):
            index = slots[k][0]
            setting_out = slots[k][1] == 6 or slots[k - 1][1] == 6
            since = index - 1 if setting_out else slots[k - 1][0]
            seconds = (rs.stamp_ms(frames[index]) - rs.stamp_ms(frames[since])) / 1000.0
            self.assertLessEqual(largest_step(servo[k - 1], servo[k]), 600 * seconds + 1, "servo frame %d" % k)

        # dantrel-play delivers the same frames.
        card = cs.CardDouble()
        self.addCleanup(card.close)
        play = s.make_workdir("rest-play")
        cs.write_card_settings(play, card.url(), "\n".join(MOTION) + "\n")
        status, out, err = rs.run_play(s, play, ["--view", self.view, s.winpath(recording)])
        self.assertEqual((status, err), (0, ""), out)
        self.assertIn("deliveries %d " % len(servo), out)
        self.assert_run(card.uploads(), servo)

    def assert_timer_rest(self, uploads, folder):
        """The frames fetched give the person's frames, as replayed; the
        recording holds no frame without a body at its end, so the rest
        frames after them are the timer's alone, each word moving straight
        to the template, never past it, and ending on it."""
        driven = self.replay(self.recorded(folder))
        got = [content for _, content in uploads[1:-2]]
        self.assertEqual(got[:len(driven)], driven)
        timer = got[len(driven):]
        self.assertGreater(len(timer), 10, "rest frames from the timer")
        self.assertEqual(timer[-1], rest_frame())
        self.assertNotEqual(driven[-1], rest_frame(), "the person's last posture is not at rest")
        target = ps.words(rest_frame())
        previous = ps.words(driven[-1])
        for frame in timer:
            now = ps.words(frame)
            for n in range(1, 21):
                self.assertLessEqual(abs(now[n] - target[n]), abs(previous[n] - target[n]), n)
                self.assertGreaterEqual((now[n] - target[n]) * (previous[n] - target[n]), 0, n)
            previous = now
        self.assertEqual(uploads[-2:], [("REMOTE.LOG", STOP), ("SERVO.LOG", RESET)])

    def test_when_the_frames_stop_the_timer_brings_the_robot_to_rest(self):
        count = len(rs.read_frames(self.cut_short))
        app, work, folder, card = self.start_live(self.cut_short, "rest-timer", MOTION)
        wait_for_calls(work, lambda lines: (count - 1) in fetched_frames(lines), 90,
                       "the last frame fetched")
        # No more frames come: the rest frames are the timer's.
        wait_for(lambda: [c for n, c in card.uploads() if n == "SERVO.LOG"][-1:] == [rest_frame()], 60,
                 "the robot at rest")
        self.assertEqual(app.close_and_wait(), 0)
        self.assert_timer_rest(card.uploads(), folder)

    def test_the_sensor_lost_for_good_the_timer_brings_the_robot_to_rest(self):
        # Unplugged at 5 s with the person in view (the routine's arms
        # raised), never back; RECONNECT looks for it all the while.
        app, work, folder, card = self.start_live(self.cut_short, "rest-lost", MOTION, kinect=["RECONNECT=1"],
                                                  script_lines="unplug = 5 86400\n")
        wait_for_calls(work, lambda lines: plug_change(lines, "unplugged", 5), 90, "the unplug")
        wait_for(lambda: [c for n, c in card.uploads() if n == "SERVO.LOG"][-1:] == [rest_frame()], 60,
                 "the robot at rest")
        wait_for(lambda: status_text(app).startswith("No ready Kinect found!"), 30, "the sensor said gone")
        lines = wait_for_calls(work, lambda lines: lines[plug_change(lines, "unplugged", 5)[0]:].count("count -> 0")
                               >= 2, 30, "the search going on")
        self.assertEqual(app.close_and_wait(), 0)
        self.assertIn("release index=0 refs=0", lines[plug_change(lines, "unplugged", 5)[0]:])
        self.assert_timer_rest(card.uploads(), folder)

    def test_bad_values_are_named(self):
        s = self.session
        for n, value in enumerate(("abc", "0.05", "61")):
            shown = value
            with self.subTest(value=value):
                app, work, folder, card = self.start_live(self.cut_short, "rest-bad-%d" % n,
                                                          ["[MOTION]", "ENABLED=1", "REST_AFTER=" + value])
                text = "Quorvel.ini [MOTION] REST_AFTER: bad value '%s' (0, or seconds from 0.1 to 60), 0 used" % shown
                wait_for(lambda: text in status_text(app), 30, "the bad value in the status line")
                self.assertEqual(app.close_and_wait(), 0)
                settings = os.path.join(work, "bad.ini")
                with open(settings, "wb") as f:
                    f.write(b"[MOTION]\r\nENABLED=1\r\nREST_AFTER=" + value.encode() + b"\r\n")
                status, out, err = ps.run_exe(s, ["--settings", s.winpath(settings), s.winpath(self.cut_short)])
                self.assertEqual(status, 0)
                self.assertEqual(err.decode().splitlines(), ["dantrel-replay: %s: [MOTION] REST_AFTER: bad value '%s' "
                                                             "(0, or seconds from 0.1 to 60), 0 used"
                                                             % (s.winpath(settings), shown)])


class RestAndMessageBoxes(SessionTestCase):
    """A session of its own: its run is left with a message box up."""

    def test_a_failed_uploads_box_holds_the_rest_timer(self):
        # The card out of reach: a failed upload shows a message box, whose
        # own message loop runs the dialog's timer messages. The rest timer
        # must not make a frame (and so another box) from inside it.
        s = self.session
        folder = s.make_workdir("rest-box-input")
        person = ps.standing_person()
        frames = [ps.frame_bytes(n, {0: ps.body_bytes(ps.TRACKED, person, person[0], tracking_id=5)})
                  for n in range(30)]
        with open(os.path.join(folder, "person.rec"), "wb") as f:
            f.write(b"".join(frames))
        script = os.path.join(folder, "standin.txt")
        with open(script, "w") as f:
            f.write("recording = person.rec\nfps = 30\nloop = no\ncalls = calls.txt\n")
        work = s.make_workdir("rest-box")
        cs.write_card_settings(work, cs.closed_port_url(), "[MOTION]\nENABLED=1\nREST_AFTER=0.1\n")
        s.start_app(work, standin=script)
        cs.press_ok(s, cs.wait_box(s, 30, "the start marker's box"))
        cs.wait_box(s, 30, "the box of the first servo frame")
        # Unanswered, the box stays; the timer would have made a rest frame
        # within half a second and a little more of it.
        end = time.monotonic() + 3.0
        while time.monotonic() < end:
            boxes = s.message_boxes()
            self.assertLessEqual(len(boxes), 1, boxes)
