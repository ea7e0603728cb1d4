#!/usr/bin/env python3
"""dantrel-replay --html over long recordings: the page's size, the time to
write it beside the time --svg takes for the same recording, and the time
headless Chromium (network off) takes from loading the page to showing its
first frame. Recordings of 1, 10 and 28 minutes at 30 frames a second, with
one or two people moving their arms; the 28-minute one also with a
[MOTION] and a [SERVO] section (three replays in the page).

Usage: bench/html_page.py [--native DIR] [--minutes 1,10,28] [--runs R]
Figures only.
"""

import argparse
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import urllib.parse

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
sys.path.insert(0, os.path.join(SOURCE, "tests", "e2e"))
os.environ.setdefault("DANTREL_SOURCE", SOURCE)

import browser_support  # noqa: E402
import pose_support as ps  # noqa: E402
from test_replay_html import posed  # noqa: E402


def write_recording(path, minutes, people):
    frames = int(minutes * 60 * 30)
    cycle = []
    for k in range(300):
        t = k / 30.0
        bodies = []
        for person in range(people):
            joints = posed(60 + 25 * math.sin(0.7 * t + person), 40 + 30 * math.sin(1.3 * t), -70 + 20 * math.sin(t),
                           120, 180, 10, -10)
            bodies.append(ps.body_bytes(ps.TRACKED, [(x + 0.8 * person, y, z + 0.5 * person) for x, y, z in joints]))
        cycle.append(b"".join(bodies) + ps.body_bytes(0) * (6 - people))
    with open(path, "wb") as f:
        for number in range(frames):
            f.write(struct.pack("<Q40x", 5000 + number * 100 // 3) + cycle[number % len(cycle)])
    return frames


def best(command, runs):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
        times.append(time.perf_counter() - start)
    return min(times)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--native", default=os.path.join(SOURCE, "build", "native"))
    parser.add_argument("--minutes", default="1,10,28")
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    replay = os.path.join(args.native, "bin", "dantrel-replay")
    if not os.path.isfile(replay):
        sys.exit("html_page: %s is not built" % replay)
    browser_ok = browser_support.chromium_path() is not None
    folder = tempfile.mkdtemp(prefix="dantrel-bench-html-")
    settings = os.path.join(folder, "Quorvel.ini")
    with open(settings, "w") as f:
        f.write("[MOTION]\nENABLED=1\n[SERVO]\nTRIM_16=50\n")
    print("%-9s %-7s %-9s %8s %10s %10s %9s %10s" % ("minutes", "people", "settings", "frames", "svg s", "html s",
                                                   "page MB", "open s"))
    try:
        browser = browser_support.Browser().__enter__() if browser_ok else None
        for minutes in [float(m) for m in args.minutes.split(",")]:
            for people, extra in ((1, []), (2, []), (1, ["--settings", settings])):
                if extra and minutes != max(float(m) for m in args.minutes.split(",")):
                    continue
                recording = os.path.join(folder, "take.rec")
                frames = write_recording(recording, minutes, people)
                svg = best([replay, "--svg", os.path.join(folder, "take.svg")] + extra + [recording], args.runs)
                page = os.path.join(folder, "take.html")
                status = subprocess.run([replay, "--html", page] + extra + [recording], stderr=subprocess.PIPE)
                if status.returncode != 0:
                    print("%-9g %-7d %-9s %8d %10.2f %10s %9s %10s   %s" % (
                        minutes, people, "yes" if extra else "no", frames, svg, "refused", "-", "-",
                        status.stderr.decode().strip()))
                    continue
                html = best([replay, "--html", page] + extra + [recording], args.runs)
                size = os.path.getsize(page) / 1e6
                opened = "-"
                if browser:
                    start = time.perf_counter()
                    browser.open("file://" + urllib.parse.quote(page) + "#frame=0", timeout=120)
                    opened = "%.2f" % (time.perf_counter() - start)
                print("%-9g %-7d %-9s %8d %10.2f %10.2f %9.1f %10s" % (minutes, people, "yes" if extra else "no",
                                                                      frames, svg, html, size, opened))
        if browser:
            browser.__exit__(None, None, None)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
