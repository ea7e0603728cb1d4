#!/usr/bin/env python3
"""The demo: Dantrel.exe under Wine with the stand-in sensor playing the
bundled demo recording, in a demo folder of its own.

It runs in the user's X display when DISPLAY is set, else in an Xvfb of its
own, for a fixed time or until the window is closed; then it prints where
the output went, the last "SERVO.LOG" decoded channel by channel, and the
path of a screenshot.

  python3 tools/demo/demo.py [--seconds N] [--card] [--folder DIR]

--card uses the card double on the loopback address as the FlashAir card.
"""

import argparse
import os
import shutil
import struct
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.abspath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "tests", "e2e"))

import harness  # noqa: E402

# Channel, what it follows (as the servo frame documents it).
CHANNELS = [
    (1, "right thigh (standing)"), (2, "template"), (3, "template"), (4, "template"),
    (5, "right thigh mirrored (standing)"), (6, "left thigh (standing)"), (7, "template"), (8, "template"),
    (9, "template"), (10, "left thigh mirrored (standing)"), (11, "shoulder turn (standing)"),
    (12, "head lean"), (13, "template"), (14, "template"), (15, "right upper arm pitch"),
    (16, "right shoulder"), (17, "right elbow"), (18, "left upper arm pitch"), (19, "left shoulder"),
    (20, "left elbow"),
]

SETTINGS = """; Dantrel demo settings
[KINECT]
SEATED_MODE=0

[REMOTE]
SERVO_SPEED=30
SERVO_TORQUE=25
TYPE={type}
DIRECTORY=.\\
CARD_URL={card_url}
"""


def decode(frame):
    words = struct.unpack("<64h", frame)
    lines = ["speed byte %d" % frame[0], "channel  degrees  follows"]
    for number, follows in CHANNELS:
        lines.append("%7d  %7.1f  %s" % (number, words[number] / 10.0, follows))
    return "\n".join(lines)


def prepare_folder(folder, card_url):
    os.makedirs(os.path.join(folder, "ADDON"), exist_ok=True)
    for name in ("SERVO.LOG", "REMOTE.LOG"):
        path = os.path.join(folder, "ADDON", name)
        if os.path.exists(path):
            os.remove(path)
    with open(os.path.join(folder, "Quorvel.ini"), "w", newline="\r\n") as f:
        f.write(SETTINGS.format(type=2 if card_url else 1, card_url=card_url or "http://flashair/upload.cgi"))


def start_card_double(folder):
    script = os.path.join(SOURCE, "tests", "carddouble", "carddouble.py")
    if not os.path.isfile(script):
        sys.exit("demo: the card double is not there (%s)" % script)
    store = os.path.join(folder, "card")
    shutil.rmtree(store, ignore_errors=True)
    os.makedirs(store)
    record = os.path.join(folder, "card-requests")
    shutil.rmtree(record, ignore_errors=True)
    process = subprocess.Popen([sys.executable, script, "--port", "0", "--root", store, "--record", record],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    line = process.stdout.readline()
    if not line.startswith("PORT"):
        sys.exit("demo: the card double did not start")
    port = int(line.split()[1])
    return process, store, "http://127.0.0.1:%d/upload.cgi" % port


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--seconds", type=float, default=float(os.environ.get("DANTREL_DEMO_SECONDS", 20)))
    parser.add_argument("--card", action="store_true", help="upload to the card double instead of a folder")
    parser.add_argument("--folder", default=os.path.join(SOURCE, "demo"))
    args = parser.parse_args()

    folder = os.path.abspath(args.folder)
    os.makedirs(folder, exist_ok=True)
    card = card_store = card_url = None
    if args.card:
        card, card_store, card_url = start_card_double(folder)
    prepare_folder(folder, card_url)

    display = os.environ.get("DISPLAY") or None
    prefix = os.path.join(SOURCE, "build", "demo-prefix")
    fresh_prefix = not os.path.isdir(prefix)
    shot = os.path.join(folder, "screenshot.png")
    with harness.WineSession(display=display, prefix=prefix) as session:
        if fresh_prefix:
            # Software Vulkan presents Direct2D through GDI, so the skeleton
            # shows on any X display and in a plain screenshot.
            session.wine(["reg", "add", r"HKCU\Software\Wine\Direct3D", "/v", "renderer", "/t", "REG_SZ",
                          "/d", "vulkan", "/f"])
        print("demo: folder %s, %s" % (folder, "display " + display if display else "a virtual display of its own"))
        app = session.start_app(folder, standin=True)
        app.wait_window(60)
        deadline = time.monotonic() + args.seconds
        while time.monotonic() < deadline and app.running():
            time.sleep(0.2)
        last = None
        servo = os.path.join(card_store if card else folder, "ADDON", "SERVO.LOG")
        if app.running():
            session.screenshot(shot)
            if not display:
                # Only the dialog, from its window rectangle.
                left, top, right, bottom = session.probe("window")["window_rect"]
                subprocess.run(["/usr/bin/convert", shot, "-crop", "%dx%d+%d+%d" % (right - left, bottom - top,
                                max(0, left), max(0, top)), "+repage", shot], check=True)
            if os.path.isfile(servo):
                with open(servo, "rb") as f:
                    last = f.read()
            code = app.close_and_wait(60)
        else:
            code = app.wait_exit(10)
            shot = None
        print("demo: Dantrel.exe ended with exit code %s" % code)

    if card:
        card.terminate()
        card.wait(10)
        print("demo: output went to the card double; its files are under %s" % card_store)
    else:
        print("demo: output went to %s" % os.path.join(folder, "ADDON"))
    if last and len(last) == 128 and any(last):
        print("demo: last servo frame before the window closed:")
        print(decode(last))
    else:
        print("demo: no servo frame was written")
    if shot:
        print("demo: screenshot %s" % shot)


if __name__ == "__main__":
    main()
