#!/usr/bin/env python3
"""Pace of dantrel-play: a recording of 30 frames a second played for a
fixed time (60 s) to the card double on 127.0.0.1 and to a local folder,
with one and with two tracked people, with LINK=0 and LINK=1.

For every delivery of a servo frame it takes the time the frame was due
(dantrel-play's --trace, on the system clock) and the time it arrived: the
double's record of the POST, or for the folder the moment the kernel
reported the write (inotify; with LINK=0 the time the write returned in
dantrel-play, since two writes of one frame follow too closely for inotify
to tell them apart). It prints the deviation of arrival from due
time (median, 95th percentile, worst), the servo frames handed over and
delivered, and with LINK=1 the frames replaced by a newer one before they
were sent (the delivery link's own count, which dantrel-play prints). In
the folder with LINK=1 inotify merges writes that follow within
microseconds, so fewer arrivals may be seen than were written. With LINK=0 the n-th arrival is the
n-th frame handed over; with LINK=1 an arrival is matched to the next frame
handed over with the same bytes.

Usage:
  bench/play_pace.py [--build DIR] [--native DIR] [--seconds 60]

Figures only: nothing here asserts a time.
"""

import argparse
import os
import random
import re
import statistics
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools", "soak"))
import soak_support as sup  # noqa: E402

FPS = 30


def recording(path, people, seconds):
    """A person (and a second one beside) moving through make_recording's
    routine, frames stamped 1000/30 ms apart in the sensor runtime's header."""
    import pose_support as ps
    generator = ps.generator()
    rng = random.Random(5)
    out = bytearray()
    for n in range(int(seconds * FPS)):
        slots = {}
        joints = generator.person(n / 5.0, rng, (0.0, 0.1, 2.3))
        slots[0] = ps.body_bytes(ps.TRACKED, joints, joints[0])
        if people == 2:
            other = generator.person(n / 4.0 + 9.0, rng, (0.8, 0.1, 2.7))
            slots[2] = ps.body_bytes(ps.TRACKED, other, other[0])
        frame = struct.pack("<QI36x", int(n * 1000 / FPS + 0.5), n)
        for slot in range(6):
            frame += slots.get(slot, ps.body_bytes(0))
        out += frame
    with open(path, "wb") as f:
        f.write(bytes(out))
    return path


def read_trace(path):
    """(due ms, done ms, frame, slot) of every servo frame handed over."""
    rows = []
    with open(path) as f:
        for line in f:
            due, _started, done, frame, slot, _ok = line.split()
            rows.append((float(due), float(done), int(frame), int(slot)))
    return rows


def replay_frames(session, path):
    """(frame, slot) -> servo bytes, from dantrel-replay.exe --csv and binary."""
    import pose_support as ps
    _status, out, _err = ps.run_exe(session, [session.winpath(path)])
    _status, csv_out, _err = ps.run_exe(session, ["--csv", session.winpath(path)])
    servo = ps.split_frames(out)
    keys = [tuple(int(v) for v in line.split(",")[:2]) for line in csv_out.decode().splitlines()[1:]]
    return dict(zip(keys, servo))


MATCH_WINDOW = 2 * FPS  # rows: one second of frames with two people


def match(rows, contents, arrivals, in_order):
    """Deviations in ms of each arrival from the due time of its frame."""
    deviations = []
    if in_order:
        for (due, _done, _f, _s), arrived in zip(rows, arrivals):
            deviations.append(arrived - due)
        return deviations
    # An arrival is the next frame with its content within a second's worth
    # of frames; one read after a later write had already replaced the file
    # matches none and is left out, rather than ending the matching.
    position = 0
    for data, arrived in arrivals:
        limit = min(len(rows), position + MATCH_WINDOW)
        found = next((j for j in range(position, limit) if contents[j] == data), None)
        if found is None:
            continue
        deviations.append(arrived - rows[found][0])
        position = found + 1
    return deviations


