#!/usr/bin/env python3
"""The robot's arms against the person's arms, on real motion.

Reads the trials of shared/realdata/motion (as bench/motion.py does), turns
each into a recording of ours in a temporary folder (nothing made from them
is kept; no floor plane in the trials, so a level sensor's, up = (0, 1, 0))
and runs it through dantrel-replay --csv in six configurations: the view (no
settings), [POSE] BODY_FRAME=1 and [POSE] SOLVE_ARMS=1, each without and with
[MOTION] ENABLED=1 (its defaults). Skips cleanly when the trials are absent.

The robot's arm is read from words 15-17 (right) and 18-20 (left) by the
robot model (tests/e2e/arm_model.py, docs/benchmarks.md); an arm whose gate
is closed (its abduction and flexion words are the template's) is the robot's
arm at its rest posture, all three template words. The person's arm is
Elbow - Shoulder and Wrist - Elbow in the arms' body frame (levelled, the
shoulder line turned onto +x).

Each arm of each frame is one arm-frame, in one class by the person's upper
arm u (down = -u.y, forward = -u.z, outward = u.x right, -u.x left):
  above the shoulder  the elbow higher than the shoulder (u.y > 0)
  hanging             within 30 degrees of straight down
  towards the sensor  forward >= sin 45 (within 45 degrees of pointing at it)
  sideways            outward >= |forward|
  forward             the rest (forward and back, across the body)

The reach: the share of arm-frames within 15 degrees of the nearest robot arm
the words' ranges allow (of the two solutions, each clamped, the nearer): the
most any reading of the arm can score.

Figures, per configuration, for each person alone and pooled:
  upper arm   share of arm-frames whose robot upper arm is within 15 degrees
              of the person's, all and by class; above the shoulder within 30
  elbow       share of arm-frames, per side, whose robot flexion (f of the
              model) is within 15 degrees of the person's (the angle between
              upper arm and forearm); and the forearm direction within 15
  at rest     seconds a minute that an arm is above the shoulder while the
              robot's is at rest (gate closed, or its upper arm more than 60
              degrees from the person's): per minute of motion (both arms
              summed) and per minute of raised arm
  flips       bound to bound in one frame, per minute (bench/motion.py's)
  reversals   two consecutive non-zero steps of 0.3 to under 3 degrees in
              opposite directions, per live channel-second: steps between
              frames where the channel is neither at a bound of its range nor
              gated (an abduction or flexion word with its arm's gate
              closed), the ten driven channels, and the six arm words alone
  steps       a driven channel moving 45 degrees or more between two frames,
              per minute
  lag         with [MOTION], bench/motion.py's best shift of each driven
              channel that moves 30 degrees or more in a trial, behind the
              same configuration without [MOTION] (its own unsmoothed words),
              and behind [MOTION] with MIN_CUTOFF=0 (bench/motion.py's
              reference: the stage's continuity without its smoothing; the
              view's flips in the plain words make the first reach 367 ms,
              the longest shift tried)

  sideways band  the arm-frames whose upper arm lies within 20 degrees of
              the outward axis or the inward one (where the solver keeps the
              pitch within a slack of 5 degrees): the share whose robot upper
              arm is at most 5.5 degrees (the slack and the words' tenths) and
              at most 12 degrees farther from the person's than the nearest
              arm the words' ranges allow, and how many are not

Last, the SOLVE_ARMS rows against the solver's targets (each figure, and
whether it meets its target), per person and pooled.

With --before another tree's native build runs the SOLVE_ARMS rows too, as
"before: ..." rows beside this build's: a change to the solver measured in
one run.

  bench/arms.py [--build build/native] [--before OTHER/build/native] [--data DIR] [--trials N] [--only TEXT]
"""

import argparse
import math
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(SOURCE, "tests", "e2e"))
import arm_model  # noqa: E402  the robot model and the person's arms
import motion  # noqa: E402  the trials' reader and the motion figures
import pose_frame  # noqa: E402  recordings with a floor plane, settings files

