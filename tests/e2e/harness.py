"""End-to-end harness: the real Dantrel.exe under Wine in an Xvfb display.

A WineSession owns one Xvfb display and one Wine prefix (a copy of a
template prefix that is made once and cached under build/), so that test
modules can run in parallel without seeing each other's windows. It starts
the program in fresh working folders, reads its windows through
dantrel-probe.exe (run under the same Wine), sends real input with xdotool,
takes screenshots, and on exit ends every process it started.

Every wait has a deadline; nothing sleeps a fixed time.
"""

import atexit
import fcntl
import json
import os
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

SOURCE = os.environ.get("DANTREL_SOURCE") or os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
BUILD = os.environ.get("DANTREL_BUILD") or os.path.join(SOURCE, "build", "win32")
EXE = os.path.join(BUILD, "Dantrel.exe")
PROBE = os.path.join(BUILD, "bin", "dantrel-probe.exe")
STANDIN_DLL = os.path.join(BUILD, "standin", "Kinect10.dll")
# Named by its settings, so that a change of them makes a new one.
TEMPLATE = os.path.join(SOURCE, "build", "wine-template-unmanaged-nocsmt")
REALDATA = os.path.abspath(os.path.join(SOURCE, "..", "shared", "realdata"))

BASE_ENV = {
    "WINEDEBUG": "-all",
    # No Mono or Gecko installers: the program needs neither.
    "WINEDLLOVERRIDES": "mscoree,mshtml=",
}


class HarnessError(Exception):
    pass


def wait_for(condition, timeout, what="condition", interval=0.05):
    """Polls condition() until it returns a true value; returns that value."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise HarnessError("timed out after %.1f s waiting for %s" % (timeout, what))
        time.sleep(interval)


def ensure_template():
    """Makes the cached template prefix once (about 10 s); later calls are free."""
    if os.path.isdir(TEMPLATE):
        return TEMPLATE
    os.makedirs(os.path.dirname(TEMPLATE), exist_ok=True)
    with open(TEMPLATE + ".lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if os.path.isdir(TEMPLATE):
            return TEMPLATE
        staging = TEMPLATE + ".new"
        shutil.rmtree(staging, ignore_errors=True)
        env = dict(os.environ, WINEPREFIX=staging, **BASE_ENV)
        env.pop("DISPLAY", None)
        subprocess.run(["wineboot", "-i"], env=env, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # A crash must end the process, not wait behind a crash dialog.
        subprocess.run(["wine", "reg", "add", r"HKCU\Software\Wine\WineDbg", "/v", "ShowCrashDialog",
                        "/t", "REG_DWORD", "/d", "0", "/f"], env=env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # Without a window manager Wine waits 2 s for every closed top-level
        # window to be withdrawn, and the program handles nothing meanwhile;
        # unmanaged windows close at once.
        subprocess.run(["wine", "reg", "add", r"HKCU\Software\Wine\X11 Driver", "/v", "Managed",
                        "/t", "REG_SZ", "/d", "N", "/f"], env=env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # Wine's Direct3D command-stream thread spins while it waits for work,
        # taking most of a core beside every running program; without it the
        # drawing runs on the program's thread.
        subprocess.run(["wine", "reg", "add", r"HKCU\Software\Wine\Direct3D", "/v", "csmt",
                        "/t", "REG_DWORD", "/d", "0", "/f"], env=env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-w"], env=env, check=True)
        os.rename(staging, TEMPLATE)
    return TEMPLATE


class App:
    """One run of Dantrel.exe."""

    def __init__(self, session, process, workdir):
        self.session = session
        self.process = process
        self.workdir = workdir

    def wait_window(self, timeout=30, visible=True):
        """Waits for the Dantrel dialog (visible by default); returns the probe's description."""
        def found():
            if self.process.poll() is not None:
                raise HarnessError("Dantrel.exe exited with %s before its window appeared" % self.process.returncode)
            info = self.session.probe("window")
            # All three controls: a dialog still being built has fewer.
            ids = {control["id"] for control in info.get("controls", [])}
            if info.get("hwnd") and (info.get("visible") or not visible) and {1003, -1, 1012} <= ids:
                return info
            return None
        return wait_for(found, timeout, "the Dantrel window")

    def running(self):
        return self.process.poll() is None

    def wait_exit(self, timeout=30):
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise HarnessError("Dantrel.exe did not exit within %.1f s" % timeout)

    def close_and_wait(self, timeout=30):
        """Closes the window as its close button does and returns the exit code."""
        self.session.probe("close")
        return self.wait_exit(timeout)

    def control(self, control_id):
        info = self.session.probe("window")
        for control in info.get("controls", []):
            if control["id"] == control_id:
                return control
        raise HarnessError("no control %d in the Dantrel window" % control_id)


