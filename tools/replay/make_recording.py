#!/usr/bin/env python3
"""Writes a long, deterministic skeleton recording for checking and timing
dantrel-replay.

It is meant to make float differences between builds show: besides a person
moving through wide poses it places many bodies right at the points where the
mapping branches or truncates (the arm gates at 45 degrees, the wraps of
words 12 and 11 just above 180, the -P/2 test of the right shoulder), bodies
with joints at or behind the sensor's plane, huge and non-finite coordinates,
slots in every order and tracking states outside 0..2.

Usage: make_recording.py OUT [--frames N] [--seed S]
Importable: build_recording(frames, seed) -> bytes.
Standard library only; the same arguments give the same bytes.
"""

import argparse
import math
import random
import struct
import sys

FRAME_BYTES = 2664
BODY = struct.Struct("<i3I4f80f20iI")  # trackingState, unread, position, joints, states, unread
HEADER = struct.Struct("<QI36x")        # timestamp in ms (64-bit), frame number; the rest zero
assert BODY.size == 436 and HEADER.size == 48

NOT_TRACKED, POSITION_ONLY, TRACKED = 0, 1, 2

# Joint indices.
(HIP_CENTER, SPINE, SHOULDER_CENTER, HEAD, SHOULDER_LEFT, ELBOW_LEFT, WRIST_LEFT, HAND_LEFT,
 SHOULDER_RIGHT, ELBOW_RIGHT, WRIST_RIGHT, HAND_RIGHT, HIP_LEFT, KNEE_LEFT, ANKLE_LEFT, FOOT_LEFT,
 HIP_RIGHT, KNEE_RIGHT, ANKLE_RIGHT, FOOT_RIGHT) = range(20)

P = struct.unpack("<f", struct.pack("<f", 3.14159))[0]


def f32(value):
    return struct.unpack("<f", struct.pack("<f", value))[0]


def arm_direction(raise_sideways, pitch_forward, side):
    """Unit vector of an upper arm: hanging down at 0, 0; raised sideways in
    the x-y plane (side -1 left, +1 right), then towards the sensor (-z)."""
    x = side * math.sin(raise_sideways) * math.cos(pitch_forward)
    y = -math.cos(raise_sideways) * math.cos(pitch_forward)
    z = -math.sin(pitch_forward)
    return x, y, z


def person(t, rng, origin, seated=False):
    """Twenty joints of a person of ordinary proportions at time t (seconds)."""
    ox, oy, oz = origin
    yaw = 0.6 * math.sin(0.37 * t)
    head_tilt = 0.35 * math.sin(0.83 * t)
    joints = [None] * 20
    joints[HIP_CENTER] = (0.0, 0.0, 0.0)
    joints[SPINE] = (0.0, 0.10, 0.0)
    joints[SHOULDER_CENTER] = (0.0, 0.45, 0.0)
    joints[HEAD] = (0.20 * math.sin(head_tilt), 0.45 + 0.20 * math.cos(head_tilt), 0.0)
    for side, shoulder, elbow, wrist, hand, phase in (
            (-1, SHOULDER_LEFT, ELBOW_LEFT, WRIST_LEFT, HAND_LEFT, 0.0),
            (1, SHOULDER_RIGHT, ELBOW_RIGHT, WRIST_RIGHT, HAND_RIGHT, 1.3)):
        sx = side * 0.18 * math.cos(yaw)
        sz = -side * 0.18 * math.sin(yaw)
        joints[shoulder] = (sx, 0.42, sz)
        sideways = 1.4 * (0.5 + 0.5 * math.sin(0.5 * t + phase))
        forward = 1.3 * (0.5 + 0.5 * math.sin(0.31 * t + 2 * phase))
        d = arm_direction(sideways, forward, side)
        e = tuple(a + 0.30 * b for a, b in zip(joints[shoulder], d))
        joints[elbow] = e
        bend = 1.5 * (0.5 + 0.5 * math.sin(0.9 * t + phase))
        d2 = arm_direction(sideways + bend, forward, side)
        w = tuple(a + 0.27 * b for a, b in zip(e, d2))
        joints[wrist] = w
        joints[hand] = tuple(a + 0.08 * b for a, b in zip(w, d2))
    for side, hip, knee, ankle, foot, phase in (
            (-1, HIP_LEFT, KNEE_LEFT, ANKLE_LEFT, FOOT_LEFT, 0.0),
            (1, HIP_RIGHT, KNEE_RIGHT, ANKLE_RIGHT, FOOT_RIGHT, 2.0)):
        joints[hip] = (side * 0.10, -0.05, 0.0)
        lift = (1.5 if seated else 0.6) * (0.5 + 0.5 * math.sin(0.45 * t + phase))
        spread = side * 0.4 * (0.5 + 0.5 * math.sin(0.7 * t + phase))
        k = (joints[hip][0] + 0.45 * math.sin(spread), -0.05 - 0.45 * math.cos(lift) * math.cos(spread),
             -0.45 * math.sin(lift))
        joints[knee] = k
        joints[ankle] = (k[0], k[1] - 0.40, k[2])
        joints[foot] = (k[0], k[1] - 0.45, k[2] - 0.1)
    jitter = 0.002
    return [(ox + x + rng.uniform(-jitter, jitter), oy + y + rng.uniform(-jitter, jitter),
             oz + z + rng.uniform(-jitter, jitter)) for x, y, z in joints]