# A worktree sits one folder deeper than the main checkout beside shared/.
DATA = next((d for d in (os.path.join(SOURCE, "..", "shared", "realdata", "motion"),
                         os.path.join(SOURCE, "..", "..", "shared", "realdata", "motion")) if os.path.isdir(d)),
            motion.TRIALS)

CLASSES = arm_model.CLASSES
ARM_WORDS = [15, 16, 17, 18, 19, 20]
RANGES = {**motion.BOUNDS, 1: (0, 300), 6: (-300, 0)}
GATED = {"right": (16, 17), "left": (19, 20)}

CONFIGS = [  # label, [POSE] lines, [MOTION] lines
    ("view", None, None),
    ("view + [MOTION]", [], ["ENABLED=1"]),
    ("BODY_FRAME", ["BODY_FRAME=1"], None),
    ("BODY_FRAME + [MOTION]", ["BODY_FRAME=1"], ["ENABLED=1"]),
    ("SOLVE_ARMS", ["SOLVE_ARMS=1"], None),
    ("SOLVE_ARMS + [MOTION]", ["SOLVE_ARMS=1"], ["ENABLED=1"]),
    # The package's settings (packaging/Quorvel.ini), and its speed limit's neighbours.
    ("SOLVE_ARMS + BODY_FRAME", ["SOLVE_ARMS=1", "BODY_FRAME=1"], None),
    ("SOLVE_ARMS + BODY_FRAME + [MOTION]", ["SOLVE_ARMS=1", "BODY_FRAME=1"], ["ENABLED=1"]),
    ("the package's: the same, MAX_SPEED=600", ["SOLVE_ARMS=1", "BODY_FRAME=1"], ["ENABLED=1", "MAX_SPEED=600"]),
    ("the same, MAX_SPEED=450", ["SOLVE_ARMS=1", "BODY_FRAME=1"], ["ENABLED=1", "MAX_SPEED=450"]),
    ("the same, MAX_SPEED=900", ["SOLVE_ARMS=1", "BODY_FRAME=1"], ["ENABLED=1", "MAX_SPEED=900"]),
]


# ---------------------------------------------------------------- the person

# The solver's sideways band: within 20 degrees of the outward axis or the
# inward one; the slack it keeps there, with the words' tenths, and a wider
# bound.
BAND_COS = math.cos(math.radians(20.0))
BAND_SLACK = 5.5
BAND_WIDE = 12.0


def person_arms(frames):
    """Per frame, {side: (upper arm, forearm, flexion, class, degrees from
    the nearest arm the words allow, in the sideways band)}."""
    out = []
    for joints in frames:
        turned = arm_model.arms_frame(joints)
        arms = {}
        for side in arm_model.SIDES:
            upper, fore = arm_model.person_arm(side, turned)
            arms[side] = (upper, fore, arm_model.flexion(upper, fore), arm_model.arm_class(side, upper),
                          arm_model.angle(arm_model.nearest_reach(side, upper), upper),
                          abs(upper[0]) > BAND_COS)
        out.append(arms)
    return out


# ---------------------------------------------------------------- figures

def robot_arm(side, row, rest):
    """(upper arm, forearm, flexion, at its rest posture) of the robot."""
    closed = arm_model.gate_closed(side, row, rest)
    words = rest if closed else arm_model.arm_words(side, row)
    return arm_model.upper_arm(side, words), arm_model.forearm(side, words), arm_model.arm_angles(side, words)[2], closed


def live(row, n, closed):
    low, high = RANGES[n]
    value = motion.word(row, n)
    if value <= low or value >= high:
        return False
    return not any(closed[side] and n in GATED[side] for side in GATED)


