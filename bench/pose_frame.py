#!/usr/bin/env python3
"""The sensor's view and the body frame ([POSE] BODY_FRAME=1), side by side.

Reads the trials of ../shared/realdata/motion (as bench/motion.py does),
moves each about in front of the sensor while the motion stays the same,
turns every version into a recording of ours in a temporary folder (nothing
made from them is kept) and runs it through dantrel-replay, once in today's
view and once with BODY_FRAME=1. Skips cleanly when the trials are absent.

The trials carry no floor plane; they are taken as seen by a level sensor
(floor plane (0, 1, 0, 1)). A moved version:
  turned       the joints turned about the vertical through HipCenter
  tilted       the sensor pitched down (or up), with the floor plane it reports
  off axis     the joints moved sideways
  farther      the joints moved away from the sensor

Tables:
  1. moved against unmoved: the frames with every driven channel within a
     tenth of a degree, and the change of a channel (median / 95th
     percentile over every channel of every frame), for both frames of
     reference
  2. squarely in front of a level sensor (the shoulder line and the hip
     line each within 5 degrees of facing it): per channel, the body frame's
     difference from today's view, median and 90th percentile; an arm whose
     gate is closed in either is not counted; the share of frames where
     the two lie at opposite bounds of the channel (a straight arm sits on
     the elbow formula's cut: the pixel grid puts a forearm within a pixel
     of straight on one side of it, the body frame reads the side it lies
     on); and the same through [MOTION] ENABLED=1, whose continuity keeps a
     straight arm at one bound
  3. [MOTION] ENABLED=1 with its defaults in both frames of reference (the
     body frame's own smoothing defaults in the body frame, and the view's
     smoothing beside them; with --before, the body frame of another build
     too, such as the last revision's), the figures of bench/motion.py, each
     against the same frame of reference without smoothing, and each person
     alone
  4. the arm gates: arm-frames whose gate is closed although the upper arm
     does not point 45 degrees or more towards the sensor (in the body
     frame: towards the way the shoulders face), as a share of all
     arm-frames and of all closed gates, and of those with the elbow above
     the shoulder

  bench/pose_frame.py [--native build/native] [--before NATIVE] [--trials DIR] [--only TEXT] [--motion-grid GRID]
"""

import argparse
import math
import os
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import motion  # noqa: E402  the trials' reader and the motion figures

SOURCE = os.path.dirname(HERE)
LEVEL = (0.0, 1.0, 0.0, 1.0)

# (label, turn degrees, sideways m, farther m, sensor pitched down degrees)
MOVES = [
    ("the person turned 25°", 25.0, 0.0, 0.0, 0.0),
    ("turned 40° the other way", -40.0, 0.0, 0.0, 0.0),
    ("turned 45°", 45.0, 0.0, 0.0, 0.0),
    ("turned 45° the other way", -45.0, 0.0, 0.0, 0.0),
    ("the sensor tilted down 15° (on a shelf)", 0.0, 0.0, 0.0, 15.0),
    ("tilted up 10° (on the floor)", 0.0, 0.0, 0.0, -10.0),
    ("tilted up 20°", 0.0, 0.0, 0.0, -20.0),
    ("tilted down 20°", 0.0, 0.0, 0.0, 20.0),
    ("0.8 m off the sensor's axis", 0.0, 0.8, 0.0, 0.0),
    ("1 m off the axis the other way", 0.0, -1.0, 0.0, 0.0),
    ("1 m farther and turned 15°", 15.0, 0.0, 1.0, 0.0),
]
ARMS = {"right": (8, 9, (15, 16, 17)), "left": (4, 5, (18, 19, 20))}  # shoulder, elbow, channels


def moved_frames(frames, turn, sideways, farther, pitch):
    """The joints moved as the row says, and the floor plane of the sensor."""
    ct, st = math.cos(math.radians(turn)), math.sin(math.radians(turn))
    cp, sp = math.cos(math.radians(pitch)), math.sin(math.radians(pitch))
    out = []
    for joints in frames:
        hx, _hy, hz = joints[0]
        moved = []
        for x, y, z in joints:
            dx, dz = x - hx, z - hz
            x, z = ct * dx + st * dz + hx + sideways, -st * dx + ct * dz + hz + farther
            # Pitched down, the sensor sees what is ahead of it higher up.
            moved.append((x, cp * y + sp * z, -sp * y + cp * z))
        out.append(moved)
    return out, (0.0, cp, -sp, 1.0)


