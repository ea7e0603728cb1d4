"""dantrel-replay over a part of a recording (--from, --to) and its summary
(--info), natively and under Wine: a span gives byte for byte what the same
frames cut into a file of their own give, in every mode and with the motion
stage; a span that is backwards, empty, not a time or holds no frame is
refused in one line; --info names the frames and the duration."""

import os
import re
import shutil
import struct
import tempfile
import unittest

import pose_support as ps
import record_support as rs

SPANS = [["--from", "60", "--to", "90"], ["--from", "1:00", "--to", "0:01:30"], ["--from", "60.0", "--to", "1:30.000"]]
MODES = [[], ["--csv"], ["--follow"], ["--settings", "{motion}"], ["--settings", "{motion}", "--follow", "--csv"],
         ["--svg", "{svg}"], ["--svg", "{svg}", "--settings", "{motion}"]]



def axis_labels(svg):
    """The picture without its time axis's labels, and those labels as numbers."""
    head, _, axis = svg.partition(b'<g class="time-axis">')
    labels = [float(t) for t in re.findall(rb">(-?[0-9.]+)</text>", axis)]
    return head + re.sub(rb">-?[0-9.]+</text>", b"></text>", axis), labels

def ps_seconds(text):
    """m:ss.sss as seconds."""
    minutes, seconds = text.split(":")
    return int(minutes) * 60 + float(seconds)


