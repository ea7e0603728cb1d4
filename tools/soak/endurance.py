#!/usr/bin/env python3
"""Endurance: Dantrel.exe under Wine for --minutes (default 10) with the
stand-in playing two tracked people at 30 frames per second, local output.

Every --interval seconds (default 10) it samples:
  - responsiveness: the probe reads the window (caption, status line, the
    controls) through messages the program's own thread must answer; the
    time the probe took;
  - the resident size of the Linux process that runs Dantrel.exe (/proc);
  - the handles the Windows process holds (dantrel-handles.exe, from the
    system handle table);
  - the frames fetched since the last sample and the CPU used.

Conditions (exit status 1 when one fails):
  - the program stays up, and every probe finds the window with its caption
    "Dantrel" and a status text within PROBE_LIMIT seconds;
  - no frame is missed after the first second (the summary's missed frames
    minus those of the first second, when the first frame sets up the
    drawing resources) and the program exits with 0;
  - memory and handles stay flat: the median of the last three samples
    exceeds the median of the three samples from 20 s on by at most
    RSS_LIMIT_KIB and HANDLE_LIMIT. Wine 8.0's Direct2D keeps about 26 bytes
    for every DrawLine (the view draws 19 bones per tracked body, so about
    1.7 MiB a minute here); dantrel-d2d-lines.exe measures that figure on
    this platform first, and the growth it explains (bones drawn times bytes
    per line) is taken off before the limit applies. Both are printed.

With --card-link the output goes to the card double on 127.0.0.1 instead
(13 ms per answer, connections kept alive) with [KINECT] FOLLOW=1 and
[REMOTE] LINK=1: the operator's frames on the delivery thread over one kept
connection. The same conditions hold, and no message box may come up.

Usage:
  tools/soak/endurance.py [--build DIR] [--native DIR] [--minutes 10] [--fps 30] [--interval 10] [--card-link]
"""

import argparse
import os
import sys
import time

import soak_support as sup

PROBE_LIMIT = 5.0          # seconds for one probe of the window
RSS_LIMIT_KIB = 4 * 1024   # growth of the resident size not explained by Wine's DrawLine
BONES_PER_FRAME = 2 * 19   # two tracked bodies, every joint tracked: all 19 bones
HANDLE_LIMIT = 10          # growth of the handle count
STATUS_CONTROL = -1


def sample(env, session, app, work, windows_pid, linux_pid, last):
    started = time.monotonic()
    try:
        info = session.probe("window", timeout=60)
    except Exception as error:
        info = {"error": str(error)}
    probe_seconds = time.monotonic() - started
    status = next((c.get("text", "") for c in info.get("controls", []) if c.get("id") == STATUS_CONTROL), None)
    fetched = len(env.ss.fetched_frames(env.ss.read_calls(work)))
    cpu = env.ss.cpu_seconds(linux_pid)
    now = time.monotonic()
    row = dict(t=now, probe=probe_seconds, caption=info.get("text"), status=status, running=app.running(),
               rss=env.ss.rss_kib(linux_pid), handles=env.ss.handle_count(session, windows_pid),
               fetched=fetched, cpu=cpu)
    if last:
        row["fetched_rate"] = (fetched - last["fetched"]) / (now - last["t"])
        row["cpu_percent"] = 100.0 * (cpu - last["cpu"]) / (now - last["t"])
    return row


def growth(rows, key):
    """(baseline, final, growth, frames fetched in between): medians of three
    samples from 20 s on and of the last three."""
    rows = [r for r in rows if r[key] is not None]
    early = [r for r in rows if r["elapsed"] >= 20.0][:3]
    late = [r for r in rows[-3:] if early and r["elapsed"] > early[-1]["elapsed"]]
    if not early or not late:
        return None, None, None, 0
    base = sup.median([r[key] for r in early])
    final = sup.median([r[key] for r in late])
    frames = sup.median([r["fetched"] for r in late]) - sup.median([r["fetched"] for r in early])
    return base, final, final - base, frames


