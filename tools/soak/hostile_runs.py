#!/usr/bin/env python3
"""A hostile card: Dantrel.exe with TYPE 2 and CARD_URL pointed at
tools/soak/hostile_card.py, once for each of its behaviours.

Each run starts the program with no sensor, so that it makes three uploads
(a directory GET, then a POST when the GET said "SUCCESS"): the start marker
while the dialog initialises, and the two reset files at exit. Every message
box is pressed away as it comes; the window is closed once it is shown.

Behaviours (see hostile_card.py):
  megabytes  4 MiB replies with a Content-Length, HTTP/1.1 (the card offers
             to keep the connection)
  flood      4 MiB replies with no length, "Connection: close"
  garbage    1 MiB of random bytes instead of an HTTP reply
  reset      the connection reset at once
  silent     accepted, read, never answered
  stall      a status line and headers, then nothing
  slow       23 (GET) and 18 (POST) bytes sent one byte a second; only the
             start marker's upload: the card turns normal before the window
             is closed, to keep the run short

For each run it prints every connection the card saw (requests, bytes
received and sent, the reply's length, how and when it ended) and the
boxes. "sent" is what the card's kernel accepted before the client closed,
socket buffers included; a client that reads nothing at all lets the card
send about as much as the idle-reader figure printed first.

Conditions (exit status 1 when one fails):
  - no crash: the window appears, and the program exits with code 0 within
    EXIT_LIMIT seconds of the close;
  - silent and stall: each request is held no longer than the time-out,
    CARD_TIMEOUT plus TIMEOUT_SLACK seconds, and each gets its box;
  - reset: each of the three uploads gets its box;
  - flood and garbage (replies that offer no connection reuse): the program
    closes the directory request before the card has sent the reply's end;
  - megabytes and flood: each upload reply is drained, all of it sent.
Wine's WinInet reads the rest of a directory reply that offers keep-alive
(megabytes) without blocking, to reuse the connection: that is the
platform's connection reuse, not the program's 16-byte read; it is printed
as a finding.

Usage:
  tools/soak/hostile_runs.py [--build DIR] [--native DIR] [--modes megabytes,flood,...]
"""

import argparse
import json
import os
import socket
import subprocess
import sys
import tempfile
import time

import soak_support as sup

HERE = os.path.dirname(os.path.abspath(__file__))
SERVER = os.path.join(HERE, "hostile_card.py")
MODES = ("megabytes", "flood", "garbage", "reset", "silent", "stall", "slow")
CARD_TIMEOUT = 5.0     # the program's time-out per request (output/flashair.cpp)
TIMEOUT_SLACK = 2.0
EXIT_LIMIT = 120.0
SIZE = 4 << 20


