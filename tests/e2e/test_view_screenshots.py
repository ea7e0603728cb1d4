"""The skeleton view as it appears on screen: Dantrel.exe under Wine in
Xvfb, the stand-in sensor playing small recordings made here, and the view
control's pixels read back at the projected joint positions.

Under Xvfb Wine keeps the view's Direct2D picture in an X window of its own
(see PLATFORM-NOTES); with the default renderer lines and circles are not
antialiased, so colours are compared with a small tolerance, a pixel or two
around the expected place.
"""

import math
import os
import unittest

from harness import SessionTestCase, wait_for
import view_support as vs
from view_support import J

# One standing person 2.5 m from the sensor, in skeleton space (metres, y
# up). The torso column is vertical (x = 0.2) so that a marker can sit on it.
PERSON = {
    "HipCenter": (0.2, -0.05), "Spine": (0.2, 0.15), "ShoulderCenter": (0.2, 0.45), "Head": (0.2, 0.65),
    "ShoulderLeft": (0.0, 0.40), "ElbowLeft": (-0.15, 0.15), "WristLeft": (-0.25, -0.05), "HandLeft": (-0.30, -0.12),
    "ShoulderRight": (0.4, 0.40), "ElbowRight": (0.55, 0.15), "WristRight": (0.65, -0.05),
    "HandRight": (0.70, -0.12),
    "HipLeft": (0.1, -0.10), "KneeLeft": (0.08, -0.45), "AnkleLeft": (0.06, -0.80), "FootLeft": (0.02, -0.85),
    "HipRight": (0.3, -0.10), "KneeRight": (0.32, -0.45), "AnkleRight": (0.34, -0.80), "FootRight": (0.38, -0.85),
}
DEPTH = 2.5

# Joint states of the tracked person: tracked unless named here.
STATES = {"ElbowLeft": vs.INFERRED, "WristRight": vs.INFERRED, "HandRight": vs.INFERRED,
          "AnkleLeft": vs.JOINT_NOT_TRACKED}

# What each bone must look like, from those states.
WIDE, THIN, NONE = "wide", "thin", "none"
EXPECTED_BONES = {
    ("ShoulderLeft", "ElbowLeft"): THIN,    # tracked - inferred
    ("ElbowLeft", "WristLeft"): THIN,       # inferred - tracked
    ("ElbowRight", "WristRight"): THIN,
    ("WristRight", "HandRight"): NONE,      # inferred - inferred
    ("KneeLeft", "AnkleLeft"): NONE,        # tracked - not tracked
    ("AnkleLeft", "FootLeft"): NONE,        # not tracked - tracked
}

