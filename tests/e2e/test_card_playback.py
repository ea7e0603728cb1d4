"""Servo frames uploaded to the card double while the stand-in sensor plays a
recording at 10 frames per second: for every frame the program fetched,
the servo frames dantrel-replay gives for it, byte for byte and in the same
order, none skipped, each after its own directory request; nothing is
written locally. What is expected comes from the frames the stand-in's
calls file says were fetched, so a busy machine that makes the program miss
a frame (above all while the view starts) changes nothing."""

import os
import random
import re
import unittest

import card_support as cs
import pose_support as ps
from sensor_support import read_calls
from harness import SessionTestCase, wait_for

FRAMES = 80
# Frames with nobody first: the program creates its render target on the
# first frame it draws, which under Wine takes long enough to miss a few.
LEAD_IN = 20


def playback_recording(path):
    """After the lead-in, a person moving through make_recording's routine
    in slot 0; every tenth frame a second tracked person in slot 4, a few
    frames with nobody and one with a position-only body."""
    generator = ps.generator()
    rng = random.Random(71)
    frames = []
    for n in range(FRAMES):
        slots = {}
        if n < LEAD_IN:
            frames.append(ps.frame_bytes(n, slots))
            continue
        if n % 17 != 5:
            joints = generator.person(n / 4.0, rng, (0.0, 0.1, 2.3))
            slots[0] = ps.body_bytes(ps.TRACKED, joints, joints[0])
        if n % 10 == 9:
            other = generator.person(n / 3.0 + 7.0, rng, (0.7, 0.1, 2.6))
            slots[4] = ps.body_bytes(ps.TRACKED, other, other[0])
        if n == 50:
            slots[2] = ps.body_bytes(ps.POSITION_ONLY, position=(-0.5, 0.0, 2.0))
        frames.append(ps.frame_bytes(n, slots))
    with open(path, "wb") as f:
        f.write(b"".join(frames))


class CardPlayback(SessionTestCase):
    def test_every_played_frame_is_uploaded_as_replay_predicts(self):
        s = self.session
        card = cs.CardDouble()
        self.addCleanup(card.close)
        work = s.make_workdir("card-playback")
        folder = s.make_workdir("card-playback-input")  # the recording and script, apart from work
        recording = os.path.join(folder, "playback.rec")
        playback_recording(recording)
        with open(recording, "rb") as f:
            data = f.read()
        frames = [data[k * ps.FRAME_BYTES:(k + 1) * ps.FRAME_BYTES] for k in range(FRAMES)]
        script = os.path.join(folder, "standin.txt")
        with open(script, "w") as f:
            f.write("recording = playback.rec\nfps = 10\nloop = no\ncalls = calls.txt\n")
        cs.write_card_settings(work, card.url())

        app = s.start_app(work, standin=script)
        info = app.wait_window()
        view = next(c for c in info["controls"] if c["id"] == 1003)
        width, height = view["client_size"]
        # The whole recording went by: its last frame, which nothing
        # replaces, was fetched.
        last = "frame -> ok %d" % (FRAMES - 1)
        wait_for(lambda: last in read_calls(folder), 120, "the last frame fetched", interval=0.1)
        calls = read_calls(folder)
        fetched = [int(m.group(1)) for m in (re.match(r"frame -> ok (\d+)$", line) for line in calls) if m]
        self.assertEqual(fetched, sorted(set(fetched)), "frames fetched in order, none twice")
        self.assertGreater(len([n for n in fetched if n >= LEAD_IN]), (FRAMES - LEAD_IN) // 2)
        seen = os.path.join(folder, "seen.rec")
        with open(seen, "wb") as f:
            f.write(b"".join(frames[k] for k in fetched))
        status, out, err = ps.run_exe(s, ["--view", "%dx%d" % (width, height), s.winpath(seen)])
        self.assertEqual((status, err), (0, b""))
        expected = ps.split_frames(out)
        everything = FRAMES - LEAD_IN - 4 + 6  # 4 frames with nobody, 6 with two bodies
        self.assertLessEqual(len(expected), everything)

        # The start marker, then one upload per tracked body of every frame fetched.
        def uploaded():
            uploads = card.uploads()
            return len(uploads) >= 1 + len(expected) and uploads
        wait_for(uploaded, 60, "%d servo frames at the card" % len(expected), interval=0.1)
        self.assertEqual(app.close_and_wait(), 0)

        uploads = card.uploads()
        self.assertEqual([name for name, _ in uploads],
                         ["REMOTE.LOG"] + ["SERVO.LOG"] * len(expected) + ["REMOTE.LOG", "SERVO.LOG"])
        servo = [content for _, content in uploads[1:-2]]
        for index, (got, want) in enumerate(zip(servo, expected)):
            self.assertEqual(got, want, "servo frame %d of %d" % (index, len(expected)))
        self.assertEqual(uploads[-1][1], cs.SERVO_RESET)

        requests = card.requests()
        self.assertEqual([r.method for r in requests], ["GET", "POST"] * len(uploads))
        self.assertTrue(all(r.target == cs.DIRECTORY_TARGET for r in requests[::2]))
        self.assertTrue(all(len(r.body) == 290 for r in requests[3:-4:2]))

        print("\nframes missed: %d of the lead-in, %d after it; servo frames %d of %d" % (
            LEAD_IN - len([n for n in fetched if n < LEAD_IN]),
            FRAMES - LEAD_IN - len([n for n in fetched if n >= LEAD_IN]), len(expected), everything))
        self.assertEqual(cs.local_files(work), [])
        self.assertIsNone(s.message_box())


if __name__ == "__main__":
    unittest.main()
