"""The robot panel of the view ([VIEW] ROBOT=1), as it appears on screen:
Dantrel.exe under Wine in Xvfb, the stand-in sensor playing still
recordings made here (one posture held), the view control's pixels read
back.

Inside the panel, the pixels of each arm's colour must lie along the
direction the robot model gives for the words delivered (SERVO.LOG, read
back through the [SERVO] fit), within 6 degrees; outside it, every pixel is
the one of the same run without ROBOT. The status line tells how fast and
how late the robot is served.
"""

import math
import os
import re
import unittest

from harness import SessionTestCase, wait_for
import arm_model
import view_support as vs
from sensor_support import status_text

PANEL_BACKGROUND = (0xf4, 0xf4, 0xf4)
BODY = (0x50, 0x50, 0x50)
RIGHT_ARM = (0x1f, 0x5f, 0xbf)
LEFT_ARM = (0x7a, 0x3d, 0xb8)
GATED_ARM = (0xa8, 0xa8, 0xa8)
TOLERANCE = 40  # antialiased edges: the arm colours are far apart
DEPTH = 2.5
SHOULDER_Y = 0.40
UPPER, FORE, HAND = 0.28, 0.26, 0.08


def unit_arm(side, out_deg, forward_deg=0.0):
    """A straight arm from hanging down: turned outward by out_deg (in the
    frontal plane), or raised forward by forward_deg; skeleton axes."""
    sign = 1.0 if side == "right" else -1.0
    if forward_deg:
        a = math.radians(forward_deg)
        return (0.0, -math.cos(a), -math.sin(a))
    a = math.radians(out_deg)
    return (sign * math.sin(a), -math.cos(a), 0.0)


def person(right, left):
    """A person squarely facing the sensor, arms straight along right and left."""
    joints = {
        "HipCenter": (0.0, -0.05, DEPTH), "Spine": (0.0, 0.15, DEPTH), "ShoulderCenter": (0.0, 0.45, DEPTH),
        "Head": (0.0, 0.65, DEPTH),
        "HipLeft": (-0.1, -0.10, DEPTH), "KneeLeft": (-0.1, -0.45, DEPTH), "AnkleLeft": (-0.1, -0.80, DEPTH),
        "FootLeft": (-0.1, -0.85, DEPTH - 0.05),
        "HipRight": (0.1, -0.10, DEPTH), "KneeRight": (0.1, -0.45, DEPTH), "AnkleRight": (0.1, -0.80, DEPTH),
        "FootRight": (0.1, -0.85, DEPTH - 0.05),
    }
    for side, direction, x in (("Right", right, 0.2), ("Left", left, -0.2)):
        shoulder = (x, SHOULDER_Y, DEPTH)
        elbow = tuple(s + UPPER * d for s, d in zip(shoulder, direction))
        wrist = tuple(e + FORE * d for e, d in zip(elbow, direction))
        hand = tuple(w + HAND * d for w, d in zip(wrist, direction))
        joints.update({"Shoulder" + side: shoulder, "Elbow" + side: elbow, "Wrist" + side: wrist,
                       "Hand" + side: hand})
    return vs.Body(vs.TRACKED, (0.0, 0.0, DEPTH), [joints[name] for name in vs.JOINTS],
                   [vs.JOINT_TRACKED] * 20, tracking_id=5)


# The still postures: the person's arms, the settings, and each arm's
# expected direction in the panel, degrees above level (None: not checked
# against a fixed figure, only against the model).
SIDEWAYS = person(unit_arm("right", 90), unit_arm("left", 90))
RAISED = person(unit_arm("right", 135), unit_arm("left", 30))
FORWARD = person(unit_arm("right", 0, forward_deg=60), unit_arm("left", 0))


def panel_rect(width, height):
    return width - width // 4, 0, width, height // 2


