"""The delivery link ([REMOTE] LINK=1) with local files (TYPE 0 and 1): the
same recording gives the same files as without the link, byte for byte,
while it plays and after the program has closed, with longer files that
were there before keeping their tails."""

import os
import unittest

import link_support as ls
import output_support as os_
from harness import SessionTestCase, wait_for
from sensor_support import read_calls

FRAMES = 40


def files(work):
    folder = os.path.join(work, "ADDON")
    return {name: os_.read_bytes(os.path.join(folder, name)) for name in sorted(os.listdir(folder))}


class LinkFiles(SessionTestCase):
    def run_once(self, output_type, link):
        """Files while the last frame stands and after exit."""
        s = self.session
        work = s.make_workdir("files-link%d" % link)
        os.mkdir(os.path.join(work, "ADDON"))
        os_.write_bytes(os.path.join(work, "ADDON", "SERVO.LOG"), b"\xAA" * 200)
        os_.write_bytes(os.path.join(work, "ADDON", "REMOTE.LOG"), b"\x55" * 100)
        os_.write_settings(work, "[REMOTE]\r\nTYPE=%d\r\nDIRECTORY=.\\\r\nLINK=%d\r\n" % (output_type, link))
        app, work, folder, recording = ls.start_recording(s, FRAMES, settings_extra=None, work=work)
        info = app.wait_window()
        expected = ls.replay_frames(s, recording, info)
        wait_for(lambda: "frame -> ok %d" % (FRAMES - 1) in read_calls(folder), 60, "the last frame")
        wait_for(lambda: files(work)["SERVO.LOG"][:128] == expected[-1], 30, "the last servo frame")
        running = files(work)
        self.assertEqual(app.close_and_wait(), 0)
        self.assertEqual(self.session.message_boxes(), [])
        return running, files(work), expected[-1]

    def test_same_files_with_and_without_the_link(self):
        for output_type in (0, 1):
            with self.subTest(output_type=output_type):
                without = self.run_once(output_type, 0)
                with_link = self.run_once(output_type, 1)
                self.assertEqual(with_link, without)
                running, after, last = with_link
                self.assertEqual(running["SERVO.LOG"], last + b"\xAA" * 72)
                if output_type == 1:
                    start = bytes([0xFE, 0xFF, 0x8B, 0x03]) + bytes(12)
                    self.assertEqual(running["REMOTE.LOG"], start + b"\x55" * 84)
                    self.assertEqual(after, {"REMOTE.LOG": bytes(16) + b"\x55" * 84,
                                             "SERVO.LOG": bytes(128) + b"\xAA" * 72})
                else:
                    self.assertEqual(running["REMOTE.LOG"], b"\x55" * 100, "no run markers with TYPE 0")
                    self.assertEqual(after, running, "nothing reset with TYPE 0")


if __name__ == "__main__":
    unittest.main()
