#!/usr/bin/env python3
"""dantrel-replay over a long recording: frames per second, natively and (when
the win32 tree and Wine are there) as dantrel-replay.exe under Wine.

Usage: bench/replay_fps.py [--frames N] [--runs R] [--native DIR] [--win32 DIR]
The recording comes from tools/replay/make_recording.py. Figures only.
"""

import argparse
import importlib.util
import os
import subprocess
import sys
import tempfile
import time

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))


def load_generator():
    path = os.path.join(SOURCE, "tools", "replay", "make_recording.py")
    spec = importlib.util.spec_from_file_location("make_recording", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def best_time(command, runs, output):
    """Best wall time of several runs. Output goes to a file: under Wine,
    writing to /dev/null is several times slower than writing to a file."""
    best = None
    for _ in range(runs):
        start = time.perf_counter()
        with open(output, "wb") as out:
            subprocess.run(command, stdout=out, check=True)
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return best


def main(argv):
    parser = argparse.ArgumentParser(description="dantrel-replay frames per second")
    parser.add_argument("--frames", type=int, default=60000)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--native", default=os.path.join(SOURCE, "build", "native"))
    parser.add_argument("--win32", default=os.path.join(SOURCE, "build", "win32"))
    args = parser.parse_args(argv)

    with tempfile.TemporaryDirectory(prefix="dantrel-replay-fps-") as folder:
        recording = os.path.join(folder, "long.rec")
        with open(recording, "wb") as f:
            f.write(load_generator().build_recording(frames=args.frames, seed=6))
        size_mb = os.path.getsize(recording) / 1e6
        print("recording: %d frames (%.1f MB), best of %d runs" % (args.frames, size_mb, args.runs))
        runners = []
        native = os.path.join(args.native, "bin", "dantrel-replay")
        if os.path.isfile(native):
            runners.append(("native", [native]))
        exe = os.path.join(args.win32, "bin", "dantrel-replay.exe")
        if os.path.isfile(exe):
            wine_run = os.path.join(SOURCE, "scripts", "wine-run")
            # One run first so Wine's start-up is not counted as the tool's.
            subprocess.run([wine_run, exe, "--help"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            runners.append(("wine  ", [wine_run, exe]))
        if not runners:
            print("no dantrel-replay built under %s or %s" % (args.native, args.win32))
            return 1
        output = os.path.join(folder, "out")
        for name, command in runners:
            for form in ([], ["--csv"]):
                seconds = best_time(command + form + [recording], args.runs, output)
                print("%s %-6s %9.0f frames/s  (%.3f s)" % (name, form[0] if form else "binary",
                                                           args.frames / seconds, seconds))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
