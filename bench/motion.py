#!/usr/bin/env python3
"""What real motion does to the servo channels, side by side in one run.

Reads the trials of ../shared/realdata/motion (people in front of a
first-generation sensor, about 30 frames a second with real timestamps),
turns each into a recording of ours in a temporary folder (nothing made
from them is kept), runs every row through dantrel-replay and prints a
table. Skips cleanly when the trials are absent.

Rows:
  today         the mapping as it is
  SDK smoothing the first-generation runtime's double-exponential joint filter
                with its default parameters (0.5, 0.5, 0.5, 0.05, 0.04),
                computed here from its published description, then today's mapping
  average       a 5-frame moving average of the joints, then today's mapping
  stage         [MOTION] ENABLED=1 with its defaults
  no smoothing  the stage with MIN_CUTOFF=0

Columns (over all trials):
  flips      a channel whose range spans 90 degrees or more (11, 12, 15 to 20)
             going from one bound to the other between two frames, per minute
  chatter    a gate (both its channels at the template's values: closed)
             changing and changing back within 5 frames, per minute
  reversals  a change of direction between two consecutive non-zero steps of a
             channel, both from 0.3 to under 3 degrees, per second, summed over
             the ten driven channels
  lag        the best shift from 0 to 11 frames (refined by a parabola) of a
             channel that moves 30 degrees or more in a trial, against the stage
             without smoothing; median and 90th percentile, ms at 30 frames/s
  step       the largest step of any channel, degrees per second
  sideways   frames, per minute, in which an upper arm within 15 degrees of
             the frontal plane (the sensor's x-y plane) gets a pitch word past
             45 degrees backward (word 15 below -450, word 18 above 450): the
             robot's arm swung back while the person's is raised sideways

With --speeds, in place of the table: how fast the robot's channels move
with the recommended settings ([POSE] SOLVE_ARMS=1 and BODY_FRAME=1,
[MOTION] ENABLED=1, no speed limit), each person alone and pooled: for the
solved arm words (15 to 20) and the other driven channels, the percentiles
of each channel's speed between two frames of the frames it moves in, in
degrees a second, and the share of those steps a MAX_SPEED of 300 to 1200
would hold back. The package's MAX_SPEED is read from it (docs/motion.md).

  bench/motion.py [--native build/native] [--trials DIR] [--svg OUT.svg] [--tune GRID] [--only TEXT] [--speeds]
"""

import argparse
import gzip
import math
import os
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
TRIALS = os.path.join(SOURCE, "..", "shared", "realdata", "motion")

FRAME_BYTES = 2664
DRIVEN = [1, 6, 11, 12, 15, 16, 17, 18, 19, 20]
WIDE = [11, 12, 15, 16, 17, 18, 19, 20]  # ranges of 90 degrees or more
BOUNDS = {11: (-900, 900), 12: (-900, 900), 15: (-900, 900), 18: (-900, 900), 16: (-600, 800), 17: (0, 900),
          19: (-800, 600), 20: (-900, 0)}
GATES = {"right": ((16, 610), (17, 435)), "left": ((19, -590), (20, -415))}  # standing template


# ---------------------------------------------------------------- recordings

def read_trial(path):
    """(timestamps in ms, frames of 20 joints (x, y, z)) of one trial."""
    stamps, frames = [], []
    with gzip.open(path, "rt", newline="") as f:
        next(f)
        for line in f:
            fields = line.rstrip("\r\n").split(",")
            if len(fields) < 61:
                continue
            values = [float(v) for v in fields[1:61]]
            stamps.append(float(fields[0]))
            frames.append([tuple(values[3 * j:3 * j + 3]) for j in range(20)])
    return stamps, frames