def wine_bytes_per_line(env, session):
    """What one DrawLine keeps under this Wine, from dantrel-d2d-lines.exe; None when unknown."""
    out = env.ss.windows_tool_output(session, os.path.join(env.build, "bin", "dantrel-d2d-lines.exe"), timeout=180)
    if out is None:
        return None
    for line in out.splitlines():
        fields = line.split()
        if len(fields) == 2 and fields[0] == "line":
            try:
                return float(fields[1])
            except ValueError:
                return None
    return None


CARD_SERVICE_MS = 13  # the card double's time per answer with --card-link


def run(env, session, native, minutes, fps, interval, card_link=False):
    work = session.make_workdir("endurance")
    card = None
    if card_link:
        card = env.cs.CardDouble(service_ms=CARD_SERVICE_MS, keep_alive=True)
        env.cs.write_card_settings(work, card.url(), "LINK=1\n")
        with open(os.path.join(work, "Quorvel.ini"), "ab") as f:
            f.write(b"[KINECT]\r\nFOLLOW=1\r\n")
    else:
        sup.write_local_settings(work)
    try:
        return run_in(env, session, native, minutes, fps, interval, work, card)
    finally:
        if card:
            card.close()


def run_in(env, session, native, minutes, fps, interval, work, card):
    ss = env.ss
    recording = sup.two_body_recording(native, os.path.join(work, "two.rec"))
    script = sup.write_script(env, work, recording, fps)
    print("endurance: %g minutes at %g fps, two tracked people, %s; a sample every %g s"
          % (minutes, fps, "card double (%d ms per answer, keep-alive) with FOLLOW=1 and LINK=1" % CARD_SERVICE_MS
             if card else "local output", interval))
    print("conditions: probe < %.0f s, nothing missed after the first second, exit 0, growth of the resident "
          "size beyond Wine's DrawLine <= %d KiB, of the handles <= %d" % (PROBE_LIMIT, RSS_LIMIT_KIB, HANDLE_LIMIT))
    per_line = wine_bytes_per_line(env, session)
    if per_line is None:
        print("Wine's Direct2D DrawLine: not measured (%s missing or failed; configure the build tree again "
              "so that tools/soak is built)" % os.path.join(env.build, "bin", "dantrel-d2d-lines.exe"))
    else:
        print("Wine's Direct2D keeps %.1f bytes per DrawLine (dantrel-d2d-lines.exe)" % per_line)
    app = session.start_app(work, standin=script)
    return watch(env, session, app, work, card, minutes, fps, interval, per_line)


