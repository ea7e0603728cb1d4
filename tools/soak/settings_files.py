#!/usr/bin/env python3
"""Hostile settings files: Dantrel.exe started on .\\Quorvel.ini files of
random bytes, huge values and very long lines (100 kB lines, numbers of 40
and of 100 000 digits, NUL bytes, UTF-16 and UTF-8 files with and without a
byte order mark, a DIRECTORY of 10 000 characters, 20 000 keys), made from
a fixed random seed (printed).

The stand-in plays one tracked person at 5 frames per second, so the values
the program took can be seen from outside: the "Seated" box (SEATED_MODE),
the speed byte of SERVO.LOG (SERVO_SPEED), and the folder SERVO.LOG went to
(DIRECTORY: the working folder has both "ADDON" and ".ADDON"; the default
"." gives ".ADDON"). Where a file can give a TYPE of 2, CARD_URL names a
closed loopback port, so the boxes come at once; they are pressed away.

Conditions for every file (exit status 1 when one fails):
  - no crash: the window appears and its status line has its text;
  - the values seen are the defaults, or those a file states readably, as
    listed with each case (cases whose reading is the platform's own choice,
    such as a 40-digit number, accept what comes and print it);
  - the program closes with exit code 0 and the file then holds
    SEATED_MODE in its KINECT section, "1" or "0" as the box was.

Usage:
  tools/soak/settings_files.py [--build DIR] [--native DIR] [--seed 8] [--cases name,...]
"""

import argparse
import os
import random
import re
import socket
import sys
import time

import soak_support as sup

DEFAULTS = (0, 30, ".ADDON")  # seated, speed byte, folder of SERVO.LOG
ANY = None
SEATED_CONTROL = 1012
STATUS_CONTROL = -1


def closed_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def ini(*lines):
    return "".join(line + "\r\n" for line in lines)