def recording_bytes(stamps, frames, floor):
    """As motion.recording_bytes, with the floor plane in every header."""
    out = bytearray()
    first = stamps[0]
    for stamp, joints in zip(stamps, frames):
        header = struct.pack("<QII", int(round(stamp - first)), 0, 0) + struct.pack("<4f", *floor) + bytes(16)
        body = struct.pack("<iIII", 2, 1, 0, 1) + struct.pack("<4f", *joints[0], 1.0)
        body += b"".join(struct.pack("<4f", x, y, z, 1.0) for x, y, z in joints)
        body += struct.pack("<20i", *([2] * 20)) + bytes(4)
        out += header + body + bytes(436) * 5
    return bytes(out)


def settings_file(folder, name, pose, motion_lines=()):
    path = os.path.join(folder, name)
    with open(path, "w", newline="\r\n") as f:
        f.write("[POSE]\n" + "".join(line + "\n" for line in pose))
        if motion_lines:
            f.write("[MOTION]\n" + "".join(line + "\n" for line in motion_lines))
    return path


def line_turn(joints, left, right):
    """Degrees by which the horizontal part of left -> right is turned from
    facing the sensor."""
    dx = joints[right][0] - joints[left][0]
    dz = joints[right][2] - joints[left][2]
    return abs(math.degrees(math.atan2(dz, dx)))


def compare_moved(still, moved):
    """(share of frames unchanged, every channel change in degrees)."""
    unchanged = 0
    changes = []
    for a, b in zip(still, moved):
        diffs = [abs(motion.word(a, n) - motion.word(b, n)) for n in motion.DRIVEN]
        unchanged += max(diffs) <= 1
        changes += [d / 10.0 for d in diffs]
    return unchanged, len(still), changes


def gate_open(row, side):
    (c1, v1), (c2, v2) = motion.GATES[side]
    return not (motion.word(row, c1) == v1 and motion.word(row, c2) == v2)


def square_differences(trials, view_rows, body_rows):
    by_channel = {n: [] for n in motion.DRIVEN}
    frames = 0
    for joints_of, view, body in zip(trials, view_rows, body_rows):
        for joints, v, b in zip(joints_of, view, body):
            if line_turn(joints, 4, 8) > 5.0 or line_turn(joints, 12, 16) > 5.0:
                continue
            frames += 1
            skip = set()
            for side, (_s, _e, channels) in ARMS.items():
                if not gate_open(v, side) or not gate_open(b, side):
                    skip.update(channels)
            for n in motion.DRIVEN:
                if n not in skip:
                    by_channel[n].append(abs(motion.word(v, n) - motion.word(b, n)) / 10.0)
    return frames, by_channel


def towards_sensor(joints, shoulder, elbow, body_frame):
    """Whether the upper arm points 45 degrees or more towards the sensor
    (in the body frame: the way the shoulders face)."""
    dx = joints[elbow][0] - joints[shoulder][0]
    dy = joints[elbow][1] - joints[shoulder][1]
    dz = joints[elbow][2] - joints[shoulder][2]
    if body_frame:
        sx = joints[8][0] - joints[4][0]
        sz = joints[8][2] - joints[4][2]
        span = math.hypot(sx, sz)
        if span > 0:
            c, s = sx / span, sz / span
            dx, dz = c * dx + s * dz, c * dz - s * dx
    length = math.sqrt(dx * dx + dy * dy + dz * dz)
    return length > 0 and -dz / length >= math.sin(math.radians(45.0))


def gate_figures(trials, rows_of, body_frame):
    arm_frames = closed = closed_away = closed_away_raised = 0
    for joints_of, rows in zip(trials, rows_of):
        for joints, row in zip(joints_of, rows):
            for side, (shoulder, elbow, _channels) in ARMS.items():
                arm_frames += 1
                if gate_open(row, side):
                    continue
                closed += 1
                if not towards_sensor(joints, shoulder, elbow, body_frame):
                    closed_away += 1
                    closed_away_raised += joints[elbow][1] > joints[shoulder][1]
    return arm_frames, closed, closed_away, closed_away_raised


def kept_people(kept):
    """The people of the trials (p103, p734: the name's second part), when more than one."""
    people = sorted({name.split("_")[0].split("-")[1] for name in kept if name.count("-") >= 2})
    return people if len(people) > 1 else []


def person_figures(outputs, references, steps_of, kept, who):
    """bench/motion.py's figures over the trials of one person (None: all)."""
    pick = [i for i, name in enumerate(kept) if who is None or ("-%s_" % who) in name]
    return motion.figures([outputs[i] for i in pick], [references[i] for i in pick], [steps_of[i] for i in pick])


