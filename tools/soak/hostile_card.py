#!/usr/bin/env python3
"""A hostile FlashAir card on the loopback address, for the fault tests.

It listens where the program's CARD_URL points and answers every connection
in the way its mode says:

  megabytes   a valid HTTP/1.1 reply with a Content-Length of --size bytes
              (default 4 MiB): "SUCCESS" and then filler for the directory
              request, an HTML page and filler for the upload (of
              --upload-size bytes when given); the
              connection stays open for the client's next request, as an
              HTTP/1.1 server's would
  flood       the same with no Content-Length and "Connection: close":
              --size bytes, then the card closes
  garbage     --garbage bytes (default 1 MiB) of random bytes instead of an
              HTTP reply, then the card waits for the client to close
  reset       the connection is reset at once (SO_LINGER 0, nothing read)
  silent      the request is read, then never answered: the connection is
              held until the client closes it
  stall       a status line and headers promising "SUCCESS" (Content-Length
              7), then nothing: the connection is held until the client
              closes it
  slow        a short reply with no length sent one byte a second, then the
              card closes: 23 bytes ("HTTP/1.0 200\r\n\r\nSUCCESS") for
              the directory request, 18 ("HTTP/1.0 200\r\n\r\nOK") for
              the upload
  normal      the card as documented: "SUCCESS", then the upload page

With --control FILE the first word of FILE, when it exists and names a mode,
is the mode for every connection accepted after it was written (replace the
file atomically: write a temporary file, then rename).

Every connection is logged as one JSON object per line to --log when it is
over: its number and mode, when it was accepted and ended (time.time()) and
its duration, the request lines with their arrival times, the times each
reply was over, the bytes received and sent, the length of each reply (null
when it has none), and how the connection ended ("client-closed",
"client-reset", "done", "sent-all", "server-reset", "held-closed",
"timeout", "no-request, ..."). "sent" counts the bytes the kernel accepted,
so it includes what was still in the socket buffers when the client closed;
the send buffer is kept small (SEND_BUFFER) to keep that share small.

Usage:
  hostile_card.py --mode MODE [--port 0] [--log FILE] [--control FILE]
                  [--size BYTES] [--upload-size BYTES] [--garbage BYTES] [--seed N]

Prints "PORT <n>" once it listens (port 0 picks a free one). Only the
loopback address is served. SIGTERM or SIGINT ends it.
"""

import argparse
import errno
import json
import random
import re
import signal
import socket
import struct
import sys
import threading
import time

MODES = ("megabytes", "flood", "garbage", "reset", "silent", "stall", "slow", "normal")

HOST = "127.0.0.1"
CHUNK = 16384
SEND_BUFFER = 32768       # a small send buffer, so "sent" is close to what the client took
READ_TIMEOUT = 30.0       # for a request that stops half-way, and for a client that never closes
MAX_REQUEST = 1 << 20

