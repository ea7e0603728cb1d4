#!/usr/bin/env python3
"""One operator and the delivery link, side by side in one run: Dantrel.exe
under Wine with the stand-in playing two tracked people at 30 frames per
second, uploading to the card double on 127.0.0.1 that takes 13 ms per
answer (a published figure for the real card) and keeps HTTP/1.1
connections alive, in three set-ups:

  (a) today's defaults (FOLLOW=0, LINK=0): every tracked body uploaded, a
      directory GET and a POST each, on the program's thread;
  (b) [KINECT] FOLLOW=1: only the operator uploaded;
  (c) FOLLOW=1 and [REMOTE] LINK=1: the operator's frames handed to the
      delivery thread, one kept connection; in the middle of the run the
      card is silent for --outage seconds (default 20).

For each it prints, over the run after the first second with people (for
(c) before the outage): servo frames that reached the double per second,
sensor frames skipped (signalled and replaced before the program fetched
them), the age of each servo frame when its POST reached the double (from
the stand-in's signal of its frame, logged with the system clock, to the
double's arrival time on the same clock: median and 95th percentile), the
time `dantrel-probe window` took (the program's thread must answer it) and
the message boxes. For (c) also, during the outage: the boxes, the probe
times, and the time from the card's return to the first upload; and after
it the rate again. Each POST is matched to its sensor frame by content:
every frame of the recording gives each person another posture, and
dantrel-replay (with --follow for (b) and (c)) gives every frame's bytes.

Usage:
  bench/follow_link.py [--build DIR] [--native DIR] [--seconds 20] [--outage 20] [--service-ms 13]

Figures only: nothing here asserts a time.
"""

import argparse
import os
import random
import statistics
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools", "soak"))
import soak_support as sup  # noqa: E402

FPS = 30
LEAD = 30            # frames with nobody while the view starts
SERVO = 128


class Setup:
    def __init__(self, label, follow, link, outage):
        self.label, self.follow, self.link, self.outage = label, follow, link, outage


def two_people_recording(env, path, frames):
    """Two people moving in slots 1 and 3 with tracking ids 1 and 2, the one
    in slot 1 nearer (the operator); lead-in frames with nobody."""
    ps = env.ps
    generator = ps.generator()
    rng = random.Random(11)
    out = []
    for n in range(frames):
        slots = {}
        if n >= LEAD:
            for slot, ident, origin in ((1, 1, (-0.4, 0.1, 2.3)), (3, 2, (0.5, 0.1, 2.8))):
                joints = generator.person(n / 5.0 + slot, rng, origin)
                flat = []
                for x, y, z in joints:
                    flat += [x, y, z, 1.0]
                position = joints[0]
                slots[slot] = ps.BODY.pack(ps.TRACKED, ident, 0, 0, position[0], position[1], position[2], 1.0,
                                           *flat, *([2] * 20), 0)
        out.append(ps.frame_bytes(n, slots))
    with open(path, "wb") as f:
        f.write(b"".join(out))
    return path


