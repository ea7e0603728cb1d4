"""Helpers for the record-and-play tests: recordings made with dantrel-genrec,
the recordings a run leaves in its RECORD folder, dantrel-play run under
the session's Wine, and the servo frames written to a local SERVO.LOG
caught one by one as they are written.
"""

import ctypes
import ctypes.util
import os
import re
import select
import struct
import subprocess
import threading
import time

import card_support
import output_support
from harness import BUILD
from pose_support import NATIVE_BUILD

PLAY_EXE = os.path.join(BUILD, "bin", "dantrel-play.exe")
GENREC = os.path.join(NATIVE_BUILD, "bin", "dantrel-genrec")
FRAME_BYTES = 2664
RECORDING_NAME = re.compile(r"^\d{8}-\d{6}(-\d+)?\.skel$")


def genrec(path, *args):
    subprocess.run([GENREC, "--output", path] + list(args), check=True, stdout=subprocess.DEVNULL)
    return path


def read_frames(path):
    with open(path, "rb") as f:
        data = f.read()
    assert len(data) % FRAME_BYTES == 0, len(data)
    return [data[i:i + FRAME_BYTES] for i in range(0, len(data), FRAME_BYTES)]


def write_frames(path, frames):
    with open(path, "wb") as f:
        f.write(b"".join(frames))
    return path


def stamp_ms(frame):
    return struct.unpack_from("<Q", frame, 0)[0]


def recordings(folder):
    """The recordings in a RECORD folder, by name."""
    return sorted(name for name in os.listdir(folder) if RECORDING_NAME.match(name))


def write_ini(work, lines):
    with open(os.path.join(work, "Quorvel.ini"), "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode("ascii"))


def start_recorded_run(test, recording, name, fps, kinect=(), remote=(), script_lines=""):
    """The program on the stand-in playing recording once at fps, with
    RECORD set to a folder of its own (and the other lines given: script_lines
    are more lines of the stand-in's script) and a new card double as the
    card. Returns (app, work, recordings folder, card)."""
    s = test.session
    card = card_support.CardDouble()
    test.addCleanup(card.close)
    work = s.make_workdir(name)
    folder = s.make_workdir(name + "-recordings")
    script = os.path.join(work, "standin.txt")
    with open(script, "w") as f:
        f.write("recording = %s\nfps = %d\nloop = no\ncalls = calls.txt\n" % (s.winpath(recording), fps))
        f.write(script_lines)
    write_ini(work, ["[KINECT]", "RECORD=%s\\" % s.winpath(folder)] + list(kinect) +
              ["[REMOTE]", "TYPE=2", "CARD_URL=%s" % card.url()] + list(remote))
    return s.start_app(work, standin=script), work, folder, card


def run_play(session, work, args, timeout=120):
    """Runs dantrel-play.exe in work to its end; returns (status, stdout, stderr)."""
    process = start_play(session, work, args)
    out, err = process.communicate(timeout=timeout)
    return process.returncode, out.decode("utf-8", "replace"), err.decode("utf-8", "replace")


def start_play(session, work, args):
    return session.run_windows_program(PLAY_EXE, list(args), cwd=work, stdout=subprocess.PIPE,
                                       stderr=subprocess.PIPE)


class ServoWrites:
    """Every content SERVO.LOG and REMOTE.LOG of a folder take, in order: a
    thread reads the file as soon as the kernel reports each write to it.
    The program writes each file in one call, so each write is read whole
    as long as the next one comes some milliseconds later."""

    def __init__(self, folder):
        libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
        self.fd = libc.inotify_init1(output_support.IN_NONBLOCK | output_support.IN_CLOEXEC)
        if self.fd < 0:
            raise OSError(ctypes.get_errno(), "inotify_init1")
        if libc.inotify_add_watch(self.fd, os.fsencode(folder), output_support.IN_MODIFY) < 0:
            raise OSError(ctypes.get_errno(), "inotify_add_watch " + folder)
        self.folder = folder
        self.contents = []  # (name, bytes, time.time() when read)
        self.lock = threading.Lock()
        self.stopping = False
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        while not self.stopping:
            ready, _, _ = select.select([self.fd], [], [], 0.05)
            if not ready:
                continue
            try:
                data = os.read(self.fd, 65536)
            except BlockingIOError:
                continue
            offset = 0
            while offset < len(data):
                _wd, _mask, _cookie, length = struct.unpack_from("iIII", data, offset)
                offset += 16
                name = data[offset:offset + length].rstrip(b"\0").decode()
                offset += length
                if name in ("SERVO.LOG", "REMOTE.LOG"):
                    with open(os.path.join(self.folder, name), "rb") as f:
                        content = f.read()
                    with self.lock:
                        self.contents.append((name, content, time.time()))

    def writes(self):
        """(name, bytes) of every write so far."""
        with self.lock:
            return [(name, content) for name, content, _t in self.contents]

    def timed_writes(self):
        """(name, bytes, time.time() when it was read) of every write so far."""
        with self.lock:
            return list(self.contents)

    def close(self):
        self.stopping = True
        self.thread.join(timeout=5)
        if self.fd >= 0:
            os.close(self.fd)
            self.fd = -1