def recording_bytes(stamps, frames):
    """One tracked person (id 1) in slot 0, every joint tracked, the stamps
    in milliseconds from the first frame in the header."""
    out = bytearray()
    first = stamps[0]
    for stamp, joints in zip(stamps, frames):
        header = struct.pack("<QII", int(round(stamp - first)), 0, 0) + bytes(32)
        body = struct.pack("<iIII", 2, 1, 0, 1) + struct.pack("<4f", *joints[0], 1.0)
        body += b"".join(struct.pack("<4f", x, y, z, 1.0) for x, y, z in joints)
        body += struct.pack("<20i", *([2] * 20)) + bytes(4)
        empty = bytes(436)
        out += header + body + empty * 5
    assert len(out) == FRAME_BYTES * len(frames)
    return bytes(out)


def holt_smoothing(frames, smoothing=0.5, correction=0.5, prediction=0.5, jitter=0.05, deviation=0.04):
    """The runtime's default joint filter, per joint, from its published
    description: a jitter filter, Holt's double exponential smoothing, a
    prediction, and the prediction held within a radius of the raw joint."""
    out = []
    state = [None] * 20  # (filtered, trend, raw) per joint, and a frame count
    count = 0
    for joints in frames:
        smoothed = []
        for j, raw in enumerate(joints):
            if count == 0:
                filtered, trend = raw, (0.0, 0.0, 0.0)
            else:
                prev_filtered, prev_trend, prev_raw = state[j]
                if count == 1:
                    filtered = tuple((a + b) * 0.5 for a, b in zip(raw, prev_raw))
                else:
                    d = math.dist(raw, prev_filtered)
                    if d <= jitter:
                        w = d / jitter
                        raw_j = tuple(a * w + b * (1.0 - w) for a, b in zip(raw, prev_filtered))
                    else:
                        raw_j = raw
                    filtered = tuple(a * (1.0 - smoothing) + (b + c) * smoothing
                                     for a, b, c in zip(raw_j, prev_filtered, prev_trend))
                diff = tuple(a - b for a, b in zip(filtered, prev_filtered))
                trend = tuple(a * correction + b * (1.0 - correction) for a, b in zip(diff, prev_trend))
            predicted = tuple(a + b * prediction for a, b in zip(filtered, trend))
            d = math.dist(predicted, raw)
            if d > deviation:
                w = deviation / d
                predicted = tuple(a * w + b * (1.0 - w) for a, b in zip(predicted, raw))
            state[j] = (filtered, trend, raw)
            smoothed.append(predicted)
        count += 1
        out.append(smoothed)
    return out


def moving_average(frames, width=5):
    out = []
    for i in range(len(frames)):
        window = frames[max(0, i - width + 1):i + 1]
        out.append([tuple(sum(f[j][k] for f in window) / len(window) for k in range(3)) for j in range(20)])
    return out


# ---------------------------------------------------------------- replay

def replay_csv(replay, recording, settings=None):
    args = [replay, "--csv"] + (["--settings", settings] if settings else []) + [recording]
    result = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=True, text=True)
    rows = []
    for line in result.stdout.splitlines()[1:]:
        fields = [int(v) for v in line.split(",")]
        rows.append(fields[2:])  # words 1..20
    return rows


def frame_steps(stamps):
    """Seconds between frames by the stage's rule (the frame clock's step,
    at most 1 s; 1/30 s without usable stamps)."""
    steps = []
    ms = [int(round(s - stamps[0])) for s in stamps]
    for a, b in zip(ms, ms[1:]):
        steps.append(min(b - a, 1000) / 1000.0 if b > a else 1.0 / 30.0)
    return steps


FRONTAL_SINE = math.sin(math.radians(15.0))


def near_frontal(frames):
    """Per frame, whether the right and the left upper arm lie within 15
    degrees of the frontal plane (the elbow's depth behind the shoulder over
    the arm's length; an arm in front of it counts as well)."""
    out = []
    for joints in frames:
        pair = []
        for shoulder, elbow in ((8, 9), (4, 5)):  # right, left in the sensor's joint order
            d = [e - s for e, s in zip(joints[elbow], joints[shoulder])]
            length = math.sqrt(sum(v * v for v in d))
            pair.append(length > 0 and d[2] / length < FRONTAL_SINE)
        out.append(tuple(pair))
    return out


