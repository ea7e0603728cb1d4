#!/usr/bin/env python3
"""A stand-in for the FlashAir card's upload CGI, on the loopback address.

It answers as the card's maker documents upload.cgi:

  GET  /upload.cgi?WRITEPROTECT=OFF&UPDIR=/ADDON   -> "SUCCESS" (the upload
       directory is remembered; the card creates it when its parent exists)
  POST /upload.cgi, multipart/form-data             -> the file is stored under
       <root>/<upload directory>/<file name>; the reply is an HTML page with
       "<h1>Success</h1>", as the real card sends

and records every request raw (request line, headers, blank line, body bytes,
exactly as they arrived) as <record>/NNNN.http, numbered in arrival order, with
one line per request in <record>/requests.log.

Modes (--mode, or changed at run time through the control file):

  success      the card as documented (default)
  error        the directory request answers "ERROR"
  lowercase    the directory request answers "success"
  empty        the directory request answers with an empty body
  long         the directory request answers 40 bytes beginning with "SUCCESS"
  status500    the directory request succeeds; the upload is answered with
               status 500 and not stored
  close        every connection is closed as soon as it is accepted
  silent       every request is read and recorded, then never answered
  post-close   the directory request succeeds; the upload's connection is
               closed after its request was read, with no answer
  post-silent  the directory request succeeds; the upload is never answered

A closed port needs no mode: a port that nothing listens on.

Like the card it serves one request at a time: a request that arrives while
another is being answered waits for it. --service-ms N makes each answer
take N milliseconds more (13 stands for the real card; default 0).

--keep-alive keeps an HTTP/1.1 connection open after the answer (unless the
request asks for "Connection: close") and serves the next request on it;
without it every answer closes its connection, as before. The mode of a
kept connection's later requests is the mode when each of them arrived, so
a card made silent is silent for kept connections too. A request held by
"silent" (or "post-silent") is answered after all when the mode changes
while its connection is still open: the card is back and the request,
sent again by the network, reaches it. Each request's connection (numbered
from 1 in the order accepted) is listed in <record>/connections.log.

Usage:
  carddouble.py --root DIR --record DIR [--port 0] [--mode MODE] [--control FILE]
                [--service-ms N] [--keep-alive]

Prints "PORT <n>" as its first line once it listens (port 0 picks a free one).
With --control FILE, the first word of FILE (when it exists) is the mode for
every connection accepted after it was written; tests replace the file
atomically (write a temporary file, then rename). The program under test never
sees this channel. SIGTERM or SIGINT ends the double.
"""

import argparse
import os
import re
import signal
import socket
import socketserver
import sys
import threading
import time
import urllib.parse

MODES = ("success", "error", "lowercase", "empty", "long", "status500", "close", "silent",
         "post-close", "post-silent")

DIRECTORY_REPLIES = {
    "error": b"ERROR",
    "lowercase": b"success",
    "empty": b"",
    "long": b"SUCCESS" + b"-this-reply-is-forty-bytes-long" + b"..",
}
assert len(DIRECTORY_REPLIES["long"]) == 40

UPLOAD_PAGE = (b"<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\r\n"
               b"<html><head><title>FlashAir</title></head>\r\n"
               b"<body><h1>Success</h1></body></html>\r\n")

READ_TIMEOUT = 10.0      # for a request that stops half-way
IDLE_TIMEOUT = 60.0      # for a kept connection between requests
MAX_REQUEST = 1 << 20


class CardState:
    """What the card remembers between requests, and the recording."""

    def __init__(self, root, record, mode, control, service_ms=0, keep_alive=False):
        self.service = service_ms / 1000.0
        self.keep_alive = keep_alive
        self.serving = threading.Lock()  # one request answered at a time
        self.connections = 0
        self.root = os.path.abspath(root)
        self.record = os.path.abspath(record)
        self.default_mode = mode
        self.control = control
        self.lock = threading.Lock()
        self.count = 0
        self.updir = "/"
        self.write_protect = None
        self.stopping = threading.Event()
        os.makedirs(self.root, exist_ok=True)
        os.makedirs(self.record, exist_ok=True)

    def mode(self):
        if self.control:
            try:
                with open(self.control, "r") as handle:
                    words = handle.read().split()
            except OSError:
                words = []
            if words and words[0] in MODES:
                return words[0]
        return self.default_mode

    def next_connection(self):
        with self.lock:
            self.connections += 1
            return self.connections

    def record_request(self, raw, mode, complete, connection=0):
        """Stores the raw request; returns its number."""
        with self.lock:
            self.count += 1
            number = self.count
            name = "%04d.http" % number
            write_atomically(os.path.join(self.record, name), raw)
            first = raw.split(b"\r\n", 1)[0].decode("latin-1")
            with open(os.path.join(self.record, "requests.log"), "a") as log:
                log.write("%s %.3f %s %s%s\n" % (name, time.time(), mode, first, "" if complete else " (incomplete)"))
            with open(os.path.join(self.record, "connections.log"), "a") as log:
                log.write("%s %d\n" % (name, connection))
        return number


