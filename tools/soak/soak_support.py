"""Shared pieces of the endurance and fault runs (tools/soak) and of the
frame-rate benchmarks (bench/): the end-to-end harness loaded for a chosen
build tree, recordings with two tracked bodies, the stand-in's calls file
turned into counts, and a helper that presses away the program's message
boxes as they come (the program's memory and handles are counted by the
end-to-end helpers, tests/e2e/sensor_support.py).

Nothing here asserts anything; the callers print figures and decide.
"""

import os
import signal
import statistics
import subprocess
import sys
import threading
import time
import types

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
DEFAULT_WIN32 = os.path.join(SOURCE, "build", "win32")
DEFAULT_NATIVE = os.path.join(SOURCE, "build", "native")

# Slot states of the two-body recording: tracked people in slots 1 and 3.
TWO_BODIES = "0,2,0,2,0,0"
# Long enough that no gap between two fetched frames wraps round it.
TWO_BODY_FRAMES = 4096


def add_build_options(parser):
    parser.add_argument("--build", default=DEFAULT_WIN32,
                        help="the win32 build tree with Dantrel.exe (default %(default)s)")
    parser.add_argument("--native", default=DEFAULT_NATIVE,
                        help="the native build tree with dantrel-genrec (default %(default)s)")


def load(build):
    """Imports the end-to-end harness and its helpers for the build tree
    build; returns them as one namespace (harness, ss, cs)."""
    build = os.path.abspath(build)
    exe = os.path.join(build, "Dantrel.exe")
    if not os.path.isfile(exe):
        sys.exit("no Dantrel.exe in %s: build the win32 tree first" % build)
    # The harness reads these when it is imported.
    os.environ["DANTREL_BUILD"] = build
    os.environ["DANTREL_SOURCE"] = SOURCE
    sys.path.insert(0, os.path.join(SOURCE, "tests", "e2e"))
    import harness
    import sensor_support
    import card_support
    return types.SimpleNamespace(harness=harness, ss=sensor_support, cs=card_support, build=build)


def end_on_sigterm():
    """SIGTERM ends the run through the normal clean-up (the Wine session
    ends every process it started)."""
    signal.signal(signal.SIGTERM, lambda signum, frame: sys.exit(128 + signum))


def open_session(env):
    """A Wine session whose windows are unmanaged: without a window manager
    Wine otherwise waits 2 s for a closed window and fetches no frames."""
    session = env.harness.WineSession()
    session.__enter__()
    try:
        env.ss.unmanaged_windows(session)
    except BaseException:
        session.__exit__(None, None, None)
        raise
    return session


def genrec(native, output, *options):
    tool = os.path.join(native, "bin", "dantrel-genrec")
    if not os.path.isfile(tool):
        sys.exit("no dantrel-genrec in %s/bin: build the native tree first" % native)
    subprocess.run([tool, "--output", output] + [str(o) for o in options], check=True)
    return output


def two_body_recording(native, output, frames=TWO_BODY_FRAMES):
    """A recording of two tracked people standing still in slots 1 and 3."""
    return genrec(native, output, "--slots", TWO_BODIES, "--frames", frames)


def write_script(env, folder, recording, fps, loop="yes"):
    """A stand-in script in folder that plays recording (a Linux path) at fps."""
    return env.ss.write_script(folder, recording=env.harness.WineSession.winpath(recording), fps=fps, loop=loop)


def write_local_settings(folder, output_type=1):
    """Quorvel.ini for local output into folder\\ADDON (created)."""
    os.makedirs(os.path.join(folder, "ADDON"), exist_ok=True)
    with open(os.path.join(folder, "Quorvel.ini"), "w") as f:
        f.write("[KINECT]\r\nSEATED_MODE=0\r\n[REMOTE]\r\nTYPE=%d\r\nDIRECTORY=.\\\r\n" % output_type)


