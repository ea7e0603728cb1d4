"""The delivery link ([REMOTE] LINK=1) with the card double: the run marker
and the servo frames through one kept connection, byte for byte as the
uploads of today, the directory request once and again after a failure; an
outage shown in the status line with no box, while the window answers; the
resets at exit on the program's thread as today."""

import os
import time
import unittest

import card_support as cs
import link_support as ls
from harness import SessionTestCase, wait_for
from sensor_support import read_calls

FRAMES = 50


class LinkCard(SessionTestCase):
    def card(self, **options):
        card = cs.CardDouble(**options)
        self.addCleanup(card.close)
        return card

    def assert_upload(self, request, name, content, version="HTTP/1.1"):
        self.assertEqual(request.request_line, "POST /upload.cgi " + version)
        self.assertEqual(request.header_values("content-type"), [cs.UPLOAD_HEADER.split(b": ", 1)[1].decode()])
        expected = cs.upload_body(name, content)
        self.assertEqual(request.header_values("content-length"), [str(len(expected))])
        self.assertEqual(request.body, expected)

    def assert_no_box(self):
        self.assertEqual(self.session.message_boxes(), [])

    def test_frames_go_through_one_connection_byte_for_byte(self):
        # keep-alive of the card, connections the link's requests came on
        for keep_alive in (True, False):
            with self.subTest(keep_alive=keep_alive):
                s = self.session
                card = self.card(keep_alive=keep_alive)
                app, work, folder, recording = ls.start_recording(s, FRAMES, card=card)
                info = app.wait_window()
                expected = ls.replay_frames(s, recording, info)
                self.assertEqual(len(expected), FRAMES - 10)
                wait_for(lambda: "frame -> ok %d" % (FRAMES - 1) in read_calls(folder), 60, "the last frame")
                wait_for(lambda: [c for n, c in card.uploads()][-1:] == [expected[-1]], 30, "the last frame's upload")
                self.assert_no_box()
                self.assertEqual(app.close_and_wait(), 0)

                requests = card.requests()
                link = ls.link_requests(requests)
                self.assertEqual([(r.method, r.target) for r in link[:2]],
                                 [("GET", cs.DIRECTORY_TARGET), ("POST", "/upload.cgi")])
                self.assertEqual([r.method for r in link[1:]], ["POST"] * (len(link) - 1),
                                 "the directory request once, not before every file")
                self.assert_upload(link[1], "REMOTE.LOG", cs.START_MARKER)
                servo = []
                for request in link[2:]:
                    name, content = request.upload()
                    self.assertEqual(name, "SERVO.LOG")
                    self.assert_upload(request, name, content)
                    servo.append(content)
                self.assertTrue(ls.is_in_order(servo, expected), "every frame sent is replay's, in order")
                self.assertGreaterEqual(len(servo), len(expected) // 2)
                connections = card.connections()
                used = {connections[r.number] for r in link}
                if keep_alive:
                    self.assertEqual(len(used), 1, "one kept connection")
                else:
                    self.assertEqual(len(used), len(link), "a card that closes costs a new connection each")

                # The resets at exit, on the program's thread as without the link.
                resets = requests[-4:]
                self.assertEqual([(r.method, r.target) for r in resets],
                                 [("GET", cs.DIRECTORY_TARGET), ("POST", "/upload.cgi")] * 2)
                self.assert_upload(resets[1], "REMOTE.LOG", cs.STOP_MARKER, "HTTP/1.0")
                self.assert_upload(resets[3], "SERVO.LOG", cs.SERVO_RESET, "HTTP/1.0")
                self.assertEqual(card.stored("SERVO.LOG"), cs.SERVO_RESET)
                self.assertEqual(cs.local_files(work), [])
                self.assert_no_box()

    def test_an_outage_shows_in_the_status_line_and_uploads_resume_when_the_card_returns(self):
        s = self.session
        card = self.card(keep_alive=True)
        app, work, folder, recording = ls.start_recording(s, 400, loop="yes", card=card)
        app.wait_window()
        ls.wait_status(s, lambda t: t.startswith("Card: ") and t.endswith(" frames/s"), 30, "the upload rate")

        card.go_silent()
        silent_since = len(card.requests())
        text = ls.wait_status(s, lambda t: "not answering" in t, cs.CARD_TIMEOUT + 20, "the failure text")
        self.assertEqual(text, "Card not answering, trying again [The connection with the server has been "
                               "terminated.]")
        # The card stays away for another time-out: the window answers, no box.
        deadline = time.monotonic() + cs.CARD_TIMEOUT + 1
        while time.monotonic() < deadline:
            self.assertTrue(cs.window_visible(s))
            self.assert_no_box()
        back = time.time()
        card.come_back()
        posts = wait_for(lambda: [r for r in card.requests()[silent_since:] if r.method == "POST" and r.arrived > back],
                         20, "an upload after the card's return")
        print("\nfirst upload %.3f s after the card's return" % (posts[0].arrived - back))
        # Well before a request's time-out (5 s) would have passed, also on a
        # busy machine.
        self.assertLess(posts[0].arrived - back, 3.0, "uploads again at once when the card returns")
        after = card.requests()[silent_since:]
        first_post = next(i for i, r in enumerate(after) if r.method == "POST" and r.arrived > back)
        self.assertEqual(after[first_post - 1].method, "GET", "the directory request again after the failure")
        ls.wait_status(s, lambda t: t.startswith("Card: "), 10, "the recovery in the status line")
        self.assert_no_box()
        self.assertEqual(app.close_and_wait(), 0)
        self.assertEqual(card.stored("SERVO.LOG"), cs.SERVO_RESET)
        self.assertEqual(card.stored("REMOTE.LOG"), cs.STOP_MARKER)

    def test_a_recording_that_fails_stays_in_the_status_line_beside_the_rate(self):
        s = self.session
        card = self.card(keep_alive=True)
        work = s.make_workdir("link-record")
        app, work, folder, recording = ls.start_recording(
            s, 400, loop="yes", card=card, work=work,
            settings_extra="LINK=1\n[KINECT]\nRECORD=%s\n" % s.winpath(os.path.join(work, "missing")))
        app.wait_window()
        kept = "Recording folder not found: nothing is recorded!"
        text = ls.wait_status(s, lambda t: t.startswith(kept + " | Card: "), 30, "the kept text and the rate")
        self.assertRegex(text, r"^%s \| Card: \d+ frames?/s" % kept)
        # Rates come and go once a second; the kept text stays before them.
        deadline = time.monotonic() + 3
        while time.monotonic() < deadline:
            self.assertTrue(ls.status_line(s).startswith(kept), ls.status_line(s))
            time.sleep(0.2)
        self.assertEqual(app.close_and_wait(), 0)

    def test_no_card_costs_the_window_nothing_and_the_resets_report_by_box(self):
        # how the card is away, the platform's text
        closed = cs.closed_port_url()
        silent = self.card(mode="silent", keep_alive=True)
        cases = [
            (closed, "The attempt to connect to the server failed."),
            (silent.url(), "The connection with the server has been terminated."),
        ]
        for url, error_text in cases:
            with self.subTest(url=url):
                s = self.session
                work = s.make_workdir("link-away")
                cs.write_card_settings(work, url, "LINK=1\n")
                app = s.start_app(work, standin=True)
                # The start marker no longer holds the dialog's start.
                app.wait_window()
                started = time.monotonic()
                text = ls.wait_status(s, lambda t: "not answering" in t, cs.CARD_TIMEOUT + 20, "the failure text")
                self.assertEqual(text, "Card not answering, trying again [%s]" % error_text)
                while time.monotonic() < started + cs.CARD_TIMEOUT + 1:
                    self.assertIsNotNone(ls.status_line(s), "the window answers dantrel-probe")
                    self.assert_no_box()
                # The window closes at once; the resets then go out as
                # today, and their failures are boxes, since no window is left.
                # (That the window answered all along shows above; each probe
                # here is a program of its own, slow on a busy machine.)
                s.probe("close")
                wait_for(lambda: not s.probe("window").get("hwnd"), 20, "the window to close")
                for which in ("REMOTE.LOG", "SERVO.LOG"):
                    box = cs.wait_box(s, cs.CARD_TIMEOUT + 30, "the box of the %s reset" % which)
                    self.assertEqual(box["message"], cs.MESSAGE_FORMAT % error_text)
                    cs.press_ok(s, box)
                self.assertEqual(app.wait_exit(30), 0)
                self.assertEqual(cs.local_files(work), [])


if __name__ == "__main__":
    unittest.main()
