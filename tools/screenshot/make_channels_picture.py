#!/usr/bin/env python3
"""Makes docs/channels.png, the README's picture of the demo recording's
servo channels: `dantrel-genrec` writes the demo routine (the recording the
stand-in sensor plays), `dantrel-replay --svg` draws it, and rsvg-convert
(Debian's librsvg2-bin) turns the SVG into a PNG.

  python3 tools/screenshot/make_channels_picture.py [--build DIR] [--out PATH] [--svg PATH]

--build is the native build tree (default build/native); --svg keeps the
SVG as well.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.abspath(os.path.join(HERE, "..", ".."))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(SOURCE, "build", "native"),
                        help="the native build tree (default build/native)")
    parser.add_argument("--out", default=os.path.join(SOURCE, "docs", "channels.png"))
    parser.add_argument("--svg", help="also keep the SVG here")
    args = parser.parse_args()

    genrec = os.path.join(args.build, "bin", "dantrel-genrec")
    replay = os.path.join(args.build, "bin", "dantrel-replay")
    for tool in (genrec, replay):
        if not os.path.isfile(tool):
            sys.exit("make_channels_picture: %s is not built (make build)" % tool)
    rsvg = shutil.which("rsvg-convert")
    if not rsvg:
        sys.exit("make_channels_picture: rsvg-convert is missing (make setup installs librsvg2-bin)")

    folder = tempfile.mkdtemp(prefix="dantrel-channels-")
    try:
        recording = os.path.join(folder, "demo.rec")
        svg = os.path.join(folder, "demo-channels.svg")
        subprocess.run([genrec, "--output", recording], check=True)
        subprocess.run([replay, "--svg", svg, recording], check=True)
        subprocess.run([rsvg, "--background-color", "white", svg, "-o", args.out], check=True)
        if args.svg:
            shutil.copy(svg, args.svg)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    print("make_channels_picture: wrote %s" % args.out)


if __name__ == "__main__":
    main()
