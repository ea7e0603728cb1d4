#!/usr/bin/env python3
"""Frame-rate headroom: Dantrel.exe under Wine with the stand-in sensor
playing two tracked people at rising frame rates, for a fixed time each.

For every rate it prints the stand-in's summary at shutdown (frames
signalled, fetched by the program, and missed: replaced by a newer one
before the program fetched them), the missed frames after the first second
(the program's first frame creates the drawing resources, which takes Wine
most of a second, so the frames signalled meanwhile are always missed), the
frames fetched per second and the CPU the program used; at the end the
highest rate with no frame missed after the first second, and the highest
with none missed at all.

Local output (TYPE 1, an ADDON folder in the working folder) by default;
with --card the card double on 127.0.0.1 is the card (TYPE 2, CARD_URL),
and the uploads per second (POSTs in the double's record) are printed too.

With --robot the settings add the package's recommended ones ([VIEW]
ROBOT=1, [POSE] SOLVE_ARMS=1 and BODY_FRAME=1, [MOTION] ENABLED=1 and
MAX_SPEED=900): the robot's panel drawn with every frame, the arms solved.

Usage:
  bench/framerate.py [--build DIR] [--native DIR] [--rates 30,60,...] [--seconds 20] [--card] [--robot]

Figures only: nothing here asserts a time.
"""

import argparse
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools", "soak"))
import soak_support as sup  # noqa: E402

RATES = (30, 60, 120, 240, 480, 960)
WARM_UP = 1.0  # seconds left out of the steady-state count
# packaging/Quorvel.ini's recommended settings, for --robot.
RECOMMENDED = "[VIEW]\r\nROBOT=1\r\n[POSE]\r\nSOLVE_ARMS=1\r\nBODY_FRAME=1\r\n[MOTION]\r\nENABLED=1\r\nMAX_SPEED=900\r\n"


def count_posts(card, since, until):
    """POSTs the card double recorded between two time.time() values."""
    log = os.path.join(card.record, "requests.log")
    count = 0
    if not os.path.isfile(log):
        return 0
    with open(log) as f:
        for line in f:
            fields = line.split()
            if len(fields) >= 4 and fields[3] == "POST" and since <= float(fields[1]) <= until:
                count += 1
    return count


def run_rate(env, session, recording, fps, seconds, card_mode, robot=False):
    """One run at fps; returns a dict of figures."""
    ss = env.ss
    work = session.make_workdir("rate-%d" % fps)
    card = None
    if card_mode:
        card = env.cs.CardDouble()
        env.cs.write_card_settings(work, card.url())
    else:
        sup.write_local_settings(work)
    if robot:
        with open(os.path.join(work, "Quorvel.ini"), "a") as f:
            f.write(RECOMMENDED)
    try:
        script = sup.write_script(env, work, recording, fps)
        app = session.start_app(work, standin=script)
        with sup.BoxPresser(session) as boxes:
            app.wait_window(timeout=60)
            ss.wait_for_calls(work, lambda lines: ss.fetched_frames(lines), 60, "the first frame")
            pid = app.process.pid
            start_wall = time.time()
            start = time.monotonic()
            cpu_start = ss.cpu_seconds(pid)
            fetched_start = len(ss.fetched_frames(ss.read_calls(work)))
            time.sleep(seconds)  # the measured period
            elapsed = time.monotonic() - start
            cpu = ss.cpu_seconds(pid) - cpu_start
            fetched_end = len(ss.fetched_frames(ss.read_calls(work)))
            end_wall = time.time()
            code = sup.close_or_kill(env, session, app, work)
        lines = ss.read_calls(work)
        counts = sup.playback_counts(env, lines, fps, sup.TWO_BODY_FRAMES, WARM_UP)
        if counts is None:  # killed before its shutdown: no summary
            counts = dict(signalled=-1, fetched=len(ss.fetched_frames(lines)), missed=-1, steady_missed=-1)
        result = dict(counts, fps=fps, seconds=elapsed, exit=code, cpu=100.0 * cpu / elapsed,
                      fetched_per_s=(fetched_end - fetched_start) / elapsed, boxes=boxes.count())
        if card:
            # After the first second, as for the missed frames.
            since = start_wall + WARM_UP
            result["uploads_per_s"] = count_posts(card, since, end_wall) / max(0.001, end_wall - since)
            result["posts"] = count_posts(card, 0, float("inf"))
        return result
    finally:
        if card:
            card.close()