class WineSession:
    def __init__(self, screen="1280x1024x24", display=None, prefix=None):
        """display: an X display to use instead of an Xvfb of our own;
        prefix: a Wine prefix to use (and keep) instead of a fresh copy."""
        self.screen = screen
        self.root = None
        self.prefix = prefix
        self.own_prefix = prefix is None
        self.display = display
        self.own_display = display is None
        self.xvfb = None
        self.processes = []

    # -- set-up and clean-up -------------------------------------------------

    def __enter__(self):
        try:
            self.start()
        except BaseException:
            self.stop()
            raise
        return self

    def __exit__(self, *exc):
        self.stop()
        return False

    def start(self):
        # A test class whose set-up fails after this never tears down: end
        # our processes at exit all the same.
        atexit.register(self.stop)
        template = ensure_template()
        self.root = tempfile.mkdtemp(prefix="dantrel-e2e-")
        if self.own_prefix:
            self.prefix = os.path.join(self.root, "prefix")
            subprocess.run(["cp", "-a", template, self.prefix], check=True)
        elif not os.path.isdir(self.prefix):
            subprocess.run(["cp", "-a", template, self.prefix], check=True)
        if self.own_display:
            self._start_xvfb()
        self._warm_up()

    def _warm_up(self):
        """Keeps the wineserver running between programs and starts Wine's own
        services once with no pipes attached: a service started by a program
        whose output is piped would inherit the pipe and hold it open, so
        reading that output to the end would wait for the service."""
        env = self.env()
        # No inherited output: a server left behind must not hold a test
        # runner's pipe open.
        subprocess.run(["wineserver", "-p"], env=env, check=True, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["wine", PROBE, "boxes"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=120)

    def _start_xvfb(self):
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", self.screen, "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 20
        while not number.endswith(b"\n"):
            if time.monotonic() > deadline or self.xvfb.poll() is not None:
                os.close(read_end)
                raise HarnessError("Xvfb did not start")
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
        os.close(read_end)
        self.display = ":" + number.decode().strip()

    def stop(self):
        for process in self.processes:
            if process.poll() is None:
                try:
                    os.killpg(process.pid, signal.SIGKILL)
                except (ProcessLookupError, PermissionError):
                    pass
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    pass
        self.processes = []
        if self.prefix and os.path.isdir(self.prefix):
            subprocess.run(["wineserver", "-k"], env=self.env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            subprocess.run(["wineserver", "-w"], env=self.env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           timeout=30)
        if self.xvfb and self.xvfb.poll() is None:
            os.killpg(self.xvfb.pid, signal.SIGKILL)
            self.xvfb.wait(timeout=10)
        self.xvfb = None
        if self.root and not os.environ.get("DANTREL_KEEP_E2E"):
            shutil.rmtree(self.root, ignore_errors=True)

    # -- environment -----------------------------------------------------------

    def env(self, extra=None):
        env = dict(os.environ)
        env.update(BASE_ENV)
        env["WINEPREFIX"] = self.prefix
        if self.display:
            env["DISPLAY"] = self.display
        env.pop("DANTREL_STANDIN", None)
        if extra:
            env.update(extra)
        return env

    def make_workdir(self, name="work"):
        path = tempfile.mkdtemp(prefix=name + "-", dir=self.root)
        return path

    @staticmethod
    def winpath(path):
        return "Z:" + os.path.abspath(path).replace("/", "\\")

    def wine(self, args, env=None, **kwargs):
        """Runs a Wine command to completion (for reg, wineserver and the like)."""
        return subprocess.run(["wine"] + list(args), env=self.env(env), stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, **kwargs)

    # -- programs --------------------------------------------------------------

    def _spawn(self, args, cwd, env=None, **kwargs):
        process = subprocess.Popen(args, cwd=cwd, env=self.env(env), start_new_session=True,
                                   stdout=kwargs.pop("stdout", subprocess.DEVNULL),
                                   stderr=kwargs.pop("stderr", subprocess.DEVNULL), **kwargs)
        self.processes.append(process)
        return process

    def start_app(self, workdir, standin=None, env=None, exe=None):
        """Starts Dantrel.exe with workdir as its working folder.

        standin: None or False, no sensor runtime at all; True, the stand-in
        Kinect10.dll is copied into the working folder (default script);
        a path, the same with DANTREL_STANDIN naming that script.
        """
        extra = dict(env or {})
        if standin:
            if not os.path.isfile(STANDIN_DLL):
                raise HarnessError("the stand-in sensor library is not built: %s" % STANDIN_DLL)
            shutil.copy(STANDIN_DLL, os.path.join(workdir, "Kinect10.dll"))
            if standin is not True:
                extra["DANTREL_STANDIN"] = self.winpath(standin)
        process = self._spawn(["wine", exe or EXE], workdir, extra)
        return App(self, process, workdir)

    def run_windows_program(self, exe, args=(), cwd=None, env=None, **kwargs):
        """Starts another Windows program under the same Wine; returns the Popen."""
        return self._spawn(["wine", exe] + list(args), cwd or self.root, env, **kwargs)

    def probe(self, *args, timeout=60):
        """Runs dantrel-probe.exe; returns its JSON answer."""
        result = subprocess.run(["wine", PROBE] + [str(a) for a in args], env=self.env(), stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, timeout=timeout)
        text = result.stdout.decode("utf-8", "replace").strip()
        if not text:
            raise HarnessError("dantrel-probe %s printed nothing (exit %s)" % (" ".join(map(str, args)),
                                                                              result.returncode))
        return json.loads(text.splitlines()[-1])

    # -- input ------------------------------------------------------------------

    def xdotool(self, *args):
        subprocess.run(["xdotool"] + [str(a) for a in args], env=self.env(), check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)

    def click(self, x, y):
        # No --sync: it waits for a motion that never comes when the pointer
        # is already there; the server handles the motion before the click.
        self.xdotool("mousemove", x, y, "click", "1")

    def click_control(self, control_id):
        info = self.probe("window")
        for control in info.get("controls", []):
            if control["id"] == control_id:
                left, top, right, bottom = control["window_rect"]
                # Near the left edge for a check box, so the click lands on its box or text.
                x = left + min(6, (right - left) // 2) if control["class"].lower() == "button" else (left + right) // 2
                self.click(x, (top + bottom) // 2)
                return control
        raise HarnessError("no control %d to click" % control_id)

    def key(self, name):
        self.xdotool("key", "--clearmodifiers", name)

    # -- message boxes -----------------------------------------------------------

    def message_boxes(self, wait_ms=0):
        return self.probe("boxes", "--wait", wait_ms).get("boxes", [])

    def message_box(self, timeout=0):
        """The first open message box (dict with message, text = caption, buttons), or None."""
        boxes = self.message_boxes(int(timeout * 1000))
        if not boxes:
            return None
        box = dict(boxes[0])
        box["caption"] = box["text"]
        return box

    def press_message_box_ok(self, box=None):
        """Clicks the OK button of a message box as a person would."""
        box = box or self.message_box()
        if not box:
            raise HarnessError("no message box to press")
        for button in box["buttons"]:
            if button["id"] == 1 or button["text"].replace("&", "") == "OK":
                left, top, right, bottom = button["window_rect"]
                gone = lambda: not any(b["hwnd"] == box["hwnd"] for b in self.message_boxes())
                # On a slow machine a click can reach a box before it takes
                # input: while the box stays, it is clicked again.
                for _ in range(3):
                    self.click((left + right) // 2, (top + bottom) // 2)
                    try:
                        wait_for(gone, 8, "the message box to close")
                        return
                    except HarnessError:
                        pass
                wait_for(gone, 8, "the message box to close")
                return
        raise HarnessError("the message box has no OK button")

    # -- pictures -----------------------------------------------------------------

    def screenshot(self, path):
        subprocess.run(["/usr/bin/import", "-display", self.display, "-window", "root", path], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
        return path

    def x_windows(self):
        """(id, width, height, x, y) of every X window, from xwininfo -root -tree."""
        out = subprocess.run(["xwininfo", "-root", "-tree"], env=self.env(), stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, timeout=30).stdout.decode("utf-8", "replace")
        windows = []
        for line in out.splitlines():
            parts = line.split()
            if not parts or not parts[0].startswith("0x"):
                continue
            for part in parts:
                if "x" in part and "+" in part and part[0].isdigit():
                    size, _, offset = part.partition("+")
                    w, _, h = size.partition("x")
                    try:
                        windows.append((parts[0], int(w), int(h)))
                    except ValueError:
                        pass
                    break
        return windows

    def capture_view(self, path, size=None):
        """Captures the view control's own X window, where Wine keeps its Direct2D picture."""
        if size is None:
            view = App(self, None, None).control(1003)
            size = tuple(view["client_size"])
        width, height = size
        candidates = [wid for wid, w, h in self.x_windows() if (w, h) == (width, height)]
        if not candidates:
            raise HarnessError("no X window of the view's size %dx%d" % (width, height))
        subprocess.run(["/usr/bin/import", "-display", self.display, "-window", candidates[-1], path], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
        return path


class SessionTestCase(unittest.TestCase):
    """A test class whose tests share one WineSession, as self.session."""

    @classmethod
    def setUpClass(cls):
        cls.session = WineSession()
        cls.session.__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.session.__exit__(None, None, None)


def read_ppm_pixels(path):
    """Reads an image (any format ImageMagick knows) into (width, height, rgb bytes)."""
    data = subprocess.run(["/usr/bin/convert", path, "-depth", "8", "ppm:-"], stdout=subprocess.PIPE, check=True).stdout
    # P6\n<w> <h>\n255\n<data>
    fields = []
    index = 0
    while len(fields) < 4:
        while data[index:index + 1].isspace():
            index += 1
        start = index
        while not data[index:index + 1].isspace():
            index += 1
        fields.append(data[start:index])
    index += 1
    width, height = int(fields[1]), int(fields[2])
    return width, height, data[index:index + width * height * 3]