def pct(part, whole):
    return 100.0 * part / whole if whole else float("nan")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--native", default=os.path.join(SOURCE, "build", "native"))
    parser.add_argument("--before", metavar="NATIVE",
                        help="another native build whose body frame with [MOTION] goes beside this one's")
    parser.add_argument("--trials", default=motion.TRIALS)
    parser.add_argument("--only", help="trials whose name holds this text")
    parser.add_argument("--motion-grid", metavar="GRID",
                        help="instead, [MOTION] lines to try with BODY_FRAME=1, e.g. 'GATE_HYSTERESIS=10|BETA=0.02'"
                             " ('|' between settings, ',' between lines of one)")
    args = parser.parse_args()
    replay = os.path.join(args.native, "bin", "dantrel-replay")
    if not os.path.isdir(args.trials):
        print("pose_frame: no trials in %s; skipped" % args.trials)
        return 0
    names = sorted(n for n in os.listdir(args.trials) if n.endswith(".csv.gz") and (not args.only or args.only in n))
    with tempfile.TemporaryDirectory(prefix="dantrel-pose-frame-") as folder:
        view_ini = settings_file(folder, "view.ini", [])
        body_ini = settings_file(folder, "body.ini", ["BODY_FRAME=1"])
        trials, stamps_of, steps_of, still, kept = [], [], [], [], []
        for name in names:
            stamps, frames = motion.read_trial(os.path.join(args.trials, name))
            if len(frames) < 2:
                continue
            path = os.path.join(folder, "still-%s.skel" % name[:-7])
            with open(path, "wb") as f:
                f.write(recording_bytes(stamps, frames, LEVEL))
            trials.append(frames)
            stamps_of.append(stamps)
            steps_of.append(motion.frame_steps(stamps))
            still.append(path)
            kept.append(name)
        print("pose_frame: %d trials, %d frames, %s" % (len(trials), sum(map(len, trials)), args.trials))

        if args.motion_grid:
            return motion_grid(replay, folder, still, steps_of, kept, args.motion_grid)

        view_still = [motion.replay_csv(replay, p, view_ini) for p in still]
        body_still = [motion.replay_csv(replay, p, body_ini) for p in still]

        print()
        print("| the same motion, but | view: frames unchanged | view: change median / p95 |"
              " body frame: frames unchanged | body frame: change median / p95 |")
        print("|---|---|---|---|---|")
        worst_body = 100.0
        for label, turn, sideways, farther, pitch in MOVES:
            figures = []
            for ini, reference in ((view_ini, view_still), (body_ini, body_still)):
                unchanged = total = 0
                changes = []
                for i, (stamps, frames) in enumerate(zip(stamps_of, trials)):
                    moved, floor = moved_frames(frames, turn, sideways, farther, pitch)
                    path = os.path.join(folder, "moved.skel")
                    with open(path, "wb") as f:
                        f.write(recording_bytes(stamps, moved, floor))
                    u, t, c = compare_moved(reference[i], motion.replay_csv(replay, path, ini))
                    unchanged += u
                    total += t
                    changes += c
                figures.append((pct(unchanged, total), motion.percentile(changes, 0.5),
                                motion.percentile(changes, 0.95)))
            worst_body = min(worst_body, figures[1][0])
            print("| %s | %.1f %% | %.1f° / %.1f° | %.1f %% | %.1f° / %.1f° |" % (
                label, figures[0][0], figures[0][1], figures[0][2], figures[1][0], figures[1][1], figures[1][2]))
        print("body frame, fewest frames unchanged of any move: %.2f %%" % worst_body)

        # The same, each through [MOTION] ENABLED=1 with its defaults: its
        # continuity keeps a straight arm at one bound in both.
        view_stage = settings_file(folder, "vstage.ini", [], ["ENABLED=1"])
        body_stage = settings_file(folder, "bstage.ini", ["BODY_FRAME=1"], ["ENABLED=1"])
        frames, by_channel = square_differences(trials, view_still, body_still)
        _, by_channel_stage = square_differences(trials, [motion.replay_csv(replay, p, view_stage) for p in still],
                                                 [motion.replay_csv(replay, p, body_stage) for p in still])
        print()
        print("squarely in front of a level sensor: %d frames; the body frame against today's view" % frames)
        print("| channel | frames counted | median ° | p90 ° | share at the other bound |"
              " with [MOTION]: median ° | p90 ° |")
        print("|---|---|---|---|---|---|---|")
        for n in motion.DRIVEN:
            values = by_channel[n]
            low, high = motion.BOUNDS.get(n, (0, 0))
            leaps = sum(1 for v in values if high > low and v * 10.0 >= (high - low) - 1)
            staged = by_channel_stage[n]
            print("| %d | %d | %.1f | %.1f | %.1f %% | %.1f | %.1f |" % (
                n, len(values), motion.percentile(values, 0.5), motion.percentile(values, 0.9),
                pct(leaps, len(values)), motion.percentile(staged, 0.5), motion.percentile(staged, 0.9)))

        print()
        print("[MOTION] ENABLED=1 with its defaults, each against its own frame of reference without smoothing")
        print("| frame of reference | flips /min | gate chatter /min | reversals /s | lag median ms | lag p90 ms |"
              " largest step deg/s |")
        print("|---|---|---|---|---|---|---|")
        # Each person alone as well, as a check that the defaults are not
        # tuned to one of them; and another build's body frame beside.
        people = kept_people(kept)
        stage_defaults = ["MIN_CUTOFF=0.5", "BETA=0.015", "D_CUTOFF=1"]  # the stage's own, for the view
        rows = [("today's view", replay, [], [], True), ("body frame", replay, ["BODY_FRAME=1"], [], True)]
        if args.before:
            rows.append(("body frame, " + args.before, os.path.join(args.before, "bin", "dantrel-replay"),
                         ["BODY_FRAME=1"], [], True))
        rows.append(("body frame, the view's smoothing", replay, ["BODY_FRAME=1"], stage_defaults, False))
        for label, tool, pose, lines, alone in rows:
            stage = settings_file(folder, "stage.ini", pose, ["ENABLED=1"] + lines)
            plain = settings_file(folder, "plain.ini", pose, ["ENABLED=1", "MIN_CUTOFF=0"])
            reference = [motion.replay_csv(tool, p, plain) for p in still]
            outputs = [motion.replay_csv(tool, p, stage) for p in still]
            for who in [None] + (people if alone else []):
                f = person_figures(outputs, reference, steps_of, kept, who)
                print("| %s | %.2f | %.2f | %.2f | %.1f | %.1f | %.0f |" % (
                    label + ("" if who is None else ", " + who + " alone"), f["flips"], f["chatter"],
                    f["reversals"], f["lag50"], f["lag90"], f["step"]))

        print()
        print("closed arm gates although the upper arm does not point 45° or more towards the sensor")
        print("| frame of reference | arm-frames | closed | closed, arm not towards the sensor: of arm-frames |"
              " of closed gates | raised above the shoulder, of arm-frames |")
        print("|---|---|---|---|---|---|")
        for label, rows, body_frame in (("today's view", view_still, False), ("body frame", body_still, True)):
            arm_frames, closed, away, raised = gate_figures(trials, rows, body_frame)
            print("| %s | %d | %.1f %% | %.1f %% | %.0f %% | %.1f %% |" % (
                label, arm_frames, pct(closed, arm_frames), pct(away, arm_frames), pct(away, closed),
                pct(raised, arm_frames)))
    return 0


