"""Recording a run ([KINECT] RECORD) and playing it to the robot again
(dantrel-play): the recording holds the frames the stand-in delivered, its
stamps kept; dantrel-replay over it gives the live run's servo frames; the
recording played through the stand-in again, and through dantrel-play to
the card double and to a folder, gives the same servo frames; a missing
RECORD folder is shown and nothing else changes; an existing recording is
never overwritten; Ctrl+C still resets the markers; bad input delivers
nothing."""

import datetime
import math
import os
import signal
import struct
import unittest

import card_support as cs
from output_support import read_bytes
import pose_support as ps
import record_support as rs
import test_pose_servo_fit as servo_fit
from sensor_support import fetched_frames, read_calls, status_text, wait_for_calls
from harness import SessionTestCase, wait_for

FPS = 10
START = cs.START_MARKER
STOP = cs.STOP_MARKER
RESET = cs.SERVO_RESET


write_ini = rs.write_ini


def local_work(session, name):
    """A working folder whose settings deliver into .\\ADDON with run markers;
    returns (folder, ADDON folder)."""
    work = session.make_workdir(name)
    addon = os.path.join(work, "ADDON")
    os.makedirs(addon)
    write_ini(work, ["[REMOTE]", "TYPE=1", "DIRECTORY=.\\"])
    return work, addon