def arm_pixels(image, rect, colour):
    """The pixels of an arm's colour in the part of the panel the arms can
    reach (above R, L and the line of text, whose letters' edges are grey)."""
    left, top, right, bottom = rect
    tolerance = 12 if colour == GATED_ARM else TOLERANCE
    found = []
    for y in range(top + 1, top + (bottom - top) * 7 // 10):
        for x in range(left + 1, right - 1):
            if image.matches(image.pixel(x, y), colour, tolerance):
                found.append((x, y))
    return found


def fitted_direction(points):
    """Degrees above level of the principal axis of the points, and how far
    they spread across it (pixels, root mean square)."""
    n = len(points)
    mx = sum(p[0] for p in points) / n
    my = sum(p[1] for p in points) / n
    sxx = sum((p[0] - mx) ** 2 for p in points) / n
    syy = sum((p[1] - my) ** 2 for p in points) / n
    sxy = sum((p[0] - mx) * (p[1] - my) for p in points) / n
    theta = 0.5 * math.atan2(2 * sxy, sxx - syy)  # along the axis, y down
    across = math.sqrt(max(0.0, (sxx + syy) / 2 - math.sqrt(((sxx - syy) / 2) ** 2 + sxy ** 2)))
    degrees = -math.degrees(theta)  # y down: up the picture is positive
    # An axis, not an arrow: fold into -90 .. 90.
    while degrees > 90:
        degrees -= 180
    while degrees <= -90:
        degrees += 180
    return degrees, across


def model_direction(side, words):
    """Degrees above level in the panel of the upper arm the model gives for
    the words, as drawn: the robot's right on the picture's left, so the
    arm's outward run (either side) is read as 'away from the body'."""
    x, y, _z = arm_model.upper_arm(side, [words[w] for w in arm_model.SIDES[side][3]])
    picture = (-x, -y)
    away = abs(picture[0])
    return math.degrees(math.atan2(-picture[1], away))


def read_words(path):
    with open(path, "rb") as f:
        data = f.read()
    return [int.from_bytes(data[2 * n:2 * n + 2], "little", signed=True) for n in range(21)]


def axis_above_level(degrees, side):
    """A fitted axis's angle read away from the body: the right arm runs to
    the picture's left, so its axis reads the other way round."""
    return -degrees if side == "right" else degrees


class RobotPanel(SessionTestCase):
    def start(self, body, settings, name):
        work = self.session.make_workdir(name)
        os.makedirs(os.path.join(work, "ADDON"))
        with open(os.path.join(work, "Quorvel.ini"), "w", newline="\r\n") as f:
            f.write("[REMOTE]\nTYPE=0\nDIRECTORY=.\\\n" + settings)
        app, size = vs.start_playing(self, work, [[body]] * 30, fps=30, name="still.rec")
        return work, app, size

    def close(self, app):
        vs.close_app(self, app)

    def picture(self, work, size, colours, what):
        """A picture whose panel shows each of the colours."""
        rect = panel_rect(*size)

        def ready(image):
            return all(len(arm_pixels(image, rect, c)) > 20 for c in colours)
        return vs.wait_for_picture(self.session, work, size, ready, 60, what)

    def check_arm(self, image, size, colour, side, words, expected, what):
        points = arm_pixels(image, panel_rect(*size), colour)
        self.assertGreater(len(points), 40, "%s: too few pixels of %s in %s" % (what, colour, image.path))
        _p, _b, flexion = arm_model.arm_angles(side, [words[w] for w in arm_model.SIDES[side][3]])
        if abs(flexion) > 6.0:
            # A bent arm is two lines; the postures here hold straight arms,
            # so only a gated or unsolved arm can be bent.
            self.assertIsNone(expected, "%s: the %s arm bent by %.1f" % (what, side, flexion))
            return
        drawn, across = fitted_direction(points)
        drawn = axis_above_level(drawn, side)
        model = model_direction(side, words)
        self.assertLess(across, 4.0, "%s: the %s arm's pixels are not one straight line (%s)"
                        % (what, side, image.path))
        self.assertLess(abs(drawn - model), 6.0, "%s: %s arm drawn at %.1f, the model gives %.1f for %s (%s)"
                        % (what, side, drawn, model, words[15:21], image.path))
        if expected is not None:
            self.assertLess(abs(model - expected), 6.0, "%s: %s arm by the model %.1f, expected %.1f"
                            % (what, side, model, expected))

    def run_posture(self, body, settings, name, right, left, right_colour=RIGHT_ARM):
        work, app, size = self.start(body, "[VIEW]\nROBOT=1\n" + settings, name)
        image = self.picture(work, size, (right_colour, LEFT_ARM), name)
        words = read_words(os.path.join(work, "ADDON", "SERVO.LOG"))
        # The posture is held: the words delivered are those drawn.
        self.check_arm(image, size, right_colour, "right", words, right, name)
        self.check_arm(image, size, LEFT_ARM, "left", words, left, name)
        return work, app, size, image, words

    def test_both_arms_straight_out_sideways(self):
        work, app, size, image, words = self.run_posture(SIDEWAYS, "[POSE]\nSOLVE_ARMS=1\n", "sideways", 0.0, 0.0)
        left, top, right, bottom = panel_rect(*size)
        # The panel's background, body and head; R and L under the figure.
        self.assertTrue(image.matches(image.pixel(left + 3, bottom - 3), PANEL_BACKGROUND, 2), image.path)
        self.assertGreater(len(arm_pixels(image, panel_rect(*size), BODY)), 100, image.path)

        # The status line: frames a second and a delay in milliseconds.
        text = wait_for(lambda: (lambda t: t if re.search(r"Robot: \d+ frames?/s, \d+ ms after the sensor", t)
                                 else None)(status_text(app)), 30, "the robot's rate in the status line")
        frames = int(re.search(r"Robot: (\d+) frame", text).group(1))
        self.assertGreater(frames, 0, text)

    def test_raised_and_hanging_and_held_by_min_16(self):
        app = self.run_posture(RAISED, "[POSE]\nSOLVE_ARMS=1\n", "raised", 45.0, -60.0)[1]
        self.close(app)  # one view on the screen at a time
        # The same with the right shoulder held at -200: where the robot holds it.
        work, app, size, image, words = self.run_posture(RAISED, "[POSE]\nSOLVE_ARMS=1\n[SERVO]\nMIN_16=-200\n",
                                                          "min16", 20.0, -60.0)
        self.assertEqual(words[16], -200)

    def test_gate_closed_without_the_solver_is_grey(self):
        work, app, size, image, words = self.run_posture(FORWARD, "", "forward", None, None, right_colour=GATED_ARM)
        self.assertEqual(arm_pixels(image, panel_rect(*size), RIGHT_ARM), [],
                         "the closed gate's arm shows its colour in %s" % image.path)
        self.assertEqual((words[16], words[17]), (610, 435), "the right arm's rest posture")

    def test_outside_the_panel_every_pixel_as_without_robot(self):
        pictures = []
        for robot in ("0", "1"):
            work, app, size = self.start(RAISED, "[POSE]\nSOLVE_ARMS=1\n[VIEW]\nROBOT=%s\n" % robot, "same" + robot)
            head = vs.to_screen(RAISED.joints[vs.J["Head"]], *size)
            colours = (RIGHT_ARM,) if robot == "1" else ()
            image = vs.wait_for_picture(
                self.session, work, size,
                lambda im: im.circle_of(head[0], head[1], vs.TRACKED_JOINT) and
                all(len(arm_pixels(im, panel_rect(*size), c)) > 20 for c in colours), 60, "the person")
            pictures.append(image)
            self.close(app)
        without, with_panel = pictures
        left, top, right, bottom = panel_rect(*size)
        differ = 0
        inside_differ = 0
        for y in range(size[1]):
            for x in range(size[0]):
                a, b = without.pixel(x, y), with_panel.pixel(x, y)
                if a is None or b is None:
                    continue
                if left <= x < right and top <= y < bottom:
                    inside_differ += a != b
                elif a != b:
                    differ += 1
        self.assertEqual(differ, 0, "pixels outside the panel differ: %s and %s" % (without.path, with_panel.path))
        self.assertGreater(inside_differ, 1000, "no panel drawn in %s" % with_panel.path)


if __name__ == "__main__":
    unittest.main()