def near_thresholds(rng, origin):
    """A body whose skeleton-space entries sit at the mapping's branch points."""
    joints = person(rng.uniform(0, 100), rng, origin)
    sl = joints[SHOULDER_LEFT]
    # Shoulder yaw near -pi/2 (the right shoulder at the smaller x, both at
    # nearly the same depth): neg(a) + 90 just around 180, where word 11 wraps.
    dx = -rng.uniform(0.2, 0.4)
    dz = rng.uniform(-1e-5, 1e-5) if rng.random() < 0.7 else rng.uniform(-0.01, 0.01)
    joints[SHOULDER_RIGHT] = (sl[0] + dx, sl[1], sl[2] + dz)
    # Upper-arm pitch a with deg(a) + 90 (right) or neg(a) - 90 (left) near
    # +45 / -45: a near -P/4, steered by a few parts in a million.
    for shoulder, elbow in ((SHOULDER_RIGHT, ELBOW_RIGHT), (SHOULDER_LEFT, ELBOW_LEFT)):
        sx, sy, sz = joints[shoulder]
        a = -P / 4 + rng.uniform(-4e-6, 4e-6) * rng.choice((1, 0.1, 0.01))
        length = rng.uniform(0.2, 0.35)
        joints[elbow] = (sx, sy + length * math.sin(a), sz - length * math.cos(a))
    # The head below the shoulder centre, a lattice step or so aside: headLean
    # near 0, so t of word 12 lies just around 180.
    sc = joints[SHOULDER_CENTER]
    joints[HEAD] = (sc[0] + rng.choice((-1, 0, 1)) * rng.uniform(0.0, 0.02), sc[1] - rng.uniform(0.1, 0.5), sc[2])
    return joints


def chaos(rng):
    """Joints anywhere, including at and behind the sensor's plane."""
    out = []
    for _ in range(20):
        z = rng.choice((rng.uniform(-0.5, 4.0), 0.0, 1.1920929e-7, rng.uniform(1e-7, 1e-3), rng.uniform(0.5, 4.0)))
        out.append((rng.uniform(-2.5, 2.5), rng.uniform(-2.0, 2.0), z))
    return out


def extremes(rng):
    """Huge, tiny, infinite and NaN coordinates: a corrupt recording."""
    specials = (float("nan"), float("inf"), -float("inf"), 3e38, -3e38, 1e-38, 0.0, -0.0)
    joints = person(rng.uniform(0, 100), rng, (0.0, 0.0, 2.2))
    for _ in range(rng.randint(1, 6)):
        j = rng.randrange(20)
        x, y, z = joints[j]
        which = rng.randrange(3)
        v = rng.choice(specials)
        joints[j] = (v if which == 0 else x, v if which == 1 else y, v if which == 2 else z)
    return joints


def pack_body(state, joints, rng, position=None):
    if joints is None:
        joints = [(0.0, 0.0, 0.0)] * 20
    if position is None:
        position = joints[HIP_CENTER]
    flat = []
    for x, y, z in joints:
        flat += [x, y, z, 1.0]
    states = [rng.choice((2, 2, 2, 2, 1, 0)) for _ in range(20)] if state == TRACKED else [0] * 20
    # A NaN or out-of-range float still packs ('f' rounds; overflow is clipped here).
    flat = [v if not math.isfinite(v) or abs(v) < 3.4e38 else math.copysign(3.4e38, v) for v in flat]
    return BODY.pack(state, 0, 0, 0, position[0], position[1], position[2], 1.0, *flat, *states, 0)


def build_recording(frames=6000, seed=6):
    rng = random.Random(seed)
    out = bytearray()
    for n in range(frames):
        t = n / 30.0
        slots = [(NOT_TRACKED, None)] * 6
        kind = n % 10
        main_slot = (n // 97) % 6
        seated = (n // 500) % 2 == 1
        origin = (0.3 * math.sin(0.05 * t), 0.1, 2.2 + 0.3 * math.sin(0.07 * t))
        if kind in (0, 1, 2, 3, 4):
            slots[main_slot] = (TRACKED, person(t, rng, origin, seated))
        elif kind in (5, 6):
            slots[main_slot] = (TRACKED, near_thresholds(rng, origin))
            other = (main_slot + 1 + rng.randrange(5)) % 6
            slots[other] = (TRACKED, near_thresholds(rng, (origin[0] + 0.8, origin[1], origin[2] + 0.4)))
        elif kind == 7:
            slots[main_slot] = (TRACKED, chaos(rng))
        elif kind == 8:
            slots[main_slot] = (TRACKED, extremes(rng) if n % 20 == 8 else person(t, rng, origin, seated))
        # kind 9: nobody tracked
        # A second person, position only or tracked, and odd states now and then.
        if n % 7 == 3:
            slot = (main_slot + 3) % 6
            second = person(t + 11.0, rng, (origin[0] - 0.9, origin[1], origin[2] + 0.5))
            slots[slot] = (POSITION_ONLY if n % 14 == 3 else TRACKED, second)
        if n % 11 == 5:
            slot = (main_slot + 2) % 6
            slots[slot] = (rng.choice((3, -1, 7)), person(t, rng, origin))
        out += HEADER.pack(int(n * 1000 / 30), n)
        for state, joints in slots:
            if state == POSITION_ONLY:
                out += pack_body(state, None, rng, position=joints[HIP_CENTER])
            else:
                out += pack_body(state, joints, rng)
    assert len(out) == frames * FRAME_BYTES
    return bytes(out)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("out")
    parser.add_argument("--frames", type=int, default=6000)
    parser.add_argument("--seed", type=int, default=6)
    args = parser.parse_args(argv)
    with open(args.out, "wb") as f:
        f.write(build_recording(args.frames, args.seed))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
