"""Headless Chromium for the tests of dantrel-replay's page, driven through
its DevTools protocol over a pipe (--remote-debugging-pipe: JSON messages
ended by a NUL byte on file descriptors 3 and 4), with the standard library
only. The network is off: every host name resolves to nothing and every
connection goes to a closed proxy port; each request the page makes is
recorded, so a test can check that it made none beyond its own file.
"""

import base64
import fcntl
import json
import os
import shutil
import subprocess
import tempfile
import threading
import time


def chromium_path():
    for name in ("chromium", "chromium-browser"):
        path = shutil.which(name)
        if path:
            return path
    return None


class BrowserError(Exception):
    pass


class Browser:
    """One headless Chromium with one page (tab) attached. Use as a context
    manager; call open(url) and evaluate(expression)."""

    def __init__(self, width=1300, height=1500):
        self.width = width
        self.height = height
        self.events = []
        self.requests = []
        self.problems = []  # console errors, exceptions, error log entries
        self._next_id = 0
        self._replies = {}
        self._arrived = threading.Condition()

    def __enter__(self):
        path = chromium_path()
        if not path:
            raise BrowserError("chromium is not installed (scripts/setup.sh installs it)")
        self.profile = tempfile.mkdtemp(prefix="dantrel-chromium-")
        to_child_r, self._to_child = os.pipe()
        self._from_child, from_child_w = os.pipe()
        # Out of the way of 3 and 4 before the child puts them there.
        high_r = fcntl.fcntl(to_child_r, fcntl.F_DUPFD, 20)
        high_w = fcntl.fcntl(from_child_w, fcntl.F_DUPFD, 20)
        os.close(to_child_r)
        os.close(from_child_w)

        def child_fds():
            os.dup2(high_r, 3)
            os.dup2(high_w, 4)

        args = [path, "--headless", "--remote-debugging-pipe", "--user-data-dir=" + self.profile,
                "--disable-gpu", "--no-first-run", "--no-default-browser-check", "--disable-extensions",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--disable-default-apps", "--disable-domain-reliability", "--metrics-recording-only",
                "--disable-features=Translate,OptimizationHints,MediaRouter,DialMediaRouteProvider",
                "--host-resolver-rules=MAP * ~NOTFOUND", "--proxy-server=http://127.0.0.1:9",
                "--hide-scrollbars", "--force-device-scale-factor=1", "--window-size=%d,%d" % (self.width, self.height),
                "about:blank"]
        if os.geteuid() == 0:
            args.insert(1, "--no-sandbox")
        self.process = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL, pass_fds=(3, 4, high_r, high_w),
                                        preexec_fn=child_fds)
        os.close(high_r)
        os.close(high_w)
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        target = self.call("Target.createTarget", {"url": "about:blank"})["targetId"]
        self.session = self.call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        for domain in ("Page", "Runtime", "Log", "Network"):
            self.call(domain + ".enable", session=True)
        self.call("Emulation.setDeviceMetricsOverride",
                  {"width": self.width, "height": self.height, "deviceScaleFactor": 1, "mobile": False},
                  session=True)
        return self

    def __exit__(self, *exc):
        try:
            self.call("Browser.close", timeout=10)
        except (BrowserError, OSError):
            pass
        try:
            self.process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        for fd in (self._to_child, self._from_child):
            try:
                os.close(fd)
            except OSError:
                pass
        shutil.rmtree(self.profile, ignore_errors=True)

    # -- the protocol -----------------------------------------------------------

    def _read(self):
        buffer = b""
        while True:
            try:
                chunk = os.read(self._from_child, 1 << 16)
            except OSError:
                chunk = b""
            if not chunk:
                with self._arrived:
                    self._replies[None] = True  # the browser went away
                    self._arrived.notify_all()
                return
            buffer += chunk
            while b"\0" in buffer:
                raw, buffer = buffer.split(b"\0", 1)
                message = json.loads(raw.decode("utf-8"))
                with self._arrived:
                    if "id" in message:
                        self._replies[message["id"]] = message
                    else:
                        self._event(message)
                    self._arrived.notify_all()

    def _event(self, message):
        method = message.get("method")
        params = message.get("params", {})
        self.events.append(message)
        if method == "Network.requestWillBeSent":
            self.requests.append(params["request"]["url"])
        elif method == "Runtime.exceptionThrown":
            details = params.get("exceptionDetails", {})
            self.problems.append("exception: %s" % (details.get("exception", {}).get("description")
                                                    or details.get("text")))
        elif method == "Runtime.consoleAPICalled" and params.get("type") in ("error", "warning", "assert"):
            texts = [str(arg.get("value", arg.get("description", ""))) for arg in params.get("args", [])]
            self.problems.append("console.%s: %s" % (params["type"], " ".join(texts)))
        elif method == "Log.entryAdded" and params.get("entry", {}).get("level") in ("error", "warning"):
            entry = params["entry"]
            self.problems.append("log %s: %s %s" % (entry.get("level"), entry.get("text"), entry.get("url", "")))

    def call(self, method, params=None, session=False, timeout=60):
        with self._arrived:
            self._next_id += 1
            ident = self._next_id
        message = {"id": ident, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = self.session
        data = json.dumps(message).encode("utf-8") + b"\0"
        os.write(self._to_child, data)
        deadline = time.monotonic() + timeout
        with self._arrived:
            while ident not in self._replies:
                if None in self._replies:
                    raise BrowserError("the browser ended during %s" % method)
                left = deadline - time.monotonic()
                if left <= 0:
                    raise BrowserError("no answer to %s within %d s" % (method, timeout))
                self._arrived.wait(left)
            reply = self._replies.pop(ident)
        if "error" in reply:
            raise BrowserError("%s: %s" % (method, reply["error"]))
        return reply.get("result", {})

    # -- what the tests use ---------------------------------------------------------

    def evaluate(self, expression, timeout=60):
        result = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                                 "awaitPromise": True}, session=True, timeout=timeout)
        if "exceptionDetails" in result:
            raise BrowserError("%s: %s" % (expression, result["exceptionDetails"]))
        return result["result"].get("value")

    def wait_for(self, expression, timeout=60, what=None):
        """Polls a JavaScript condition until it is true; fails after timeout."""
        deadline = time.monotonic() + timeout
        while True:
            value = self.evaluate(expression)
            if value:
                return value
            if time.monotonic() > deadline:
                raise BrowserError("%s was not true within %d s" % (what or expression, timeout))
            with self._arrived:
                self._arrived.wait(0.05)

    def open(self, url, ready="document.body && document.body.getAttribute('data-ready') === '1'", timeout=60):
        """Loads url afresh (through about:blank, so that a new fragment on the
        same file is a new load, not a jump) and waits for ready."""
        self.call("Page.navigate", {"url": "about:blank"}, session=True)
        self.wait_for("location.href === 'about:blank' && document.readyState === 'complete'", timeout)
        self.call("Page.navigate", {"url": url}, session=True)
        return self.wait_for(ready, timeout, what="the page at %s being ready" % url)

    def screenshot(self, path):
        data = self.call("Page.captureScreenshot", {"format": "png", "captureBeyondViewport": False},
                         session=True)["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))

    def press(self, key, code):
        for kind in ("keyDown", "keyUp"):
            self.call("Input.dispatchKeyEvent", {"type": kind, "key": key, "code": code,
                                                 "windowsVirtualKeyCode": {"ArrowLeft": 37, "ArrowRight": 39,
                                                                           " ": 32}.get(key, 0)},
                      session=True)

    def click(self, x, y):
        for kind in ("mousePressed", "mouseReleased"):
            self.call("Input.dispatchMouseEvent", {"type": kind, "x": x, "y": y, "button": "left",
                                                   "clickCount": 1}, session=True)

    def move(self, x, y, buttons=0, modifiers=0):
        self.call("Input.dispatchMouseEvent", {"type": "mouseMoved", "x": x, "y": y, "buttons": buttons,
                                               "button": "left" if buttons else "none", "modifiers": modifiers},
                  session=True)

    def drag(self, start, end, steps=8, modifiers=0):
        """A drag with the left button from start to end (page pixels), in
        steps; modifiers as the protocol has them (8: Shift)."""
        self.move(start[0], start[1], modifiers=modifiers)
        self.call("Input.dispatchMouseEvent", {"type": "mousePressed", "x": start[0], "y": start[1],
                                               "button": "left", "buttons": 1, "clickCount": 1,
                                               "modifiers": modifiers}, session=True)
        for k in range(1, steps + 1):
            self.move(start[0] + (end[0] - start[0]) * k / steps, start[1] + (end[1] - start[1]) * k / steps,
                      buttons=1, modifiers=modifiers)
        self.call("Input.dispatchMouseEvent", {"type": "mouseReleased", "x": end[0], "y": end[1],
                                               "button": "left", "buttons": 0, "clickCount": 1,
                                               "modifiers": modifiers}, session=True)

    def resize(self, width, height, mobile=False):
        self.width, self.height = width, height
        self.call("Emulation.setDeviceMetricsOverride",
                  {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": mobile}, session=True)