def run_one(env, session, rec, replay, target, link, seconds):
    import record_support as rs
    work = session.make_workdir("pace-%s-%d" % (target, link))
    trace = os.path.join(work, "trace.txt")
    card = None
    watch = None
    if target == "card":
        card = env.cs.CardDouble()
        env.cs.write_card_settings(work, card.url(), "LINK=%d\n" % link)
    else:
        addon = os.path.join(work, "ADDON")
        os.makedirs(addon)
        with open(os.path.join(work, "Quorvel.ini"), "wb") as f:
            f.write(("[REMOTE]\r\nTYPE=1\r\nDIRECTORY=.\\\r\nLINK=%d\r\n" % link).encode("ascii"))
        watch = rs.ServoWrites(addon)
    try:
        status, out, err = rs.run_play(session, work, ["--to", str(seconds), "--trace", session.winpath(trace),
                                                       session.winpath(rec)], timeout=seconds * 4 + 120)
        rows = read_trace(trace)
        contents = [replay[(frame, slot)] for _due, _done, frame, slot in rows]
        if card:
            posts = [r for r in card.requests() if r.method == "POST"]
            arrivals = [(r.upload()[1], r.arrived * 1000.0) for r in posts if r.upload()[0] == "SERVO.LOG"]
            arrivals = arrivals[:-1]  # the reset's frame of zeros
        elif link == 0:
            # Written on dantrel-play's own thread: done when the call returned.
            arrivals = [(content, done) for (_due, done, _f, _s), content in zip(rows, contents)]
        else:
            # Written by the delivery thread: seen through inotify, which
            # merges writes that follow each other within microseconds.
            watch.close()
            arrivals = [(data, t * 1000.0) for name, data, t in watch.timed_writes() if name == "SERVO.LOG"][:-1]
        in_order = link == 0
        deviations = match(rows, contents, [a for _d, a in arrivals] if in_order else arrivals, in_order)
        # With the link its own count of frames replaced before they were sent.
        counted = re.search(r"link: handed over \d+, replaced (\d+)", out)
        replaced = int(counted.group(1)) if counted else len(rows) - len(arrivals)
        return dict(status=status, handed=len(rows), delivered=len(arrivals), replaced=replaced,
                    deviations=deviations, err=err.strip())
    finally:
        if card:
            card.close()
        if watch:
            watch.close()


def figures(deviations):
    if not deviations:
        return "-", "-", "-"
    ordered = sorted(deviations)
    p95 = ordered[min(len(ordered) - 1, int(0.95 * len(ordered)))]
    worst = max(ordered, key=abs)
    return "%.1f" % statistics.median(ordered), "%.1f" % p95, "%.1f" % worst


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    sup.add_build_options(parser)
    parser.add_argument("--seconds", type=float, default=60.0, help="seconds played per run")
    args = parser.parse_args(argv)
    sup.end_on_sigterm()
    env = sup.load(args.build)
    session = sup.open_session(env)
    results = []
    try:
        folder = session.make_workdir("pace-recordings")
        print("dantrel-play pace: %g s at %d frames a second per run, deviation of arrival from due time in ms"
              % (args.seconds, FPS))
        sys.stdout.flush()
        for people in (1, 2):
            rec = recording(os.path.join(folder, "people-%d.skel" % people), people, args.seconds)
            replay = replay_frames(session, rec)
            for target in ("card", "folder"):
                for link in (0, 1):
                    r = run_one(env, session, rec, replay, target, link, args.seconds)
                    r.update(people=people, target=target, link=link)
                    results.append(r)
                    median, p95, worst = figures(r["deviations"])
                    print("  %d %s, %-6s LINK=%d: handed over %d, delivered %d, replaced %d, matched %d, median %s, "
                          "p95 %s, worst %s, exit %d %s" % (people, "person" if people == 1 else "people", target,
                                                            link, r["handed"], r["delivered"], r["replaced"],
                                                            len(r["deviations"]), median, p95, worst, r["status"],
                                                            r["err"]))
                    sys.stdout.flush()
    finally:
        session.__exit__(None, None, None)
    print()
    # "matched": the arrivals whose frame was found, which the figures are made of.
    print("| people | target | LINK | handed over | delivered | replaced | matched | median ms | p95 ms | worst ms |")
    print("|---|---|---|---|---|---|---|---|---|---|")
    for r in results:
        median, p95, worst = figures(r["deviations"])
        print("| %d | %s | %d | %d | %d | %d | %d | %s | %s | %s |" % (r["people"], r["target"], r["link"],
                                                                      r["handed"], r["delivered"], r["replaced"],
                                                                      len(r["deviations"]), median, p95, worst))
    return 0 if all(r["status"] in (0, 1) for r in results) else 1


if __name__ == "__main__":
    sys.exit(main())
