"""dantrel-replay --decode and --svg as a user runs them, the native build and
the .exe under Wine: servo frames decoded back to degrees, the picture of a
recording read back as XML, and the picture rendered by rsvg-convert with a
few pixels checked where the channels' values put the lines."""

import os
import shutil
import struct
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ET

import pose_support as ps
from harness import read_ppm_pixels

SVG = "{http://www.w3.org/2000/svg}"
RSVG = shutil.which("rsvg-convert")

# Lane geometry of the picture (tools/replay/channels_svg.cpp): the line of a
# value v sits kLanePad pixels inside the lane's plot rectangle, scaled over
# the channel's range.
LANE_PAD = 3

STEP_MS = 50  # the recording's stamps: 20 frames a second


def person(right_forward=False, left_forward=False, x=0.0, z=2.2):
    joints = ps.standing_person(right_forward, x=x, z=z)
    if left_forward:
        joints[5] = (x - 0.18, 0.42, z - 0.30)
        joints[6] = (x - 0.18, 0.42, z - 0.57)
        joints[7] = (x - 0.18, 0.42, z - 0.65)
    return joints


# The recording made for the picture: (frames, bodies by slot, what shows).
SEGMENTS = [
    (20, {0: person()}, "arms hanging: both gates open, word 15 and 18 at 0"),
    (20, {0: person(right_forward=True)}, "right arm at the sensor: right-arm gate closed"),
    (20, {0: person(), 3: person(x=0.7, z=3.0)}, "two tracked bodies"),
    (10, {}, "nobody"),
    (20, {0: person(left_forward=True)}, "left arm at the sensor: left-arm gate closed"),
]


def segment_frames(index):
    first = sum(n for n, _, _ in SEGMENTS[:index])
    return range(first, first + SEGMENTS[index][0])


def picture_recording():
    out = b""
    number = 0
    for count, bodies, _ in SEGMENTS:
        for _ in range(count):
            # A 64-bit millisecond stamp in the header, starting at 10 s.
            header = struct.pack("<Q40x", 10000 + number * STEP_MS)
            slots = {slot: ps.body_bytes(ps.TRACKED, joints) for slot, joints in bodies.items()}
            out += header + b"".join(slots.get(slot, ps.body_bytes(0)) for slot in range(6))
            number += 1
    return out


def frame_of(words, speed=30):
    """A servo frame from 64 signed words, bytes 0 and 1 the speed."""
    data = bytearray(struct.pack("<64h", *words))
    data[0] = data[1] = speed
    return bytes(data)


STANDING_TEMPLATE = [30, 25, 120, -300, 115, -20, -15, -120, 260, -145, 35, 0, 0, 71, -120, -30, 610, 435, 50,
                     -590, -415] + [0] * 11 + [175, 100, 0, 175, 100] + [0] * 27