def replay(native, recording, view, follow):
    """{servo frame bytes: frame index} as dantrel-replay gives them."""
    tool = os.path.join(native, "bin", "dantrel-replay")
    args = [tool, "--view", "%dx%d" % view] + (["--follow"] if follow else [])
    raw = subprocess.run(args + [recording], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    csv = subprocess.run(args + ["--csv", recording], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if raw.returncode != 0 or csv.returncode != 0:
        return None, (raw.stderr or csv.stderr).decode("utf-8", "replace").strip()
    frames = [int(line.split(",")[0]) for line in csv.stdout.decode().splitlines()[1:] if line]
    data = raw.stdout
    table = {}
    for i, index in enumerate(frames):
        table.setdefault(data[i * SERVO:(i + 1) * SERVO], index)
    return table, None


def read_signals(folder):
    signals = {}
    path = os.path.join(folder, "signals.txt")
    if os.path.isfile(path):
        with open(path) as f:
            for line in f:
                fields = line.split()
                if len(fields) == 2:
                    signals[int(fields[0])] = float(fields[1])
    return signals


class Prober:
    """dantrel-probe window every 0.25 s from a thread: (time.time(), seconds taken, answered)."""

    def __init__(self, session):
        self.session = session
        self.samples = []
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self.run, daemon=True)

    def run(self):
        while not self.stopping.is_set():
            began = time.time()
            try:
                answered = bool(self.session.probe("window", timeout=60).get("hwnd"))
            except Exception:
                answered = False
            self.samples.append((began, time.time() - began, answered))
            self.stopping.wait(0.25)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.stopping.set()
        self.thread.join(timeout=90)


def percentile(values, share):
    if not values:
        return None
    values = sorted(values)
    return values[min(len(values) - 1, int(round(share * (len(values) - 1))))]


def run_setup(env, session, args, setup, recording, total_frames):
    cs = env.cs
    work = session.make_workdir("bench-" + setup.label)
    card = cs.CardDouble(service_ms=args.service_ms, keep_alive=True)
    try:
        with open(os.path.join(work, "Quorvel.ini"), "w") as f:
            f.write("[KINECT]\r\nSEATED_MODE=0\r\nFOLLOW=%d\r\n[REMOTE]\r\nTYPE=2\r\nCARD_URL=%s\r\nLINK=%d\r\n"
                    % (setup.follow, card.url(), setup.link))
        script = env.ss.write_script(work, recording=env.harness.WineSession.winpath(recording), fps=FPS, loop="no",
                                     signals="signals.txt")
        app = session.start_app(work, standin=script)
        marks = {}
        with sup.BoxPresser(session) as boxes:
            info = app.wait_window(timeout=60)
            env.ss.wait_for_calls(work, lambda lines: env.ss.fetched_frames(lines), 60, "the first frame")
            with Prober(session) as prober:
                if setup.outage:
                    time.sleep(1.0 + LEAD / FPS + args.seconds / 2.0)
                    marks["silent"] = time.time()
                    card.go_silent()
                    time.sleep(args.outage)
                    marks["back"] = time.time()
                    card.come_back()
                    time.sleep(args.seconds / 2.0)
                else:
                    time.sleep(LEAD / FPS + args.seconds)
                marks["end"] = time.time()
            code = sup.close_or_kill(env, session, app, work)
        view = tuple(next(c for c in info["controls"] if c["id"] == 1003)["client_size"])
        return dict(code=code, marks=marks, boxes=list(boxes.boxes), box_start=boxes.start, probes=prober.samples,
                    signals=read_signals(work), calls=env.ss.read_calls(work), view=view,
                    posts=[r for r in card.requests() if r.method == "POST"], requests=len(card.requests()),
                    connections=len(set(card.connections().values())))
    finally:
        card.close()


def figures(env, args, setup, run, table):
    signals = run["signals"]
    marks = run["marks"]
    out = dict(code=run["code"], requests=run["requests"], connections=run["connections"])
    if LEAD not in signals:
        return out
    start = signals[LEAD] + 1.0          # the first second with people left out
    steady_end = marks.get("silent", marks["end"])
    matched = []
    for request in run["posts"]:
        try:
            name, content = request.upload()
        except (IndexError, ValueError):
            continue
        if name == "SERVO.LOG" and content in table:
            frame = table[content]
            if frame in signals:
                matched.append((request.arrived, frame, request.arrived - signals[frame]))
    steady = [m for m in matched if start <= m[0] < steady_end]
    out["delivered_per_s"] = len(steady) / max(0.001, steady_end - start)
    out["age_median"] = statistics.median([m[2] for m in steady]) if steady else None
    out["age_p95"] = percentile([m[2] for m in steady], 0.95)
    # Sensor frames due in the steady window that the program never fetched.
    fetched = set(env.ss.fetched_frames(run["calls"]))
    due = [k for k, t in signals.items() if start <= t < steady_end]
    out["skipped"] = sum(1 for k in due if k not in fetched)
    out["due"] = len(due)
    summary = env.ss.summary(run["calls"]) or {}
    out["missed_total"] = summary.get("missed", -1)
    probes = [p for p in run["probes"] if start <= p[0] < steady_end]
    out["probe_median"] = statistics.median([p[1] for p in probes]) if probes else None
    out["probe_max"] = max([p[1] for p in probes]) if probes else None
    out["unanswered"] = sum(1 for p in probes if not p[2])
    # The presser keeps monotonic seconds since its start; on the wall clock:
    offset = time.time() - time.monotonic()
    box_times = [run["box_start"] + seen + offset for seen, _ in run["boxes"]]
    out["boxes"] = len(run["boxes"])
    if setup.outage:
        silent, back = marks["silent"], marks["back"]
        during = [p for p in run["probes"] if silent <= p[0] < back]
        out["outage_boxes"] = sum(1 for t in box_times if silent <= t < back + 1.0)
        out["outage_probe_median"] = statistics.median([p[1] for p in during]) if during else None
        out["outage_probe_max"] = max([p[1] for p in during]) if during else None
        out["outage_unanswered"] = sum(1 for p in during if not p[2])
        after = [m for m in matched if m[0] >= back]
        out["return_to_upload"] = after[0][0] - back if after else None
        later = [m for m in after if back + 1.0 <= m[0] < marks["end"]]
        out["after_per_s"] = len(later) / max(0.001, marks["end"] - back - 1.0)
        out["after_age_median"] = statistics.median([m[2] for m in later]) if later else None
    return out


def ms(value):
    return "-" if value is None else "%.0f" % (value * 1000.0)


def print_table(rows):
    print("%-34s %10s %9s %11s %11s %11s %10s %6s %6s" % (
        "set-up", "frames/s", "skipped", "age median", "age p95", "probe med.", "probe max", "boxes", "exit"))
    print("%-34s %10s %9s %11s %11s %11s %10s" % ("", "at double", "(of due)", "ms", "ms", "ms", "ms"))
    for label, f in rows:
        if "delivered_per_s" not in f:
            print("%-34s no figures (no signal times: is the stand-in built with 'signals'?)" % label)
            continue
        print("%-34s %10.1f %9s %11s %11s %11s %10s %6d %6s" % (
            label, f["delivered_per_s"], "%d/%d" % (f["skipped"], f["due"]), ms(f["age_median"]), ms(f["age_p95"]),
            ms(f["probe_median"]), ms(f["probe_max"]), f["boxes"], f["code"]))
    for label, f in rows:
        if "outage_boxes" in f:
            print()
            print("%s, card silent in the middle of the run:" % label)
            print("  boxes during the outage: %d" % f["outage_boxes"])
            print("  probe during the outage: median %s ms, longest %s ms, unanswered %d"
                  % (ms(f["outage_probe_median"]), ms(f["outage_probe_max"]), f["outage_unanswered"]))
            print("  first upload after the card's return: %s ms" % ms(f["return_to_upload"]))
            print("  after the return (from its second second): %.1f frames/s, age median %s ms"
                  % (f["after_per_s"], ms(f["after_age_median"])))
    print()
    for label, f in rows:
        print("%-34s requests at the double %d over %d connection(s); sensor frames missed in the whole run %s"
              % (label, f["requests"], f["connections"], f.get("missed_total", "-")))


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    sup.add_build_options(parser)
    parser.add_argument("--seconds", type=float, default=20.0, help="measured seconds of each set-up")
    parser.add_argument("--outage", type=float, default=20.0, help="seconds the card is silent in (c)")
    parser.add_argument("--service-ms", type=float, default=13.0, help="the card double's time per answer")
    args = parser.parse_args(argv)
    sup.end_on_sigterm()
    env = sup.load(args.build)
    import pose_support  # the harness's path is set by sup.load
    env.ps = pose_support
    session = sup.open_session(env)
    setups = [Setup("(a) defaults", 0, 0, False), Setup("(b) FOLLOW=1", 1, 0, False),
              Setup("(c) FOLLOW=1 LINK=1, %g s outage" % args.outage, 1, 1, True)]
    rows = []
    try:
        total = LEAD + int(FPS * (args.seconds + args.outage + 10))
        recording = two_people_recording(env, os.path.join(session.make_workdir("recording"), "two.rec"), total)
        print("follow and link: Dantrel.exe under Wine, two tracked people at %d fps, card double on 127.0.0.1 "
              "with %g ms per answer, keep-alive; %g s measured per set-up" % (FPS, args.service_ms, args.seconds))
        print("build: %s" % env.build)
        sys.stdout.flush()
        for setup in setups:
            run = run_setup(env, session, args, setup, recording, total)
            table, problem = replay(args.native, recording, run["view"], setup.follow)
            if table is None:
                # Without --follow every body's frames are matched: the
                # figures then count both people's.
                print("  %s: dantrel-replay%s failed (%s); matching every body's frames instead"
                      % (setup.label, " --follow" if setup.follow else "", problem))
                table, _ = replay(args.native, recording, run["view"], False)
                table = table or {}
            rows.append((setup.label, figures(env, args, setup, run, table)))
            print("  %s: done, exit %s" % (setup.label, run["code"]))
            sys.stdout.flush()
        print()
        print_table(rows)
    finally:
        session.__exit__(None, None, None)
    return 0 if all(f["code"] == 0 for _, f in rows) else 1


if __name__ == "__main__":
    sys.exit(main())