# ---------------------------------------------------------------- figures

def word(row, n):
    return row[n - 1]


def count_flips(rows, channels=WIDE):
    flips = 0
    for a, b in zip(rows, rows[1:]):
        for n in channels:
            low, high = BOUNDS[n]
            if {word(a, n), word(b, n)} == {low, high}:
                flips += 1
    return flips


def gate_states(rows, side):
    (c1, v1), (c2, v2) = GATES[side]
    return [not (word(r, c1) == v1 and word(r, c2) == v2) for r in rows]  # True: open


def count_chatter(rows):
    chatter = 0
    for side in GATES:
        states = gate_states(rows, side)
        for t in range(1, len(states)):
            if states[t] != states[t - 1]:
                if any(states[u] == states[t - 1] for u in range(t + 1, min(len(states), t + 6))):
                    chatter += 1
    return chatter


def count_reversals(rows):
    reversals = 0
    for n in DRIVEN:
        values = [word(r, n) / 10.0 for r in rows]
        steps = [b - a for a, b in zip(values, values[1:]) if b != a]
        for s1, s2 in zip(steps, steps[1:]):
            if 0.3 <= abs(s1) < 3.0 and 0.3 <= abs(s2) < 3.0 and (s1 > 0) != (s2 > 0):
                reversals += 1
    return reversals


def best_shift(series, reference):
    sums = []
    for s in range(12):
        sums.append(sum((series[t] - reference[t - s]) ** 2 for t in range(12, len(series))))
    s = min(range(12), key=lambda k: sums[k])
    if 1 <= s <= 10:
        a, b, c = sums[s - 1], sums[s], sums[s + 1]
        denominator = a - 2 * b + c
        if denominator > 0:
            return s + 0.5 * (a - c) / denominator
    return float(s)


def lags(rows, reference):
    out = []
    if len(rows) < 24:
        return out
    for n in DRIVEN:
        ref = [word(r, n) / 10.0 for r in reference]
        if max(ref) - min(ref) < 30.0:
            continue
        out.append(best_shift([word(r, n) / 10.0 for r in rows], ref) * 1000.0 / 30.0)
    return out


def largest_step(rows, steps):
    largest = 0.0
    for a, b, dt in zip(rows, rows[1:], steps):
        for n in range(1, 21):
            largest = max(largest, abs(word(b, n) - word(a, n)) / 10.0 / dt)
    return largest


def percentile(values, fraction):
    if not values:
        return float("nan")
    values = sorted(values)
    k = (len(values) - 1) * fraction
    low, high = math.floor(k), math.ceil(k)
    return values[low] + (values[high] - values[low]) * (k - low)


def count_sideways_back(rows, frontal):
    count = 0
    for row, (right, left) in zip(rows, frontal):
        count += (right and word(row, 15) < -450) + (left and word(row, 18) > 450)
    return count


def figures(outputs, references, steps_of, frontal_of=None):
    flips = chatter = reversals = sideways = 0
    seconds = 0.0
    all_lags = []
    step = 0.0
    for k, (rows, reference, steps) in enumerate(zip(outputs, references, steps_of)):
        if frontal_of:
            sideways += count_sideways_back(rows, frontal_of[k])
        flips += count_flips(rows)
        chatter += count_chatter(rows)
        reversals += count_reversals(rows)
        seconds += sum(steps)
        all_lags += lags(rows, reference)
        step = max(step, largest_step(rows, steps))
    minutes = seconds / 60.0
    return {"flips": flips / minutes, "chatter": chatter / minutes, "reversals": reversals / seconds,
            "lag50": percentile(all_lags, 0.5), "lag90": percentile(all_lags, 0.9), "step": step,
            "sideways": sideways / minutes, "minutes": minutes}


# ---------------------------------------------------------------- main