def cases(seed, card_url):
    """(name, file bytes, acceptable outcomes or ANY, what it shows), all from one seed."""
    rng = random.Random(seed)
    card = "CARD_URL=" + card_url
    readable = ini("[KINECT]", "SEATED_MODE=1", "[REMOTE]", "SERVO_SPEED=77", "TYPE=1", "DIRECTORY=.\\", card)
    printable = "".join(rng.choice("abcXYZ019=[]; \t.\\-") for _ in range(60000))
    printable_lines = "\r\n".join(printable[i:i + rng.randint(1, 120)] for i in range(0, len(printable), 120))
    forty = "".join(rng.choice("123456789") for _ in range(40))
    forty_type = "1" + "".join(rng.choice("13579") for _ in range(39))
    long_directory = "C:\\" + "d" * 10000 + "\\"
    many = ini("[REMOTE]", *("KEY%05d=%d" % (n, rng.randint(0, 1 << 30)) for n in range(20000)))
    utf = ini("[KINECT]", "SEATED_MODE=1", "[REMOTE]", "SERVO_SPEED=55", "DIRECTORY=.\\", card)
    return [
        ("random-4k", rng.randbytes(4096), [DEFAULTS], "4 KiB of random bytes"),
        ("random-1m", rng.randbytes(1 << 20), [DEFAULTS], "1 MiB of random bytes"),
        ("random-then-keys", rng.randbytes(4096) + b"\r\n" + readable.encode("ascii"),
         [(1, 77, "ADDON"), DEFAULTS], "random bytes, then readable keys (read, or lost behind a NUL)"),
        ("printable-junk", printable_lines.encode("ascii"), [DEFAULTS], "2 000 lines of printable junk"),
        ("long-lines", ini(";" + "x" * 100000, "y" * 100000, "[KINECT]", "SEATED_MODE=1", "[REMOTE]",
                           "SERVO_TORQUE=" + "7" * 100000, "SERVO_SPEED=42", "K" * 100000 + "=v",
                           "DIRECTORY=.\\", card).encode("ascii"),
         [(1, 42, "ADDON")], "100 kB comment, line, key and value of 100 000 digits around good keys"),
        ("long-section", ini("[" + "S" * 100000 + "]", "SEATED_MODE=1", "[KINECT]", "SEATED_MODE=0", "[REMOTE]",
                             "SERVO_SPEED=43", "DIRECTORY=.\\", card).encode("ascii"),
         [(0, 43, "ADDON")], "a section name of 100 000 characters"),
        ("forty-digits", ini("[KINECT]", "SEATED_MODE=" + forty, "[REMOTE]", "SERVO_SPEED=" + forty,
                             "SERVO_TORQUE=" + forty, "TYPE=" + forty_type, "DIRECTORY=.\\", card).encode("ascii"),
         ANY, "every number 40 digits long"),
        ("long-directory", ini("[KINECT]", "SEATED_MODE=1", "[REMOTE]", "SERVO_SPEED=44",
                               "DIRECTORY=" + long_directory, card).encode("ascii"),
         [(1, None, None)], "a DIRECTORY of 10 000 characters: cut to 259, no file written"),
        ("nul-in-values", b"[KINECT]\r\nSEATED_MODE=1\x00junk\r\n[REMOTE]\r\nSERVO_SPEED=4\x005\r\n"
                          b"DIRECTORY=.\\\r\n" + card.encode("ascii") + b"\r\n", ANY, "NUL bytes inside values"),
        ("nul-first", b"\x00" + readable.encode("ascii"), [(1, 77, "ADDON"), (0, 77, "ADDON"), DEFAULTS],
         "a NUL byte, then good keys (the first section may be lost)"),
        ("nul-only", bytes(65536), [DEFAULTS], "64 KiB of NUL bytes"),
        ("utf16-le-bom", b"\xff\xfe" + utf.encode("utf-16-le"), [(1, 55, "ADDON")], "UTF-16 LE with its BOM"),
        ("utf16-be-bom", b"\xfe\xff" + utf.encode("utf-16-be"), [(1, 55, "ADDON"), DEFAULTS],
         "UTF-16 BE with its BOM"),
        ("utf16-le-plain", utf.encode("utf-16-le"), [(1, 55, "ADDON"), DEFAULTS], "UTF-16 LE without a BOM"),
        ("utf8-bom", b"\xef\xbb\xbf" + utf.encode("ascii"), [(1, 55, "ADDON")], "UTF-8 with its BOM"),
        ("many-keys", (many + ini("SERVO_SPEED=99", "DIRECTORY=.\\", card, "[KINECT]", "SEATED_MODE=1"))
         .encode("ascii"), [(1, 99, "ADDON")], "20 000 keys before the good ones"),
        ("odd-numbers", ini("[KINECT]", "  SEATED_MODE =  1  ", "[REMOTE]", "SERVO_SPEED=-1", "TYPE=+1",
                            "DIRECTORY=.\\", card).encode("ascii"),
         [(1, 255, "ADDON")], "spaces around a key, -1 and +1"),
    ]


def one_body_recording(env, path):
    ss = env.ss
    return ss.write_recording(path, [[ss.TRACKED, 0, 0, 0, 0, 0]])


def decode(data):
    if data.startswith(b"\xff\xfe"):
        return data[2:].decode("utf-16-le", "replace")
    if data.startswith(b"\xfe\xff"):
        return data[2:].decode("utf-16-be", "replace")
    if data.startswith(b"\xef\xbb\xbf"):
        return data[3:].decode("utf-8", "replace")
    return data.decode("latin-1")


def saved_seated_mode(path):
    """The SEATED_MODE values in KINECT sections of the file, as written back."""
    try:
        with open(path, "rb") as f:
            text = decode(f.read())
    except OSError:
        return []
    values = []
    section = None
    for line in re.split(r"\r\n|\n|\r", text):
        stripped = line.strip()
        if stripped.startswith("[") and "]" in stripped:
            section = stripped[1:stripped.index("]")].strip().upper()
        elif section == "KINECT" and "=" in stripped:
            key, _, value = stripped.partition("=")
            if key.strip().upper() == "SEATED_MODE":
                # The platform reads a value up to a NUL byte, and leaves
                # a value that reads the same as it was.
                values.append(value.split("\x00", 1)[0].strip())
    return values