def watch(env, session, app, work, card, minutes, fps, interval, per_line):
    ss = env.ss
    boxes = 0
    info = app.wait_window(timeout=60)
    ss.wait_for_calls(work, lambda lines: ss.fetched_frames(lines), 60, "the first frame")
    windows_pid = info["pid"]
    linux_pid = sup.linux_pid(app)
    start = time.monotonic()
    print("Windows pid %s, Linux pid %s" % (windows_pid, linux_pid))
    print("%7s %8s %9s %8s %10s %7s  %s" % ("elapsed", "probe s", "RSS MiB", "handles", "fetched/s", "CPU %",
                                             "window"))
    rows = []
    failures = []
    last = None
    deadline = start + minutes * 60.0
    next_at = start
    while True:
        row = sample(env, session, app, work, windows_pid, linux_pid, last)
        row["elapsed"] = row["t"] - start
        # With the card a box would be a fault; a sample looks for one (a
        # probe of its own at every sample, not a presser that polls).
        if card and session.message_boxes():
            boxes += 1
        rows.append(row)
        ok_window = row["caption"] == "Dantrel" and bool(row["status"]) and row["probe"] < PROBE_LIMIT
        print("%7.0f %8.2f %9s %8s %10s %7s  %s" % (
            row["elapsed"], row["probe"], sup.fmt_mib(row["rss"]),
            "-" if row["handles"] is None else row["handles"],
            "%.1f" % row["fetched_rate"] if "fetched_rate" in row else "-",
            "%.0f" % row["cpu_percent"] if "cpu_percent" in row else "-",
            "ok" if ok_window else "NOT ANSWERING: caption %r status %r" % (row["caption"], row["status"])))
        sys.stdout.flush()
        if not row["running"]:
            failures.append("the program ended by itself after %.0f s" % row["elapsed"])
            break
        if not ok_window:
            failures.append("the window did not answer at %.0f s" % row["elapsed"])
        last = row
        if time.monotonic() >= deadline:
            break
        next_at += interval
        time.sleep(max(0.0, min(next_at, deadline) - time.monotonic()))

    code = sup.close_or_kill(env, session, app, work) if app.running() else app.process.returncode
    if card:
        posts = [r for r in card.requests() if r.method == "POST"]
        print("card: %d uploads over %d connection(s); samples that found a message box: %d"
              % (len(posts), len(set(card.connections().values())), boxes))
        if boxes:
            failures.append("message boxes with the delivery link at %d samples" % boxes)
    lines = ss.read_calls(work)
    counts = sup.playback_counts(env, lines, fps, sup.TWO_BODY_FRAMES)
    print("exit code: %s" % code)
    if code != 0:
        failures.append("exit code %s" % code)
    if counts:
        print("summary: signalled=%d fetched=%d missed=%d (of them in the first second: %d; after it: %d)"
              % (counts["signalled"], counts["fetched"], counts["missed"], counts["warm_up_missed"],
                 counts["steady_missed"]))
        if counts["steady_missed"] != 0:
            failures.append("%d frames missed after the first second" % counts["steady_missed"])
    else:
        failures.append("no summary in the calls file")
    probes = [r["probe"] for r in rows]
    print("probe of the window: median %.2f s, longest %.2f s over %d samples"
          % (sup.median(probes), max(probes), len(probes)))
    base, final, grew, frames = growth(rows, "rss")
    if base is None:
        print("resident size: too few samples to tell growth (a run of a minute or more has them)")
        if not any(r["rss"] for r in rows):
            failures.append("no resident size")
    else:
        wine = frames * BONES_PER_FRAME * (per_line or 0.0) / 1024.0
        own = grew - wine
        print("resident size: %d at 20 s, %d at the end (KiB): growth %d KiB over %d frames; Wine's DrawLine "
              "explains %.0f KiB (%d bones x %.1f bytes); the rest, %.0f KiB (%.1f bytes a frame), limit %d KiB"
              % (base, final, grew, frames, wine, frames * BONES_PER_FRAME, per_line or 0.0, own,
                 1024.0 * own / max(1, frames), RSS_LIMIT_KIB))
        if own > RSS_LIMIT_KIB:
            failures.append("the resident size grew by %.0f KiB beyond what Wine's DrawLine explains%s"
                            % (own, "" if per_line is not None else " (not measured: dantrel-d2d-lines.exe)"))
    base, final, grew, _ = growth(rows, "handles")
    if base is None:
        print("handles: %s" % ("could not be measured (dantrel-handles.exe said \"unavailable\")"
                               if not any(r["handles"] for r in rows) else "too few samples to tell growth"))
    else:
        values = [r["handles"] for r in rows if r["handles"] is not None]
        print("handles: %g at 20 s, %g at the end, growth %g (limit %d), range %s to %s"
              % (base, final, grew, HANDLE_LIMIT, min(values), max(values)))
        if grew > HANDLE_LIMIT:
            failures.append("the handles grew by %s" % grew)
    return failures


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    sup.add_build_options(parser)
    parser.add_argument("--minutes", type=float, default=10.0)
    parser.add_argument("--fps", type=float, default=30.0)
    parser.add_argument("--interval", type=float, default=10.0)
    parser.add_argument("--card-link", action="store_true",
                        help="the card double with FOLLOW=1 and LINK=1 instead of local output")
    args = parser.parse_args(argv)
    sup.end_on_sigterm()
    env = sup.load(args.build)
    session = sup.open_session(env)
    try:
        failures = run(env, session, args.native, args.minutes, args.fps, args.interval, args.card_link)
    finally:
        session.__exit__(None, None, None)
    for failure in failures:
        print("FAILED: " + failure)
    print("endurance: %s" % ("PASS" if not failures else "FAIL"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
