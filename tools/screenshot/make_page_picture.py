#!/usr/bin/env python3
"""Makes docs/page.png, the README's picture of dantrel-replay's --html page:
`dantrel-genrec` writes the demo routine (the recording the stand-in sensor
plays), `dantrel-replay --follow --html` makes the page, and headless
Chromium (Debian's chromium, driven as the page's tests drive it, with the
network off) opens it at a frame on a 1366x768 screen, turns its 3-D view by
a drag and takes the picture.

  python3 tools/screenshot/make_page_picture.py [--build DIR] [--out PATH] [--frame N]
                                                 [--arms] [--settings FILE]

--build is the native build tree (default build/native); --frame the frame
the page opens at (default 140: both arms raised sideways, both gates open).
--arms pictures the arm scenes (dantrel-genrec --arms) instead of the demo
routine, and --settings gives the replay a settings file: the README's
pair of a wave above the head without and with SOLVE_ARMS is

  make_page_picture.py --arms --frame 225 --out docs/page-wave.png
  make_page_picture.py --arms --frame 225 --settings solve.ini --out docs/page-wave-solved.png

with "[POSE]" and "SOLVE_ARMS=1" in solve.ini.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.abspath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "tests", "e2e"))

import browser_support  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(SOURCE, "build", "native"),
                        help="the native build tree (default build/native)")
    parser.add_argument("--out", default=os.path.join(SOURCE, "docs", "page.png"))
    parser.add_argument("--frame", type=int, default=140)
    parser.add_argument("--arms", action="store_true", help="the arm scenes instead of the demo routine")
    parser.add_argument("--settings", help="a settings file for the replay")
    args = parser.parse_args()

    genrec = os.path.join(args.build, "bin", "dantrel-genrec")
    replay = os.path.join(args.build, "bin", "dantrel-replay")
    for tool in (genrec, replay):
        if not os.path.isfile(tool):
            sys.exit("make_page_picture: %s is not built (make build)" % tool)
    if not browser_support.chromium_path():
        sys.exit("make_page_picture: chromium is missing (make setup installs it)")

    folder = tempfile.mkdtemp(prefix="dantrel-page-")
    try:
        name = "arms" if args.arms else "demo"
        recording = os.path.join(folder, name + ".rec")
        page = os.path.join(folder, name + ".html")
        subprocess.run([genrec, "--output", recording] + (["--arms"] if args.arms else []), check=True,
                       stdout=subprocess.DEVNULL)
        settings = ["--settings", os.path.abspath(args.settings)] if args.settings else []
        subprocess.run([replay, "--follow"] + settings + ["--html", page, recording], check=True)
        with browser_support.Browser(width=1366, height=768) as browser:
            browser.open("file://" + urllib.parse.quote(page) + "#frame=%d" % args.frame)
            # Turned 40 degrees and looked at a little from above, so that
            # the 3-D view shows its depth.
            start = browser.evaluate("""(() => { const r = document.getElementById('view3d').getBoundingClientRect();
              return [r.x + r.width / 2, r.y + r.height / 2]; })()""")
            browser.drag(start, (start[0] + 80, start[1] + 30))
            if not browser.evaluate("""(() => { const r = document.getElementById('view3d').getBoundingClientRect();
              return r.bottom <= innerHeight && r.right <= innerWidth; })()"""):
                sys.exit("make_page_picture: the 3-D view is not wholly in the picture")
            if browser.problems:
                sys.exit("make_page_picture: the page reported %s" % browser.problems)
            browser.screenshot(args.out)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    print("make_page_picture: wrote %s" % args.out)


if __name__ == "__main__":
    main()
