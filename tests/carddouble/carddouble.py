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

Usage:
  carddouble.py --root DIR --record DIR [--port 0] [--mode MODE] [--control FILE]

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
MAX_REQUEST = 1 << 20


class CardState:
    """What the card remembers between requests, and the recording."""

    def __init__(self, root, record, mode, control):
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

    def record_request(self, raw, mode, complete):
        """Stores the raw request; returns its number."""
        with self.lock:
            self.count += 1
            number = self.count
            name = "%04d.http" % number
            write_atomically(os.path.join(self.record, name), raw)
            first = raw.split(b"\r\n", 1)[0].decode("latin-1")
            with open(os.path.join(self.record, "requests.log"), "a") as log:
                log.write("%s %.3f %s %s%s\n" % (name, time.time(), mode, first, "" if complete else " (incomplete)"))
        return number


def write_atomically(path, data):
    temporary = path + ".part"
    with open(temporary, "wb") as handle:
        handle.write(data)
    os.replace(temporary, path)


def read_request(connection):
    """Reads one request: head up to the blank line, then Content-Length bytes.
    Returns (raw bytes, head text, body, complete)."""
    connection.settimeout(READ_TIMEOUT)
    data = b""
    try:
        while b"\r\n\r\n" not in data:
            chunk = connection.recv(4096)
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


def reply(connection, status, body, content_type="text/plain"):
    reason = {200: "OK", 400: "Bad Request", 404: "Not Found", 500: "Internal Server Error"}[status]
    head = ("HTTP/1.1 %d %s\r\nContent-Type: %s\r\nContent-Length: %d\r\nConnection: close\r\n\r\n"
            % (status, reason, content_type, len(body))).encode("ascii")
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


def hold_silent(state, connection):
    """Keeps the connection open without answering until the client gives up."""
    connection.settimeout(0.2)
    while not state.stopping.is_set():
        try:
            if not connection.recv(4096):
                return
        except socket.timeout:
            continue
        except OSError:
            return


class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        state = self.server.state
        connection = self.request
        mode = state.mode()
        if mode == "close":
            return  # closed by the server as soon as handle() returns
        raw, head, body, complete = read_request(connection)
        if not raw:
            return
        state.record_request(raw, mode, complete)
        if head is None or not complete:
            return
        request_line = head.split("\r\n", 1)[0]
        parts = request_line.split(" ")
        if len(parts) != 3:
            reply(connection, 400, b"")
            return
        method, target, _ = parts
        url = urllib.parse.urlsplit(target)
        if url.path != "/upload.cgi":
            reply(connection, 404, b"")
            return
        if mode == "silent" or (method == "POST" and mode == "post-silent"):
            hold_silent(state, connection)
            return
        if method == "POST" and mode == "post-close":
            return
        if method == "GET":
            self.directory_request(state, connection, mode, url.query)
        elif method == "POST":
            if mode == "status500":
                reply(connection, 500, b"<h1>Internal Server Error</h1>", "text/html")
                return
            stored = store_upload(state, head, body)
            if stored is None:
                reply(connection, 400, b"")
                return
            reply(connection, 200, UPLOAD_PAGE, "text/html")
        else:
            reply(connection, 400, b"")

    @staticmethod
    def directory_request(state, connection, mode, query):
        values = urllib.parse.parse_qs(query, keep_blank_values=True)
        with state.lock:
            if "UPDIR" in values:
                state.updir = values["UPDIR"][-1]
            if "WRITEPROTECT" in values:
                state.write_protect = values["WRITEPROTECT"][-1]
        reply(connection, 200, DIRECTORY_REPLIES.get(mode, b"SUCCESS"))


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
    args = parser.parse_args(argv)

    state = CardState(args.root, args.record, args.mode, args.control)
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
