"""Helpers for the FlashAir tests: the card double (tests/carddouble) run as a
process of its own, its raw request records parsed back, the bodies the
program must send, and the settings that point the program at the double.
"""

import os
import signal
import socket
import subprocess
import sys
import tempfile
import time

from harness import EXE, SOURCE, WineSession, wait_for  # noqa: F401 (re-exported)

DOUBLE = os.path.join(SOURCE, "tests", "carddouble", "carddouble.py")
BOUNDARY = b"=" * 24
UPLOAD_HEADER = b"Content-Type: multipart/form-data;boundary=" + BOUNDARY
DIRECTORY_TARGET = "/upload.cgi?WRITEPROTECT=OFF&UPDIR=/ADDON"
# The program's time-out for each request (connect, send and receive).
CARD_TIMEOUT = 5.0
MESSAGE_FORMAT = "FlashAir\u3068\u306e\u901a\u4fe1\u306b\u5931\u6557\u3057\u307e\u3057\u305f[%s]"

START_MARKER = bytes([0xFE, 0xFF, 0x8B, 0x03]) + bytes(12)
STOP_MARKER = bytes(16)
SERVO_RESET = bytes(128)


def upload_body(name, content):
    """The multipart body the program sends for one file, byte for byte."""
    delimiter = b"--" + BOUNDARY + b"\r\n"
    return (delimiter +
            b'Content-Disposition: form-data; name="upload.cgi";filename="' + name.encode("ascii") + b'"\r\n' +
            delimiter + b"\r\n" + content + b"\r\n--" + BOUNDARY + b"--\r\n")


class Request:
    """One recorded request, parsed from its raw bytes."""

    def __init__(self, number, raw, arrived):
        self.number = number
        self.raw = raw
        self.arrived = arrived  # time.time() of the double when it was complete
        head, _, self.body = raw.partition(b"\r\n\r\n")
        lines = head.split(b"\r\n")
        self.request_line = lines[0].decode("latin-1")
        self.method, self.target, self.version = (self.request_line.split(" ") + ["", "", ""])[:3]
        self.header_lines = lines[1:]
        self.headers = []
        for line in self.header_lines:
            name, _, value = line.decode("latin-1").partition(":")
            self.headers.append((name.strip().lower(), value.strip()))

    def header_values(self, name):
        return [value for key, value in self.headers if key == name.lower()]

    def upload(self):
        """(file name, content) of an upload, as the card would take it."""
        name = self.body.split(b'filename="', 1)[1].split(b'"', 1)[0].decode("latin-1")
        start = self.body.index(b"\r\n\r\n") + 4
        end = self.body.rindex(b"\r\n--" + BOUNDARY + b"--\r\n")
        return name, self.body[start:end]

    def __repr__(self):
        return "<%04d %s>" % (self.number, self.request_line)


class CardDouble:
    """The double in a folder of its own: card root, request records and the
    control file. Ends the process it started when closed."""

    def __init__(self, mode="success", service_ms=0, keep_alive=False):
        self.folder = tempfile.mkdtemp(prefix="dantrel-card-")
        self.root = os.path.join(self.folder, "card")
        self.record = os.path.join(self.folder, "requests")
        self.control = os.path.join(self.folder, "mode")
        self.set_mode(mode)
        self.process = subprocess.Popen(
            [sys.executable, DOUBLE, "--port", "0", "--root", self.root, "--record", self.record,
             "--control", self.control, "--service-ms", str(service_ms)] + (["--keep-alive"] if keep_alive else []),
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        line = self.process.stdout.readline()
        if not line.startswith("PORT "):
            self.close()
            raise RuntimeError("the card double did not start: %r" % line)
        self.port = int(line.split()[1])

    def url(self):
        return "http://127.0.0.1:%d/upload.cgi" % self.port

    def set_mode(self, mode):
        """Takes effect for every connection accepted from now on."""
        temporary = self.control + ".new"
        with open(temporary, "w") as out:
            out.write(mode + "\n")
        os.replace(temporary, self.control)

    def go_silent(self):
        """The card stops answering, on kept connections too (its wireless
        dropped); come_back() ends it."""
        self.set_mode("silent")

    def come_back(self, mode="success"):
        self.set_mode(mode)

    def connections(self):
        """{request number: number of the connection it came on}."""
        found = {}
        log = os.path.join(self.record, "connections.log")
        if os.path.isfile(log):
            with open(log) as source:
                for line in source:
                    name, number = line.split()
                    found[int(name[:4])] = int(number)
        return found

    def requests(self):
        """Every recorded request, in arrival order."""
        arrivals = {}
        log = os.path.join(self.record, "requests.log")
        if os.path.isfile(log):
            with open(log) as source:
                for line in source:
                    fields = line.split()
                    arrivals[fields[0]] = float(fields[1])
        found = []
        for name in sorted(os.listdir(self.record)) if os.path.isdir(self.record) else []:
            if name.endswith(".http") and name in arrivals:
                with open(os.path.join(self.record, name), "rb") as source:
                    found.append(Request(int(name[:4]), source.read(), arrivals[name]))
        return found

    def uploads(self):
        return [request.upload() for request in self.requests() if request.method == "POST"]

    def wait_requests(self, count, timeout=30):
        return wait_for(lambda: len(self.requests()) >= count and self.requests(), timeout,
                        "%d requests at the card double" % count)

    def stored(self, name):
        """A file as the card stored it in its ADDON folder, or None."""
        path = os.path.join(self.root, "ADDON", name)
        if not os.path.isfile(path):
            return None
        with open(path, "rb") as source:
            return source.read()

    def close(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(timeout=10)
        if self.process.stdout:
            self.process.stdout.close()
        if not os.environ.get("DANTREL_KEEP_E2E"):
            subprocess.run(["rm", "-rf", self.folder])


def closed_port_url():
    """A card URL on a loopback port that nothing listens on."""
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        port = probe.getsockname()[1]
    return "http://127.0.0.1:%d/upload.cgi" % port


def write_card_settings(work, card_url, extra=""):
    """.\\Quorvel.ini with output type 2 and the card's address."""
    text = "[REMOTE]\r\nTYPE=2\r\nCARD_URL=%s\r\n%s" % (card_url, extra.replace("\n", "\r\n"))
    with open(os.path.join(work, "Quorvel.ini"), "wb") as out:
        out.write(text.encode("ascii"))


def local_files(work):
    """Every file and folder in the working folder apart from the settings
    file and the stand-in's own files."""
    skip = {"Quorvel.ini", "Kinect10.dll"}
    found = []
    for folder, dirs, files in os.walk(work):
        for name in dirs + files:
            path = os.path.relpath(os.path.join(folder, name), work)
            if path not in skip:
                found.append(path)
    return sorted(found)


def window_visible(session):
    info = session.probe("window")
    return bool(info.get("hwnd") and info.get("visible"))


def wait_box(session, timeout, what="a message box"):
    """Waits for a message box of the program; returns it."""
    return wait_for(lambda: session.message_box(), timeout, what)


def press_ok(session, box):
    """Presses OK on a box as a person would. The pointer is moved off first:
    boxes of the same size come up at the same place, and a synced pointer
    move to where the pointer already is waits for motion that never comes."""
    session.xdotool("mousemove", 1, 1)
    session.press_message_box_ok(box)


def expected_caption():
    """The executable's full path as the program reads it under Wine."""
    return WineSession.winpath(EXE)


def same_path(a, b):
    return a.replace("/", "\\").lower() == b.replace("/", "\\").lower()


def monotonic():
    return time.monotonic()