def write_atomically(path, data):
    temporary = path + ".part"
    with open(temporary, "wb") as handle:
        handle.write(data)
    os.replace(temporary, path)


def read_request(connection, idle=READ_TIMEOUT):
    """Reads one request: head up to the blank line, then Content-Length bytes.
    Returns (raw bytes, head text, body, complete). idle: how long to wait
    for the request's first bytes."""
    connection.settimeout(idle)
    data = b""
    try:
        while b"\r\n\r\n" not in data:
            chunk = connection.recv(4096)
            connection.settimeout(READ_TIMEOUT)
            if not chunk:
                return data, None, b"", False
            data += chunk
            if len(data) > MAX_REQUEST:
                return data, None, b"", False
        head, _, body = data.partition(b"\r\n\r\n")
        match = re.search(rb"(?im)^content-length:\s*(\d+)\s*$", head)
        length = int(match.group(1)) if match else 0
        while len(body) < length:
            chunk = connection.recv(4096)
            if not chunk:
                return data, head.decode("latin-1"), body, False
            body += chunk
            data += chunk
        return data, head.decode("latin-1"), body, True
    except (socket.timeout, OSError):
        return data, None, b"", False


def reply(connection, status, body, content_type="text/plain", keep=False):
    reason = {200: "OK", 400: "Bad Request", 404: "Not Found", 500: "Internal Server Error"}[status]
    head = ("HTTP/1.1 %d %s\r\nContent-Type: %s\r\nContent-Length: %d\r\nConnection: %s\r\n\r\n"
            % (status, reason, content_type, len(body), "keep-alive" if keep else "close")).encode("ascii")
    try:
        connection.sendall(head + body)
    except OSError:
        pass


def store_upload(state, head, body):
    """Stores the file of a multipart POST under the upload directory; returns
    its path or None. Lenient as the card is: the file name comes from the
    part's Content-Disposition, the data starts after the first blank line
    that follows it and ends at the closing delimiter, found from the end."""
    match = re.search(r"(?im)^content-type:\s*multipart/form-data;\s*boundary=(\S+)\s*$", head)
    if not match:
        return None
    boundary = match.group(1).encode("latin-1")
    name = re.search(rb'filename="([^"]*)"', body)
    if not name:
        return None
    start = body.find(b"\r\n\r\n", name.end())
    end = body.rfind(b"\r\n--" + boundary + b"--")
    if start < 0 or end < start + 4:
        return None
    data = body[start + 4:end]
    filename = os.path.basename(name.group(1).decode("latin-1"))
    folder = os.path.join(state.root, state.updir.strip("/"))
    if not os.path.isdir(folder):
        if not os.path.isdir(os.path.dirname(folder.rstrip("/"))):
            return None
        os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, filename)
    write_atomically(path, data)
    return path


def hold_silent(state, connection, mode):
    """Keeps the connection open without answering until the client gives up
    (returns None) or the mode changes (returns the new mode: the request
    is to be answered after all)."""
    connection.settimeout(0.2)
    while not state.stopping.is_set():
        now = state.mode()
        if now != mode:
            return now
        try:
            if not connection.recv(4096):
                return None
        except socket.timeout:
            continue
        except OSError:
            return None
    return None


def wants_keep_alive(state, head):
    """Whether the connection stays open after this request's answer."""
    if not state.keep_alive:
        return False
    lines = head.split("\r\n")
    if not lines[0].endswith(" HTTP/1.1"):
        return False
    return not any(re.match(r"(?i)connection:\s*close\s*$", line) for line in lines[1:])


