"""The frame cycle as the stand-in sees it: which frames the real
Dantrel.exe fetches, that it smooths each fetched frame once and nothing
else, and what a failing fetch and odd tracking states do.

What the cycle draws and the order of the servo deliveries within a frame
(slot 1's "SERVO.LOG" before slot 3's) are tested with the view and the
pose mapping; here the servo file is only a witness of whether a body was
measured at all."""

import os
import time
import unittest

import sensor_support as ss
from harness import SessionTestCase

ODD_STATES = [3, -1, 7, 0x7FFFFFFF, 0, 0]
PROGRAM_ORDER = [ss.POSITION_ONLY, ss.TRACKED, ss.NOT_TRACKED, ss.TRACKED, ss.NOT_TRACKED, ss.NOT_TRACKED]


class FrameCycle(SessionTestCase):
    def play(self, frames, **keys):
        """Starts the program on a recording of these slot states; returns (app, work)."""
        work = self.session.make_workdir("frames")
        ss.write_settings(work)
        ss.write_recording(os.path.join(work, "test.rec"), frames)
        script = ss.write_script(work, recording="test.rec", **keys)
        app = self.session.start_app(work, standin=script)
        app.wait_window(timeout=60)
        return app, work

    def close(self, app, work):
        self.assertEqual(app.close_and_wait(timeout=60), 0)
        return ss.wait_for_calls(work, lambda lines: ss.summary(lines) is not None, 20, "the summary")

    def frame_calls(self, lines):
        return [l for l in lines if l.startswith("frame ") or l == "smooth"]

    def test_each_frame_of_a_short_recording_is_fetched_then_smoothed(self):
        # One frame a second leaves time for the first frame's set-up of the
        # drawing resources; with loop = no nothing follows the last frame.
        frames = [[0] * 6, PROGRAM_ORDER, [ss.TRACKED, 0, 0, 0, 0, 0], [0] * 6]
        app, work = self.play(frames, fps=1, loop="no")
        ss.wait_for_calls(work, lambda lines: "frame -> ok 3" in lines, 30, "the last frame")
        time.sleep(1.5)  # a fifth frame would have been signalled by now
        lines = self.close(app, work)
        self.assertEqual(self.frame_calls(lines), ["frame -> ok 0", "smooth", "frame -> ok 1", "smooth",
                                                   "frame -> ok 2", "smooth", "frame -> ok 3", "smooth"])
        self.assertEqual(ss.summary(lines), dict(signalled=4, fetched=4, missed=0))

    def test_a_failing_fetch_ends_the_cycle_and_does_not_spin(self):
        app, work = self.play([PROGRAM_ORDER], fps=30, fetch="fail")
        ss.wait_for_calls(work, lambda lines: lines.count("frame -> fail") >= 10, 30, "failing fetches")
        # The stand-in clears the event on a failed fetch, so the program
        # sleeps until the next frame instead of waking without end.
        self.assertLess(ss.cpu_over(app.process.pid, 2.0), 1.0)
        lines = self.close(app, work)
        fails = lines.count("frame -> fail")
        self.assertNotIn("smooth", lines, "nothing after a failed fetch")
        self.assertFalse([l for l in lines if l.startswith("frame -> ok")])
        counts = ss.summary(lines)
        self.assertEqual(counts["fetched"], 0)
        self.assertLessEqual(fails, counts["signalled"], "at most one attempt per signal")
        self.assertIsNone(ss.servo_log(work), "nothing delivered")

    def test_tracking_states_outside_0_to_2_are_not_tracked(self):
        # The odd slots carry whole bodies, so treating one as Tracked would
        # measure it and write SERVO.LOG; the control run shows that a
        # Tracked body in the same place does.
        for states, measured in ((ODD_STATES, False), ([ss.TRACKED, 0, 0, 0, 0, 0], True)):
            with self.subTest(states=states):
                app, work = self.play([states], fps=2)
                lines = ss.wait_for_calls(work, lambda lines: lines.count("smooth") >= 4, 30, "four cycles")
                self.assertTrue(app.running())
                self.assertEqual(ss.servo_log(work) is not None, measured, lines[-4:])
                self.close(app, work)

    def test_the_program_keeps_up_with_30_fps(self):
        """A short run for make test; sensor_support.py soak runs 60 s."""
        lines, code = ss.run_playback(self.session, seconds=6, fps=30)
        self.assertEqual(code, 0)
        counts = ss.summary(lines)
        frames = ss.fetched_frames(lines)
        print("\n6 s at 30 fps: %s; skipped after the first second: %d"
              % (counts, ss.steady_state_misses(lines, ss.demo_frame_count())))
        # Every signalled frame was fetched, replaced, or still waiting at shutdown.
        self.assertIn(counts["signalled"] - counts["fetched"] - counts["missed"], (0, 1))
        self.assertEqual(counts["fetched"], len(frames))
        self.assertEqual(lines.count("smooth"), len(frames), "each fetched frame smoothed once")
        self.assertGreater(len(frames), 30)


if __name__ == "__main__":
    unittest.main()