def reversals_and_steps(rows, steps, rest, channels):
    """(small reversals, live channel-seconds, steps of 45 degrees or more)."""
    closed = [{side: arm_model.gate_closed(side, row, rest[side]) for side in GATED} for row in rows]
    reversals = big = 0
    seconds = 0.0
    for n in channels:
        before = None  # the last non-zero step of this live stretch
        for t in range(1, len(rows)):
            step = (motion.word(rows[t], n) - motion.word(rows[t - 1], n)) / 10.0
            big += abs(step) >= 45.0
            if not (live(rows[t - 1], n, closed[t - 1]) and live(rows[t], n, closed[t])):
                before = None
                continue
            seconds += steps[t - 1]
            if step == 0:
                continue
            if before is not None and 0.3 <= abs(before) < 3.0 and 0.3 <= abs(step) < 3.0 and (before > 0) != (step > 0):
                reversals += 1
            before = step
    return reversals, seconds, big


class Tally:
    def __init__(self):
        self.n = {}

    def add(self, key, value=1):
        self.n[key] = self.n.get(key, 0) + value

    def get(self, key):
        return self.n.get(key, 0)

    def share(self, part, whole):
        return 100.0 * self.get(part) / self.get(whole) if self.get(whole) else float("nan")


def tally_trial(tally, persons, rows, steps, references, rest):
    if len(rows) != len(persons):
        raise ValueError("%d servo frames for %d sensor frames" % (len(rows), len(persons)))
    for t, (arms, row) in enumerate(zip(persons, rows)):
        dt = steps[t - 1] if t > 0 else 0.0
        for side, (upper, fore, flexion, cls, reach, band) in arms.items():
            r_upper, r_fore, r_flexion, closed = robot_arm(side, row, rest[side])
            off = arm_model.angle(upper, r_upper)
            if band:
                tally.add("band")
                tally.add("band slack", off - reach <= BAND_SLACK)
                tally.add("band wide", off - reach <= BAND_WIDE)
            tally.add("arm-frames")
            tally.add("class " + cls)
            tally.add("reach15", reach <= 15.0)
            tally.add("reach15 " + cls, reach <= 15.0)
            tally.add("within15", off <= 15.0)
            tally.add("within15 " + cls, off <= 15.0)
            tally.add("elbow frames " + side)
            tally.add("elbow " + side, abs(flexion - r_flexion) <= 15.0)
            tally.add("forearm " + side, arm_model.angle(fore, r_fore) <= 15.0)
            if cls == "above the shoulder":
                tally.add("above within30", off <= 30.0)
                tally.add("raised s", dt)
                tally.add("rest s", dt if closed or off > 60.0 else 0.0)
    tally.add("seconds", sum(steps))
    for n in motion.WIDE:
        flips = motion.count_flips(rows, [n])
        tally.add("flips", flips)
        tally.add("flips %d" % n, flips)
    for n in motion.DRIVEN:
        reversals, seconds, big = reversals_and_steps(rows, steps, rest, [n])
        for label in ("", " arms") if n in ARM_WORDS else ("",):
            tally.add("reversals" + label, reversals)
            tally.add("live s" + label, seconds)
        tally.add("steps", big)
        tally.add("steps %d" % n, big)
    for key, reference in zip(("lags", "lags unsmoothed"), references or ()):
        tally.n.setdefault(key, []).extend(motion.lags(rows, reference))


def ratio(part, whole):
    return part / whole if whole else float("nan")


def summary(t):
    """The figures the targets name, of one tally."""
    minutes = t.get("seconds") / 60.0
    return {
        "upper arm within 15° %": t.share("within15", "arm-frames"),
        "elbow right %": t.share("elbow right", "elbow frames right"),
        "elbow left %": t.share("elbow left", "elbow frames left"),
        "above within 30° %": t.share("above within30", "class above the shoulder"),
        "raised at rest s/min": ratio(t.get("rest s"), minutes),
        "flips /min": ratio(t.get("flips"), minutes),
        "reversals /live ch-s": ratio(t.get("reversals"), t.get("live s")),
        "steps ≥45° /min": ratio(t.get("steps"), minutes),
        "lag median ms": motion.percentile(t.n.get("lags", []), 0.5),
        "lag p90 ms": motion.percentile(t.n.get("lags", []), 0.9),
    }


