#!/usr/bin/env python3
"""make soak: the endurance and fault runs of Dantrel.exe under Wine, one
after the other, each printing what it saw:

  settings   hostile settings files (settings_files.py)
  fuzz       longer fuzz runs of the readers, natively, with sanitizers and
             under Wine (fuzz_runs.py; --fuzz-count cases each)
  hostile    a hostile card, each behaviour once (hostile_runs.py)
  outage     the card double silent for 30 s in a card run (card_outage.py)
  endurance  --minutes (default 10) at 30 fps with two tracked people
             (endurance.py)
  endurance-link  the same with the card double, FOLLOW=1 and LINK=1
             (endurance.py --card-link)

Exit status 1 when any of them saw the program crash or hang or a condition
it states fail; the figures are printed either way. About 29 minutes with
the defaults.

Usage:
  tools/soak/soak.py [--build DIR] [--native DIR] [--minutes 10] [--seed 8] [--fuzz-count 5000]
                     [--only settings,fuzz,hostile,...]
"""

import argparse
import os
import subprocess
import sys
import time

import soak_support as sup

HERE = os.path.dirname(os.path.abspath(__file__))
RUNS = ("settings", "fuzz", "hostile", "outage", "endurance", "endurance-link")
SCRIPTS = {"settings": "settings_files.py", "fuzz": "fuzz_runs.py", "hostile": "hostile_runs.py",
           "outage": "card_outage.py", "endurance": "endurance.py", "endurance-link": "endurance.py"}


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    sup.add_build_options(parser)
    parser.add_argument("--minutes", type=float, default=10.0, help="length of the endurance run")
    parser.add_argument("--seed", type=int, default=8, help="random seed of the settings files")
    parser.add_argument("--fuzz-count", type=int, default=5000, help="cases of each fuzz run")
    parser.add_argument("--only", default=",".join(RUNS), help="runs to make, comma-separated")
    args = parser.parse_args(argv)
    chosen = [r for r in args.only.split(",") if r]
    unknown = [r for r in chosen if r not in RUNS]
    if unknown:
        parser.error("unknown runs: %s (known: %s)" % (", ".join(unknown), ", ".join(RUNS)))

    common = ["--build", os.path.abspath(args.build), "--native", os.path.abspath(args.native)]
    extra = {"settings": ["--seed", str(args.seed)], "fuzz": ["--seed", str(args.seed), "--count", str(args.fuzz_count)],
             "endurance": ["--minutes", str(args.minutes)],
             "endurance-link": ["--minutes", str(args.minutes), "--card-link"]}
    results = []
    started = time.monotonic()
    for run in chosen:
        print("== %s" % run)
        sys.stdout.flush()
        began = time.monotonic()
        code = subprocess.call([sys.executable, os.path.join(HERE, SCRIPTS[run])] + common + extra.get(run, []))
        results.append((run, code, time.monotonic() - began))
        print()
    print("== soak summary")
    for run, code, seconds in results:
        print("%-14s %-5s %5.0f s" % (run, "PASS" if code == 0 else "FAIL", seconds))
    print("all runs: %.0f s" % (time.monotonic() - started))
    return 0 if all(code == 0 for _, code, _ in results) else 1


if __name__ == "__main__":
    sys.exit(main())