class RecordAndPlay(SessionTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.input = cls.session.make_workdir("record-input")
        # 16 s at 10 frames a second: nobody, then one person, then a second
        # one beside the first from 12 s on.
        cls.source = rs.genrec(os.path.join(cls.input, "routine.rec"), "--fps", str(FPS), "--seconds", "16")
        cls.view = None

    def live_run(self, recording, name, kinect=(), remote=()):
        """The program on the stand-in playing recording once, with RECORD
        (and the other lines given) set and the card double as the card.
        Returns (the new recording's frames, the fetched frame indices, the
        uploads)."""
        count = len(rs.read_frames(recording))
        app, work, folder, card = rs.start_recorded_run(self, recording, name, FPS, kinect, remote)
        info = app.wait_window()
        view = next(c for c in info["controls"] if c["id"] == 1003)
        type(self).view = "%dx%d" % tuple(view["client_size"])
        wait_for_calls(work, lambda lines: (count - 1) in fetched_frames(lines), 60, "the last frame fetched")
        self.assertEqual(app.close_and_wait(), 0)
        names = rs.recordings(folder)
        self.assertEqual(len(names), 1, names)
        self.assertEqual(os.listdir(folder), names, "nothing else in the folder")
        return rs.read_frames(os.path.join(folder, names[0])), fetched_frames(read_calls(work)), card.uploads()

    def replay(self, recording, *args):
        status, out, err = ps.run_exe(self.session, ["--view", self.view] + list(args) + [self.session.winpath(
            recording)])
        self.assertEqual((status, err), (0, b""))
        return ps.split_frames(out)

    def assert_run(self, uploads, servo):
        self.assertEqual(uploads[0], ("REMOTE.LOG", START))
        self.assertEqual(uploads[-2:], [("REMOTE.LOG", STOP), ("SERVO.LOG", RESET)])
        self.assertEqual([name for name, _ in uploads[1:-2]], ["SERVO.LOG"] * len(servo))
        got = [content for _, content in uploads[1:-2]]
        for index, (a, b) in enumerate(zip(got, servo)):
            self.assertEqual(a, b, "servo frame %d of %d" % (index, len(servo)))
        self.assertEqual(len(got), len(servo))

    def test_record_replay_and_play_agree(self):
        s = self.session
        source = rs.read_frames(self.source)

        # 1. A live run records what the stand-in delivered, byte for byte,
        # headers included, and its SERVO.LOG stream is what replay gives.
        recorded, fetched, uploads = self.live_run(self.source, "live")
        self.assertEqual(len(recorded), len(fetched))
        for k, (frame, index) in enumerate(zip(recorded, fetched)):
            self.assertEqual(frame, source[index], "recorded frame %d (stand-in frame %d)" % (k, index))
        recording = rs.write_frames(os.path.join(self.input, "recorded.skel"), recorded)
        servo = self.replay(recording)
        self.assertGreater(len(servo), 100)
        self.assert_run(uploads, servo)

        # 2. The recording played through the stand-in again, following one
        # operator: the new recording keeps the stamps, and the live stream
        # is what replay gives with the same choice.
        again, fetched_again, uploads_again = self.live_run(recording, "again", ["FOLLOW=1"])
        for k, (frame, index) in enumerate(zip(again, fetched_again)):
            self.assertEqual(frame, recorded[index], "re-recorded frame %d" % k)
        self.assertEqual([rs.stamp_ms(f) for f in again], [rs.stamp_ms(recorded[i]) for i in fetched_again])
        followed = self.replay(rs.write_frames(os.path.join(self.input, "again.skel"), again), "--follow")
        self.assertLess(len(followed), len(self.replay(os.path.join(self.input, "again.skel"))), "two people")
        self.assert_run(uploads_again, followed)

        # 3. dantrel-play to the card double: the same stream between the
        # start marker and the reset.
        card = cs.CardDouble()
        self.addCleanup(card.close)
        work = s.make_workdir("play-card")
        cs.write_card_settings(work, card.url())
        status, out, err = rs.run_play(s, work, ["--rate", "4", "--view", self.view, s.winpath(recording)])
        self.assertEqual((status, err), (0, ""), out)
        self.assertIn("played to the end", out)
        self.assert_run(card.uploads(), servo)
        self.assertIsNone(s.message_box())
        card = cs.CardDouble()
        self.addCleanup(card.close)
        cs.write_card_settings(work, card.url(), "[KINECT]\nFOLLOW=1\n")
        status, out, err = rs.run_play(s, work, ["--rate", "4", "--view", self.view, s.winpath(recording)])
        self.assertEqual((status, err), (0, ""), out)
        self.assert_run(card.uploads(), self.replay(recording, "--follow"))

        # 4. dantrel-play to a folder, a part of the recording chosen by
        # time: the frames whose stamps lie from 2 s to before 9 s after
        # the first frame (one person; one write every 50 ms).
        work, addon = local_work(s, "play-folder")
        first = rs.stamp_ms(recorded[0])
        chosen = [k for k, f in enumerate(recorded) if 2000 <= rs.stamp_ms(f) - first < 9000]
        part = [recorded[k] for k in chosen]
        expected = self.replay(rs.write_frames(os.path.join(self.input, "part.skel"), part))
        self.assertGreater(len(expected), 40)
        bodies = [(k, slot) for k in chosen for slot in range(6)
                  if struct.unpack_from("<i", recorded[k], 48 + 436 * slot)[0] == ps.TRACKED]
        self.assertEqual(len(bodies), len(expected))
        watch = rs.ServoWrites(addon)
        self.addCleanup(watch.close)
        status, out, err = rs.run_play(s, work, ["--rate", "2", "--from", "0:02", "--to", "9", "--view", self.view,
                                               "--trace", "trace.txt", s.winpath(recording)])
        self.assertEqual((status, err), (0, ""), out)
        # What was delivered, from records that cannot tear: dantrel-play's
        # own count, and its trace (written beside and moved into place
        # once complete): every body of the part, in order, delivered. The
        # bytes of each are the replay's, as the card double's log shows
        # above; a watcher's read of SERVO.LOG can land anywhere in one or
        # several writes on a busy machine, so only what is certain of the
        # reads is judged: both files were written, and the last write of
        # each is the reset.
        self.assertRegex(out, r"frames %d  deliveries %d  failures 0" % (len(part), len(expected)))
        with open(os.path.join(work, "trace.txt")) as f:
            trace = [line.split() for line in f.read().splitlines()]
        self.assertEqual([(int(t[3]), int(t[4])) for t in trace], bodies)
        self.assertEqual({t[5] for t in trace}, {"1"})
        self.assertEqual(read_bytes(os.path.join(addon, "SERVO.LOG")), RESET)
        self.assertEqual(read_bytes(os.path.join(addon, "REMOTE.LOG")), STOP)
        writes = wait_for(lambda: [w for w in watch.writes() if w[0] == "SERVO.LOG"][-1:] == [("SERVO.LOG", RESET)]
                          and watch.writes(), 30, "the reset in ADDON")
        self.assertGreater(len([name for name, _ in writes if name == "SERVO.LOG"]), 1)
        self.assertIn("REMOTE.LOG", {name for name, _ in writes})

    def test_the_motion_stage_gives_the_same_frames_live_replayed_and_played(self):
        # [MOTION] with a speed limit: a live run (one person, then two from
        # 12 s on), its recording through dantrel-replay --settings and
        # through dantrel-play give the same frames, without and with FOLLOW.
        s = self.session
        motion = ["[MOTION]", "ENABLED=1", "MAX_SPEED=400", "MAX_SPEED_12=100"]
        for follow in (False, True):
            with self.subTest(follow=follow):
                kinect = ["FOLLOW=1"] if follow else []
                recorded, _fetched, uploads = self.live_run(self.source, "live-motion", kinect=kinect, remote=motion)
                recording = rs.write_frames(os.path.join(self.input, "recorded-motion.skel"), recorded)
                settings = os.path.join(self.input, "motion.ini")
                with open(settings, "wb") as f:
                    f.write(("\r\n".join(motion) + "\r\n").encode("ascii"))
                servo = self.replay(recording, "--settings", s.winpath(settings), *(["--follow"] if follow else []))
                self.assertGreater(len(servo), 100)
                self.assert_run(uploads, servo)
                plain = self.replay(recording, *(["--follow"] if follow else []))
                self.assertEqual(len(plain), len(servo))
                self.assertNotEqual(plain, servo, "the stage changes the frames")

                # Played at 4 times the pace, the speed limit holds in the
                # time of delivery: the frames of dantrel-replay --rate 4.
                fast = self.replay(recording, "--settings", s.winpath(settings), "--rate", "4",
                                   *(["--follow"] if follow else []))
                self.assertNotEqual(fast, servo, "at 4 times the pace the limit holds more back")
                card = cs.CardDouble()
                self.addCleanup(card.close)
                work = s.make_workdir("play-motion")
                cs.write_card_settings(work, card.url(), "\n".join(["[KINECT]"] + kinect + motion) + "\n")
                status, out, err = rs.run_play(s, work, ["--rate", "4", "--view", self.view, s.winpath(recording)])
                self.assertEqual((status, err), (0, ""), out)
                self.assert_run(card.uploads(), fast)

                # A part from 11 s (the second person comes at 12 s): the
                # stage and the operator start afresh at --from, so played
                # and replayed it gives what its frames cut into a file of
                # their own give.
                first = rs.stamp_ms(recorded[0])
                part = rs.write_frames(os.path.join(self.input, "part-motion.skel"),
                                       [f for f in recorded if 11000 <= rs.stamp_ms(f) - first < 14500])
                cut = self.replay(part, "--settings", s.winpath(settings), *(["--follow"] if follow else []))
                span = ["--from", "0:11", "--to", "14.5"]
                self.assertEqual(self.replay(recording, "--settings", s.winpath(settings), *span,
                                             *(["--follow"] if follow else [])), cut)
                card = cs.CardDouble()
                self.addCleanup(card.close)
                cs.write_card_settings(work, card.url(), "\n".join(["[KINECT]"] + kinect + motion) + "\n")
                status, out, err = rs.run_play(s, work, ["--rate", "4", "--view", self.view] + span +
                                               [s.winpath(recording)])
                self.assertEqual((status, err), (0, ""), out)
                self.assert_run(card.uploads(), self.replay(part, "--settings", s.winpath(settings), "--rate", "4",
                                                            *(["--follow"] if follow else [])))

    def test_pose_settings_give_the_same_frames_live_replayed_and_played(self):
        # [POSE] on a scene turned, off centre and seen by a sensor tilted
        # down, whose headers carry its floor plane: the live run, its
        # recording through dantrel-replay --settings and through
        # dantrel-play give the same frames, for the body frame with and
        # without the mirror image, and for the mirror image alone.
        s = self.session
        source = rs.genrec(os.path.join(self.input, "placed.rec"), "--fps", str(FPS), "--seconds", "16", "--turn",
                           "25", "--offset", "0.6", "--tilt", "-15")
        floor = struct.unpack_from("<4f", rs.read_frames(source)[0], 16)
        self.assertAlmostEqual(floor[2], -math.sin(math.radians(15)), places=6)
        seen = []
        for keys in (["BODY_FRAME=1"], ["BODY_FRAME=1", "MIRROR=1"], ["MIRROR=1"]):
            with self.subTest(keys=keys):
                pose = ["[POSE]"] + keys
                recorded, _fetched, uploads = self.live_run(source, "live-pose", remote=pose)
                self.assertEqual(recorded[0][16:32], rs.read_frames(source)[0][16:32], "the floor plane recorded")
                recording = rs.write_frames(os.path.join(self.input, "recorded-pose.skel"), recorded)
                settings = os.path.join(self.input, "pose.ini")
                with open(settings, "wb") as f:
                    f.write(("\r\n".join(pose) + "\r\n").encode("ascii"))
                servo = self.replay(recording, "--settings", s.winpath(settings))
                self.assertGreater(len(servo), 100)
                self.assert_run(uploads, servo)
                self.assertNotEqual(self.replay(recording), servo, "[POSE] changes the frames")
                seen.append(servo)

                card = cs.CardDouble()
                self.addCleanup(card.close)
                work = s.make_workdir("play-pose")
                cs.write_card_settings(work, card.url(), "\n".join(pose) + "\n")
                status, out, err = rs.run_play(s, work, ["--rate", "4", "--view", self.view, s.winpath(recording)])
                self.assertEqual((status, err), (0, ""), out)
                self.assertNotIn("[POSE]", out, "no bad value")
                self.assert_run(card.uploads(), servo)
        self.assertEqual(len({tuple(frames) for frames in seen}), 3)

    def test_solved_arms_give_the_same_frames_live_replayed_and_played(self):
        # [POSE] SOLVE_ARMS on the arm scenes, turned, off centre and seen by
        # a sensor tilted down: the live run, its recording through
        # dantrel-replay.exe and the native dantrel-replay, and through
        # dantrel-play give the same frames; alone, with the mirror image and
        # with the motion stage (played at a rate, against the replay at it).
        s = self.session
        source = rs.genrec(os.path.join(self.input, "arms.rec"), "--arms", "--fps", str(FPS), "--turn", "25",
                           "--offset", "0.6", "--tilt", "-15")
        seen = []
        for lines in (["[POSE]", "SOLVE_ARMS=1"], ["[POSE]", "SOLVE_ARMS=1", "MIRROR=1"],
                      ["[POSE]", "SOLVE_ARMS=1", "[MOTION]", "ENABLED=1"]):
            with self.subTest(lines=lines):
                recorded, _fetched, uploads = self.live_run(source, "live-arms", remote=lines)
                recording = rs.write_frames(os.path.join(self.input, "recorded-arms.skel"), recorded)
                settings = os.path.join(self.input, "arms.ini")
                with open(settings, "wb") as f:
                    f.write(("\r\n".join(lines) + "\r\n").encode("ascii"))
                servo = self.replay(recording, "--settings", s.winpath(settings))
                self.assertGreater(len(servo), 100)
                self.assert_run(uploads, servo)
                self.assertNotEqual(self.replay(recording), servo, "SOLVE_ARMS changes the frames")
                status, out, err = ps.run_native(["--view", self.view, "--settings", settings, recording])
                self.assertEqual((status, err), (0, b""))
                self.assertEqual(ps.split_frames(out), servo, "the native replay")
                seen.append(servo)

                card = cs.CardDouble()
                self.addCleanup(card.close)
                work = s.make_workdir("play-arms")
                cs.write_card_settings(work, card.url(), "\n".join(lines) + "\n")
                status, out, err = rs.run_play(s, work, ["--rate", "4", "--view", self.view, s.winpath(recording)])
                self.assertEqual((status, err), (0, ""), out)
                self.assertNotIn("[POSE]", out, "no bad value")
                self.assert_run(card.uploads(), self.replay(recording, "--settings", s.winpath(settings), "--rate",
                                                            "4"))
        self.assertEqual(len({tuple(frames) for frames in seen}), 3)

    def test_bad_pose_values_are_told_and_left_off(self):
        s = self.session
        settings = os.path.join(self.input, "bad-pose.ini")
        with open(settings, "wb") as f:
            f.write(b"[POSE]\r\nBODY_FRAME=yes\r\nMIRROR=2\r\n")
        status, out, err = ps.run_exe(s, ["--settings", s.winpath(settings), s.winpath(self.source)])
        self.assertEqual(status, 0)
        lines = err.decode("ascii").splitlines()
        self.assertEqual([line.split("bad-pose.ini: ", 1)[1] for line in lines],
                         ["[POSE] BODY_FRAME: bad value 'yes' (0 or 1), 0 used",
                          "[POSE] MIRROR: bad value '2' (0 or 1), 0 used"])
        status, plain, _ = ps.run_exe(s, [s.winpath(self.source)])
        self.assertEqual(out, plain, "both keys off")

        card = cs.CardDouble()
        self.addCleanup(card.close)
        work = s.make_workdir("play-bad-pose")
        # With a dozen typos beside it: every one is told, more than the
        # status line holds.
        typos = ["MAX_SPEED_%d_TYPO" % n for n in range(12)]
        cs.write_card_settings(work, card.url(),
                               "[POSE]\nBODY_FRAME=yes\n[MOTION]\n" + "".join(t + "=1\n" for t in typos))
        status, out, err = rs.run_play(s, work, ["--rate", "8", s.winpath(self.source)])
        self.assertEqual(status, 0, out + err)
        self.assertEqual(err.splitlines(),
                         ["dantrel-play: Quorvel.ini [POSE] BODY_FRAME: bad value 'yes' (0 or 1), 0 used"] +
                         ["dantrel-play: Quorvel.ini [MOTION] %s: unknown key, ignored" % t for t in typos])


    def assert_in_order_part(self, uploads, servo):
        """Start marker, then servo frames that are an in-order part of
        servo (a newer one may replace one not yet sent), then the resets."""
        self.assertEqual(uploads[0], ("REMOTE.LOG", START))
        self.assertEqual(uploads[-2:], [("REMOTE.LOG", STOP), ("SERVO.LOG", RESET)])
        got = [content for name, content in uploads[1:-2]]
        self.assertEqual({name for name, _ in uploads[1:-2]}, {"SERVO.LOG"})
        position = 0
        for index, frame in enumerate(got):
            while position < len(servo) and servo[position] != frame:
                position += 1
            self.assertLess(position, len(servo), "servo frame %d of %d is not next in order" % (index, len(got)))
            position += 1
        self.assertGreater(len(got), len(servo) // 2)
        return got

    def test_with_the_link_the_deliveries_are_an_in_order_part(self):
        # LINK=1 in the live run and in dantrel-play: the replay of the
        # recording holds every delivered frame, in order.
        s = self.session
        recorded, _fetched, uploads = self.live_run(self.source, "live-link", remote=["LINK=1"])
        recording = rs.write_frames(os.path.join(self.input, "recorded-link.skel"), recorded)
        servo = self.replay(recording)
        self.assert_in_order_part(uploads, servo)

        card = cs.CardDouble()
        self.addCleanup(card.close)
        work = s.make_workdir("play-link")
        cs.write_card_settings(work, card.url(), "LINK=1\n")
        status, out, err = rs.run_play(s, work, ["--rate", "2", "--view", self.view, s.winpath(recording)])
        self.assertEqual((status, err), (0, ""), out)
        # The start marker and every servo frame went to the thread.
        self.assertRegex(out, r"link: handed over %d, replaced \d+, delivered \d+, failed 0" % (len(servo) + 1))
        self.assert_in_order_part(card.uploads(), servo)
        self.assertIsNone(s.message_box())

    def test_a_run_seated_part_way_is_replayed_and_played_in_its_modes(self):
        # The "Seated" box ticked during the run: the frames recorded after
        # it carry the sensor's seated flag, so replay and dantrel-play map
        # them seated even where the settings say standing.
        s = self.session
        card = cs.CardDouble()
        self.addCleanup(card.close)
        work = s.make_workdir("seated-part")
        folder = s.make_workdir("seated-part-recordings")
        script = os.path.join(work, "standin.txt")
        with open(script, "w") as f:
            f.write("recording = %s\nfps = %d\nloop = no\ncalls = calls.txt\n" % (s.winpath(self.source), FPS))
        write_ini(work, ["[KINECT]", "SEATED_MODE=0", "RECORD=%s\\" % s.winpath(folder),
                         "[REMOTE]", "TYPE=2", "CARD_URL=%s" % card.url()])
        count = len(rs.read_frames(self.source))
        app = s.start_app(work, standin=script)
        info = app.wait_window()
        view = "%dx%d" % tuple(next(c for c in info["controls"] if c["id"] == 1003)["client_size"])
        wait_for_calls(work, lambda lines: any(n >= 60 for n in fetched_frames(lines)), 60, "frame 60 fetched")
        s.click_control(1012)
        wait_for_calls(work, lambda lines: (count - 1) in fetched_frames(lines), 60, "the last frame fetched")
        self.assertEqual(app.close_and_wait(), 0)
        names = rs.recordings(folder)
        self.assertEqual(len(names), 1, names)
        recorded = rs.read_frames(os.path.join(folder, names[0]))
        seated = [bool(int.from_bytes(f[12:16], "little") & 8) for f in recorded]
        self.assertTrue(any(seated) and not all(seated), "standing, then seated")
        self.assertEqual(seated, sorted(seated), "seated from the click on")
        live = card.uploads()

        recording = os.path.join(folder, names[0])
        status, out, err = ps.run_exe(s, ["--view", view, s.winpath(recording)])
        self.assertEqual((status, err), (0, b""))
        self.assert_run(live, ps.split_frames(out))

        # dantrel-play with settings that say standing plays the same frames.
        play_card = cs.CardDouble()
        self.addCleanup(play_card.close)
        play = s.make_workdir("seated-part-play")
        cs.write_card_settings(play, play_card.url(), "[KINECT]\nSEATED_MODE=0\n")
        status, out, err = rs.run_play(s, play, ["--rate", "4", "--view", view, s.winpath(recording)])
        self.assertEqual((status, err), (0, ""), out)
        self.assert_run(play_card.uploads(), [content for _, content in live[1:-2]])

    def test_play_reads_the_settings_as_the_program_does(self):
        # Seated mode, speed and the [SERVO] fit from .\Quorvel.ini: the
        # frames dantrel-replay gives with the same settings.
        s = self.session
        card = cs.CardDouble()
        self.addCleanup(card.close)
        work = s.make_workdir("play-settings")
        recording = rs.genrec(os.path.join(work, "seated.rec"), "--seated", "--fps", "30", "--seconds", "4")
        cs.write_card_settings(work, card.url(), "SERVO_SPEED=65566\n")
        settings = os.path.join(work, "Quorvel.ini")
        with open(settings, "ab") as f:
            f.write(b"[KINECT]\r\nSEATED_MODE=1\r\n" + servo_fit.SERVO_SECTION.encode("ascii") +
                    b"[MOTION]\r\nMIN_CUTOF=1\r\n")
        status, out, err = ps.run_exe(s, ["--seated", "--speed", "30", "--settings", s.winpath(settings),
                                          s.winpath(recording)])
        self.assertEqual(status, 0)
        # A bad value and an unknown key are told, and the tools go on.
        self.assertEqual(err.decode().splitlines(), ["dantrel-replay: %s: [SERVO] TRIM_4: bad value, channel 4 left "
                                                     "unfitted" % s.winpath(settings),
                                                     "dantrel-replay: %s: [MOTION] MIN_CUTOF: unknown key, ignored"
                                                     % s.winpath(settings)])
        expected = ps.split_frames(out)
        self.assertGreater(len(expected), 50)
        status, out, err = rs.run_play(s, work, ["--rate", "4", s.winpath(recording)])
        self.assertEqual((status, err.splitlines()),
                         (0, ["dantrel-play: Quorvel.ini [SERVO] TRIM_4: bad value, channel 4 left unfitted",
                              "dantrel-play: Quorvel.ini [MOTION] MIN_CUTOF: unknown key, ignored"]), out)
        self.assert_run(card.uploads(), expected)

    def test_missing_record_folder_is_shown_and_nothing_else_changes(self):
        s = self.session
        work = s.make_workdir("missing-folder")
        os.makedirs(os.path.join(work, "ADDON"))
        missing = os.path.join(work, "no-such-folder")
        write_ini(work, ["[KINECT]", "RECORD=%s" % s.winpath(missing), "[REMOTE]", "TYPE=1", "DIRECTORY=.\\"])
        app = s.start_app(work, standin=True)
        app.wait_window()
        text = "Recording folder not found: nothing is recorded!"
        wait_for(lambda: status_text(app) == text, 30, "the status text")
        servo = os.path.join(work, "ADDON", "SERVO.LOG")
        first = wait_for(lambda: os.path.isfile(servo) and read_bytes(servo), 30, "a servo frame")
        wait_for(lambda: read_bytes(servo) != first, 30, "servo frames going on")
        self.assertEqual(status_text(app), text)
        self.assertEqual(app.close_and_wait(), 0)
        self.assertFalse(os.path.exists(missing))
        self.assertEqual(read_bytes(os.path.join(work, "ADDON", "REMOTE.LOG")), STOP)
        self.assertIsNone(s.message_box())

    def test_an_existing_recording_is_never_overwritten(self):
        # Two runs that start in the same second meet a name already taken:
        # the names of the coming seconds are taken here before the run.
        s = self.session
        work = s.make_workdir("taken")
        folder = s.make_workdir("taken-recordings")
        write_ini(work, ["[KINECT]", "RECORD=%s" % s.winpath(folder), "[REMOTE]", "TYPE=0"])
        now = datetime.datetime.now()
        taken = {}
        for offset in range(60):
            stem = (now + datetime.timedelta(seconds=offset)).strftime("%Y%m%d-%H%M%S")
            for name in (stem + ".skel", stem + "-3.skel"):
                taken[name] = ("an earlier run %s" % name).encode()
                with open(os.path.join(folder, name), "wb") as f:
                    f.write(taken[name])
        app = s.start_app(work, standin=True)
        app.wait_window()

        def new_recording():
            names = [n for n in rs.recordings(folder) if n not in taken]
            return names and os.path.getsize(os.path.join(folder, names[0])) >= 10 * rs.FRAME_BYTES and names
        names = wait_for(new_recording, 60, "a new recording")
        self.assertEqual(app.close_and_wait(), 0)
        self.assertEqual(len(names), 1)
        self.assertRegex(names[0], r"^\d{8}-\d{6}-2\.skel$", "the first free name")
        self.assertIn(names[0].replace("-2.skel", ".skel"), taken)
        self.assertEqual(os.path.getsize(os.path.join(folder, names[0])) % rs.FRAME_BYTES, 0)
        for name, content in taken.items():
            self.assertEqual(read_bytes(os.path.join(folder, name)), content, name)

    def test_ctrl_c_stops_the_playing_and_resets_the_markers(self):
        # Under Wine a SIGINT to the program's process arrives as a Ctrl+C
        # console event, as the key in its console would send it.
        s = self.session
        work, addon = local_work(s, "ctrl-c")
        recording = rs.genrec(os.path.join(work, "short.rec"), "--one-person", "--seconds", "3")
        watch = rs.ServoWrites(addon)
        self.addCleanup(watch.close)
        process = rs.start_play(s, work, ["--loop", s.winpath(recording)])

        def servo_written():
            return sum(1 for name, data in watch.writes() if name == "SERVO.LOG" and data != RESET) >= 5
        wait_for(servo_written, 30, "servo frames written")
        os.kill(process.pid, signal.SIGINT)
        out, err = process.communicate(timeout=30)
        self.assertEqual(process.returncode, 130, out)
        self.assertIn(b"stopped; resetting the run markers", out)
        writes = wait_for(lambda: watch.writes()[-2:] == [("REMOTE.LOG", STOP), ("SERVO.LOG", RESET)] and
                          watch.writes(), 10, "the reset")
        self.assertEqual(writes[0], ("REMOTE.LOG", START))
        self.assertEqual(read_bytes(os.path.join(addon, "REMOTE.LOG")), STOP)
        self.assertEqual(read_bytes(os.path.join(addon, "SERVO.LOG")), RESET)

    def test_failed_uploads_are_reported_on_the_console_and_playing_goes_on(self):
        s = self.session
        work = s.make_workdir("play-no-card")
        cs.write_card_settings(work, cs.closed_port_url())
        recording = rs.genrec(os.path.join(work, "short.rec"), "--slots", "2,0,0,0,0,0", "--frames", "3")
        status, out, err = rs.run_play(s, work, [s.winpath(recording)])
        self.assertEqual((status, err), (1, ""), out)
        # The start marker, three servo frames, the two reset files.
        self.assertEqual(out.count("dantrel-play: upload to the card failed ["), 6, out)
        self.assertIn("failures 3", out)
        self.assertIsNone(s.message_box())

    def test_bad_arguments_and_recordings_deliver_nothing(self):
        s = self.session
        work, addon = local_work(s, "play-bad")
        good = rs.genrec(os.path.join(work, "good.rec"), "--slots", "2,0,0,0,0,0", "--frames", "3")
        with open(os.path.join(work, "short.rec"), "wb") as f:
            f.write(bytes(rs.FRAME_BYTES - 1))
        open(os.path.join(work, "empty.rec"), "wb").close()
        cases = [
            ([], "no recording given"),
            (["--rate", "0", "good.rec"], "bad rate '0'"),
            (["--loop", "--speed", "3", "good.rec"], "unknown option '--speed'"),
            (["--from", "2", "--to", "1", "good.rec"], "--to must lie after --from"),
            (["--from", "5", "good.rec"], "no frame of 'good.rec' lies between --from and --to"),
            (["missing.rec"], "cannot open recording 'missing.rec'"),
            (["short.rec"], "not a whole number of 2664-byte frames"),
            (["empty.rec"], "holds no frames"),
            (["--trace", "no\\such\\folder\\trace.txt", "good.rec"], "cannot create the trace file"),
            (["--trace", "good.rec", "good.rec"], "--trace would overwrite the recording 'good.rec'"),
            (["--trace", ".\\GOOD.REC", "good.rec"], "--trace would overwrite the recording 'good.rec'"),
            (["--trace", "Quorvel.ini", "good.rec"], "--trace would overwrite the settings file"),
        ]
        good_bytes = read_bytes(good)
        settings_bytes = read_bytes(os.path.join(work, "Quorvel.ini"))
        for args, reason in cases:
            status, out, err = rs.run_play(s, work, args)
            self.assertEqual(status, 2, args)
            self.assertEqual(out, "", args)
            lines = err.splitlines()
            self.assertEqual(len(lines), 1, (args, err))
            self.assertTrue(lines[0].startswith("dantrel-play: "), lines[0])
            self.assertIn(reason, lines[0])
            self.assertEqual(os.listdir(addon), [], "nothing delivered for %s" % args)
        self.assertEqual(os.path.basename(good), "good.rec")
        self.assertEqual(read_bytes(good), good_bytes)
        self.assertEqual(read_bytes(os.path.join(work, "Quorvel.ini")), settings_bytes)
        self.assertEqual(sorted(n for n in os.listdir(work) if ".part-" in n), [], "no temporary file left")


if __name__ == "__main__":
    unittest.main()