def settings_file(folder, name, lines):
    path = os.path.join(folder, name)
    with open(path, "w", newline="\r\n") as f:
        f.write("[MOTION]\n" + "".join(line + "\n" for line in lines))
    return path


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--native", default=os.path.join(SOURCE, "build", "native"))
    parser.add_argument("--trials", default=TRIALS)
    parser.add_argument("--svg", help="a picture of one trial's arm channels with and without the stage")
    parser.add_argument("--tune", metavar="GRID", help="a grid, e.g. 'h=4,8;mc=0.5,1;beta=0.005;dc=1'")
    parser.add_argument("--only", help="trials whose name holds this text")
    parser.add_argument("--speeds", action="store_true", help="the channels' speeds with the recommended settings")
    args = parser.parse_args()
    replay = os.path.join(args.native, "bin", "dantrel-replay")
    if not os.path.isdir(args.trials):
        print("motion: no trials in %s; skipped" % args.trials)
        return 0
    names = sorted(n for n in os.listdir(args.trials) if n.endswith(".csv.gz") and (not args.only or args.only in n))
    with tempfile.TemporaryDirectory(prefix="dantrel-motion-") as folder:
        recordings = {"today": [], "sdk": [], "average": []}
        steps_of = []
        frontal_of = []
        for name in names:
            stamps, frames = read_trial(os.path.join(args.trials, name))
            if len(frames) < 2:
                continue
            steps_of.append(frame_steps(stamps))
            frontal_of.append(near_frontal(frames))
            for row, joints in (("today", frames), ("sdk", holt_smoothing(frames)), ("average", moving_average(frames))):
                path = os.path.join(folder, "%s-%s.skel" % (row, name[:-7]))
                with open(path, "wb") as f:
                    f.write(recording_bytes(stamps, joints))
                recordings[row].append(path)
        if args.speeds:
            return speeds(replay, folder, names, recordings["today"], steps_of)
        stage = settings_file(folder, "stage.ini", ["ENABLED=1"])
        plain = settings_file(folder, "plain.ini", ["ENABLED=1", "MIN_CUTOFF=0"])
        reference = [replay_csv(replay, p, plain) for p in recordings["today"]]

        if args.tune:
            grid = {"h": ["6"], "mc": ["1"], "beta": ["0.01"], "dc": ["1"]}
            for part in args.tune.split(";"):
                key, _, values = part.partition("=")
                grid[key.strip()] = [v.strip() for v in values.split(",")]
            return tune(replay, folder, recordings["today"], reference, steps_of, grid)

        rows = [
            ("today", [replay_csv(replay, p) for p in recordings["today"]]),
            ("SDK smoothing", [replay_csv(replay, p) for p in recordings["sdk"]]),
            ("5-frame average", [replay_csv(replay, p) for p in recordings["average"]]),
            ("stage", [replay_csv(replay, p, stage) for p in recordings["today"]]),
            ("no smoothing", reference),
        ]
        first = None
        print("motion: %d trials, %.1f minutes of motion, %s" % (len(steps_of), sum(map(sum, steps_of)) / 60.0,
                                                                args.trials))
        print("| row | flips /min | gate chatter /min | reversals /s | lag median ms | lag p90 ms | largest step deg/s "
              "| sideways back /min |")
        print("|---|---|---|---|---|---|---|---|")
        for label, outputs in rows:
            f = figures(outputs, reference, steps_of, frontal_of)
            first = first or f
            print("| %s | %.1f | %.1f | %.1f | %.0f | %.0f | %.0f | %.1f |" % (
                label, f["flips"], f["chatter"], f["reversals"], f["lag50"], f["lag90"], f["step"], f["sideways"]))
        if args.svg:
            pick = next((i for i, n in enumerate(names) if "Raise-your-arm-to-one-side" in n), 0)
            subprocess.run([replay, "--settings", stage, "--svg", args.svg, recordings["today"][pick]], check=True)
            print("picture of %s: %s" % (names[pick], args.svg))
    return 0


