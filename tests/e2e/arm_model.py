"""The robot model of the arm words, and the person's arms to hold it against.

One reading of words 15 to 20 for the tests and benchmarks. Axes are those of
the arms' body frame: x towards the person's right, y up, z away from the
sensor; forward is -z, down -y, outward +x for the right arm and -x for the
left. The robot's upper arm points along
    cos b (cos p down + sin p forward) + sin b outward
(turned outward by the abduction b about the forward axis, then forward by
the pitch p about the lateral axis), its forearm along the same with b + f,
f the elbow's flexion. Words, in tenths of a degree:
    right  p = w15/10   b = 90 - w16/10   f = w17/10
    left   p = -w18/10  b = 90 + w19/10   f = -w20/10
The reach (the words' clamp ranges): p -90..90, b 10..150, f 0..90.

The person's side: the joints levelled by the floor's up direction and turned
about the vertical so that the shoulder line points along +x, as the program's
arms' body frame does (in double here; the figures only need degrees).
"""

import math
import os
import re

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

# Joints in the sensor's order.
HIP_CENTER = 0
SIDES = {
    # side: (shoulder, elbow, wrist, words of pitch, abduction, flexion, outward x)
    "right": (8, 9, 10, (15, 16, 17), 1.0),
    "left": (4, 5, 6, (18, 19, 20), -1.0),
}
SHOULDER_LEFT, SHOULDER_RIGHT = 4, 8


# ---------------------------------------------------------------- the robot

def arm_angles(side, words):
    """(p, b, f) in degrees of one arm's three words (tenths of a degree)."""
    w_pitch, w_abduction, w_flexion = words
    if side == "right":
        return w_pitch / 10.0, 90.0 - w_abduction / 10.0, w_flexion / 10.0
    return -w_pitch / 10.0, 90.0 + w_abduction / 10.0, -w_flexion / 10.0


def direction(side, pitch, abduction):
    """Unit vector, in the arms' body frame, of a segment at pitch p turned
    outward by b (degrees)."""
    p, b = math.radians(pitch), math.radians(abduction)
    down, forward, outward = math.cos(b) * math.cos(p), math.cos(b) * math.sin(p), math.sin(b)
    return (outward * SIDES[side][4], -down, -forward)


def upper_arm(side, words):
    p, b, _f = arm_angles(side, words)
    return direction(side, p, b)


def forearm(side, words):
    """The forearm lies in the plane of the upper arm's abduction, turned on
    from it by f towards outward."""
    p, b, f = arm_angles(side, words)
    return direction(side, p, b + f)


# Words worked by hand into directions: (side, words of pitch, abduction and
# flexion, upper arm, forearm) in the arms' body frame. Every copy of the
# model (this one, the page's script) is held against them.
_S10, _C10, _H = math.sin(math.radians(10)), math.cos(math.radians(10)), math.sqrt(0.5)
MODEL_CASES = [
    ("right", (0, 800, 0), (_S10, -_C10, 0.0), (_S10, -_C10, 0.0)),       # hanging, out by 10
    ("left", (0, -800, 0), (-_S10, -_C10, 0.0), (-_S10, -_C10, 0.0)),
    ("right", (900, 900, 0), (0.0, 0.0, -1.0), (0.0, 0.0, -1.0)),         # straight forward
    ("left", (-900, -900, 0), (0.0, 0.0, -1.0), (0.0, 0.0, -1.0)),
    ("right", (450, 900, 0), (0.0, -_H, -_H), (0.0, -_H, -_H)),           # half forward
    ("right", (-900, 900, 0), (0.0, 0.0, 1.0), (0.0, 0.0, 1.0)),          # straight back
    ("right", (0, 0, 0), (1.0, 0.0, 0.0), (1.0, 0.0, 0.0)),               # straight out sideways
    ("right", (700, 0, 0), (1.0, 0.0, 0.0), (1.0, 0.0, 0.0)),             # the pitch turns it about itself
    ("left", (0, 0, 0), (-1.0, 0.0, 0.0), (-1.0, 0.0, 0.0)),
    ("right", (0, -600, 0), (0.5, math.sqrt(0.75), 0.0), (0.5, math.sqrt(0.75), 0.0)),  # 30 above
    ("right", (0, 900, 900), (0.0, -1.0, 0.0), (1.0, 0.0, 0.0)),          # hanging, forearm out
    ("left", (0, -900, -900), (0.0, -1.0, 0.0), (-1.0, 0.0, 0.0)),
    ("right", (900, 900, 900), (0.0, 0.0, -1.0), (1.0, 0.0, 0.0)),        # forward, forearm out
    ("right", (0, 800, 900), (_S10, -_C10, 0.0), (_C10, _S10, 0.0)),      # f 90 on from b 10
]


REACH = {"pitch": (-90.0, 90.0), "abduction": (10.0, 150.0), "flexion": (0.0, 90.0)}