MARKER_POSITION = (-1.0, 0.3, DEPTH)    # the position-only body, alone at the left
ON_SPINE = (0.2, 0.0, DEPTH)            # a second marker, drawn over the Spine-HipCenter bone
NOT_TRACKED_AREA = [(-0.95 + 0.02 * (j % 5), -0.75 + 0.05 * (j // 5), DEPTH) for j in range(20)]
ODD_STATE_AREA = [(0.85 + 0.03 * (j % 5), 0.55 + 0.04 * (j // 5), DEPTH) for j in range(20)]


def person(states=None):
    joints = [(PERSON[name][0], PERSON[name][1], DEPTH) for name in vs.JOINTS]
    joint_states = [(states or {}).get(name, vs.JOINT_TRACKED) for name in vs.JOINTS]
    return vs.Body(vs.TRACKED, (0.2, 0.0, DEPTH), joints, joint_states)


def scene():
    """Slots: a position-only body, the person, a not-tracked slot full of
    joints, a slot with tracking state 7, a marker over the person's spine."""
    return [
        vs.Body(vs.POSITION_ONLY, MARKER_POSITION),
        person(STATES),
        vs.Body(vs.NOT_TRACKED, (-0.9, -0.6, DEPTH), NOT_TRACKED_AREA, [vs.JOINT_TRACKED] * 20),
        vs.Body(7, (0.9, 0.6, DEPTH), ODD_STATE_AREA, [vs.JOINT_TRACKED] * 20),
        vs.Body(vs.POSITION_ONLY, ON_SPINE),
    ]


def bone_kind(first, second):
    return EXPECTED_BONES.get((first, second), WIDE)


class ViewScreenshots(SessionTestCase):
    def start(self, frames, fps=10, loop=True):
        work = self.session.make_workdir("view")
        app, size = vs.start_playing(self, work, frames, fps, loop)
        return work, app, size

    def assertNear(self, image, point, colour, what, reach=2):
        self.assertTrue(image.has_near(point[0], point[1], colour, reach),
                        "%s: expected %s near (%.1f, %.1f), found %s in %s"
                        % (what, colour, point[0], point[1], image.describe_near(point[0], point[1], reach),
                           image.path))

    def assertBlackAround(self, image, point, what, reach=2):
        self.assertTrue(image.all_near(point[0], point[1], vs.BLACK, reach),
                        "%s: expected black around (%.1f, %.1f), found %s in %s"
                        % (what, point[0], point[1], image.describe_near(point[0], point[1], reach), image.path))

    def test_tracked_body_bones_joints_and_position_markers(self):
        frames = [scene()]
        work, app, (width, height) = self.start(frames)
        body = frames[0][1]
        points = [vs.to_screen(p, width, height) for p in body.joints]
        head = points[J["Head"]]
        # The picture is there once the head's circle shows.
        image = vs.wait_for_picture(self.session, work, (width, height),
                                    lambda im: im.circle_of(head[0], head[1], vs.TRACKED_JOINT),
                                    60, "the tracked person's head")

        # Joint circles: light green for tracked, yellow for inferred, none for not tracked.
        for name in vs.JOINTS:
            x, y = points[J[name]]
            state = body.joint_states[J[name]]
            with self.subTest(joint=name):
                if state == vs.JOINT_NOT_TRACKED:
                    for px, py in image.ring(x, y):
                        self.assertFalse(image.has_near(px, py, vs.TRACKED_JOINT, 1) or
                                         image.has_near(px, py, vs.INFERRED_JOINT, 1),
                                         "a circle at the not-tracked %s in %s" % (name, image.path))
                else:
                    colour = vs.INFERRED_JOINT if state == vs.INFERRED else vs.TRACKED_JOINT
                    self.assertTrue(image.circle_of(x, y, colour),
                                    "no %s circle at %s (%.1f, %.1f) in %s" % (colour, name, x, y, image.path))

        # Bones, looked at half-way between their joints, away from the circles.
        for first, second in vs.BONES:
            a, b = points[J[first]], points[J[second]]
            length = math.hypot(b[0] - a[0], b[1] - a[1])
            mid = ((a[0] + b[0]) / 2, (a[1] + b[1]) / 2)
            # Unit normal, for the line's width.
            nx, ny = -(b[1] - a[1]) / length, (b[0] - a[0]) / length
            kind = bone_kind(first, second)
            with self.subTest(bone=(first, second), kind=kind):
                self.assertGreater(length, 14, "bone too short to look at")
                if kind == WIDE:
                    for offset in (0.0, 2.0, -2.0):
                        self.assertNear(image, (mid[0] + nx * offset, mid[1] + ny * offset), vs.TRACKED_BONE,
                                        "wide bone %s-%s at %+.0f" % (first, second, offset), 1)
                elif kind == THIN:
                    self.assertNear(image, mid, vs.INFERRED_BONE, "thin bone %s-%s" % (first, second))
                    for offset in (4.0, -4.0):
                        self.assertBlackAround(image, (mid[0] + nx * offset, mid[1] + ny * offset),
                                               "beside the thin bone %s-%s" % (first, second), 1)
                else:
                    self.assertBlackAround(image, mid, "the undrawn bone %s-%s" % (first, second))

        # The position-only body: one light-green outline, black inside and around.
        mx, my = vs.to_screen(MARKER_POSITION, width, height)
        self.assertTrue(image.circle_of(mx, my, vs.TRACKED_JOINT), "no marker circle in %s" % image.path)
        self.assertBlackAround(image, (mx, my), "inside the marker", 1)
        for dx, dy in ((8, 0), (-8, 0), (0, 8), (0, -8), (12, 12), (-12, -12)):
            self.assertBlackAround(image, (mx + dx, my + dy), "around the marker", 1)

        # The later slot lies over the earlier one: the marker of slot 4
        # crosses the wide Spine-HipCenter bone of slot 1 in light green, the
        # bone still showing inside it.
        sx, sy = vs.to_screen(ON_SPINE, width, height)
        self.assertNear(image, (sx, sy + 3), vs.TRACKED_JOINT, "marker over the bone, below", 1)
        self.assertNear(image, (sx, sy - 3), vs.TRACKED_JOINT, "marker over the bone, above", 1)
        self.assertNear(image, (sx, sy), vs.TRACKED_BONE, "bone inside the marker", 0)
        # Circles lie over their own bones: the Spine circle on the vertical torso bones.
        spine = points[J["Spine"]]
        self.assertNear(image, (spine[0], spine[1] - 3), vs.TRACKED_JOINT, "Spine circle over the bone", 1)
        self.assertNear(image, (spine[0], spine[1] + 3), vs.TRACKED_JOINT, "Spine circle over the bone", 1)

        # Slots that are not tracked, or hold a state outside 0..2, show nothing.
        for area, what in ((NOT_TRACKED_AREA, "a not-tracked slot"), (ODD_STATE_AREA, "tracking state 7")):
            for p in area:
                x, y = vs.to_screen(p, width, height)
                self.assertBlackAround(image, (x, y), what, 3)

        # Nothing else: every pixel is black or one of the four brushes' colours.
        palette = (vs.BLACK, vs.TRACKED_JOINT, vs.INFERRED_JOINT, vs.TRACKED_BONE, vs.INFERRED_BONE)
        self.assertEqual(image.count_other(palette), 0, "colours outside the palette in %s" % image.path)

    def test_frame_without_a_body_leaves_the_view_black(self):
        # Five seconds of the person (the first frame also creates the render
        # target, which takes a while), then one empty frame, and playback
        # stops: the last picture presented is the empty frame's.
        frames = [[vs.Body(), person()] for _ in range(50)] + [[]]
        work, app, (width, height) = self.start(frames, fps=10, loop=False)
        head = vs.to_screen(frames[0][1].joints[J["Head"]], width, height)
        vs.wait_for_picture(self.session, work, (width, height),
                            lambda im: im.circle_of(head[0], head[1], vs.TRACKED_JOINT), 60, "the person")
        last = "frame -> ok %d" % (len(frames) - 1)
        wait_for(lambda: last in vs.read_calls(work), 60, "the empty frame to be fetched", interval=0.1)
        image = vs.wait_for_picture(self.session, work, (width, height), lambda im: im.all_black(), 30,
                                    "a black view")
        self.assertEqual((image.width + image.offset[0], image.height + image.offset[1]), (width, height))


if __name__ == "__main__":
    unittest.main()
