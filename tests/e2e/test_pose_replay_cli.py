"""dantrel-replay as a user runs it: the native build and the .exe under Wine,
their output read back byte for byte, their exit status and error line."""

import os
import shutil
import tempfile
import unittest

import pose_support as ps

BAD_INPUT = [
    # (arguments, words the error line must contain); "{rec}" is a valid
    # recording, "{odd}" one of 2665 bytes, "{missing}" a file that does not exist.
    (["--fast", "{rec}"], "unknown option '--fast'"),
    (["--speed", "fast", "{rec}"], "bad number 'fast'"),
    (["--speed", "1e3", "{rec}"], "bad number '1e3'"),
    (["{rec}", "--speed"], "--speed needs a value"),
    (["--view", "768x", "{rec}"], "bad view size '768x'"),
    (["--view", "0x576", "{rec}"], "bad view size '0x576'"),
    ([], "no recording given"),
    (["{rec}", "{rec}"], "more than one recording"),
    (["{missing}"], "cannot open recording"),
    (["--csv", "{odd}"], "not a whole number of 2664-byte frames"),
]


class ReplayContract:
    """Tests shared by both builds; run(args) is the build's runner."""

    @classmethod
    def make_files(cls):
        cls.folder = tempfile.mkdtemp(prefix="dantrel-replay-cli-")
        cls.rec = os.path.join(cls.folder, "two-bodies.rec")
        # Frame 0: slot 0 position only, slots 1 and 4 tracked (the second with
        # its right arm pointing at the sensor), slot 2 an odd state.
        # Frame 1: nobody. Frame 2: slot 0 tracked.
        frames = [
            ps.frame_bytes(0, {0: ps.body_bytes(ps.POSITION_ONLY, position=(0.5, 0.1, 2.0)),
                               1: ps.body_bytes(ps.TRACKED, ps.standing_person()),
                               2: ps.body_bytes(3, ps.standing_person(x=0.4)),
                               4: ps.body_bytes(ps.TRACKED, ps.standing_person(True, x=-0.6))}),
            ps.frame_bytes(1, {}),
            ps.frame_bytes(2, {0: ps.body_bytes(ps.TRACKED, ps.standing_person(True))}),
        ]
        with open(cls.rec, "wb") as f:
            f.write(b"".join(frames))
        cls.odd = os.path.join(cls.folder, "odd.rec")
        with open(cls.odd, "wb") as f:
            f.write(b"".join(frames)[:2665])
        cls.empty = os.path.join(cls.folder, "empty.rec")
        open(cls.empty, "wb").close()
        cls.missing = os.path.join(cls.folder, "missing.rec")

    @classmethod
    def remove_files(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def path(self, name):
        return name

    def expand(self, args):
        names = {"{rec}": self.rec, "{odd}": self.odd, "{missing}": self.missing}
        return [self.path(names[a]) if a in names else a for a in args]

    def test_bad_input_gets_one_line_status_2_and_no_output(self):
        for args, mention in BAD_INPUT:
            with self.subTest(args=args):
                status, out, err = self.run_tool(self.expand(args))
                self.assertEqual(status, 2)
                self.assertEqual(out, b"")
                text = err.decode("utf-8", "replace")
                self.assertEqual(text.count("\n"), 1, text)
                self.assertTrue(text.startswith("dantrel-replay: "), text)
                self.assertIn(mention, text)

    def test_help(self):
        status, out, err = self.run_tool(["--help"])
        self.assertEqual(status, 0)
        self.assertTrue(out.startswith(b"usage: dantrel-replay [--seated|--standing] [--speed N] [--view WIDTHxHEIGHT] [--csv]"))
        self.assertEqual(err, b"")

    def test_empty_recording(self):
        self.assertEqual(self.run_tool([self.path(self.empty)]), (0, b"", b""))
        status, out, _ = self.run_tool(["--csv", self.path(self.empty)])
        self.assertEqual(status, 0)
        self.assertEqual(out, b"frame,slot," + b",".join(b"w%d" % n for n in range(1, 21)) + b"\n")

    def test_every_tracked_body_in_frame_then_slot_order(self):
        status, out, err = self.run_tool([self.path(self.rec)])
        self.assertEqual((status, err), (0, b""))
        servos = ps.split_frames(out)
        self.assertEqual(len(servos), 3)
        status, text, _ = self.run_tool(["--csv", self.path(self.rec)])
        self.assertEqual(status, 0)
        self.assertNotIn(b"\r", text)
        lines = text.decode().splitlines()[1:]
        self.assertEqual([tuple(line.split(",")[:2]) for line in lines], [("0", "1"), ("0", "4"), ("2", "0")])
        for line, servo in zip(lines, servos):
            self.assertEqual([int(v) for v in line.split(",")[2:]], list(ps.words(servo)[1:21]))
        # Slot 1: arms hanging down, both gates open. Slot 4: right upper arm
        # at the sensor, so word 15 is 900 and words 16, 17 keep the template.
        hanging, pointing = ps.words(servos[0]), ps.words(servos[1])
        self.assertEqual((hanging[15], hanging[18]), (0, 0))
        self.assertEqual((pointing[15], pointing[16], pointing[17]), (900, 610, 435))
        self.assertEqual(servos[2], servos[1])

    def test_follow_gives_the_operators_frame_only(self):
        # (slot, tracking id, distance, pointing) per body; the operator's
        # (frame, slot) as --follow must choose it.
        frames = [
            [(1, 5, 2.5, False), (4, 6, 2.0, True)],  # the nearer: slot 4
            [(1, 6, 2.0, True), (3, 5, 1.0, False)],  # kept by id in its new slot, though farther
            [],                                       # nobody: no frame
            [(0, 6, 3.0, True), (2, 5, 2.9, False)],  # afresh: the nearer
        ]
        expected = [(0, 4), (1, 1), (3, 2)]
        rec = os.path.join(self.folder, "follow.rec")
        with open(rec, "wb") as f:
            for n, bodies in enumerate(frames):
                f.write(ps.frame_bytes(n, {slot: ps.body_bytes(ps.TRACKED, ps.standing_person(pointing, z=z),
                                                               (0.0, 0.0, z), tracking_id)
                                           for slot, tracking_id, z, pointing in bodies}))
        status, text, err = self.run_tool(["--follow", "--csv", self.path(rec)])
        self.assertEqual((status, err), (0, b""))
        lines = text.decode().splitlines()[1:]
        self.assertEqual([tuple(map(int, line.split(",")[:2])) for line in lines], expected)
        status, every, _ = self.run_tool(["--csv", self.path(rec)])
        by_body = {tuple(map(int, line.split(",")[:2])): line for line in every.decode().splitlines()[1:]}
        self.assertEqual(lines, [by_body[key] for key in expected])
        status, out, _ = self.run_tool(["--follow", self.path(rec)])
        self.assertEqual([ps.words(s)[15] for s in ps.split_frames(out)], [900, 900, 0])
        _, usage, _ = self.run_tool(["--help"])
        self.assertIn(b"--follow", usage)

    def test_speed_bytes(self):
        for args, byte in (([], 0x1E), (["--speed", "300"], 0x2C), (["--speed", "256"], 0x00),
                           (["--speed", "65535"], 0xFF), (["--speed", "-1"], 0xFF), (["--speed", "65566"], 0x1E)):
            with self.subTest(args=args):
                status, out, _ = self.run_tool(args + [self.path(self.rec)])
                self.assertEqual(status, 0)
                for servo in ps.split_frames(out):
                    self.assertEqual(servo[:2], bytes([byte, byte]))

    def test_seated_mode(self):
        status, standing, _ = self.run_tool([self.path(self.rec)])
        status2, seated, _ = self.run_tool(["--seated", self.path(self.rec)])
        self.assertEqual((status, status2), (0, 0))
        self.assertEqual([ps.words(s)[2] for s in ps.split_frames(standing)], [120] * 3)
        self.assertEqual([ps.words(s)[2] for s in ps.split_frames(seated)], [-830] * 3)


@unittest.skipUnless(os.path.isfile(ps.REPLAY_NATIVE), "native dantrel-replay not built: " + ps.REPLAY_NATIVE)
class NativeReplay(ps.NativeToolRuns, ReplayContract, unittest.TestCase):
    pass


class WineReplay(ps.WineToolRuns, ReplayContract, unittest.TestCase):
    pass

    def test_files_too_large_to_hold(self):
        # Sparse files larger than a 32-bit process can hold: 3 GB of zero
        # bytes as --settings is refused (it used to end the tool with an
        # uncaught std::bad_alloc); a recording is read as a stream, so
        # 1 300 000 whole frames (3.4 GB) replay to the end: the one tracked
        # body, in the last frame, gives the one line.
        big = os.path.join(self.folder, "big.ini")
        with open(big, "wb") as f:
            f.truncate(3000000000)
        try:
            status, out, err = self.run_tool(["--settings", self.path(big), self.path(self.rec)])
        finally:
            os.remove(big)
        self.assertEqual((status, out), (2, b""))
        text = err.decode("utf-8", "replace")
        self.assertEqual(text.count("\n"), 1, text)
        self.assertIn("big.ini' is too large to hold in memory", text)

        big = os.path.join(self.folder, "big.rec")
        with open(big, "wb") as f:
            f.seek(2664 * 1299999)
            f.write(ps.frame_bytes(0, {2: ps.body_bytes(ps.TRACKED, ps.standing_person())}))
        try:
            status, out, err = self.run_tool(["--seated", "--csv", self.path(big)])
        finally:
            os.remove(big)
        self.assertEqual((status, err), (0, b""))
        lines = out.decode("ascii").splitlines()
        self.assertEqual(len(lines), 2, lines[:3])
        self.assertTrue(lines[1].startswith("1299999,2,"), lines[1])

if __name__ == "__main__":
    unittest.main()