class SpanContract:
    """Tests shared by both builds; run_tool(args) is the build's runner."""

    @classmethod
    def make_files(cls):
        cls.folder = tempfile.mkdtemp(prefix="dantrel-replay-spans-")
        # Two minutes at 30 frames a second, two people; the part from 60 s
        # to before 90 s cut into a file of its own by the stamps.
        cls.rec = rs.genrec(os.path.join(cls.folder, "session.rec"), "--seconds", "120")
        frames = rs.read_frames(cls.rec)
        first = rs.stamp_ms(frames[0])
        cls.part = [f for f in frames if 60000 <= rs.stamp_ms(f) - first < 90000]
        cls.cut = rs.write_frames(os.path.join(cls.folder, "cut.rec"), cls.part)
        cls.motion = os.path.join(cls.folder, "Quorvel.ini")
        with open(cls.motion, "wb") as f:
            f.write(b"[MOTION]\r\nENABLED=1\r\n")

        # Twenty seconds whose stamps jump by 5 s at frame 300.
        frames = rs.read_frames(rs.genrec(os.path.join(cls.folder, "even.rec"), "--seconds", "20"))
        cls.jumped = [f if k < 300 else struct.pack("<Q", rs.stamp_ms(f) + 5000) + f[8:]
                      for k, f in enumerate(frames)]
        cls.jump = rs.write_frames(os.path.join(cls.folder, "jump.rec"), cls.jumped)

    @classmethod
    def remove_files(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def output(self, args, recording):
        """(status, stdout or the picture's bytes, stderr) of one run."""
        svg = os.path.join(self.folder, "out.svg")
        names = {"{motion}": self.path(self.motion), "{svg}": self.path(svg)}
        status, out, err = self.run_tool([names.get(a, a) for a in args] + [self.path(recording)])
        if "--svg" in args and status == 0:
            with open(svg, "rb") as f:
                out = f.read()
            os.remove(svg)
        return status, out, err

    def test_a_span_gives_what_its_frames_cut_into_a_file_give(self):
        self.assertEqual(len(self.part), 900)
        for mode in MODES:
            cut = self.output(mode, self.cut)
            self.assertEqual((cut[0], cut[2]), (0, b""), mode)
            self.assertGreater(len(cut[1]), 0, mode)
            for span in SPANS:
                with self.subTest(mode=mode, span=span):
                    got = self.output(span + mode, self.rec)
                    self.assertEqual((got[0], got[2]), (0, b""))
                    if "--svg" in mode:
                        # The picture's title names the file it was made from, and
                        # its time axis the recording's times: the span's begin at 60 s.
                        got_body, got_axis = axis_labels(got[1].replace(b"session.rec", b"cut.rec"))
                        cut_body, cut_axis = axis_labels(cut[1])
                        self.assertTrue(got_body == cut_body, "%d bytes against %d" % (len(got[1]), len(cut[1])))
                        self.assertEqual(got_axis, [t + 60 for t in cut_axis])
                    else:
                        self.assertTrue(got[1] == cut[1], "%d bytes against %d" % (len(got[1]), len(cut[1])))

    def test_only_from_or_only_to(self):
        frames = rs.read_frames(self.rec)
        first = rs.stamp_ms(frames[0])
        for args, keep in [(["--from", "1:59"], lambda t: t >= 119000), (["--to", "0.5"], lambda t: t < 500)]:
            with self.subTest(args=args):
                part = [f for f in frames if keep(rs.stamp_ms(f) - first)]
                cut = rs.write_frames(os.path.join(self.folder, "only.rec"), part)
                self.assertEqual(self.output(args + ["--csv"], self.rec), self.output(["--csv"], cut))

    def test_bad_spans_are_refused_in_one_line(self):
        cases = [(["--from", "90", "--to", "60"], "--to must lie after --from"),
                 (["--from", "60", "--to", "1:00"], "--to must lie after --from"),
                 (["--from", "abc"], "bad time 'abc' for --from (seconds, m:ss or h:mm:ss)"),
                 (["--to", "1:75"], "bad time '1:75' for --to"),
                 (["--from", "-5"], "bad time '-5' for --from"),
                 (["--from", "2:00"], "lies between --from and --to"),
                 (["--decode", "{svg}", "--from", "1"], "--decode reads servo frames, not a recording")]
        for args, mention in cases:
            with self.subTest(args=args):
                status, out, err = self.output(args, self.rec)
                self.assertEqual((status, out), (2, b""))
                text = err.decode("utf-8", "replace")
                self.assertEqual(text.count("\n"), 1, text)
                self.assertIn(mention, text)

    def test_one_clock_across_a_stamp_jump(self):
        # The frame clock the page and dantrel-play go by: a step of the
        # stamps of 1 to 999 ms as it is, any other one frame period.
        trusted, fallback, times = 0, 0, []
        for k, frame in enumerate(self.jumped):
            if k:
                step = rs.stamp_ms(frame) - rs.stamp_ms(self.jumped[k - 1])
                trusted, fallback = (trusted + step, fallback) if 0 < step <= 999 else (trusted, fallback + 1)
            times.append(round((trusted / 1000.0 + fallback / 30.0) * 1e6))
        self.assertTrue(times[359] < 12000000 <= times[360], times[359:361])
        status, out, err = self.output(["--info"], self.jump)
        self.assertEqual((status, err), (0, b""))
        self.assertIn(b"duration: 0:00:20\n", out)
        self.assertIn(b"the longest 0:00:05.033 before 0:00:10.000 ", out)
        self.assertIn(b"  id 2: 180 frames, 0:00:14.000 to 0:00:19.967\n", out)
        status, svg, err = self.output(["--svg", "{svg}"], self.jump)
        self.assertEqual((status, err), (0, b""))
        self.assertIn(b": 600 frames, 20.0 s, standing mode</title>", svg)
        seconds = float(re.search(rb'data-seconds="([0-9.]+)"', svg).group(1))
        self.assertAlmostEqual(seconds, (2 * times[599] - times[598]) / 1e6, places=6)
        # --from and --to cut where the clock says, as the frames cut into
        # a file of their own.
        for args, part in [(["--from", "12"], self.jumped[360:]), (["--to", "12"], self.jumped[:360]),
                           (["--from", "%.6f" % (times[360] / 1e6)], self.jumped[360:]),
                           (["--from", "%.6f" % (times[360] / 1e6 + 1e-6)], self.jumped[361:]),
                           (["--from", "9.99", "--to", "10.001"], self.jumped[300:301])]:
            with self.subTest(args=args):
                cut = rs.write_frames(os.path.join(self.folder, "jump-part.rec"), part)
                self.assertEqual(self.output(args + ["--csv"], self.jump), self.output(["--csv"], cut))

    def test_info_names_frames_and_duration(self):
        status, out, err = self.output(["--info"], self.rec)
        self.assertEqual((status, err), (0, b""))
        text = out.decode("utf-8")
        self.assertIn("frames: 3600\nduration: 0:02:00\n", text)
        self.assertIn("gaps longer than 0.1 s: 0\n", text)
        self.assertIn("seated frames: 0, standing frames: 3600\n", text)
        self.assertIn("floor plane: yes (0.000, 1.000, 0.000, 0.850)\n", text)
        # The ids of the Tracked bodies, with their frames and times.
        seen = {}
        frames = rs.read_frames(self.rec)
        for frame in frames:
            t = rs.stamp_ms(frame) - rs.stamp_ms(frames[0])
            for slot in range(6):
                state, tracking_id = struct.unpack_from("<iI", frame, 48 + 436 * slot)
                if state == ps.TRACKED:
                    count, first, _ = seen.get(tracking_id, (0, t, t))
                    seen[tracking_id] = (count + 1, first, t)
        lines = ["tracking ids: %d" % len(seen)] + [
            "  id %d: %d frames, 0:%02d:%02d.%03d to 0:%02d:%02d.%03d" % (
                i, n, a // 60000, a // 1000 % 60, a % 1000, b // 60000, b // 1000 % 60, b % 1000)
            for i, (n, a, b) in sorted(seen.items())]
        self.assertEqual(len(seen), 2)
        self.assertIn("\n".join(lines) + "\n", text)
        # A cut file counts its times from its own first frame; the same frames
        # as a span of the recording say so and give the recording's times,
        # the times --from takes, the page and the picture show.
        status, out, err = self.output(["--info", "--from", "60", "--to", "90"], self.rec)
        self.assertEqual((status, err), (0, b""))
        cut = self.output(["--info"], self.cut)[1].decode("utf-8")
        self.assertNotIn("\nspan:", cut)
        self.assertIn("  id 1: 795 frames, 0:00:00.000 to 0:00:29.967\n", cut)

        def later(match):
            ms = int(match.group(1)) * 3600000 + int(match.group(2)) * 60000 + int(match.group(3)) * 1000 + \
                int(match.group(4)) + 60000
            return "%d:%02d:%02d.%03d" % (ms // 3600000, ms // 60000 % 60, ms // 1000 % 60, ms % 1000)
        lines = cut.replace("cut.rec", "session.rec").splitlines(True)
        lines.insert(1, "span: frames 1800 to 2699 of 3600, 0:01:00.000 to 0:01:30.000 of the recording; "
                        "the times below are the recording's\n")
        expected = "".join(re.sub(r"(\d+):(\d\d):(\d\d)\.(\d\d\d)", later, line) if line.startswith("  id ") else line
                           for line in lines)
        self.assertEqual(out.decode("utf-8"), expected)
        self.assertIn("  id 1: 795 frames, 0:01:00.000 to 0:01:29.967\n", expected)
        # A time it gives, given to --from, starts at that frame.
        first = re.search(r"id 2: \d+ frames, 0:0(\d:\d\d\.\d+)", out.decode("utf-8")).group(1)
        status, out, err = self.output(["--info", "--from", first, "--to", "90"], self.rec)
        self.assertEqual((status, err), (0, b""))
        self.assertIn(("\nspan: frames %d to 2699 of 3600, 0:0%s to " % (round(ps_seconds(first) * 30), first)).encode(),
                      out)


@unittest.skipUnless(os.path.isfile(ps.REPLAY_NATIVE), "native dantrel-replay not built: " + ps.REPLAY_NATIVE)
class NativeSpans(ps.NativeToolRuns, SpanContract, unittest.TestCase):
    pass


class WineSpans(ps.WineToolRuns, SpanContract, unittest.TestCase):
    pass


if __name__ == "__main__":
    unittest.main()
