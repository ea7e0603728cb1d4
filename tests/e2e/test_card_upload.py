"""Uploads to the FlashAir card double through the real program under Wine,
with "TYPE" 2 and "CARD_URL" pointing at the double: the requests read back
raw, byte for byte, and how the program takes the card's replies."""

import os
import unittest

import card_support as cs
from harness import SessionTestCase


def start_with_card(session, card_url, addon=False):
    work = session.make_workdir()
    if addon:
        os.mkdir(os.path.join(work, ".ADDON"))  # where a local run would write
    cs.write_card_settings(work, card_url)
    app = session.start_app(work)
    return work, app


class CardUpload(SessionTestCase):
    def card(self, mode="success"):
        card = cs.CardDouble(mode)
        self.addCleanup(card.close)
        return card

    def assert_directory_request(self, request):
        self.assertEqual((request.method, request.target), ("GET", cs.DIRECTORY_TARGET))
        self.assertEqual(request.body, b"")

    def assert_upload_request(self, request, name, content):
        """Request line, the one header of ours, and the body byte for byte."""
        self.assertEqual(request.request_line, "POST /upload.cgi HTTP/1.0")
        self.assertIn(cs.UPLOAD_HEADER, request.header_lines)
        self.assertEqual(request.header_values("content-type"), [cs.UPLOAD_HEADER.split(b": ", 1)[1].decode()])
        # The rest is the internet layer's own: the host and the length.
        self.assertEqual(sorted(key for key, _ in request.headers), ["content-length", "content-type", "host"])
        expected = cs.upload_body(name, content)
        self.assertEqual(request.header_values("content-length"), [str(len(expected))])
        self.assertEqual(request.body, expected)

    def test_run_markers_go_to_the_card_and_nothing_is_written_locally(self):
        card = self.card()
        work, app = start_with_card(self.session, card.url(), addon=True)
        app.wait_window()
        # The start marker went out while the dialog initialised.
        requests = card.requests()
        self.assertEqual(len(requests), 2, requests)
        self.assert_directory_request(requests[0])
        self.assert_upload_request(requests[1], "REMOTE.LOG", cs.START_MARKER)
        self.assertEqual(len(requests[1].body), 179)
        self.assertEqual(card.stored("REMOTE.LOG"), cs.START_MARKER)
        self.assertIsNone(self.session.message_box())

        self.assertEqual(app.close_and_wait(), 0)
        requests = card.requests()
        self.assertEqual([(r.method, r.target) for r in requests],
                         [("GET", cs.DIRECTORY_TARGET), ("POST", "/upload.cgi")] * 3)
        self.assert_upload_request(requests[3], "REMOTE.LOG", cs.STOP_MARKER)
        self.assert_upload_request(requests[5], "SERVO.LOG", cs.SERVO_RESET)
        self.assertEqual(len(requests[5].body), 290)
        self.assertEqual(card.stored("REMOTE.LOG"), cs.STOP_MARKER)
        self.assertEqual(card.stored("SERVO.LOG"), cs.SERVO_RESET)
        self.assertEqual(cs.local_files(work), [".ADDON"], "nothing is written locally")

    def test_a_status_500_still_counts_as_uploaded(self):
        card = self.card("status500")
        work, app = start_with_card(self.session, card.url())
        app.wait_window()
        self.assertEqual([r.method for r in card.requests()], ["GET", "POST"])
        self.assertIsNone(self.session.message_box(), "a status 500 is no failure")
        self.assertEqual(app.close_and_wait(), 0)
        self.assertEqual([r.method for r in card.requests()], ["GET", "POST"] * 3)
        self.assertIsNone(card.stored("REMOTE.LOG"))

    def test_directory_replies(self):
        # mode of the double, whether the upload request follows
        cases = [
            ("error", False),      # "ERROR"
            ("lowercase", False),  # "success": the prefix is case-sensitive
            ("empty", False),
            ("long", True),        # 40 bytes beginning with "SUCCESS"
        ]
        for mode, uploads in cases:
            with self.subTest(mode=mode):
                card = self.card(mode)
                work, app = start_with_card(self.session, card.url())
                app.wait_window()
                self.assertIsNone(self.session.message_box(), "a refusal is not reported")
                self.assertEqual(app.close_and_wait(), 0)
                requests = card.requests()
                for request in requests[::2 if uploads else 1]:
                    self.assert_directory_request(request)
                if uploads:
                    self.assertEqual([r.method for r in requests], ["GET", "POST"] * 3)
                    self.assert_upload_request(requests[1], "REMOTE.LOG", cs.START_MARKER)
                    self.assertEqual(card.stored("SERVO.LOG"), cs.SERVO_RESET)
                else:
                    self.assertEqual([r.method for r in requests], ["GET"] * 3)
                self.assertEqual(cs.local_files(work), [])

    def test_card_url_with_a_host_name(self):
        # As a card named by its APPNAME: the name is resolved by the system.
        card = self.card()
        url = "http://localhost:%d/upload.cgi" % card.port
        work, app = start_with_card(self.session, url)
        app.wait_window()
        requests = card.requests()
        self.assertEqual([r.method for r in requests], ["GET", "POST"])
        self.assertEqual(requests[1].header_values("host"), ["localhost:%d" % card.port])
        self.assertEqual(app.close_and_wait(), 0)


if __name__ == "__main__":
    unittest.main()