def print_table(results, card_mode):
    head = "%6s %8s %10s %8s %7s %14s %10s %6s" % ("fps", "seconds", "signalled", "fetched", "missed",
                                                   "missed after", "fetched/s", "CPU %")
    if card_mode:
        head += " %10s %6s" % ("uploads/s", "boxes")
    print(head)
    print("%6s %8s %10s %8s %7s %14s" % ("", "", "", "", "", "first second"))
    for r in results:
        row = "%6d %8.1f %10d %8d %7d %14d %10.1f %6.0f" % (r["fps"], r["seconds"], r["signalled"], r["fetched"],
                                                           r["missed"], r["steady_missed"], r["fetched_per_s"],
                                                           r["cpu"])
        if card_mode:
            row += " %10.1f %6d" % (r["uploads_per_s"], r["boxes"])
        if r["exit"] != 0:
            row += "  exit code %s" % ("none: hung, killed" if r["exit"] is None else r["exit"])
        print(row)
    steady = [r["fps"] for r in results if r["steady_missed"] == 0 and r["exit"] == 0]
    whole = [r["fps"] for r in results if r["missed"] == 0 and r["exit"] == 0]
    print("highest rate with no frame missed after the first second: %s" % (max(steady) if steady else "none"))
    print("highest rate with no frame missed at all: %s" % (max(whole) if whole else "none"))


def main(argv=None, card_mode=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    sup.add_build_options(parser)
    parser.add_argument("--rates", default=",".join(map(str, RATES)), help="frame rates, comma-separated")
    parser.add_argument("--seconds", type=float, default=20.0, help="measured seconds per rate")
    if card_mode is None:
        parser.add_argument("--card", action="store_true", help="the card double as the card (TYPE 2)")
    parser.add_argument("--robot", action="store_true", help="with the package's recommended settings, ROBOT=1")
    args = parser.parse_args(argv)
    card_mode = args.card if card_mode is None else card_mode
    rates = [float(r) if "." in r else int(r) for r in args.rates.split(",") if r]

    sup.end_on_sigterm()
    env = sup.load(args.build)
    session = sup.open_session(env)
    try:
        recording = sup.two_body_recording(args.native, os.path.join(session.make_workdir("recording"), "two.rec"))
        print("%s: Dantrel.exe under Wine, stand-in playing two tracked people, %g s per rate, %s"
              % ("card uploads" if card_mode else "frame-rate headroom", args.seconds,
                 "card double on 127.0.0.1 (TYPE 2)" if card_mode else "local output (TYPE 1, ADDON folder)"))
        print("build: %s%s" % (env.build, ", the package's recommended settings with [VIEW] ROBOT=1"
                                  if args.robot else ""))
        sys.stdout.flush()
        results = []
        for fps in rates:
            results.append(run_rate(env, session, recording, fps, args.seconds, card_mode, args.robot))
            r = results[-1]
            print("  %g fps: %s" % (fps, ", ".join("%s=%s" % (k, r[k]) for k in
                                               ("signalled", "fetched", "missed", "steady_missed"))))
            sys.stdout.flush()
        print()
        print_table(results, card_mode)
    finally:
        session.__exit__(None, None, None)
    # The figures stand; a run that did not end cleanly makes them suspect.
    return 0 if all(r["exit"] == 0 for r in results) else 1


if __name__ == "__main__":
    sys.exit(main())
