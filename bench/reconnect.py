#!/usr/bin/env python3
"""The sensor found again ([KINECT] RECONNECT=1): Dantrel.exe under Wine with
the stand-in sensor unplugged and plugged back again and again, each
initialise taking as long as a real sensor's.

For every cycle it prints how long after the unplug the status line said the
sensor was gone, how long after the replug the first frame was fetched and
SERVO.LOG written, and the longest answer of the window to a ping (WM_NULL,
every 20 ms from the unplug until well after the sensor is back); at the end
the medians and the worst, and the program's memory and handles after the
first and the last replug.

Usage:
  bench/reconnect.py [--build DIR] [--native DIR] [--cycles 10] [--initialize-ms 1500]
                     [--unplugged 1.7] [--plugged 4]

Figures only: nothing here asserts a time. The figures to hold: frames within
4 s of the sensor coming back, the status line within 2 s of an unplug, every
ping answered within 250 ms.
"""

import argparse
import json
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools", "soak"))
import soak_support as sup  # noqa: E402

FIRST_UNPLUG = 6.0  # seconds after the first count: the program draws by then


def first_frame_after(lines, start):
    return next((i for i in range(start, len(lines)) if lines[i].startswith("frame -> ok ")), None)


def run_cycle(env, session, app, work, unplug, replug, ping_ms):
    """One unplug and replug; returns (gone s, frame s, servo s, longest ping ms)."""
    ss, harness = env.ss, env.harness
    # Times count from the unplug and the replug themselves: the stand-in's
    # line comes when a call first sees the change, and says how late.
    lines = ss.wait_for_calls(work, lambda lines: ss.plug_change(lines, "unplugged", unplug), 120, "the unplug")
    out_at = time.monotonic() - ss.plug_change(lines, "unplugged", unplug)[1]
    ping = session.run_windows_program(harness.PROBE, ["ping", "--for", str(ping_ms), "--every", "20"],
                                       stdout=subprocess.PIPE)
    harness.wait_for(lambda: ss.status_text(app).startswith("No ready Kinect found!"), 60, "the sensor gone")
    gone = time.monotonic() - out_at
    lines = ss.wait_for_calls(work, lambda lines: ss.plug_change(lines, "plugged in", replug), 120, "the replug")
    at, late = ss.plug_change(lines, "plugged in", replug)
    in_at, in_wall = time.monotonic() - late, time.time() - late
    ss.wait_for_calls(work, lambda lines: first_frame_after(lines, at) is not None, 120, "a frame")
    frame = time.monotonic() - in_at
    servo = os.path.join(work, "ADDON", "SERVO.LOG")
    harness.wait_for(lambda: os.path.exists(servo) and os.stat(servo).st_mtime >= in_wall, 60, "SERVO.LOG")
    written = time.monotonic() - in_at
    out, _ = ping.communicate(timeout=120)
    result = json.loads(out.decode().strip().splitlines()[-1])
    return gone, frame, written, result.get("longest_ms")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    sup.add_build_options(parser)
    parser.add_argument("--cycles", type=int, default=10)
    parser.add_argument("--initialize-ms", type=int, default=1500)
    parser.add_argument("--unplugged", type=float, default=1.7,
                        help="seconds unplugged each cycle (not a whole number, so that the replug falls at "
                             "another moment of the once-a-second search each time)")
    parser.add_argument("--plugged", type=float, default=4.0, help="seconds plugged back each cycle")
    args = parser.parse_args()
    env = sup.load(args.build)
    sup.end_on_sigterm()
    period = args.unplugged + args.plugged
    pairs = [(FIRST_UNPLUG + k * period, FIRST_UNPLUG + k * period + args.unplugged) for k in range(args.cycles)]
    session = sup.open_session(env)
    try:
        work = session.make_workdir("reconnect")
        os.makedirs(os.path.join(work, "ADDON"))
        with open(os.path.join(work, "Quorvel.ini"), "w") as f:
            f.write("[KINECT]\r\nRECONNECT=1\r\n[REMOTE]\r\nTYPE=0\r\nDIRECTORY=.\\\r\n")
        # One person tracked in every frame: a sensor back is a robot driven again.
        env.ss.write_recording(os.path.join(work, "person.rec"), [[env.ss.TRACKED] + [env.ss.NOT_TRACKED] * 5] * 300)
        script = env.ss.write_script(work, recording="person.rec", initialize_ms=args.initialize_ms,
                                     unplug=" ".join("%.3f %.3f" % pair for pair in pairs))
        app = session.start_app(work, standin=script)
        app.wait_window(timeout=120)
        windows_pid = session.probe("window")["pid"]
        ping_ms = int((args.unplugged + args.initialize_ms / 1000.0 + 2.0) * 1000)
        print("%d cycles: unplugged %.1f s, plugged %.1f s, initialise %d ms" %
              (args.cycles, args.unplugged, args.plugged, args.initialize_ms))
        print("cycle  gone s  frame s  SERVO.LOG s  longest ping ms")
        rows, memory = [], []
        for k, (unplug, replug) in enumerate(pairs):
            row = run_cycle(env, session, app, work, unplug, replug, ping_ms)
            rows.append(row)
            print("%5d  %6.2f  %7.2f  %11.2f  %15.1f" % ((k + 1,) + row))
            if k in (0, args.cycles - 1):
                memory.append((env.ss.rss_kib(sup.linux_pid(app)), env.ss.handle_count(session, windows_pid)))
        code = sup.close_or_kill(env, session, app, work)
    finally:
        session.__exit__(None, None, None)
    for name, column in (("status line said gone", 0), ("first frame fetched", 1), ("SERVO.LOG written", 2)):
        values = [row[column] for row in rows]
        print("%s: median %.2f s, worst %.2f s" % (name, sup.median(values), max(values)))
    print("longest ping answer: median %.1f ms, worst %.1f ms" %
          (sup.median([row[3] for row in rows]), max(row[3] for row in rows)))
    (rss_first, handles_first), (rss_last, handles_last) = memory
    print("after the first replug: %s MiB, %s handles; after the last: %s MiB, %s handles" %
          (sup.fmt_mib(rss_first), handles_first, sup.fmt_mib(rss_last), handles_last))
    print("exit code %s" % code)
    return 0 if code == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
