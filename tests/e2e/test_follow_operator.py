"""[KINECT] FOLLOW=1 through the real program: two people in view, only the
operator's servo frames reach the card double, the operator is kept by its
tracking id (while the other comes nearer, and across a change of slot),
passes to the other when it leaves, and wears a ring in the view.

The stream of servo frames is read back from the card double, which records
every upload; the stand-in's calls file says which frames the program
fetched, and dantrel-replay --follow over exactly those frames must give
the same stream, byte for byte.
"""

import math
import os
import random
import re
import unittest

import card_support as cs
import pose_support as ps
import view_support as vs
from harness import SessionTestCase, wait_for
from sensor_support import read_calls
from view_support import J

LEAD_IN = 20  # frames with nobody while the program creates its render target
A_ID, B_ID = 0x0101, 0x0202

# The scenes after the lead-in: how many frames, where A and B are (slot and
# depth, or None when not in view), and who must be delivered. B's depth may
# be a pair: it moves from the first to the second over the scene.
SCENES = [
    ("both in view, A nearer", 15, (1, 2.4), (3, 3.0), "A"),
    ("B comes nearer than A", 15, (1, 2.4), (3, (3.0, 1.5)), "A"),
    ("A and B change slots", 15, (4, 2.4), (0, 1.5), "A"),
    ("A leaves", 15, None, (0, 1.5), "B"),
    ("A back, nearer than B", 15, (1, 1.2), (0, 1.5), "B"),
    ("nobody", 5, None, None, None),
    ("both back: the nearer", 15, (2, 2.0), (5, 2.6), "A"),
]


def build_recording():
    """The recording's bytes and, per frame, the operator expected ('A', 'B' or None)."""
    generator = ps.generator()
    rng = random.Random(11)
    frames = [ps.frame_bytes(n, {}) for n in range(LEAD_IN)]
    expected = [None] * LEAD_IN
    for _, count, a, b, operator in SCENES:
        for step in range(count):
            n = len(frames)
            slots = {}
            for who, place, x, phase, tracking_id in (("A", a, -0.6, 0.0, A_ID), ("B", b, 0.6, 40.0, B_ID)):
                if place is None:
                    continue
                slot, depth = place
                if isinstance(depth, tuple):
                    depth = depth[0] + (depth[1] - depth[0]) * step / (count - 1)
                # Different moves for the two, so that their servo frames differ.
                joints = generator.person(n / 3.0 + phase, rng, (x, 0.1, depth))
                slots[slot] = ps.body_bytes(ps.TRACKED, joints, (x, 0.0, depth), tracking_id)
            frames.append(ps.frame_bytes(n, slots))
            expected.append(operator)
    return frames, expected


def slot_of(frame, tracking_id):
    for slot in range(6):
        state, body_id = ps.BODY.unpack_from(frame, 48 + slot * ps.BODY.size)[:2]
        if state == ps.TRACKED and body_id == tracking_id:
            return slot
    return None