class DecodePictureContract:
    """Tests shared by both builds; run_tool(args) runs the build's tool."""

    @classmethod
    def make_files(cls):
        cls.folder = tempfile.mkdtemp(prefix="dantrel-decode-picture-")
        cls.rec = os.path.join(cls.folder, "arms & bodies.rec")
        with open(cls.rec, "wb") as f:
            f.write(picture_recording())
        cls.sized = {}
        for size in (0, 127, 129, 255):
            cls.sized[size] = os.path.join(cls.folder, "servo-%d.log" % size)
            with open(cls.sized[size], "wb") as f:
                f.write(b"\x1e" * size)
        cls.known = os.path.join(cls.folder, "known.log")
        words = list(STANDING_TEMPLATE)
        for word, value in {1: 125, 5: -125, 6: -200, 10: 200, 11: -450, 12: 305, 15: -5, 16: 701, 17: 99,
                            18: -449, 19: -1, 20: -900}.items():
            words[word] = value
        with open(cls.known, "wb") as f:
            f.write(frame_of(words, 45) + frame_of(STANDING_TEMPLATE) + bytes(128))

    @classmethod
    def remove_files(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def assert_refused(self, args, status, mention):
        code, out, err = self.run_tool(args)
        self.assertEqual(code, status, err)
        self.assertEqual(out, b"")
        text = err.decode("utf-8", "replace")
        self.assertEqual(text.count("\n"), 1, text)
        self.assertTrue(text.startswith("dantrel-replay: "), text)
        self.assertIn(mention, text)

    # -- decode -------------------------------------------------------------

    def test_decode_known_degrees(self):
        status, out, err = self.run_tool(["--decode", self.path(self.known)])
        self.assertEqual((status, err), (0, b""))
        text = out.decode()
        self.assertNotIn("\r", text)
        tables = text.split("\n\n")
        self.assertEqual(len(tables), 3)
        rows = tables[0].splitlines()
        self.assertEqual(rows[0], "servo frame 1 of 3: standing template, speed byte 45")
        self.assertEqual(rows[1], "channel  degrees  follows")
        degrees = {int(r.split()[0]): r.split()[1] for r in rows[2:]}
        self.assertEqual(degrees, {1: "12.5", 2: "12.0", 3: "-30.0", 4: "11.5", 5: "-12.5", 6: "-20.0",
                                   7: "-12.0", 8: "26.0", 9: "-14.5", 10: "20.0", 11: "-45.0", 12: "30.5",
                                   13: "7.1", 14: "-12.0", 15: "-0.5", 16: "70.1", 17: "9.9", 18: "-44.9",
                                   19: "-0.1", 20: "-90.0"})
        self.assertEqual(rows[2 + 15], "     16     70.1  right shoulder")
        # The standing template itself, and the zeros a finished run leaves.
        self.assertTrue(tables[1].startswith("servo frame 2 of 3: standing template, speed byte 30\n"))
        self.assertIn("\n     16     61.0  right shoulder\n", tables[1])
        self.assertTrue(tables[2].startswith("servo frame 3 of 3: all zero, as a finished run leaves it"))

        status, out, _ = self.run_tool(["--decode", self.path(self.known), "--csv"])
        self.assertEqual(status, 0)
        lines = out.decode().splitlines()
        self.assertEqual(lines[0].split(",")[:4], ["frame", "template", "speed", "ch1"])
        self.assertEqual(lines[1], "1,standing,45,12.5,12.0,-30.0,11.5,-12.5,-20.0,-12.0,26.0,-14.5,20.0,-45.0,"
                                   "30.5,7.1,-12.0,-0.5,70.1,9.9,-44.9,-0.1,-90.0")
        self.assertEqual(lines[3], "3,zero,0," + ",".join(["0.0"] * 20))

    def test_decode_reads_back_what_replay_writes(self):
        status, frames, _ = self.run_tool([self.path(self.rec)])
        self.assertEqual(status, 0)
        written = os.path.join(self.folder, "replayed.log")
        with open(written, "wb") as f:
            f.write(frames)
        status, out, err = self.run_tool(["--csv", "--decode", self.path(written)])
        self.assertEqual((status, err), (0, b""))
        lines = out.decode().splitlines()[1:]
        servos = ps.split_frames(frames)
        self.assertEqual(len(lines), len(servos))
        for line, servo in zip(lines, servos):
            fields = line.split(",")
            self.assertEqual(fields[1:3], ["standing", "30"])
            self.assertEqual([round(float(v) * 10) for v in fields[3:]], list(ps.words(servo)[1:21]))
        # The right arm at the sensor: held at rest in the table.
        status, out, _ = self.run_tool(["--decode", self.path(written)])
        table = out.decode().split("\n\n")[segment_frames(1)[0]]
        self.assertIn("     15     90.0  right upper arm pitch\n", table)
        self.assertIn("     17     43.5  right elbow, held at rest: right-arm gate closed\n", table)

    def test_decode_refuses_what_is_not_whole_frames(self):
        cases = [
            (["--decode", self.path(self.sized[0])], "is empty: no servo frame in it"),
            (["--decode", self.path(self.sized[127])], "is 127 bytes, not a whole number of 128-byte servo frames"),
            (["--decode", self.path(self.sized[129])], "is 129 bytes, not a whole number"),
            (["--decode", self.path(self.sized[255]), "--csv"], "is 255 bytes, not a whole number"),
            (["--decode", self.path(os.path.join(self.folder, "missing.log"))], "cannot open servo frames"),
            (["--decode"], "option --decode needs a file name"),
            (["--decode", "--csv", self.path(self.known)], "option --decode needs a file name, not '--csv'"),
            (["--decode", self.path(self.known), self.path(self.rec)], "does not go with it"),
        ]
        for args, mention in cases:
            with self.subTest(args=args):
                self.assert_refused(args, 2, mention)

    # -- picture ------------------------------------------------------------

    def make_picture(self, name, extra=()):
        out = os.path.join(self.folder, name)
        if os.path.exists(out):
            os.remove(out)
        status, stdout, err = self.run_tool(list(extra) + ["--svg", self.path(out), self.path(self.rec)])
        self.assertEqual((status, stdout, err), (0, b"", b""))
        with open(out, "rb") as f:
            return out, f.read()

    def lanes(self, root):
        return {int(g.get("data-channel")): g for g in root.iter(SVG + "g") if g.get("class") == "lane"}

    def test_picture_lanes_spans_and_title(self):
        _, data = self.make_picture("standing.svg")
        root = ET.fromstring(data)
        frames = sum(n for n, _, _ in SEGMENTS)
        seconds = frames * STEP_MS / 1000.0
        self.assertEqual(int(root.get("data-frames")), frames)
        self.assertAlmostEqual(float(root.get("data-seconds")), seconds, places=6)
        self.assertEqual(root.find(SVG + "title").text,
                         "arms & bodies.rec: %d frames, %.1f s, standing mode" % (frames, seconds))
        lanes = self.lanes(root)
        self.assertEqual(sorted(lanes), [1, 5, 6, 10, 11, 12, 15, 16, 17, 18, 19, 20])
        plot = self.plot_rect(lanes[16])

        def spans(lane, cls):
            return [(float(r.get("x")), float(r.get("width"))) for r in lane.iter(SVG + "rect")
                    if r.get("class") == cls]

        def expected(segment):
            frames_of = segment_frames(segment)
            x0 = plot[0] + frames_of[0] * STEP_MS / 1000.0 / seconds * plot[2]
            x1 = plot[0] + (frames_of[-1] + 1) * STEP_MS / 1000.0 / seconds * plot[2]
            return (round(x0, 1), round(x1 - x0, 1))

        for channel in (16, 17):
            self.assertEqual([(round(x, 1), round(w, 1)) for x, w in spans(lanes[channel], "gate-closed")],
                             [expected(1)], channel)
        for channel in (19, 20):
            self.assertEqual([(round(x, 1), round(w, 1)) for x, w in spans(lanes[channel], "gate-closed")],
                             [expected(4)], channel)
        for channel in (1, 11, 12, 15, 18):
            self.assertEqual(spans(lanes[channel], "gate-closed"), [], channel)
        bodies = [g for g in root.iter(SVG + "g") if g.get("class") == "bodies"][0]
        several = [(round(x, 1), round(w, 1)) for x, w in spans(bodies, "several-bodies")]
        self.assertEqual(several, [expected(2)])
        # The gap where nobody is tracked splits every lane's line in two.
        for channel, lane in lanes.items():
            lines = [p for p in lane.iter(SVG + "polyline") if p.get("class") == "servo"]
            self.assertEqual(len(lines), 2, channel)

        # The other body's dots, gone with --follow; the frames stay marked.
        self.assertTrue(any(c.get("class") == "other-body" for c in lanes[15].iter(SVG + "circle")))
        _, followed = self.make_picture("followed.svg", ["--follow"])
        root = ET.fromstring(followed)
        self.assertTrue(root.find(SVG + "title").text.endswith("standing mode, following the operator"))
        self.assertEqual([c for c in root.iter(SVG + "circle") if c.get("class") == "other-body"], [])
        self.assertEqual(len([r for r in root.iter(SVG + "rect") if r.get("class") == "several-bodies"]), 1)

        _, seated = self.make_picture("seated.svg", ["--seated"])
        self.assertEqual(sorted(self.lanes(ET.fromstring(seated))), [12, 15, 16, 17, 18, 19, 20])

    def test_picture_shows_the_fitted_frames(self):
        # --settings fits the frames before they are drawn: a trim of -10
        # degrees on channel 1 (0 with the legs straight) widens its lane.
        settings = os.path.join(self.folder, "fit.ini")
        with open(settings, "w", newline="\r\n") as f:
            f.write("[SERVO]\nTRIM_1=-100\n")
        _, data = self.make_picture("fitted.svg", ["--settings", self.path(settings)])
        lane = self.lanes(ET.fromstring(data))[1]
        self.assertEqual((lane.get("data-low"), lane.get("data-high")), ("-10", "30"))
        _, top, _, height = self.plot_rect(lane)
        bottom = top + height - LANE_PAD
        for line in [p for p in lane.iter(SVG + "polyline") if p.get("class") == "servo"]:
            ys = {float(point.split(",")[1]) for point in line.get("points").split()}
            self.assertEqual(ys, {bottom})

    def test_picture_refusals(self):
        self.assert_refused(["--svg", self.path(os.path.join(self.folder, "no-such-folder", "x.svg")),
                             self.path(self.rec)], 1, "cannot create")
        # The recording by the same name, by another spelling, by a hard
        # link; the settings file given with it.
        folder, name = os.path.split(self.rec)
        link = os.path.join(self.folder, "link.rec")
        if not os.path.exists(link):
            os.link(self.rec, link)
        settings = os.path.join(self.folder, "refusal.ini")
        with open(settings, "wb") as f:
            f.write(b"[SERVO]\r\nTRIM_1=10\r\n")
        for svg in (self.rec, os.path.join(folder, ".", name), os.path.join(folder, "..",
                    os.path.basename(folder), name), link):
            self.assert_refused(["--svg", self.path(svg), self.path(self.rec)], 2, "would overwrite the recording")
        self.assert_refused(["--settings", self.path(settings), "--svg", self.path(settings), self.path(self.rec)], 2,
                            "would overwrite the settings file")
        with open(self.rec, "rb") as f:
            self.assertEqual(f.read(), picture_recording())
        with open(settings, "rb") as f:
            self.assertEqual(f.read(), b"[SERVO]\r\nTRIM_1=10\r\n")
        # A picture that cannot be written leaves the one before it as it was.
        kept = os.path.join(self.folder, "kept.svg")
        with open(kept, "wb") as f:
            f.write(b"the picture before")
        self.assert_refused(["--svg", self.path(kept), self.path(self.sized[127])], 2, "not a whole number")
        with open(kept, "rb") as f:
            self.assertEqual(f.read(), b"the picture before")
        self.assert_refused(["--csv", "--svg", self.path(os.path.join(self.folder, "x.svg")), self.path(self.rec)],
                            2, "--svg and --csv do not go together")

    def test_file_names_in_any_script(self):
        # Not in the ANSI code page Wine runs with (1252), so only a tool that
        # takes its command line as Unicode finds the file.
        rec = os.path.join(self.folder, "\u00dcber-\u30be.skel")
        shutil.copy(self.rec, rec)
        code, csv, err = self.run_tool(["--csv", self.path(rec)])
        self.assertEqual((code, err), (0, b""))
        code, expected, _ = self.run_tool(["--csv", self.path(self.rec)])
        self.assertEqual(csv, expected)
        svg = os.path.join(self.folder, "\u00fcber-\u30be.svg")
        code, out, err = self.run_tool(["--svg", self.path(svg), self.path(rec)])
        self.assertEqual((code, out, err), (0, b"", b""))
        with open(svg, "rb") as f:
            root = ET.fromstring(f.read())  # valid UTF-8 XML, or this fails
        self.assertTrue(root.find(SVG + "title").text.startswith("\u00dcber-\u30be.skel: "))
        self.assertEqual(sorted(n for n in os.listdir(self.folder) if ".part-" in n), [], "no temporary file left")

    @staticmethod
    def plot_rect(lane):
        rect = [r for r in lane.iter(SVG + "rect") if r.get("class") == "plot"][0]
        return tuple(float(rect.get(k)) for k in ("x", "y", "width", "height"))

    @unittest.skipUnless(RSVG, "rsvg-convert is not installed (scripts/setup.sh installs librsvg2-bin)")
    def test_picture_renders_with_the_lines_where_the_values_put_them(self):
        svg, data = self.make_picture("render.svg")
        root = ET.fromstring(data)
        png = os.path.join(self.folder, "render.png")
        subprocess.run([RSVG, svg, "-o", png], check=True, timeout=120)
        width, height, pixels = read_ppm_pixels(png)
        self.assertEqual((width, height), (int(root.get("width")), int(root.get("height"))))
        seconds = float(root.get("data-seconds"))
        lanes = self.lanes(root)

        def rgb(x, y):
            i = (int(y) * width + int(x)) * 3
            return tuple(pixels[i:i + 3])

        def line_y(channel, degrees):
            lane = lanes[channel]
            _, top, _, h = self.plot_rect(lane)
            low, high = float(lane.get("data-low")), float(lane.get("data-high"))
            return top + LANE_PAD + (high - degrees) / (high - low) * (h - 2 * LANE_PAD)

        def x_at(frame):
            left, _, w, _ = self.plot_rect(lanes[15])
            return left + frame * STEP_MS / 1000.0 / seconds * w

        def blue(pixel):
            r, g, b = pixel
            return b > 150 and r < 110 and b - r > 80

        def line_near(channel, degrees, frame):
            y = line_y(channel, degrees)
            return any(blue(rgb(x_at(frame), y + dy)) for dy in (-2, -1, 0, 1, 2))

        # (channel, degrees, a frame in the middle of a segment): word 15 at 0
        # with the arms down, at 90 with the right arm at the sensor; word 18
        # at -90 with the left one; word 16 held at 61 while its gate is closed.
        middle = [segment_frames(i)[SEGMENTS[i][0] // 2] for i in range(len(SEGMENTS))]
        for channel, degrees, frame in [(15, 0, middle[0]), (15, 90, middle[1]), (18, 0, middle[1]),
                                        (18, -90, middle[4]), (16, 61, middle[1]), (17, 43.5, middle[1])]:
            with self.subTest(channel=channel, degrees=degrees, frame=frame):
                self.assertTrue(line_near(channel, degrees, frame))
                # ... and not at the other end of the lane.
                low = float(lanes[channel].get("data-low"))
                high = float(lanes[channel].get("data-high"))
                other = low if degrees - low > high - degrees else high
                self.assertFalse(line_near(channel, other, frame))
        # Nobody tracked: no line.
        self.assertFalse(any(line_near(15, d, middle[3]) for d in range(-90, 91, 3)))
        # Shaded where the right-arm gate holds words 16 and 17; plain before.
        shade_y = line_y(16, -40)
        grey = rgb(x_at(middle[1]), shade_y)
        plain = rgb(x_at(middle[0]), shade_y)
        self.assertTrue(all(150 < c < 225 for c in grey) and max(grey) - min(grey) < 10, grey)
        self.assertTrue(all(c > 240 for c in plain), plain)


@unittest.skipUnless(os.path.isfile(ps.REPLAY_NATIVE), "native dantrel-replay not built: " + ps.REPLAY_NATIVE)
class NativeDecodePicture(ps.NativeToolRuns, DecodePictureContract, unittest.TestCase):
    pass


class WineDecodePicture(ps.WineToolRuns, DecodePictureContract, unittest.TestCase):
    @unittest.skipUnless(os.path.isfile(ps.REPLAY_NATIVE), "native dantrel-replay not built")
    def test_both_builds_write_the_same_picture_and_tables(self):
        _, data = self.make_picture("wine.svg")
        native = os.path.join(self.folder, "native.svg")
        status, _, err = ps.run_native(["--svg", native, self.rec])
        self.assertEqual((status, err), (0, b""))
        with open(native, "rb") as f:
            # The title names the file the same way in both.
            self.assertEqual(f.read(), data)
        self.assertEqual(self.run_tool(["--decode", self.path(self.known)]), ps.run_native(["--decode", self.known]))


if __name__ == "__main__":
    unittest.main()