def motion_grid(replay, folder, recordings, steps_of, kept, grid):
    """The motion figures with BODY_FRAME=1 for each [MOTION] setting of
    the grid, beside today's view with the defaults; all trials, then each
    person alone (for a held-out split: choose on one, check on the other)."""
    view_stage = settings_file(folder, "vstage.ini", [], ["ENABLED=1"])
    view_plain = settings_file(folder, "vplain.ini", [], ["ENABLED=1", "MIN_CUTOFF=0"])
    view_ref = [motion.replay_csv(replay, p, view_plain) for p in recordings]
    f = motion.figures([motion.replay_csv(replay, p, view_stage) for p in recordings], view_ref, steps_of)
    print("view, defaults | flips %.2f chatter %.2f reversals %.2f lag %.0f / %.0f" % (
        f["flips"], f["chatter"], f["reversals"], f["lag50"], f["lag90"]))
    view_reversals = f["reversals"]
    body_plain = settings_file(folder, "bplain.ini", ["BODY_FRAME=1"], ["ENABLED=1", "MIN_CUTOFF=0"])
    body_ref = [motion.replay_csv(replay, p, body_plain) for p in recordings]
    for setting in grid.split("|"):
        lines = ["ENABLED=1"] + [line.strip() for line in setting.split(",") if line.strip()]
        stage = settings_file(folder, "bstage.ini", ["BODY_FRAME=1"], lines)
        outputs = [motion.replay_csv(replay, p, stage) for p in recordings]
        f = motion.figures(outputs, body_ref, steps_of)
        ok = (f["flips"] <= 0.5 and f["chatter"] <= 1 and f["reversals"] <= view_reversals and f["lag50"] <= 35 and
              f["lag90"] <= 70)
        alone = ""
        for who in kept_people(kept):
            p = person_figures(outputs, body_ref, steps_of, kept, who)
            alone += " | %s chatter %.2f reversals %.2f lag %.1f / %.1f" % (
                who, p["chatter"], p["reversals"], p["lag50"], p["lag90"])
        print("%s | flips %.2f chatter %.2f reversals %.2f lag %.1f / %.1f%s %s" % (
            " ".join(lines[1:]) or "defaults", f["flips"], f["chatter"], f["reversals"], f["lag50"], f["lag90"],
            alone, "meets the targets" if ok else ""))
        sys.stdout.flush()
    return 0


if __name__ == "__main__":
    sys.exit(main())