def unwrapped_frames(fetched, count):
    """Indices of the fetched frames counted on from the start of playback
    (the recording of count frames loops)."""
    out = []
    base = 0
    previous = None
    for index in fetched:
        if previous is not None and index <= previous:
            base += count
        out.append(base + index)
        previous = index
    return out


def playback_counts(env, lines, fps, count, warm_up=1.0):
    """The calls file's summary, and how many of its missed frames fell in
    the first warm_up seconds of playback (frame k is due k / fps seconds
    after tracking started). Under Wine the program's first frame creates the
    drawing resources and takes most of a second, so the frames signalled
    meanwhile are replaced: "steady_missed" leaves them out."""
    summary = env.ss.summary(lines)
    if summary is None:
        return None
    frames = unwrapped_frames(env.ss.fetched_frames(lines), count)
    limit = min(int(round(fps * warm_up)), summary["signalled"])
    warm_missed = max(0, limit - sum(1 for k in frames if k < limit))
    warm_missed = min(warm_missed, summary["missed"])
    return dict(summary, warm_up_missed=warm_missed, steady_missed=summary["missed"] - warm_missed,
                smooth=lines.count("smooth"))


def linux_pid(app):
    """The Linux process that runs Dantrel.exe: wine turns into it, keeping its pid."""
    pid = app.process.pid
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            if b"Dantrel.exe" in f.read():
                return pid
    except OSError:
        pass
    return None


def diagnose(env, session, app, work=None):
    """What a program that does not exit is doing: its window and boxes as
    the probe sees them, the last calls the stand-in logged, and the state
    of its Linux threads. Returns printable lines."""
    lines = []
    try:
        info = session.probe("window", timeout=30)
        lines.append("window: %s" % ({k: info.get(k) for k in ("hwnd", "text", "visible", "pid")}
                                     if info.get("hwnd") else "none"))
    except Exception as error:
        lines.append("window: probe failed: %s" % error)
    try:
        boxes = session.message_boxes()
        lines.append("message boxes: %s" % [b.get("message") for b in boxes])
    except Exception as error:
        lines.append("message boxes: probe failed: %s" % error)
    if work:
        lines.append("last calls: %s" % env.ss.read_calls(work)[-4:])
    pid = app.process.pid
    try:
        states = {}
        for task in os.listdir("/proc/%d/task" % pid):
            with open("/proc/%d/task/%s/stat" % (pid, task)) as f:
                state = f.read().rsplit(")", 1)[1].split()[0]
            states[state] = states.get(state, 0) + 1
        lines.append("Linux threads by state: %s" % states)
    except OSError as error:
        lines.append("threads: %s" % error)
    return lines


def close_or_kill(env, session, app, work=None, timeout=120):
    """Closes the window as its close button does; returns the exit code,
    or None after printing a diagnosis and killing a program that did not
    exit in time."""
    try:
        return app.close_and_wait(timeout=timeout)
    except env.harness.HarnessError as error:
        print("  HUNG: %s" % error)
        for line in diagnose(env, session, app, work):
            print("    " + line)
        app.process.kill()
        app.process.wait(timeout=30)
        return None


def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


class BoxPresser:
    """Presses OK on every message box of the program as it comes, from a
    thread of its own, and remembers each box: (seconds since start, text)."""

    def __init__(self, session, start=None):
        self.session = session
        self.start = start if start is not None else time.monotonic()
        self.boxes = []
        self.errors = []
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self._run, daemon=True)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.stop()
        return False

    def stop(self):
        self.stopping.set()
        self.thread.join(timeout=60)

    def _run(self):
        while not self.stopping.is_set():
            try:
                box = self.session.message_box()
                if box:
                    seen = time.monotonic() - self.start
                    self.session.press_message_box_ok(box)
                    self.boxes.append((seen, box.get("message", "")))
                    continue
            except Exception as error:  # a box that went by itself, a probe that failed
                self.errors.append(str(error))
            self.stopping.wait(0.1)

    def count(self):
        return len(self.boxes)


def fmt_mib(kib):
    return "-" if kib is None else "%.1f" % (kib / 1024.0)
