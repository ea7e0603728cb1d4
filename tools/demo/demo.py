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
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.abspath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "tests", "e2e"))

import harness  # noqa: E402

# dantrel-replay decodes the servo frame; the native build when there is
# one, else the Windows one under the demo's Wine.
REPLAY_NATIVE = os.path.join(SOURCE, "build", "native", "bin", "dantrel-replay")
REPLAY_EXE = os.path.join(harness.BUILD, "bin", "dantrel-replay.exe")

SETTINGS = """; Dantrel demo settings
[KINECT]
SEATED_MODE=0
RECONNECT=1

[REMOTE]
SERVO_SPEED=30
SERVO_TORQUE=25
TYPE={type}
DIRECTORY=.\\
CARD_URL={card_url}

; The recommended settings for driving a robot, as in packaging/Quorvel.ini
[POSE]
SOLVE_ARMS=1
BODY_FRAME=1

[MOTION]
ENABLED=1
MAX_SPEED=900
REST_AFTER=2

[VIEW]
ROBOT=1
"""


def decode(session, path):
    """The servo frame in path as `dantrel-replay --decode` prints it."""
    if os.path.isfile(REPLAY_NATIVE):
        process = subprocess.Popen([REPLAY_NATIVE, "--decode", path], stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE)
    else:
        process = session.run_windows_program(REPLAY_EXE, ["--decode", session.winpath(path)],
                                              stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    out, err = process.communicate(timeout=60)
    if process.returncode != 0:
        return "(dantrel-replay could not decode it: %s)" % err.decode("utf-8", "replace").strip()
    return out.decode("utf-8", "replace").rstrip("\n")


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
        decoded = None
        if last and len(last) == 128 and any(last):
            kept = os.path.join(folder, "last-SERVO.LOG")
            with open(kept, "wb") as f:
                f.write(last)
            decoded = decode(session, kept)

    if card:
        card.terminate()
        card.wait(10)
        print("demo: output went to the card double; its files are under %s" % card_store)
    else:
        print("demo: output went to %s" % os.path.join(folder, "ADDON"))
    if decoded:
        print("demo: last servo frame before the window closed (kept in %s):" % kept)
        print(decoded)
    else:
        print("demo: no servo frame was written")
    if shot:
        print("demo: screenshot %s" % shot)


if __name__ == "__main__":
    main()
