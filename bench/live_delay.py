#!/usr/bin/env python3
"""How late the robot is served, live: Dantrel.exe under Wine with the
package's recommended settings ([VIEW] ROBOT=1, [POSE] SOLVE_ARMS=1 and
BODY_FRAME=1, [MOTION] ENABLED=1 with MAX_SPEED=900), the stand-in playing
real motion at 30 frames a second, each person alone, uploading to the card
double on 127.0.0.1 that takes 13 or 100 ms per answer, without and with
[REMOTE] LINK=1.

For each run it reads the status line's "Robot: N frames/s, M ms after the
sensor" twice a second (the program's own measure: from the sensor frame's
fetch to the upload's answer, on the delivery thread with LINK=1, median
over the last second) and prints, over the run after its first two
seconds, the median and the largest of those medians, the median frames a
second, and beside them the floor: one request's time to the same double
(a POST of a 128-byte SERVO.LOG on a kept connection, timed from here,
median of 20), below which no delivery can come.

The motion is the trials of ../shared/realdata/motion (as bench/motion.py
reads them), one person's trials one after the other; skipped cleanly when
they are absent. Nothing made from them is kept.

Usage:
  bench/live_delay.py [--build DIR] [--native DIR] [--seconds 15] [--trials DIR]

Figures only: nothing here asserts a time.
"""

import argparse
import http.client
import os
import re
import statistics
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools", "soak"))
sys.path.insert(0, HERE)
import soak_support as sup  # noqa: E402
import motion  # noqa: E402

FPS = 30
SERVICE_MS = (13, 100)
WARM_UP = 2.0  # seconds of the run left out: the view's start and the first second's median
RECOMMENDED = ("[POSE]\r\nSOLVE_ARMS=1\r\nBODY_FRAME=1\r\n[MOTION]\r\nENABLED=1\r\nMAX_SPEED=900\r\n"
               "[VIEW]\r\nROBOT=1\r\n")
ROBOT_TEXT = re.compile(r"Robot: (\d+) frames?/s(?:, (\d+) ms after the sensor)?")


def person_recording(trials, person, path, seconds):
    """One person's trials one after the other, at least seconds long (more
    trials than that are left out)."""
    names = sorted(n for n in os.listdir(trials) if n.endswith(".csv.gz") and ("-%s_" % person) in n)
    data = bytearray()
    frames = 0
    for name in names:
        stamps, joints = motion.read_trial(os.path.join(trials, name))
        if len(joints) < 2:
            continue
        data += motion.recording_bytes(stamps, joints)
        frames += len(joints)
        if frames >= FPS * seconds:
            break
    with open(path, "wb") as f:
        f.write(bytes(data))
    return frames


def floor_ms(port, count=20):
    """One request's time to the double: a SERVO.LOG POST on a kept
    connection, median of count, in ms."""
    body_head = ("--dantrel\r\nContent-Disposition: form-data; name=\"file\"; filename=\"SERVO.LOG\"\r\n"
                 "Content-Type: application/octet-stream\r\n\r\n").encode()
    body = body_head + bytes(128) + b"\r\n--dantrel--\r\n"
    times = []
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    try:
        for _ in range(count):
            began = time.perf_counter()
            connection.request("POST", "/upload.cgi", body, {"Content-Type": "multipart/form-data; boundary=dantrel"})
            connection.getresponse().read()
            times.append((time.perf_counter() - began) * 1000.0)
    finally:
        connection.close()
    return statistics.median(times)


def run(env, session, recording, service_ms, link, seconds):
    """One run; returns its figures."""
    card = env.cs.CardDouble(service_ms=service_ms, keep_alive=True)
    try:
        work = session.make_workdir("delay-%d-%d" % (service_ms, link))
        env.cs.write_card_settings(work, card.url(), "LINK=%d\n" % link)
        with open(os.path.join(work, "Quorvel.ini"), "ab") as f:
            f.write(RECOMMENDED.encode("ascii"))
        script = sup.write_script(env, work, recording, FPS, loop="yes")
        app = session.start_app(work, standin=script)
        samples = []
        with sup.BoxPresser(session) as boxes:
            app.wait_window(timeout=60)
            env.ss.wait_for_calls(work, lambda lines: env.ss.fetched_frames(lines), 60, "the first frame")
            started = time.monotonic()
            while time.monotonic() - started < WARM_UP + seconds:
                text = env.ss.status_text(app)
                match = ROBOT_TEXT.search(text)
                if match and time.monotonic() - started >= WARM_UP:
                    samples.append((int(match.group(1)), int(match.group(2)) if match.group(2) else None))
                time.sleep(0.5)
            code = sup.close_or_kill(env, session, app, work)
        floor = floor_ms(card.port)
        delays = [d for _n, d in samples if d is not None]
        return dict(code=code, samples=len(samples), boxes=boxes.count(), floor=floor,
                    frames=statistics.median([n for n, _d in samples]) if samples else None,
                    median=statistics.median(delays) if delays else None, largest=max(delays) if delays else None)
    finally:
        card.close()


def show(value, form="%.0f"):
    return "-" if value is None else form % value


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    sup.add_build_options(parser)
    parser.add_argument("--seconds", type=float, default=15.0, help="measured seconds per run")
    parser.add_argument("--trials", default=motion.TRIALS)
    args = parser.parse_args()
    if not os.path.isdir(args.trials):
        print("live delay: no trials in %s; skipped" % args.trials)
        return 0
    people = sorted({n.split("_")[0].replace("POSE-", "") for n in os.listdir(args.trials) if n.endswith(".csv.gz")})
    sup.end_on_sigterm()
    env = sup.load(args.build)
    session = sup.open_session(env)
    status = 0
    try:
        with tempfile.TemporaryDirectory(prefix="dantrel-delay-") as folder:
            print("live delay: Dantrel.exe under Wine, the package's recommended settings with [VIEW] ROBOT=1, "
                  "real motion at %d frames/s, each person alone, card double on 127.0.0.1, %g s per run"
                  % (FPS, args.seconds))
            print("| person | card ms per answer | LINK | robot frames/s | delay median ms | delay largest ms "
                  "| floor: one request ms | boxes |")
            print("|---|---|---|---|---|---|---|---|")
            for person in people:
                recording = os.path.join(folder, "%s.skel" % person)
                if person_recording(args.trials, person, recording, args.seconds + 10) == 0:
                    continue
                for service_ms in SERVICE_MS:
                    for link in (0, 1):
                        r = run(env, session, recording, service_ms, link, args.seconds)
                        status |= r["code"] != 0
                        print("| %s | %d | %d | %s | %s | %s | %s | %d |%s" % (
                            person, service_ms, link, show(r["frames"]), show(r["median"]), show(r["largest"]),
                            show(r["floor"], "%.1f"), r["boxes"],
                            "" if r["code"] == 0 else " exit code %s" % r["code"]))
                        sys.stdout.flush()
    finally:
        session.__exit__(None, None, None)
    return status


if __name__ == "__main__":
    sys.exit(main())