# What the solver is to reach, by configuration: (figure, at least, at most).
TARGETS = {
    "SOLVE_ARMS": [("upper arm within 15° %", 95.0, None), ("elbow right %", 95.0, None),
                   ("elbow left %", 95.0, None)],
    "SOLVE_ARMS + [MOTION]": [("upper arm within 15° %", 92.0, None), ("elbow right %", 92.0, None),
                              ("elbow left %", 92.0, None), ("above within 30° %", 88.0, None),
                              ("raised at rest s/min", None, 0.5), ("flips /min", None, 0.5),
                              ("reversals /live ch-s", None, 1.27), ("steps ≥45° /min", None, 46.0),
                              ("lag median ms", None, 40.0), ("lag p90 ms", None, 70.0)],
}


def by_channel(t, key, channels):
    """'16: 22, 19: 8', the channels with most first; 'none' without any."""
    counts = sorted(((t.get("%s %d" % (key, n)), n) for n in channels if t.get("%s %d" % (key, n))), reverse=True)
    return ", ".join("%d: %d" % (n, c) for c, n in counts) or "none"


def fmt(value, digits=1):
    return "-" if value != value else "%.*f" % (digits, value)


# ---------------------------------------------------------------- main

def pick_trials(names, count):
    """count trials spread evenly over the sorted list, so that a quick run
    still holds both people."""
    if not count or count >= len(names):
        return names
    return [names[int(i * len(names) / count)] for i in range(count)]


def person_of(name):
    return name.split("_")[0].split("-")[1] if name.count("-") >= 2 else name


