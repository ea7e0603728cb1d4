"""The robot model of the arm words (arm_model.py), worked by hand.

Pure Python: no Wine, no build. The benchmark of the arms and the tests of
the arm words read the words through this model, so a slip in it would
move every figure they give.
"""

import math
import os
import sys
import unittest

import arm_model

sys.path.insert(0, os.path.join(arm_model.SOURCE, "bench"))
import arms  # noqa: E402  the arm benchmark's counts

S10, C10 = math.sin(math.radians(10)), math.cos(math.radians(10))
H = math.sqrt(0.5)


class RobotModel(unittest.TestCase):
    def assertVector(self, got, expected, label):
        for g, e in zip(got, expected):
            self.assertAlmostEqual(g, e, places=6, msg="%s: %s, expected %s" % (label, got, expected))

    def test_words_to_directions(self):
        # By hand in the arms' body frame (x towards the person's right, y
        # up, z away from the sensor): arm_model.MODEL_CASES.
        for side, words, upper, fore in arm_model.MODEL_CASES:
            self.assertVector(arm_model.upper_arm(side, words), upper, "%s %s upper arm" % (side, words))
            self.assertVector(arm_model.forearm(side, words), fore, "%s %s forearm" % (side, words))

    def test_the_sides_mirror_each_other(self):
        # Left words that are the right's negated give the right arm's mirror
        # image (x negated), so the templates' 435 and -415 are both a bend
        # of about 42 degrees, and the rest postures lie within 3 degrees of
        # each other's mirror image.
        for words in [(0, 800, 0), (-300, 610, 435), (900, 0, 900), (-450, -600, 200), (123, 457, 789)]:
            mirrored = tuple(-w for w in words)
            right = arm_model.upper_arm("right", words)
            left = arm_model.upper_arm("left", mirrored)
            self.assertVector(left, (-right[0], right[1], right[2]), "upper arm of %s" % (words,))
            right = arm_model.forearm("right", words)
            left = arm_model.forearm("left", mirrored)
            self.assertVector(left, (-right[0], right[1], right[2]), "forearm of %s" % (words,))
        templates = arm_model.read_templates()
        for mode in ("standing", "seated"):
            right = arm_model.rest_words("right", mode, templates)
            left = arm_model.rest_words("left", mode, templates)
            self.assertEqual((right[2], left[2]), (435, -415), mode)
            _p, _b, f_right = arm_model.arm_angles("right", right)
            _p, _b, f_left = arm_model.arm_angles("left", left)
            self.assertTrue(40.0 <= f_right <= 45.0 and 40.0 <= f_left <= 45.0, (mode, f_right, f_left))
            r, l_ = arm_model.upper_arm("right", right), arm_model.upper_arm("left", left)
            self.assertLess(arm_model.angle(r, (-l_[0], l_[1], l_[2])), 3.0, mode)

    def test_the_persons_arms_frame(self):
        # A person with the right arm straight out sideways and the left
        # hanging with the forearm forward, seen turned by 30 degrees about
        # the vertical and from a sensor tilted by 15 (with its up): the
        # arms' frame gives the same upper arms and forearms.
        joints = [(0.0, 0.0, 2.0)] * 20
        joints[4], joints[5], joints[6] = (-0.2, 0.5, 2.0), (-0.2, 0.2, 2.0), (-0.2, 0.2, 1.75)
        joints[8], joints[9], joints[10] = (0.2, 0.5, 2.0), (0.5, 0.5, 2.0), (0.75, 0.5, 2.0)
        t, c = math.radians(30), math.radians(15)

        def seen(p):
            x, y, z = p[0], p[1], p[2] - 2.0
            x, z = math.cos(t) * x + math.sin(t) * z, -math.sin(t) * x + math.cos(t) * z + 2.0
            return (x, math.cos(c) * y + math.sin(c) * z, -math.sin(c) * y + math.cos(c) * z)

        for label, points, up in (("square", joints, (0.0, 1.0, 0.0)),
                                  ("turned and tilted", [seen(p) for p in joints], (0.0, math.cos(c), -math.sin(c)))):
            turned = arm_model.arms_frame(points, up)
            upper, fore = arm_model.person_arm("right", turned)
            self.assertVector(upper, (1.0, 0.0, 0.0), label + ": right upper arm")
            self.assertVector(fore, (1.0, 0.0, 0.0), label + ": right forearm")
            upper, fore = arm_model.person_arm("left", turned)
            self.assertVector(upper, (0.0, -1.0, 0.0), label + ": left upper arm")
            self.assertVector(fore, (0.0, 0.0, -1.0), label + ": left forearm")
            self.assertAlmostEqual(arm_model.flexion(upper, fore), 90.0, places=6)

    def test_the_reach(self):
        # (side, person's upper arm, degrees from it of the nearest arm the
        # words allow): inside the reach 0, by either solution (an arm above
        # the shoulder needs the second, p past 90 being out of reach); an arm
        # hanging straight down is 10 off (b at least 10); one straight up
        # 30 (b at most 150); one across the body by its angle past the
        # sagittal plane, plus the 10.
        d20 = math.radians(20)
        cases = [
            ("right", (S10, -C10, 0.0), 0.0),
            ("right", (0.0, -H, -H), 10.0),
            ("right", (0.5, math.sqrt(0.75), 0.0), 0.0),
            ("left", (-0.5, math.sqrt(0.75), 0.0), 0.0),
            ("right", (0.6, 0.4, -math.sqrt(0.48)), 0.0),                     # up and forward: the second
            ("right", (0.6, 0.4, math.sqrt(0.48)), 0.0),                      # up and back: the second
            ("right", (0.0, -1.0, 0.0), 10.0),
            ("left", (0.0, 1.0, 0.0), 30.0),
            ("right", (-math.sin(d20), -math.cos(d20), 0.0), 30.0),
        ]
        for side, upper, off in cases:
            got = arm_model.angle(arm_model.nearest_reach(side, upper), upper)
            self.assertAlmostEqual(got, off, places=4, msg="%s %s" % (side, upper))

    def test_classes_of_the_persons_arm(self):
        # (side, upper arm, class): each rule and its edges; an arm raised
        # sideways above the shoulder is above the shoulder, not sideways.
        d20, d40 = math.radians(20), math.radians(40)
        cases = [
            ("right", (0.0, -1.0, 0.0), "hanging"),
            ("left", (-math.sin(d20), -math.cos(d20), 0.0), "hanging"),
            ("right", (math.sin(d40), -math.cos(d40), 0.0), "sideways"),
            ("right", (0.0, -math.cos(d40), -math.sin(d40)), "forward"),
            ("right", (0.0, -math.cos(d40), math.sin(d40)), "forward"),       # back
            ("right", (-math.sin(d40), -math.cos(d40), 0.0), "forward"),      # across the body
            ("left", (math.sin(d40), -math.cos(d40), 0.0), "forward"),
            ("left", (-math.sin(d40), -math.cos(d40), 0.0), "sideways"),
            ("right", (0.0, 0.0, -1.0), "towards the sensor"),
            ("right", (0.3, -0.3, -math.sqrt(0.82)), "towards the sensor"),
            ("right", (0.8, 0.0, -0.6), "sideways"),                           # level, more out than forward
            ("right", (1.0, 0.0, 0.0), "sideways"),
            ("right", (0.866, 0.5, 0.0), "above the shoulder"),
            ("left", (0.0, 0.6, -0.8), "above the shoulder"),
            ("left", (0.0, 1.0, 0.0), "above the shoulder"),
        ]
        for side, upper, expected in cases:
            self.assertEqual(arm_model.arm_class(side, upper), expected, "%s %s" % (side, upper))