class FollowOperator(SessionTestCase):
    def start(self, work, script):
        app = self.session.start_app(work, standin=script)
        info = app.wait_window(60)
        view = next(c for c in info["controls"] if c["id"] == 1003)
        return app, tuple(view["client_size"])

    def replay(self, args, recording):
        status, out, err = ps.run_exe(self.session, list(args) + [self.session.winpath(recording)])
        self.assertEqual((status, err), (0, b""))
        return out

    def test_only_the_operator_is_delivered_and_kept_by_its_id(self):
        s = self.session
        card = cs.CardDouble()
        self.addCleanup(card.close)
        work = s.make_workdir("follow-card")
        folder = s.make_workdir("follow-card-input")
        frames, expected = build_recording()
        recording = os.path.join(folder, "two.rec")
        with open(recording, "wb") as f:
            f.write(b"".join(frames))
        script = os.path.join(folder, "standin.txt")
        with open(script, "w") as f:
            f.write("recording = two.rec\nfps = 10\nloop = no\ncalls = calls.txt\n")
        cs.write_card_settings(work, card.url(), "[KINECT]\nFOLLOW=1\n")

        app, (width, height) = self.start(work, script)
        view = ["--view", "%dx%d" % (width, height)]
        last = "frame -> ok %d" % (len(frames) - 1)
        wait_for(lambda: last in read_calls(folder), 60, "the last frame to be fetched", interval=0.1)
        fetched = [int(m.group(1)) for m in (re.match(r"frame -> ok (\d+)$", line) for line in read_calls(folder)) if m]
        with_operator = [k for k in fetched if expected[k]]
        wait_for(lambda: len(card.uploads()) >= 1 + len(with_operator), 30,
                 "%d servo frames at the card" % len(with_operator), interval=0.1)
        self.assertEqual(app.close_and_wait(), 0)

        uploads = card.uploads()
        self.assertEqual([name for name, _ in uploads],
                         ["REMOTE.LOG"] + ["SERVO.LOG"] * len(with_operator) + ["REMOTE.LOG", "SERVO.LOG"])
        servo = [content for _, content in uploads[1:-2]]

        # Every servo frame of the recording, without following, by (frame, slot).
        every = ps.split_frames(self.replay(view, recording))
        keys = [tuple(map(int, line.split(",")[:2]))
                for line in self.replay(view + ["--csv"], recording).decode("ascii").splitlines()[1:]]
        by_body = dict(zip(keys, every))

        # One per fetched frame with anybody in view: the expected person's.
        for index, (k, got) in enumerate(zip(with_operator, servo)):
            who = A_ID if expected[k] == "A" else B_ID
            slot = slot_of(frames[k], who)
            self.assertEqual(got, by_body[(k, slot)], "frame %d: not %s's servo frame (upload %d)"
                             % (k, expected[k], index))
            other = slot_of(frames[k], B_ID if who == A_ID else A_ID)
            if other is not None:
                self.assertNotEqual(by_body[(k, slot)], by_body[(k, other)], "frame %d: both give the same" % k)

        # dantrel-replay --follow over the frames the program saw gives the same stream.
        seen = os.path.join(folder, "seen.rec")
        with open(seen, "wb") as f:
            f.write(b"".join(frames[k] for k in fetched))
        self.assertEqual(ps.split_frames(self.replay(view + ["--follow"], seen)), servo)

        missed = [k for k in range(LEAD_IN, len(frames)) if k not in fetched]
        print("\nframes missed after the lead-in: %d" % len(missed))
        self.assertIsNone(s.message_box())

    def scene(self):
        """B in slot 0, farther; A, the operator, in slot 2 at the right."""
        def person(x, depth, tracking_id):
            joints = [(jx + x, jy, depth) for jx, jy, _ in ps.standing_person(z=depth)]
            return vs.Body(vs.TRACKED, (x, 0.0, depth), joints, [vs.JOINT_TRACKED] * 20, tracking_id)
        return [person(-0.7, 3.0, B_ID), vs.Body(), person(0.5, 2.4, A_ID)]

    def show(self, follow):
        work = self.session.make_workdir("follow-view")
        recording = vs.write_recording(os.path.join(work, "scene.rec"), [self.scene()])
        script = vs.write_standin_script(work, recording, fps=10)
        with open(os.path.join(work, "Quorvel.ini"), "w") as f:
            f.write("[KINECT]\nFOLLOW=%d\n[REMOTE]\nTYPE=0\n" % follow)
        app, size = self.start(work, script)
        self.addCleanup(lambda: app.running() and app.close_and_wait(60))
        heads = [vs.to_screen(body.joints[J["Head"]], *size) for body in self.scene() if body.state == vs.TRACKED]
        image = vs.wait_for_picture(self.session, work, size,
                                    lambda im: all(im.circle_of(x, y, vs.TRACKED_JOINT) for x, y in heads),
                                    60, "both heads")
        return image, heads

    def test_the_operator_wears_a_ring_and_nothing_else_changes(self):
        image, (other, operator) = self.show(follow=1)
        radius = vs.OPERATOR_RING_RADIUS
        self.assertTrue(image.circle_of(operator[0], operator[1], vs.OPERATOR_RING, radius),
                        "no ring round the operator's head in %s" % image.path)
        # Every ring pixel lies on the operator's ring; none at the other person.
        misplaced = []
        for y in range(image.offset[1], image.offset[1] + image.height):
            for x in range(image.offset[0], image.offset[0] + image.width):
                if image.matches(image.pixel(x, y), vs.OPERATOR_RING):
                    distance = math.hypot(x - operator[0], y - operator[1])
                    if not radius - 3 <= distance <= radius + 3:
                        misplaced.append((x, y))
        self.assertEqual(misplaced[:10], [], "ring colour away from the operator's ring in %s" % image.path)
        self.assertFalse(any(image.has_near(px, py, vs.OPERATOR_RING, 2) for px, py in image.ring(
            other[0], other[1], radius)), "a ring at the other person in %s" % image.path)
        # Drawn under the operator's own skeleton: the neck bone crosses it in green.
        self.assertTrue(image.has_near(operator[0], operator[1] + radius, vs.TRACKED_BONE, 1),
                        "the neck bone is hidden by the ring in %s" % image.path)
        palette = (vs.BLACK, vs.TRACKED_JOINT, vs.TRACKED_BONE, vs.OPERATOR_RING)
        self.assertEqual(image.count_other(palette), 0, "colours outside the palette in %s" % image.path)

    def test_without_follow_there_is_no_ring(self):
        image, _ = self.show(follow=0)
        self.assertEqual(image.count(vs.OPERATOR_RING), 0, "ring colour with FOLLOW=0 in %s" % image.path)


if __name__ == "__main__":
    unittest.main()