SPEED_GROUPS = (("solved arm words 15-20", (15, 16, 17, 18, 19, 20)), ("head, turn, thighs", (1, 6, 11, 12)))
SPEED_LIMITS = (300, 450, 600, 900, 1200)


def speeds(replay, folder, names, recordings, steps_of):
    """The speed table of --speeds."""
    settings = os.path.join(folder, "recommended.ini")
    with open(settings, "w", newline="\r\n") as f:
        f.write("[POSE]\nSOLVE_ARMS=1\nBODY_FRAME=1\n[MOTION]\nENABLED=1\n")
    people = {}
    for name, recording, steps in zip(names, recordings, steps_of):
        person = name.split("_")[0].replace("POSE-", "")
        rows = replay_csv(replay, recording, settings)
        for label, channels in SPEED_GROUPS:
            bucket = people.setdefault(person, {}).setdefault(label, [])
            for a, b, dt in zip(rows, rows[1:], steps):
                for n in channels:
                    step = abs(word(b, n) - word(a, n)) / 10.0 / dt
                    if step > 0:
                        bucket.append(step)
    pooled = {}
    for person in people.values():
        for label, values in person.items():
            pooled.setdefault(label, []).extend(values)
    print("motion --speeds: %d trials, [POSE] SOLVE_ARMS=1 BODY_FRAME=1, [MOTION] ENABLED=1, no speed limit" %
          len(recordings))
    print("| who | channels | moving steps | p50 | p90 | p99 | p99.9 | largest | held back at "
          + " / ".join(str(v) for v in SPEED_LIMITS) + " deg/s |")
    print("|---|---|---|---|---|---|---|---|---|")
    for who, groups in sorted(people.items()) + [("pooled", pooled)]:
        for label, _channels in SPEED_GROUPS:
            values = groups.get(label, [])
            held = ["%.2f %%" % (100.0 * sum(v > limit for v in values) / max(1, len(values))) for limit in SPEED_LIMITS]
            print("| %s | %s | %d | %.0f | %.0f | %.0f | %.0f | %.0f | %s |" % (
                who, label, len(values), percentile(values, 0.5), percentile(values, 0.9), percentile(values, 0.99),
                percentile(values, 0.999), max(values) if values else float("nan"), " / ".join(held)))
    return 0


def tune(replay, folder, recordings, reference, steps_of, grid):
    """Every combination of the grid's values: GATE_HYSTERESIS, MIN_CUTOFF,
    BETA and D_CUTOFF, with the figures and whether they meet the targets
    (flips at most 0.5 a minute, chatter at most 1, reversals at most half
    of those without smoothing, lag median at most 50 ms, p90 100 ms)."""
    plain = figures(reference, reference, steps_of)
    print("no smoothing: reversals %.2f /s" % plain["reversals"])
    print("hysteresis min_cutoff beta d_cutoff | flips chatter reversals lag50 lag90")
    for hysteresis in grid["h"]:
        for min_cutoff in grid["mc"]:
            for beta in grid["beta"]:
                for d_cutoff in grid["dc"]:
                    path = settings_file(folder, "tune.ini", ["ENABLED=1", "MIN_CUTOFF=" + min_cutoff, "BETA=" + beta,
                                                              "GATE_HYSTERESIS=" + hysteresis, "D_CUTOFF=" + d_cutoff])
                    outputs = [replay_csv(replay, p, path) for p in recordings]
                    f = figures(outputs, reference, steps_of)
                    ok = (f["flips"] <= 0.5 and f["chatter"] <= 1 and f["reversals"] <= plain["reversals"] / 2 and
                          f["lag50"] <= 50 and f["lag90"] <= 100)
                    print("%s %s %s %s | %.2f %.2f %.2f %.0f %.0f %s" % (
                        hysteresis, min_cutoff, beta, d_cutoff, f["flips"], f["chatter"], f["reversals"], f["lag50"],
                        f["lag90"], "meets the targets" if ok else ""))
                    sys.stdout.flush()
    return 0


if __name__ == "__main__":
    sys.exit(main())