SLOW_REPLIES = {"GET": b"HTTP/1.0 200\r\n\r\nSUCCESS", "POST": b"HTTP/1.0 200\r\n\r\nOK"}
UPLOAD_PAGE = b"<html><body><h1>Success</h1></body></html>\r\n"
FILLER = b"0123456789abcdef" * (CHUNK // 16)


class Card:
    def __init__(self, mode, control, log, size, garbage, seed):
        self.default_mode = mode
        self.control = control
        self.log = log
        self.size = size
        self.garbage = garbage
        self.seed = seed
        self.lock = threading.Lock()
        self.count = 0
        self.stopping = threading.Event()

    def mode(self):
        if self.control:
            try:
                with open(self.control) as handle:
                    words = handle.read().split()
            except OSError:
                words = []
            if words and words[0] in MODES:
                return words[0]
        return self.default_mode

    def next_number(self):
        with self.lock:
            self.count += 1
            return self.count

    def write_log(self, entry):
        if not self.log:
            return
        with self.lock:
            with open(self.log, "a") as out:
                out.write(json.dumps(entry, sort_keys=True) + "\n")


class Connection:
    """One accepted connection and what happened on it."""

    def __init__(self, card, sock, number, mode):
        self.card = card
        self.sock = sock
        self.error = None
        self.entry = {"number": number, "mode": mode, "accepted": time.time(), "requests": [],
                      "request_times": [], "answered": [], "received": 0, "sent": 0, "reply_lengths": [], "ended": None,
                      "duration": None, "end": None}

    def finish(self, how):
        entry = self.entry
        entry["end"] = how
        entry["ended"] = time.time()
        entry["duration"] = round(entry["ended"] - entry["accepted"], 3)
        self.card.write_log(entry)

    def read_request(self):
        """Reads one request: the head, then Content-Length bytes of body.
        Returns (method, None), or (None, how the connection ended)."""
        self.sock.settimeout(READ_TIMEOUT)
        data = b""
        try:
            while b"\r\n\r\n" not in data and len(data) < MAX_REQUEST:
                chunk = self.sock.recv(CHUNK)
                if not chunk:
                    break
                data += chunk
            head, _, body = data.partition(b"\r\n\r\n")
            match = re.search(rb"(?im)^content-length:\s*(\d+)\s*$", head)
            length = int(match.group(1)) if match else 0
            while len(body) < length:
                chunk = self.sock.recv(CHUNK)
                if not chunk:
                    break
                body += chunk
                data += chunk
            complete = b"\r\n\r\n" in data and len(body) >= length
            ended = "client-closed"
        except socket.timeout:
            complete, ended = False, "timeout"
        except ConnectionResetError:
            complete, ended = False, "client-reset"
        except OSError as error:
            complete, ended = False, "client-error-%s" % error.errno
        self.entry["received"] += len(data)
        if not data:
            return None, ended
        line = data.split(b"\r\n", 1)[0].decode("latin-1")
        self.entry["requests"].append(line if complete else line + " (incomplete)")
        self.entry["request_times"].append(time.time())
        if not complete:
            return None, ended
        return line.split(" ", 1)[0], None

    def send(self, data):
        """Sends data; False when the client has gone."""
        view = memoryview(data)
        while view:
            try:
                count = self.sock.send(view[:CHUNK])
            except OSError as error:
                self.error = error.errno
                return False
            self.entry["sent"] += count
            view = view[count:]
        return True

    def gone_how(self):
        """How the client went, after a failed send."""
        if self.error == errno.ECONNRESET:
            return "client-reset"
        if self.error == errno.EPIPE:
            return "client-closed"
        return "client-error-%s" % self.error

    def wait_client_close(self, timeout=READ_TIMEOUT):
        """After our reply: waits until the client closes (or resets) the connection."""
        self.sock.settimeout(0.2)
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline and not self.card.stopping.is_set():
            try:
                chunk = self.sock.recv(CHUNK)
            except socket.timeout:
                continue
            except ConnectionResetError:
                return "client-reset"
            except OSError:
                return "client-closed"
            if not chunk:
                return "client-closed"
            self.entry["received"] += len(chunk)
        return "timeout"


def head(length=None, version=b"HTTP/1.1", close=False):
    lines = [version + b" 200 OK", b"Content-Type: text/html"]
    if length is not None:
        lines.append(b"Content-Length: %d" % length)
    if close:
        lines.append(b"Connection: close")
    return b"\r\n".join(lines) + b"\r\n\r\n"


def send_body(connection, first, total):
    """Sends first, then filler, up to total bytes; None when all went, else how it ended."""
    if not connection.send(first):
        return connection.gone_how()
    left = total - len(first)
    while left > 0:
        if connection.card.stopping.is_set():
            return "stopped"
        piece = FILLER[:min(left, len(FILLER))]
        if not connection.send(piece):
            return connection.gone_how()
        left -= len(piece)
    return None


def answer(connection, mode, method):
    """Answers one request; returns how the connection ended, or None to
    wait for another request on it (an HTTP/1.1 reply that keeps it open)."""
    card = connection.card
    lengths = connection.entry["reply_lengths"]
    if mode == "silent":
        return "held-" + connection.wait_client_close(3600).replace("client-", "")
    if mode == "stall":
        reply_head = head(len(b"SUCCESS"))
        lengths.append(len(reply_head) + len(b"SUCCESS"))
        if not connection.send(reply_head):
            return connection.gone_how()
        return "held-" + connection.wait_client_close(3600).replace("client-", "")
    if mode == "slow":
        reply = SLOW_REPLIES.get(method, SLOW_REPLIES["GET"])
        lengths.append(len(reply))
        for index in range(len(reply)):
            if index:
                time.sleep(1.0)
            if not connection.send(reply[index:index + 1]):
                return connection.gone_how()
        return "done"  # no length: the reply ends when the card closes
    if mode == "garbage":
        rng = random.Random("%d-%d" % (card.seed, connection.entry["number"]))
        data = rng.randbytes(card.garbage)
        if data[:4].upper() == b"HTTP":
            data = b"\x00" + data[1:]
        lengths.append(len(data))
        ended = send_body(connection, data, len(data))
        return ended or "sent-all, then " + connection.wait_client_close()
    first = b"SUCCESS" if method == "GET" else UPLOAD_PAGE
    if mode == "normal":
        reply = head(len(first), close=True) + first
        lengths.append(len(reply))
        if not connection.send(reply):
            return connection.gone_how()
        return connection.wait_client_close()
    size = max(len(first), card.size if method == "GET" else card.upload_size)
    if mode == "megabytes":
        reply_head = head(size)
        lengths.append(len(reply_head) + size)
    else:  # flood
        reply_head = head(None, close=True)
        lengths.append(None)
    if not connection.send(reply_head):
        return connection.gone_how()
    ended = send_body(connection, first, size)
    if ended:
        return ended
    # A megabytes reply keeps the connection open for the client's next request.
    return None if mode == "megabytes" else "sent-all"


def serve(card, sock):
    number = card.next_number()
    mode = card.mode()
    connection = Connection(card, sock, number, mode)
    try:
        if mode == "reset":
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            connection.finish("server-reset")
            return
        while True:
            method, ended = connection.read_request()
            if method is None:
                connection.finish(ended if connection.entry["requests"] else "no-request, " + ended)
                return
            ended = answer(connection, mode, method)
            connection.entry["answered"].append(time.time())
            if ended:
                connection.finish(ended)
                return
    except Exception as error:  # a fault test server must not die of one connection
        connection.finish("server-error %r" % error)
    finally:
        try:
            sock.close()
        except OSError:
            pass


def main(argv=None):
    parser = argparse.ArgumentParser(description="A hostile FlashAir card on the loopback address.")
    parser.add_argument("--mode", default="normal", choices=MODES)
    parser.add_argument("--port", type=int, default=0, help="0 picks a free port (printed)")
    parser.add_argument("--log", help="one JSON line per connection")
    parser.add_argument("--control", help="file whose first word, when present, is the mode")
    parser.add_argument("--size", type=int, default=4 << 20, help="reply body bytes of megabytes and flood")
    parser.add_argument("--upload-size", type=int, help="reply body bytes for uploads (default: --size)")
    parser.add_argument("--garbage", type=int, default=1 << 20, help="bytes of garbage")
    parser.add_argument("--seed", type=int, default=8, help="seed of the garbage")
    args = parser.parse_args(argv)

    card = Card(args.mode, args.control, args.log, args.size, args.garbage, args.seed)
    card.upload_size = args.size if args.upload_size is None else args.upload_size
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind((HOST, args.port))
    listener.listen(16)
    listener.settimeout(0.2)

    def stop(signum, frame):
        card.stopping.set()

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    sys.stdout.write("PORT %d\n" % listener.getsockname()[1])
    sys.stdout.flush()
    while not card.stopping.is_set():
        try:
            sock, _ = listener.accept()
        except socket.timeout:
            continue
        except OSError:
            break
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, SEND_BUFFER)
        threading.Thread(target=serve, args=(card, sock), daemon=True).start()
    listener.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