class ArmBenchCounts(unittest.TestCase):
    def test_reversals_only_while_a_channel_is_live(self):
        # Word 16 wavers by a degree: four reversals in five live seconds
        # while its arm's gate is open and it is off its bounds; no live
        # second while the gate is closed (its words are the template's) or
        # while it sits at its bound 800; a stretch at the bound splits the
        # live steps, and a reversal needs both its steps in one stretch.
        rest = {side: arm_model.rest_words(side) for side in ("right", "left")}
        row = [0] * 20
        row[18 - 1], row[19 - 1], row[20 - 1] = 100, -300, -200

        def rows(values16, closed=False):
            out = []
            for value in values16:
                r = list(row)
                r[15 - 1], r[16 - 1], r[17 - 1] = (100, rest["right"][1], rest["right"][2]) if closed else (100, value, 200)
                out.append(r)
            return out

        wave = [300, 310, 300, 310, 300, 310]
        for label, fixture, reversals, seconds in (
                ("open", rows(wave), 4, 5), ("gate closed", rows(wave, closed=True), 0, 0),
                ("at the bound", rows([800, 800, 800, 800]), 0, 0),
                ("back to the bound between", rows([300, 310, 800, 310, 300, 310]), 1, 3)):
            got, live, _big = arms.reversals_and_steps(fixture, [1.0] * len(fixture), rest, [16])
            self.assertEqual((got, live), (reversals, float(seconds)), label)

    def test_steps_of_45_degrees(self):
        rest = {side: arm_model.rest_words(side) for side in ("right", "left")}
        # Steps of 44.9, 44.9, 45 and 45 degrees: the last two count.
        fixture = [[0] * 20 for _ in range(5)]
        for t, value in enumerate([0, 449, 0, 450, 0]):
            fixture[t][11 - 1] = value
        _r, _live, big = arms.reversals_and_steps(fixture, [1.0] * 5, rest, [11])
        self.assertEqual(big, 2)


if __name__ == "__main__":
    unittest.main()