def knows_solve_arms(replay, folder, recording):
    ini = pose_frame.settings_file(folder, "probe.ini", ["SOLVE_ARMS=1"])
    result = subprocess.run([replay, "--csv", "--settings", ini, recording], stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, text=True)
    return result.returncode == 0 and "SOLVE_ARMS" not in result.stderr


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(SOURCE, "build", "native"),
                        help="native build tree with bin/dantrel-replay (default: build/native here)")
    parser.add_argument("--before", help="another tree's native build whose SOLVE_ARMS rows are shown beside these")
    parser.add_argument("--data", default=DATA, help="folder of the real trials")
    parser.add_argument("--trials", type=int, default=0, help="at most this many trials, spread over the set")
    parser.add_argument("--only", help="trials whose name holds this text")
    args = parser.parse_args()
    if not os.path.isdir(args.data):
        print("arms: no trials in %s; skipped" % args.data)
        return 0
    replay = os.path.join(args.build, "bin", "dantrel-replay")
    before = os.path.join(args.before, "bin", "dantrel-replay") if args.before else None
    for program in filter(None, (replay, before)):
        if not os.access(program, os.X_OK):
            print("arms: %s is not built" % program, file=sys.stderr)
            return 1
    configs = CONFIGS + ([("before: " + label, pose, lines) for label, pose, lines in CONFIGS
                          if "SOLVE_ARMS" in label] if before else [])
    names = sorted(n for n in os.listdir(args.data) if n.endswith(".csv.gz") and (not args.only or args.only in n))
    names = pick_trials(names, args.trials)
    templates = arm_model.read_templates()
    rest = {side: arm_model.rest_words(side, "standing", templates) for side in arm_model.SIDES}

    with tempfile.TemporaryDirectory(prefix="dantrel-arms-") as folder:
        trials = []  # (person, recording, steps, person's arms)
        for name in names:
            stamps, frames = motion.read_trial(os.path.join(args.data, name))
            if len(frames) < 2:
                continue
            path = os.path.join(folder, "%s.skel" % name[:-7])
            with open(path, "wb") as f:
                f.write(pose_frame.recording_bytes(stamps, frames, pose_frame.LEVEL))
            trials.append((person_of(name), path, motion.frame_steps(stamps), person_arms(frames)))
        if not trials:
            print("arms: no usable trials in %s; skipped" % args.data)
            return 0
        solve = knows_solve_arms(replay, folder, trials[0][1])
        people = sorted({t[0] for t in trials})
        groups = [(who, who + " alone") for who in people] + ([(None, "pooled")] if len(people) > 1 else [])
        print("arms: %d trials (%s), %.1f minutes, %s, %s%s" % (
            len(trials), ", ".join("%s %d" % (p, sum(t[0] == p for t in trials)) for p in people),
            sum(sum(t[2]) for t in trials) / 60.0, args.data, replay, "; before: " + before if before else ""))
        if not solve:
            print("arms: this build does not know [POSE] SOLVE_ARMS (an unknown key): its rows (*) are the view's")

        results = {}  # (config label, group label) -> Tally
        plain = {}  # (before or not, [POSE] lines) of a configuration without [MOTION] -> its rows
        for label, pose, motion_lines in configs:
            program = before if label.startswith("before: ") else replay
            ini = pose_frame.settings_file(folder, "arms.ini", pose, motion_lines or ()) if pose is not None else None
            outputs = [motion.replay_csv(program, t[1], ini) for t in trials]
            references = None
            if motion_lines is None:
                plain[(program, tuple(pose or ()))] = outputs
            else:
                ini = pose_frame.settings_file(folder, "unsmoothed.ini", pose, list(motion_lines) + ["MIN_CUTOFF=0"])
                unsmoothed = [motion.replay_csv(program, t[1], ini) for t in trials]
                references = list(zip(plain[(program, tuple(pose))], unsmoothed))
            for who, group in groups:
                tally = Tally()
                for k, (person, _path, steps, arms) in enumerate(trials):
                    if who is None or person == who:
                        tally_trial(tally, arms, outputs[k], steps, references[k] if references else None, rest)
                results[(label, group)] = tally

        def name(label):
            return label + ("*" if "SOLVE_ARMS" in label and not solve else "")

        print()
        print("the person's arms: share of arm-frames by class")
        print("| who | arm-frames | " + " | ".join(CLASSES) + " |")
        print("|---|---|" + "---|" * len(CLASSES))
        for _who, group in groups:
            t = results[(CONFIGS[0][0], group)]
            print("| %s | %d | %s |" % (group, t.get("arm-frames"), " | ".join(
                fmt(t.share("class " + c, "arm-frames")) + " %" for c in CLASSES)))

        print()
        print("robot's upper arm within 15° of the person's, % of arm-frames (all, and by the person's arm);"
              " above the shoulder within 30°; the words' reach: within 15° of the nearest arm their ranges allow")
        print("| configuration | who | all | " + " | ".join(CLASSES) + " | above within 30° |")
        print("|---|---|---|" + "---|" * len(CLASSES) + "---|")
        for _who, group in groups:
            t = results[(CONFIGS[0][0], group)]
            print("| the words' reach | %s | %s | %s | - |" % (group, fmt(t.share("reach15", "arm-frames")), " | ".join(
                fmt(t.share("reach15 " + c, "class " + c)) for c in CLASSES)))
        for label, _pose, _motion in configs:
            for _who, group in groups:
                t = results[(label, group)]
                print("| %s | %s | %s | %s | %s |" % (
                    name(label), group, fmt(t.share("within15", "arm-frames")),
                    " | ".join(fmt(t.share("within15 " + c, "class " + c)) for c in CLASSES),
                    fmt(t.share("above within30", "class above the shoulder"))))

        print()
        print("elbow (flexion within 15°) and forearm direction within 15°, % of arm-frames;"
              " a raised arm at rest, s a minute of motion / of raised arm")
        print("| configuration | who | elbow right | elbow left | forearm right | forearm left |"
              " raised at rest s/min | s per raised min |")
        print("|---|---|---|---|---|---|---|---|")
        for label, _pose, _motion in configs:
            for _who, group in groups:
                t = results[(label, group)]
                minutes = t.get("seconds") / 60.0
                raised = t.get("raised s") / 60.0
                print("| %s | %s | %s | %s | %s | %s | %s | %s |" % (
                    name(label), group, fmt(t.share("elbow right", "elbow frames right")),
                    fmt(t.share("elbow left", "elbow frames left")),
                    fmt(t.share("forearm right", "elbow frames right")),
                    fmt(t.share("forearm left", "elbow frames left")),
                    fmt(t.get("rest s") / minutes if minutes else float("nan"), 2),
                    fmt(t.get("rest s") / raised if raised else float("nan"), 2)))

        print()
        print("channels: flips /min; small reversals per live channel-second (the ten driven channels, the arm words"
              " 15-20); steps of 45° or more /min; lag, ms, of the driven channels with [MOTION], behind the same"
              " configuration without it, and behind [MOTION] with MIN_CUTOFF=0 (bench/motion.py's reference)")
        print("| configuration | who | flips /min | reversals /live ch-s | arm words: reversals /live ch-s |"
              " steps ≥45° /min | lag median / p90 ms | behind MIN_CUTOFF=0: median / p90 ms |")
        print("|---|---|---|---|---|---|---|---|")
        for label, _pose, motion_lines in configs:
            for _who, group in groups:
                t = results[(label, group)]
                minutes = t.get("seconds") / 60.0
                lags = ["%s / %s" % (fmt(motion.percentile(t.n.get(key, []), 0.5), 0),
                                     fmt(motion.percentile(t.n.get(key, []), 0.9), 0)) if motion_lines else "-"
                        for key in ("lags", "lags unsmoothed")]
                print("| %s | %s | %s | %s | %s | %s | %s | %s |" % (
                    name(label), group, fmt(t.get("flips") / minutes, 2),
                    fmt(t.get("reversals") / t.get("live s") if t.get("live s") else float("nan"), 3),
                    fmt(t.get("reversals arms") / t.get("live s arms") if t.get("live s arms") else float("nan"), 3),
                    fmt(t.get("steps") / minutes, 1), lags[0], lags[1]))
        print()
        print("where the flips and the steps of 45° or more are, pooled: count per channel over the set")
        print("| configuration | flips | steps ≥45° |")
        print("|---|---|---|")
        for label, _pose, _motion in configs:
            t = results[(label, groups[-1][1])]
            print("| %s | %s | %s |" % (name(label), by_channel(t, "flips", motion.WIDE),
                                         by_channel(t, "steps", motion.DRIVEN)))

        print()
        print("straight out sideways (the upper arm within 20° of the outward or the inward axis): %% of those"
              " arm-frames whose robot upper arm is at most %g° and %g° farther from the person's than the nearest"
              " arm the words allow, and how many are not" % (BAND_SLACK, BAND_WIDE))
        print("| configuration | who | arm-frames in the band | within %g° | not | within %g° | not |"
              % (BAND_SLACK, BAND_WIDE))
        print("|---|---|---|---|---|---|---|")
        for label, _pose, _motion in configs:
            if "SOLVE_ARMS" not in label:
                continue
            for _who, group in groups:
                t = results[(label, group)]
                print("| %s | %s | %d | %s | %d | %s | %d |" % (
                    name(label), group, t.get("band"), fmt(t.share("band slack", "band"), 2),
                    t.get("band") - t.get("band slack"), fmt(t.share("band wide", "band"), 2),
                    t.get("band") - t.get("band wide")))

        for label, targets in TARGETS.items():
            print()
            print("%s against its targets (the figure, then 'yes' when it meets the target)" % name(label))
            print("| who | " + " | ".join("%s %s %g" % (key, "≥" if low is not None else "≤",
                                                        low if low is not None else high)
                                         for key, low, high in targets) + " |")
            print("|---|" + "---|" * len(targets))
            for _who, group in groups:
                f = summary(results[(label, group)])
                cells = []
                for key, low, high in targets:
                    value = f[key]
                    met = value >= low if low is not None else value <= high
                    cells.append("%s %s" % (fmt(value, 2), "yes" if met else "no"))
                print("| %s | %s |" % (group, " | ".join(cells)))
        if not solve:
            print("* [POSE] SOLVE_ARMS is unknown to %s: these rows are the view's frames" % replay)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except (subprocess.CalledProcessError, ValueError) as error:
        detail = getattr(error, "stderr", None) or ""
        print("arms: %s %s" % (error, detail.strip()), file=sys.stderr)
        sys.exit(1)
