"""Output type 2 and the card's address from the settings file: with
"CARD_URL" pointing at a stand-in card on the loopback address, the start
marker and both reset writes are uploaded there, and nothing is written
locally."""

import http.server
import os
import threading
import unittest

from harness import WineSession
from output_support import SERVO_RESET, START_MARKER, STOP_MARKER, start_and_show, tree, write_settings

BOUNDARY = b"=" * 24


class StandInCard(http.server.ThreadingHTTPServer):
    """Answers the directory request with "SUCCESS" and records every request."""

    def __init__(self):
        super().__init__(("127.0.0.1", 0), CardHandler)
        self.requests = []
        self.lock = threading.Lock()
        self.thread = threading.Thread(target=self.serve_forever, daemon=True)
        self.thread.start()

    def url(self):
        return "http://127.0.0.1:%d/upload.cgi" % self.server_address[1]

    def recorded(self):
        with self.lock:
            return list(self.requests)

    def close(self):
        self.shutdown()
        self.server_close()


class CardHandler(http.server.BaseHTTPRequestHandler):
    def record(self, body):
        with self.server.lock:
            self.server.requests.append((self.command, self.path, body))

    def reply(self, text):
        data = text.encode("ascii")
        self.send_response(200)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        self.record(b"")
        self.reply("SUCCESS")

    def do_POST(self):
        self.record(self.rfile.read(int(self.headers.get("Content-Length", "0"))))
        self.reply("<html><body><h1>Success</h1></body></html>")

    def log_message(self, *args):
        pass


def uploads(requests):
    """(file name, content) of every upload, in order, each checked to
    follow a directory request for the ADDON folder."""
    found = []
    for index, (method, path, body) in enumerate(requests):
        if method != "POST":
            continue
        previous = requests[index - 1] if index else None
        assert previous and previous[0] == "GET" and previous[1] == "/upload.cgi?WRITEPROTECT=OFF&UPDIR=/ADDON", \
            "upload %d without its directory request: %r" % (index, previous)
        assert path == "/upload.cgi", path
        name = body.split(b'filename="', 1)[1].split(b'"', 1)[0].decode()
        content = body[body.index(b"\r\n\r\n") + 4:body.rindex(b"\r\n--" + BOUNDARY + b"--\r\n")]
        found.append((name, content))
    return found


class CardOutput(unittest.TestCase):
    def test_run_markers_go_to_the_card_from_the_settings_address(self):
        card = StandInCard()
        self.addCleanup(card.close)
        with WineSession() as session:
            work = session.make_workdir()
            os.mkdir(os.path.join(work, ".ADDON"))
            write_settings(work, "[REMOTE]\nTYPE=2\nCARD_URL=%s\n" % card.url())
            app = start_and_show(session, work)
            # Read before the start marker, which already goes to the card.
            self.assertEqual(uploads(card.recorded()), [("REMOTE.LOG", START_MARKER)])
            self.assertIsNone(session.message_box())
            self.assertEqual(app.close_and_wait(), 0)
            self.assertEqual(uploads(card.recorded()), [("REMOTE.LOG", START_MARKER), ("REMOTE.LOG", STOP_MARKER),
                                                        ("SERVO.LOG", SERVO_RESET)])
            self.assertEqual(tree(work), [".ADDON", "Quorvel.ini"], "nothing is written locally")


if __name__ == "__main__":
    unittest.main()
