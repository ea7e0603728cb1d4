"""A card that cannot be reached, drops the connection or never answers:
the program's message box (text and caption read back, OK pressed as a
person would), at start-up before the dialog is shown and twice at exit, and
the time a card that never answers costs."""

import os
import time
import unittest

import card_support as cs
import pose_support as ps
from harness import SessionTestCase

WS_DISABLED = 0x08000000


class CardFailures(SessionTestCase):
    def start(self, card_url):
        work = self.session.make_workdir()
        cs.write_card_settings(work, card_url)
        return work, self.session.start_app(work)

    def assert_failure_box(self, box, error_text):
        self.assertEqual(box["message"], cs.MESSAGE_FORMAT % error_text)
        self.assertTrue(cs.same_path(box["caption"], cs.expected_caption()), box["caption"])
        self.assertEqual([b["text"].replace("&", "") for b in box["buttons"]], ["OK"])

    def press_ok_on_failure_box(self, error_text, timeout=30, what="the failure message box"):
        box = cs.wait_box(self.session, timeout, what)
        self.assert_failure_box(box, error_text)
        cs.press_ok(self.session, box)
        return box

    def test_unreachable_card_boxes_at_start_up_and_twice_at_exit(self):
        work, app = self.start(cs.closed_port_url())
        # The start marker fails while the dialog initialises: the first box
        # is up before the dialog is shown.
        box = cs.wait_box(self.session, 30, "the box of the start marker")
        self.assertFalse(cs.window_visible(self.session), "the dialog is not shown yet")
        self.assert_failure_box(box, "The attempt to connect to the server failed.")
        cs.press_ok(self.session, box)
        app.wait_window()
        self.assertIsNone(self.session.message_box())

        # At exit, after the dialog has closed, one box for each reset file.
        self.session.probe("close")
        for which in ("REMOTE.LOG", "SERVO.LOG"):
            box = cs.wait_box(self.session, 30, "the box of the %s reset" % which)
            self.assertFalse(self.session.probe("window").get("hwnd"), "the dialog is gone")
            self.assertTrue(app.running())
            self.assert_failure_box(box, "The attempt to connect to the server failed.")
            cs.press_ok(self.session, box)
        self.assertEqual(app.wait_exit(30), 0)
        self.assertEqual(cs.local_files(work), [])

    def test_unreachable_card_box_for_each_tracked_body(self):
        # Nobody for 3 s (the view starts up), then one frame with two
        # tracked people, then nobody again.
        folder = self.session.make_workdir("input")
        person = ps.standing_person()
        other = ps.standing_person(arm_forward=True, x=0.6)
        frames = [ps.frame_bytes(n, {}) for n in range(30)]
        frames.append(ps.frame_bytes(30, {0: ps.body_bytes(ps.TRACKED, person, person[0]),
                                          3: ps.body_bytes(ps.TRACKED, other, other[0])}))
        frames += [ps.frame_bytes(n, {}) for n in range(31, 41)]
        with open(os.path.join(folder, "two.rec"), "wb") as f:
            f.write(b"".join(frames))
        script = os.path.join(folder, "standin.txt")
        with open(script, "w") as f:
            f.write("recording = two.rec\nfps = 10\nloop = no\ncalls = calls.txt\n")

        work = self.session.make_workdir()
        cs.write_card_settings(work, cs.closed_port_url())
        app = self.session.start_app(work, standin=script)
        self.press_ok_on_failure_box("The attempt to connect to the server failed.", what="the start marker's box")
        app.wait_window()
        # One box for each of the two bodies, in turn; the dialog waits.
        for slot in (0, 3):
            box = cs.wait_box(self.session, 30, "the box of the body in slot %d" % slot)
            window = self.session.probe("window")
            self.assertTrue(window["visible"])
            self.assertTrue(int(window["style"], 16) & WS_DISABLED, "the dialog waits for the box")
            self.assert_failure_box(box, "The attempt to connect to the server failed.")
            cs.press_ok(self.session, box)
        def recording_ended():
            with open(os.path.join(folder, "calls.txt")) as f:
                return "frame -> ok 40" in f.read()
        cs.wait_for(recording_ended, 20, "the last frame taken")
        self.assertIsNone(self.session.message_box(), "no box for frames with nobody")
        self.assertFalse(int(self.session.probe("window")["style"], 16) & WS_DISABLED)

        self.session.probe("close")
        for which in ("REMOTE.LOG", "SERVO.LOG"):
            box = cs.wait_box(self.session, 30, "the box of the %s reset" % which)
            cs.press_ok(self.session, box)
        self.assertEqual(app.wait_exit(30), 0)

    def test_connection_closed_at_once(self):
        card = cs.CardDouble("close")
        self.addCleanup(card.close)
        work, app = self.start(card.url())
        self.press_ok_on_failure_box("The connection with the server has been terminated.")
        app.wait_window()
        card.set_mode("success")
        self.assertEqual(app.close_and_wait(), 0)
        self.assertIsNone(self.session.message_box())
        # Nothing of the first delivery arrived; the two resets did.
        self.assertEqual([name for name, _ in card.uploads()], ["REMOTE.LOG", "SERVO.LOG"])

    def test_upload_request_dropped_after_a_good_directory_reply(self):
        card = cs.CardDouble("post-close")
        self.addCleanup(card.close)
        work, app = self.start(card.url())
        self.press_ok_on_failure_box("The connection with the server has been terminated.")
        self.assertEqual([r.method for r in card.requests()], ["GET", "POST"])
        app.wait_window()
        card.set_mode("success")
        self.assertEqual(app.close_and_wait(), 0)

    def silent_request_costs_one_timeout(self, mode, methods):
        """The card holds the last of methods unanswered; the box comes up
        one time-out after that request arrived."""
        card = cs.CardDouble(mode)
        self.addCleanup(card.close)
        work, app = self.start(card.url())
        requests = card.wait_requests(len(methods))
        box = cs.wait_box(self.session, cs.CARD_TIMEOUT + 20, "the box after the time-out")
        shown = time.time()
        self.assertEqual([r.method for r in card.requests()], methods)
        waited = shown - requests[-1].arrived
        print("\n%s: the box came %.2f s after the unanswered request (time-out %.1f s)"
              % (mode, waited, cs.CARD_TIMEOUT))
        # Held for the time-out, not ended early by something else, and not
        # much longer: the probe that finds the box polls.
        self.assertGreater(waited, cs.CARD_TIMEOUT - 0.5)
        self.assertLess(waited, cs.CARD_TIMEOUT + 5)
        self.assert_failure_box(box, "The connection with the server has been terminated.")
        card.set_mode("success")
        cs.press_ok(self.session, box)
        app.wait_window()
        self.assertEqual(app.close_and_wait(), 0)

    def test_directory_request_never_answered(self):
        self.silent_request_costs_one_timeout("silent", ["GET"])

    def test_upload_request_never_answered(self):
        self.silent_request_costs_one_timeout("post-silent", ["GET", "POST"])


if __name__ == "__main__":
    unittest.main()