class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        state = self.server.state
        connection = self.request
        number = state.next_connection()
        mode = state.mode()  # the first request is served in the mode at accept
        idle = READ_TIMEOUT
        while True:
            if mode == "close":
                return  # closed by the server as soon as handle() returns
            raw, head, body, complete = read_request(connection, idle)
            if not raw:
                return
            keep = self.serve(state, connection, mode, raw, head, body, complete, number)
            if not keep:
                return
            idle = IDLE_TIMEOUT
            mode = state.mode()
            if mode == "close":
                return
            mode = None  # a later request takes the mode of its arrival

    def serve(self, state, connection, mode, raw, head, body, complete, number):
        """Answers one request; returns whether the connection is kept."""
        if mode is None:
            mode = state.mode()
            if mode == "close":
                return False
        state.record_request(raw, mode, complete, number)
        if head is None or not complete:
            return False
        request_line = head.split("\r\n", 1)[0]
        parts = request_line.split(" ")
        if len(parts) != 3:
            self.answer(state, connection, 400, b"")
            return False
        method, target, _ = parts
        url = urllib.parse.urlsplit(target)
        if url.path != "/upload.cgi":
            self.answer(state, connection, 404, b"")
            return False
        if mode == "silent" or (method == "POST" and mode == "post-silent"):
            mode = hold_silent(state, connection, mode)
            if mode in (None, "close", "silent") or (method == "POST" and mode == "post-silent"):
                return False
        if method == "POST" and mode == "post-close":
            return False
        keep = wants_keep_alive(state, head)
        if method == "GET":
            self.directory_request(state, connection, mode, url.query, keep)
        elif method == "POST":
            if mode == "status500":
                self.answer(state, connection, 500, b"<h1>Internal Server Error</h1>", "text/html", keep)
                return keep
            stored = store_upload(state, head, body)
            if stored is None:
                self.answer(state, connection, 400, b"")
                return False
            self.answer(state, connection, 200, UPLOAD_PAGE, "text/html", keep)
        else:
            self.answer(state, connection, 400, b"")
            return False
        return keep

    @staticmethod
    def answer(state, connection, status, body, content_type="text/plain", keep=False):
        """One answer at a time, each after the service time."""
        with state.serving:
            if state.service:
                time.sleep(state.service)
            reply(connection, status, body, content_type, keep)

    @classmethod
    def directory_request(cls, state, connection, mode, query, keep):
        values = urllib.parse.parse_qs(query, keep_blank_values=True)
        with state.lock:
            if "UPDIR" in values:
                state.updir = values["UPDIR"][-1]
            if "WRITEPROTECT" in values:
                state.write_protect = values["WRITEPROTECT"][-1]
        cls.answer(state, connection, 200, DIRECTORY_REPLIES.get(mode, b"SUCCESS"), keep=keep)


class Server(socketserver.ThreadingTCPServer):
    allow_reuse_address = True
    daemon_threads = True


def main(argv=None):
    parser = argparse.ArgumentParser(description="FlashAir upload.cgi double on the loopback address.")
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0, help="0 picks a free port (printed)")
    parser.add_argument("--root", required=True, help="the card's root folder; uploads go below it")
    parser.add_argument("--record", required=True, help="folder for the raw requests")
    parser.add_argument("--mode", default="success", choices=MODES)
    parser.add_argument("--control", help="file whose first word, when present, is the mode")
    parser.add_argument("--service-ms", type=float, default=0.0,
                        help="milliseconds each answer takes (13 stands for the real card)")
    parser.add_argument("--keep-alive", action="store_true",
                        help="keep HTTP/1.1 connections open between requests")
    args = parser.parse_args(argv)

    state = CardState(args.root, args.record, args.mode, args.control, args.service_ms, args.keep_alive)
    server = Server((args.host, args.port), Handler)
    server.state = state

    def stop(signum, frame):
        state.stopping.set()
        threading.Thread(target=server.shutdown, daemon=True).start()

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    sys.stdout.write("PORT %d\n" % server.server_address[1])
    sys.stdout.flush()
    try:
        server.serve_forever(poll_interval=0.1)
    finally:
        state.stopping.set()
        server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