def nearest_reach(side, upper):
    """The robot's upper arm nearest to a unit direction that the words'
    ranges allow, as far as the two solutions show it: (p0, b0) = (atan2
    (forward, down), asin(outward)) and (p0 + 180 wrapped, 180 - b0), each
    clamped into the reach; the one that points nearer."""
    down, forward, outward = -upper[1], -upper[2], upper[0] * SIDES[side][4]
    p0 = math.degrees(math.atan2(forward, down))
    b0 = math.degrees(math.asin(max(-1.0, min(1.0, outward))))
    p1 = p0 + 180.0 if p0 <= 0.0 else p0 - 180.0
    best = None
    for p, b in ((p0, b0), (p1, 180.0 - b0)):
        p = min(max(p, REACH["pitch"][0]), REACH["pitch"][1])
        b = min(max(b, REACH["abduction"][0]), REACH["abduction"][1])
        d = direction(side, p, b)
        if best is None or angle(d, upper) < angle(best, upper):
            best = d
    return best


def arm_words(side, row):
    """The three words of one arm from a --csv row (words 1..20)."""
    return tuple(row[n - 1] for n in SIDES[side][3])


def read_templates(path=None):
    """{"standing": words 0..63, "seated": ...} as pose/servo_frame.cpp
    lists them."""
    path = path or os.path.join(SOURCE, "pose", "servo_frame.cpp")
    with open(path) as f:
        text = re.sub(r"//[^\n]*", "", f.read())
    out = {}
    for mode, name in (("standing", "StandingServoTemplate"), ("seated", "SeatedServoTemplate")):
        match = re.search(name + r"\s*=\s*\{\{(.*?)\}\}", text, re.S)
        if not match:
            raise ValueError("%s: no %s" % (path, name))
        out[mode] = [int(v) for v in re.findall(r"-?\d+", match.group(1))]
    return out


def rest_words(side, mode="standing", templates=None):
    """The template's words of one arm: its rest posture."""
    words = (templates or read_templates())[mode]
    return tuple(words[n] for n in SIDES[side][3])


def gate_closed(side, row, rest):
    """An arm's gate closed: its abduction and flexion words are the
    template's (the pitch word stays live)."""
    words = arm_words(side, row)
    return words[1] == rest[1] and words[2] == rest[2]


# ---------------------------------------------------------------- the person

def _level(up, p):
    """p turned by the shortest rotation that takes the unit vector up onto
    +y (Rodrigues, about up x y)."""
    ax, az = -up[2], up[0]
    once = (-az * p[1], az * p[0] - ax * p[2], ax * p[1])  # (ax, 0, az) x p
    twice = (-az * once[1], az * once[0] - ax * once[2], ax * once[1])
    k = 1.0 / (1.0 + up[1])
    return tuple(p[i] + once[i] + twice[i] * k for i in range(3))


def arms_frame(joints, up=(0.0, 1.0, 0.0)):
    """The 20 joints (x, y, z) relative to HipCenter, levelled by up and
    turned about the vertical so that ShoulderLeft -> ShoulderRight's
    horizontal part points along +x (no turn when it has no length)."""
    length = math.sqrt(sum(c * c for c in up))
    up = tuple(c / length for c in up) if length > 0 and up[1] >= 0.5 * length else (0.0, 1.0, 0.0)
    origin = joints[HIP_CENTER]
    levelled = [_level(up, tuple(j[i] - origin[i] for i in range(3))) for j in joints]
    dx = levelled[SHOULDER_RIGHT][0] - levelled[SHOULDER_LEFT][0]
    dz = levelled[SHOULDER_RIGHT][2] - levelled[SHOULDER_LEFT][2]
    span = math.hypot(dx, dz)
    c, s = (dx / span, dz / span) if span > 0 else (1.0, 0.0)
    return [(c * x + s * z, y, c * z - s * x) for x, y, z in levelled]


def unit(v):
    length = math.sqrt(sum(c * c for c in v))
    return tuple(c / length for c in v) if length > 0 else (0.0, 0.0, 0.0)


def person_arm(side, turned):
    """(unit upper arm, unit forearm) of one arm of joints in the arms' frame."""
    shoulder, elbow, wrist = (turned[j] for j in SIDES[side][:3])
    return (unit(tuple(e - s for e, s in zip(elbow, shoulder))), unit(tuple(w - e for w, e in zip(wrist, elbow))))


def angle(a, b):
    """Degrees between two unit vectors."""
    dot = sum(x * y for x, y in zip(a, b))
    return math.degrees(math.acos(max(-1.0, min(1.0, dot))))


def flexion(upper, fore):
    """The elbow's flexion: 0 for a straight arm."""
    return angle(upper, fore)


CLASSES = ["hanging", "forward", "sideways", "above the shoulder", "towards the sensor"]
_COS30 = math.cos(math.radians(30.0))
_SIN45 = math.sin(math.radians(45.0))


def arm_class(side, upper):
    """The class of a person's upper arm (unit, arms' frame), the first rule
    that holds: above the shoulder (the elbow higher), hanging (within 30
    degrees of down), towards the sensor (within 45 degrees of pointing at
    it), sideways (outward at least as much as forward or back), forward
    (the rest: forward, back, across the body)."""
    down, forward, outward = -upper[1], -upper[2], upper[0] * SIDES[side][4]
    if upper[1] > 0:
        return "above the shoulder"
    if down >= _COS30:
        return "hanging"
    if forward >= _SIN45:
        return "towards the sensor"
    if outward >= abs(forward):
        return "sideways"
    return "forward"
