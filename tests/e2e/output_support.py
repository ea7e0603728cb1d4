"""Helpers for the settings and output-file tests: the settings file, the
output files read back byte for byte, and a watch on file changes from
Linux (inotify through ctypes) that records the order in which the program
wrote its files.
"""

import configparser
import ctypes
import ctypes.util
import os
import struct

from harness import BUILD, wait_for

HOLDFILE = os.path.join(BUILD, "bin", "holdfile.exe")

START_MARKER = bytes([0xFE, 0xFF, 0x8B, 0x03]) + bytes(12)
STOP_MARKER = bytes(16)
SERVO_RESET = bytes(128)


def write_settings(work, text):
    """Writes .\\Quorvel.ini with Windows line ends."""
    with open(os.path.join(work, "Quorvel.ini"), "wb") as out:
        out.write(text.replace("\r\n", "\n").replace("\n", "\r\n").encode("ascii"))


def read_settings(work):
    """The settings file as {section: {key: value}}, keys as written."""
    parser = configparser.ConfigParser(interpolation=None, strict=False)
    parser.optionxform = str
    with open(os.path.join(work, "Quorvel.ini"), "rb") as source:
        parser.read_string(source.read().decode("ascii"))
    return {section: dict(parser[section]) for section in parser.sections()}


def read_bytes(path):
    with open(path, "rb") as source:
        return source.read()


def write_bytes(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(data)


def tree(root):
    """Every file and folder under root, as sorted relative paths."""
    found = []
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            found.append(os.path.relpath(os.path.join(folder, name), root))
    return sorted(found)


def start_and_show(session, work, **kwargs):
    """Starts the program in work and waits until its dialog is shown,
    that is after the settings were read and the start marker written."""
    app = session.start_app(work, **kwargs)
    app.wait_window()
    return app


def run_once(session, work, **kwargs):
    """Starts the program, waits for its window, closes it; the exit code."""
    return start_and_show(session, work, **kwargs).close_and_wait()


class Holder:
    """holdfile.exe holding a file open under the session's Wine until stopped."""

    def __init__(self, session, path, mode):
        self.session = session
        folder = session.make_workdir("hold")
        self.ready = os.path.join(folder, "ready")
        self.stop_file = os.path.join(folder, "stop")
        self.process = session.run_windows_program(
            HOLDFILE, [session.winpath(path), mode, session.winpath(self.ready), session.winpath(self.stop_file), "120"],
            cwd=folder)

    def __enter__(self):
        def held():
            if self.process.poll() is not None:
                raise AssertionError("holdfile.exe ended with %s before holding the file" % self.process.returncode)
            return os.path.exists(self.ready)
        wait_for(held, 30, "holdfile.exe to hold the file")
        return self

    def __exit__(self, *exc):
        open(self.stop_file, "w").close()
        self.process.wait(timeout=30)
        return False


# inotify, from <sys/inotify.h>.
IN_MODIFY = 0x00000002
IN_CLOSE_WRITE = 0x00000008
IN_MOVED_TO = 0x00000080
IN_CREATE = 0x00000100
IN_NONBLOCK = 0o4000
IN_CLOEXEC = 0o2000000
_EVENT = struct.Struct("iIII")


class ChangeWatch:
    """Records, in the order the kernel saw them, the writes to files in the
    given folders: a list of (folder, name) for every modification, file
    creation or file moved into place. Events queue in the kernel, so they
    can be read after the program has ended."""

    def __init__(self, *folders):
        libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
        self.fd = libc.inotify_init1(IN_NONBLOCK | IN_CLOEXEC)
        if self.fd < 0:
            raise OSError(ctypes.get_errno(), "inotify_init1")
        self.folders = {}
        for folder in folders:
            wd = libc.inotify_add_watch(self.fd, os.fsencode(folder), IN_MODIFY | IN_MOVED_TO | IN_CREATE)
            if wd < 0:
                raise OSError(ctypes.get_errno(), "inotify_add_watch " + folder)
            self.folders[wd] = folder
        self.events = []

    def read(self):
        """Reads what has queued up; returns all writes seen so far."""
        while True:
            try:
                data = os.read(self.fd, 65536)
            except BlockingIOError:
                break
            offset = 0
            while offset < len(data):
                wd, _mask, _cookie, length = _EVENT.unpack_from(data, offset)
                offset += _EVENT.size
                name = data[offset:offset + length].rstrip(b"\0").decode()
                offset += length
                if wd in self.folders and name:
                    self.events.append((self.folders[wd], name))
        return self.events

    def names(self):
        """The written file names in order, consecutive repeats merged."""
        merged = []
        for _folder, name in self.read():
            if not merged or merged[-1] != name:
                merged.append(name)
        return merged

    def close(self):
        if self.fd >= 0:
            os.close(self.fd)
            self.fd = -1

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False
