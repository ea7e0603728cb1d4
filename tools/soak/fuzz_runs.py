#!/usr/bin/env python3
"""Longer fuzz runs than make test makes: the recording reader and
dantrel-replay natively, in the sanitizer tree (build/asan) and under Wine,
and the settings reader under Wine, each over --count cases from --seed (make test
runs seed 1 with 2500 recordings and 1000 settings files; another seed tries new
inputs). Each run prints its summary line and every failing case with the
arguments that make it again alone.

Exit status 1 when a run fails or a fuzz program is missing.

Usage:
  tools/soak/fuzz_runs.py [--build DIR] [--native DIR] [--asan DIR] [--count 5000] [--seed 8]
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

import soak_support as sup


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    sup.add_build_options(parser)
    parser.add_argument("--asan", default=os.path.join(sup.SOURCE, "build", "asan"),
                        help="the sanitizer build tree (default %(default)s)")
    parser.add_argument("--count", type=int, default=5000, help="cases of each run")
    parser.add_argument("--seed", type=int, default=8, help="random seed of the cases")
    args = parser.parse_args(argv)

    common = ["--seed", str(args.seed), "--count", str(args.count)]
    work = tempfile.mkdtemp(prefix="dantrel-recording-fuzz-")
    runs = []
    for tree, name in ((args.native, "native"), (args.asan, "sanitizers")):
        bin_dir = os.path.join(os.path.abspath(tree), "bin")
        runs.append(("recording, %s" % name,
                     [os.path.join(bin_dir, "recording_fuzz")] + common +
                     ["--runs", str(max(1, args.count // 50)), "--replay", os.path.join(bin_dir, "dantrel-replay"),
                      "--work", os.path.join(work, name)]))
    wine_run = os.path.join(sup.SOURCE, "scripts", "wine-run")
    win_bin = os.path.join(os.path.abspath(args.build), "bin")
    runs.append(("recording, Wine (in the process only)",
                 [wine_run, os.path.join(win_bin, "recording_fuzz.exe")] + common +
                 ["--runs", "0", "--work", "Z:" + os.path.join(work, "wine").replace("/", "\\")]))
    runs.append(("settings, Wine", [wine_run, os.path.join(os.path.abspath(args.build), "bin", "settings_fuzz.exe")] +
                 common))

    failed = False
    for title, command in runs:
        program = command[1] if command[0] == wine_run else command[0]
        print("-- %s" % title)
        sys.stdout.flush()
        if not os.path.isfile(program):
            print("missing %s: build that tree first" % program)
            failed = True
            continue
        began = time.monotonic()
        code = subprocess.call(command)
        print("   %s in %.0f s" % ("passed" if code == 0 else "FAILED (status %d)" % code, time.monotonic() - began))
        failed = failed or code != 0
    if not failed:
        shutil.rmtree(work, ignore_errors=True)
    else:
        print("failing recordings are kept in %s" % work)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