def output_seen(work):
    """(folder of SERVO.LOG or None, its speed byte or None)."""
    for folder in ("ADDON", ".ADDON"):
        path = os.path.join(work, folder, "SERVO.LOG")
        if os.path.isfile(path):
            with open(path, "rb") as f:
                data = f.read()
            return folder, (data[0] if data else None)
    return None, None


def stray_files(work):
    """Files the program made in the working folder outside ADDON and .ADDON."""
    known = {"Quorvel.ini", "Kinect10.dll", "one.rec", "standin.txt", "calls.txt", "ADDON", ".ADDON"}
    return sorted(name for name in os.listdir(work) if name not in known)


def run_case(env, session, name, data, accepted, what):
    ss = env.ss
    work = session.make_workdir("settings-" + name)
    for folder in ("ADDON", ".ADDON"):
        os.makedirs(os.path.join(work, folder))
    with open(os.path.join(work, "Quorvel.ini"), "wb") as f:
        f.write(data)
    one_body_recording(env, os.path.join(work, "one.rec"))
    script = ss.write_script(work, recording="one.rec", fps=5)
    failures = []
    start = time.monotonic()
    app = session.start_app(work, standin=script)
    seated = status = None
    with sup.BoxPresser(session, start) as presser:
        try:
            info = app.wait_window(timeout=90)
            controls = {c["id"]: c for c in info.get("controls", [])}
            seated = controls.get(SEATED_CONTROL, {}).get("check")
            status = controls.get(STATUS_CONTROL, {}).get("text")
            ss.wait_for_calls(work, lambda lines: len(ss.fetched_frames(lines)) >= 3, 60, "three frames")
        except env.harness.HarnessError as error:
            failures.append("%s: %s" % (name, error))
        folder, speed = output_seen(work)
        code = sup.close_or_kill(env, session, app, work) if app.running() else app.process.returncode
    saved = saved_seated_mode(os.path.join(work, "Quorvel.ini"))
    seen = (seated, speed, folder)
    print("%-16s %-4s %-6s %-6s %-7s %-5s %-9s %-5s %s" % (
        name, "-" if seated is None else seated, "-" if speed is None else speed, folder or "none",
        "-" if code is None else code, presser.count(), "/".join(saved) or "none",
        "ok" if status else "EMPTY", what))
    if not status:
        failures.append("%s: the status line has no text" % name)
    if accepted is not ANY and seen not in accepted:
        failures.append("%s: seated %s, speed %s, output in %s; expected one of %s" % (name, seated, speed, folder,
                                                                                    accepted))
    if code != 0:
        failures.append("%s: exit code %s" % (name, code))
    if seated is not None and str(seated) not in saved:
        failures.append("%s: SEATED_MODE written back as %s, the box was %s" % (name, saved or "nothing", seated))
    stray = stray_files(work)
    if stray:
        print("  files made beside the settings: %s" % stray)
    return failures


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    sup.add_build_options(parser)
    parser.add_argument("--seed", type=int, default=8)
    parser.add_argument("--cases", help="names of the cases to run, comma-separated (default: all)")
    args = parser.parse_args(argv)
    sup.end_on_sigterm()
    env = sup.load(args.build)
    session = sup.open_session(env)
    failures = []
    try:
        card_url = "http://127.0.0.1:%d/upload.cgi" % closed_port()
        chosen = cases(args.seed, card_url)
        if args.cases:
            names = args.cases.split(",")
            chosen = [c for c in chosen if c[0] in names]
        print("settings files: %d cases from random seed %d; one tracked person at 5 fps; CARD_URL %s"
              % (len(chosen), args.seed, card_url))
        print("%-16s %-4s %-6s %-6s %-7s %-5s %-9s %-5s %s" % ("case", "seat", "speed", "output", "exit",
                                                              "boxes", "saved", "status", "file"))
        for name, data, accepted, what in chosen:
            failures += run_case(env, session, name, data, accepted, what)
            sys.stdout.flush()
    finally:
        session.__exit__(None, None, None)
    for failure in failures:
        print("FAILED: " + failure)
    print("settings files: %s" % ("PASS" if not failures else "FAIL"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