class HostileCard:
    """hostile_card.py as a process of its own, in a folder of its own."""

    def __init__(self, mode, options=("--size", str(SIZE))):
        self.folder = tempfile.mkdtemp(prefix="dantrel-hostile-")
        self.log = os.path.join(self.folder, "connections.jsonl")
        self.control = os.path.join(self.folder, "mode")
        self.set_mode(mode)
        self.process = subprocess.Popen(
            [sys.executable, SERVER, "--mode", mode, "--port", "0", "--log", self.log, "--control", self.control]
            + list(options), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        line = self.process.stdout.readline()
        if not line.startswith("PORT "):
            self.close()
            raise RuntimeError("the hostile card did not start: %r" % line)
        self.port = int(line.split()[1])

    def url(self):
        return "http://127.0.0.1:%d/upload.cgi" % self.port

    def set_mode(self, mode):
        temporary = self.control + ".new"
        with open(temporary, "w") as out:
            out.write(mode + "\n")
        os.replace(temporary, self.control)

    def connections(self):
        if not os.path.isfile(self.log):
            return []
        with open(self.log) as f:
            return sorted((json.loads(line) for line in f if line.strip()), key=lambda c: c["number"])

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(timeout=10)
        if self.process.stdout:
            self.process.stdout.close()
        subprocess.run(["rm", "-rf", self.folder])


def idle_reader(mode="flood"):
    """What the card can send to a client that sends a GET and reads nothing
    for half a second, then closes: the socket buffers' share of "sent"."""
    card = HostileCard(mode)
    try:
        with socket.create_connection(("127.0.0.1", card.port), timeout=10) as client:
            client.sendall(b"GET /upload.cgi?WRITEPROTECT=OFF&UPDIR=/ADDON HTTP/1.1\r\nHost: card\r\n\r\n")
            time.sleep(0.5)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline and not card.connections():
            time.sleep(0.05)
        found = card.connections()
        return found[0]["sent"] if found else None
    finally:
        card.close()


def per_request(connection):
    """The requests of one connection as dicts: method, line, how many bytes
    of its reply the card got out (a reply followed by another request on
    the same connection went out whole: the card reads the next request only
    after it), the reply's length (None: no length), whether it was the last
    on the connection, and how long it took, from its arrival to the end of
    the reply (the last one: to the end of the connection)."""
    out = []
    requests = connection["requests"]
    lengths = connection["reply_lengths"]
    left = connection["sent"]
    for index, line in enumerate(requests):
        last = index == len(requests) - 1
        length = lengths[index] if index < len(lengths) else None
        sent = left if last or length is None else min(left, length)
        left -= sent
        arrived = connection["request_times"][index]
        over = connection["ended"] if last else connection["answered"][index]
        out.append(dict(method=line.split(" ", 1)[0], line=line.split(" HTTP/")[0], sent=sent, length=length,
                        last=last, seconds=over - arrived))
    return out


def describe(connection):
    parts = ["#%d (%s after %.2f s; received %d bytes)" % (connection["number"], connection["end"],
                                                            connection["duration"], connection["received"])]
    for request in per_request(connection):
        parts.append("    %-48s %6.2f s, reply sent %d of %s bytes" % (
            request["line"], request["seconds"], request["sent"],
            "?" if request["length"] is None else request["length"]))
    if not connection["requests"]:
        parts.append("    (no request)")
    return "\n  ".join(parts)


def run_mode(env, session, mode):
    card = HostileCard(mode)
    failures = []
    findings = []
    try:
        work = session.make_workdir("hostile-" + mode)
        env.cs.write_card_settings(work, card.url())
        start = time.monotonic()
        start_wall = time.time()
        app = session.start_app(work)
        with sup.BoxPresser(session, start) as presser:
            try:
                app.wait_window(timeout=180)
                shown = time.monotonic() - start
            except env.harness.HarnessError as error:
                shown = None
                failures.append("%s: no window: %s" % (mode, error))
            if mode == "slow":
                card.set_mode("normal")
            closed = time.monotonic()
            code = None
            if app.running():
                session.probe("close")
                try:
                    code = app.wait_exit(EXIT_LIMIT)
                except env.harness.HarnessError:
                    print("  HUNG after the close")
                    for line in sup.diagnose(env, session, app, None):
                        print("    " + line)
                    app.process.kill()
                    app.process.wait(timeout=30)
            else:
                code = app.process.returncode
            took = time.monotonic() - closed
        time.sleep(0.5)  # the card logs a connection when it is over
        connections = card.connections()
        print("%s: window after %s, exit code %s %.1f s after the close, %d boxes, %d connections"
              % (mode, "-" if shown is None else "%.1f s" % shown, code, took, presser.count(), len(connections)))
        for connection in connections:
            print("  " + describe(connection))
        for seen, message in presser.boxes:
            print("  box at %5.1f s: %s" % (seen, message))
        if code != 0:
            failures.append("%s: exit code %s" % (mode, code))

        requests = [r for c in connections for r in per_request(c)]
        gets = [r for r in requests if r["method"] == "GET"]
        posts = [r for r in requests if r["method"] == "POST"]
        if mode in ("silent", "stall"):
            for c in connections:
                if c["duration"] > CARD_TIMEOUT + TIMEOUT_SLACK:
                    failures.append("%s: connection #%d held %.1f s (time-out %.0f s)"
                                    % (mode, c["number"], c["duration"], CARD_TIMEOUT))
            if presser.count() < len(connections):
                failures.append("%s: %d boxes for %d requests" % (mode, presser.count(), len(connections)))
        if mode == "reset" and presser.count() < 3:
            failures.append("reset: %d boxes for three uploads" % presser.count())
        if mode in ("flood", "garbage"):
            for r in gets:
                total = SIZE if r["length"] is None else r["length"]
                if r["sent"] >= total:
                    failures.append("%s: a directory reply was read to its end (%d bytes)" % (mode, r["sent"]))
        if mode in ("megabytes", "flood"):
            for r in posts:
                whole = SIZE if r["length"] is None else r["length"]
                if r["sent"] < whole:
                    failures.append("%s: an upload reply was not drained (%d of %d bytes sent)"
                                    % (mode, r["sent"], whole))
            if not posts:
                failures.append("%s: no upload request followed the directory request" % mode)
        if mode == "megabytes":
            whole = [r for r in gets if r["length"] is not None and r["sent"] >= r["length"]]
            findings.append("megabytes: the card got out %s bytes of the %d-byte directory replies: Wine's WinInet "
                            "read %d of %d of them to the end (the program reads 16 bytes) and sent the next "
                            "request on the same connection"
                            % (", ".join(str(r["sent"]) for r in gets), gets[0]["length"] if gets else 0,
                               len(whole), len(gets)))
    finally:
        card.close()
    return failures, findings


def run(env, session, modes):
    print("hostile card: TYPE 2 pointed at tools/soak/hostile_card.py, no sensor; behaviours: %s" % ", ".join(modes))
    print("idle reader: a client that reads nothing lets the card send %s bytes before it closes (socket buffers)"
          % idle_reader())
    failures = []
    findings = []
    for mode in modes:
        f, n = run_mode(env, session, mode)
        failures += f
        findings += n
        sys.stdout.flush()
    for finding in findings:
        print("FINDING: " + finding)
    return failures


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    sup.add_build_options(parser)
    parser.add_argument("--modes", default=",".join(MODES))
    args = parser.parse_args(argv)
    modes = [m for m in args.modes.split(",") if m]
    unknown = [m for m in modes if m not in MODES]
    if unknown:
        parser.error("unknown behaviours: %s" % ", ".join(unknown))
    sup.end_on_sigterm()
    env = sup.load(args.build)
    session = sup.open_session(env)
    try:
        failures = run(env, session, modes)
    finally:
        session.__exit__(None, None, None)
    for failure in failures:
        print("FAILED: " + failure)
    print("hostile card: %s" % ("PASS" if not failures else "FAIL"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
