"""dantrel-replay --html as a robot builder opens it: the page is written by
the native build (and by the .exe under Wine, byte for byte the same) and
opened from disk in headless Chromium with the network off. What the page
shows is read from its elements: the frame number, each channel's value,
and the joints of the person and of the robot's figure as circles with ids.
Every page load is checked for console errors and for requests beyond the
page's own file."""

import math
import os
import re
import shutil
import struct
import subprocess
import tempfile
import unittest
import urllib.parse

import arm_model
import browser_support as bs
import pose_support as ps

CHROMIUM = bs.chromium_path()
GENREC = os.path.join(ps.NATIVE_BUILD, "bin", "dantrel-genrec")
PERSON_Z = 2.2
GRID_STEP_DEGREES = 5.0


def page_url(path, fragment=""):
    return "file://" + urllib.parse.quote(os.path.abspath(path)) + fragment


def tenths(value):
    """Tenths of a degree as --decode prints them: 615 -> 61.5, -5 -> -0.5."""
    return ("-" if value < 0 else "") + "%d.%d" % (abs(value) // 10, abs(value) % 10)


def csv_frames(text):
    """--csv output as {frame: [words of each body, in slot order]}, each
    words list indexed 1..20 (index 0 is the slot)."""
    frames = {}
    for line in text.splitlines()[1:]:
        values = [int(v) for v in line.split(",")]
        frames.setdefault(values[0], []).append(values[1:])
    return frames


def direction(a, b):
    """The direction from a to b as the pose angles measure it: degrees from
    the downward direction, growing towards the right (x right, y down)."""
    return math.degrees(math.atan2(b[0] - a[0], b[1] - a[1]))


def robot_direction(joints, a, b):
    """The direction of the robot's front figure's bone a-b in the view's
    sense: the figure faces the viewer, drawn mirrored (its right arm on the
    picture's left), so its x is turned back first."""
    return direction((-joints["robot-" + a]["x"], joints["robot-" + a]["y"]),
                     (-joints["robot-" + b]["x"], joints["robot-" + b]["y"]))


def apart(a, b):
    return abs((a - b + 180.0) % 360.0 - 180.0)


def frame_times(data):
    """Seconds of each frame, by the tools' rule for the header's stamps."""
    times, trusted, fallback, previous = [], 0, 0, None
    for i in range(0, len(data), ps.FRAME_BYTES):
        stamp = struct.unpack_from("<Q", data, i)[0]
        if previous is not None:
            if 0 < stamp - previous <= 999:
                trusted += stamp - previous
            else:
                fallback += 1
        previous = stamp
        times.append(trusted / 1000.0 + fallback / 30.0)
    return times


def frame_at(times, seconds):
    best = 0
    for i, t in enumerate(times):
        if round(t * 1e6) <= round(seconds * 1e6):
            best = i
    return best


def posed(right, right_bend, left, left_bend, head, right_thigh, left_thigh):
    """A person squarely in front of the sensor whose bones point in these
    view directions (degrees, from down towards the view's right): upper arms,
    forearms relative to them, the ShoulderCenter-Head segment and the
    thighs. Both upper arms below the shoulders, so both gates are open."""
    z = PERSON_Z
    joints = ps.standing_person(z=z)

    def toward(start, degrees, length):
        r = math.radians(degrees)
        return (start[0] + length * math.sin(r), start[1] - length * math.cos(r), z)

    joints[3] = toward(joints[2], head, 0.20)
    joints[9] = toward(joints[8], right, 0.30)
    joints[10] = joints[11] = toward(joints[9], right + right_bend, 0.27)
    joints[5] = toward(joints[4], left, 0.30)
    joints[6] = joints[7] = toward(joints[5], left + left_bend, 0.27)
    joints[17] = toward(joints[16], right_thigh, 0.45)
    joints[18] = joints[19] = toward(joints[17], 0, 0.40)
    joints[13] = toward(joints[12], left_thigh, 0.45)
    joints[14] = joints[15] = toward(joints[13], 0, 0.40)
    return joints


# Poses whose every channel lies inside its range (no clamp acts) with
# SOLVE_ARMS: right upper arm, its forearm's bend, left upper arm, its
# forearm's bend, head, thighs; the arms down, sideways and above the
# shoulders, the elbows bent outward.
POSES = [
    (60, 40, -70, -30, 170, 15, -20),
    (85, 80, -45, -60, 195, 5, -10),
    (45, 10, -80, -5, 180, 25, -5),
    (125, 20, -130, -40, 180, 10, -10),
]

# The robot's bones compared with the person's.
BONES = [("ShoulderRight", "ElbowRight"), ("ElbowRight", "WristRight"), ("ShoulderLeft", "ElbowLeft"),
         ("ElbowLeft", "WristLeft"), ("ShoulderCenter", "Head"), ("HipRight", "KneeRight"),
         ("HipLeft", "KneeLeft")]

READ_PAGE = """(() => {
  const joints = {};
  for (const c of document.querySelectorAll('circle[id]')) {
    joints[c.id] = {x: parseFloat(c.getAttribute('cx')), y: parseFloat(c.getAttribute('cy')),
                    cls: c.getAttribute('class') || '', stroke: c.getAttribute('stroke'),
                    shown: c.getAttribute('display') !== 'none'};
  }
  const channels = {};
  for (const cell of document.querySelectorAll('td[id^=channel-], td[id^=unstaged-]')) channels[cell.id] = cell.textContent;
  return {frame: document.getElementById('frame-number').textContent, joints: joints, channels: channels,
          text: document.body.innerText, hash: location.hash};
})()"""


def write_recording(path, frames):
    """frames: list of {slot: joints}; stamps 50 ms apart from 10 s."""
    with open(path, "wb") as f:
        for number, bodies in enumerate(frames):
            header = struct.pack("<Q40x", 10000 + number * 50)
            f.write(header + b"".join(ps.body_bytes(ps.TRACKED, bodies[slot]) if slot in bodies
                                      else ps.body_bytes(0) for slot in range(6)))


class PageFixture(unittest.TestCase):
    """The demo recording, its page and one browser for a class of page tests;
    each test checked for console problems and requests beyond the page."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="dantrel-html-")
        cls.demo = os.path.join(cls.folder, "demo.rec")
        subprocess.run([GENREC, "--output", cls.demo], check=True, stdout=subprocess.DEVNULL)
        with open(cls.demo, "rb") as f:
            cls.demo_times = frame_times(f.read())
        cls.demo_page = cls.make_page("demo.html", [cls.demo])
        cls.demo_csv = csv_frames(cls.replay(["--csv", cls.demo]))
        cls.browser = bs.Browser().__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.browser.__exit__(None, None, None)
        shutil.rmtree(cls.folder, ignore_errors=True)

    @classmethod
    def replay(cls, args):
        status, out, err = ps.run_native(args)
        assert status == 0, err
        return out.decode()

    @classmethod
    def make_page(cls, name, args):
        path = os.path.join(cls.folder, name)
        status, out, err = ps.run_native(["--html", path] + list(args))
        assert (status, out, err) == (0, b"", b""), (status, out, err)
        return path

    def setUp(self):
        self.browser.problems.clear()
        self.browser.requests.clear()

    def tearDown(self):
        self.assertEqual(self.browser.problems, [], "the browser's console")
        for url in self.browser.requests:
            self.assertTrue(url.startswith("file://") or url == "about:blank", url)

    def open(self, path, fragment):
        self.browser.open(page_url(path, fragment))
        return self.browser.evaluate(READ_PAGE)


@unittest.skipUnless(CHROMIUM, "chromium is not installed (scripts/setup.sh installs it)")
class PageInBrowser(PageFixture):
    def assert_values(self, shown, words):
        for channel in range(1, 21):
            self.assertEqual(shown["channels"]["channel-%d" % channel], tenths(words[channel]),
                             "channel %d of frame %s" % (channel, shown["frame"]))

    def assert_arms_follow(self, shown, words):
        """The robot's front and side figures are the robot model's front and
        side views of the words (arm_model.py; see tools/replay/html_page.js):
        each arm bone of the front figure along the model's (-x, -y), the
        robot facing the viewer, and of the side figure along (-z, -y), its
        front to the right."""
        joints = shown["joints"]
        for side in ("Right", "Left"):
            arm = arm_model.arm_words(side.lower(), words[1:])
            vectors = {("Shoulder", "Elbow"): arm_model.upper_arm(side.lower(), arm),
                       ("Elbow", "Wrist"): arm_model.forearm(side.lower(), arm)}
            for (a, b), v in vectors.items():
                for prefix, seen in (("robot-", (-v[0], -v[1])), ("robot-side-", (-v[2], -v[1]))):
                    if math.hypot(*seen) < 0.2:
                        continue  # along the line of sight: no direction in this view
                    start, end = joints[prefix + a + side], joints[prefix + b + side]
                    drawn = math.degrees(math.atan2(end["y"] - start["y"], end["x"] - start["x"]))
                    self.assertLess(apart(drawn, math.degrees(math.atan2(seen[1], seen[0]))), 2.0,
                                    "%s%s-%s%s in frame %s" % (prefix, a, b, side, shown["frame"]))

    def demo_frame(self, condition):
        for frame in sorted(self.demo_csv):
            if condition(self.demo_csv[frame][-1]):
                return frame
        self.fail("the demo recording has no such frame")

    def test_frames_show_the_csv_values_and_the_arms_the_words_give(self):
        cases = [
            ("both gates open", lambda w: w[15] < 450 and w[18] > -450 and w[16] < 800),
            ("right-arm gate closed", lambda w: w[15] >= 450),
            ("left-arm gate closed", lambda w: w[18] <= -450),
            ("two bodies", None),
        ]
        for what, condition in cases:
            with self.subTest(what):
                if condition:
                    frame = self.demo_frame(condition)
                else:
                    frame = min(f for f, bodies in self.demo_csv.items() if len(bodies) > 1)
                shown = self.open(self.demo_page, "#frame=%d" % frame)
                words = self.demo_csv[frame][-1]
                self.assertEqual(shown["frame"], str(frame))
                self.assert_values(shown, words)
                self.assert_arms_follow(shown, words)
                for body in self.demo_csv[frame] if len(self.demo_csv[frame]) > 1 else []:
                    for channel in range(1, 21):
                        self.assertEqual(shown["channels"]["channel-%d-slot-%d" % (channel, body[0])],
                                         tenths(body[channel]))
                for side, gated in (("Right", words[15] >= 450), ("Left", words[18] <= -450)):
                    for joint in ("Shoulder", "Elbow", "Wrist"):
                        circle = shown["joints"]["robot-%s%s" % (joint, side)]
                        self.assertEqual("gated" in circle["cls"].split(), gated, (frame, joint, side))
                        if gated:
                            self.assertEqual(circle["stroke"], "#a8a8a8")
                # The person as the view draws them: the joints' projection.
                self.assertTrue(shown["joints"]["person-0-ElbowRight"]["shown"])

    def write_settings(self, name, lines):
        path = os.path.join(self.folder, name)
        with open(path, "w") as f:
            f.write("\n".join(lines) + "\n")
        return path

    def test_robot_figure_lies_where_the_person_lies(self):
        # With solved arms the words say where the person's arms point, and
        # the robot model reads them back: a person squarely in front of
        # the sensor, the arms in the picture's plane, gets a robot figure
        # whose bones point as the person's do in the view.
        path = os.path.join(self.folder, "poses.rec")
        write_recording(path, [{0: posed(*pose)} for pose in POSES])
        settings = ["--settings", self.write_settings("solve.ini", ["[POSE]", "SOLVE_ARMS=1"])]
        page = self.make_page("poses.html", settings + [path])
        words = csv_frames(self.replay(["--csv"] + settings + [path]))
        for frame, pose in enumerate(POSES):
            with self.subTest(pose=pose):
                shown = self.open(page, "#frame=%d" % frame)
                self.assert_values(shown, words[frame][-1])
                self.assert_arms_follow(shown, words[frame][-1])
                joints = shown["joints"]
                for a, b in BONES:
                    robot = robot_direction(joints, a, b)
                    person = direction((joints["person-0-" + a]["x"], joints["person-0-" + a]["y"]),
                                       (joints["person-0-" + b]["x"], joints["person-0-" + b]["y"]))
                    self.assertLess(apart(robot, person), GRID_STEP_DEGREES, "%s-%s" % (a, b))
                self.assertFalse(any("gated" in j["cls"].split() for j in joints.values()))

    @unittest.skipUnless(os.path.isdir(ps.REALDATA), "no real recordings in ../shared/realdata")
    def test_robot_figure_lies_where_real_people_lie(self):
        # Real people with solved arms: where the words lie inside their
        # ranges, the robot's upper arm in the 3-D view points as the
        # person's does there (both in the arms' body frame), but for the
        # slack the solver allows an arm straight out sideways, where it is
        # left out.
        settings = ["--settings", self.write_settings("solve.ini", ["[POSE]", "SOLVE_ARMS=1"])]
        read = """(() => { const out = {}; for (const c of document.querySelectorAll('#view3d circle[id]'))
          out[c.id] = c.getAttribute('data-xyz').split(' ').map(parseFloat); return out; })()"""

        def inside(w, side):
            pitch, shoulder = (w[15], w[16]) if side == "Right" else (w[18], w[19])
            low, high = (-600, 800) if side == "Right" else (-800, 600)
            return -900 < pitch < 900 and low < shoulder < high

        checked = 0
        for path in ps.realdata_recordings(self.folder):
            page = self.make_page(os.path.basename(path) + ".html", settings + [path])
            words = csv_frames(self.replay(["--csv"] + settings + [path]))
            frames = sorted(words)
            for frame in frames[::max(1, len(frames) // 10)]:
                xyz = (self.open(page, "#frame=%d" % frame), self.browser.evaluate(read))[1]
                for side in ("Right", "Left"):
                    if not inside(words[frame][-1], side):
                        continue
                    person = [e - s for e, s in zip(xyz["p3d-Elbow" + side], xyz["p3d-Shoulder" + side])]
                    robot = [e - s for e, s in zip(xyz["r3d-Elbow" + side], xyz["r3d-Shoulder" + side])]
                    size = math.sqrt(sum(c * c for c in person))
                    outward = (person[0] if side == "Right" else -person[0]) / size
                    if size < 0.1 or abs(outward) > math.cos(math.radians(25)):
                        continue
                    with self.subTest(recording=os.path.basename(path), frame=frame, side=side):
                        robot_unit = [c / math.sqrt(sum(r * r for r in robot)) for c in robot]
                        self.assertLess(arm_model.angle(robot_unit, [c / size for c in person]), 8.0)
                        checked += 1
        print("\nreal recordings: %d upper arms compared" % checked)

    def test_time_in_the_address_and_moving(self):
        last = len(self.demo_times) - 1
        for seconds in (0, 0.01, 1.0, 3.5, 7.34, self.demo_times[-1], 10000):
            with self.subTest(seconds=seconds):
                shown = self.open(self.demo_page, "#t=%s" % seconds)
                self.assertEqual(shown["frame"], str(frame_at(self.demo_times, seconds)))
        # Arrow keys move a frame and put it in the address; a new address moves the page.
        self.open(self.demo_page, "#frame=%d" % last)
        self.browser.press("ArrowLeft", "ArrowLeft")
        self.browser.wait_for("location.hash === '#frame=%d'" % (last - 1), 10)
        self.browser.evaluate("location.hash = '#frame=52'")
        self.browser.wait_for("document.getElementById('frame-number').textContent === '52'", 10)
        self.assert_values(self.browser.evaluate(READ_PAGE), self.demo_csv[52][-1])

    def test_play_and_pause(self):
        self.open(self.demo_page, "#frame=100")
        self.browser.evaluate("document.getElementById('speed').value = '4'")
        self.browser.evaluate("document.getElementById('play').click()")
        self.browser.wait_for("parseInt(document.getElementById('frame-number').textContent, 10) >= 130", 30,
                              "the page playing on")
        self.browser.press(" ", "Space")
        self.browser.wait_for("document.getElementById('play').textContent === 'Play'", 10)
        frame = self.browser.evaluate("document.getElementById('frame-number').textContent")
        self.assertEqual(self.browser.evaluate("location.hash"), "#frame=" + frame)
        shown = self.browser.evaluate(READ_PAGE)
        if int(frame) in self.demo_csv:
            self.assert_values(shown, self.demo_csv[int(frame)][-1])
        else:
            self.assertEqual(shown["channels"]["channel-16"], "\u2013")

    def test_an_empty_recording_opens(self):
        path = os.path.join(self.folder, "empty.rec")
        open(path, "wb").close()
        page = self.make_page("empty.html", [path])
        shown = self.open(page, "#t=5")
        self.assertEqual(shown["frame"], "\u2013")
        self.browser.press("ArrowRight", "ArrowRight")
        self.browser.press(" ", "Space")
        self.assertEqual(self.browser.evaluate("document.getElementById('channel-16').textContent"), "\u2013")

    def test_clicking_the_lanes_moves_to_that_time(self):
        self.open(self.demo_page, "#frame=0")
        seconds = 11.0
        point = self.browser.evaluate("""(() => {
          const svg = document.querySelector('#lanes svg'), plot = svg.querySelector('rect.plot');
          const x = plot.x.baseVal.value + %f / parseFloat(svg.getAttribute('data-seconds')) * plot.width.baseVal.value;
          const p = svg.createSVGPoint(); p.x = x; p.y = plot.y.baseVal.value + 10;
          svg.scrollIntoView();
          const s = p.matrixTransform(svg.getScreenCTM());
          return [s.x, s.y];
        })()""" % seconds)
        self.browser.click(point[0], point[1])
        self.browser.wait_for("location.hash !== '#frame=0'", 10)
        frame = int(self.browser.evaluate("document.getElementById('frame-number').textContent"))
        self.assertLessEqual(abs(frame - frame_at(self.demo_times, seconds)), 2)

    def test_settings_show_the_values_with_the_stage_and_the_figure_read_back_through_the_fit(self):
        motion = ["[MOTION]", "ENABLED=1", "MAX_SPEED=120"]
        fit = ["[SERVO]", "TRIM_16=150", "INVERT_19=1"]
        files = {}
        for name, lines in (("both", motion + fit), ("motion", motion), ("fit", fit)):
            files[name] = os.path.join(self.folder, name + ".ini")
            with open(files[name], "w") as f:
                f.write("\n".join(lines) + "\n")
        page = self.make_page("settings.html", ["--settings", files["both"], self.demo])
        staged = csv_frames(self.replay(["--csv", "--settings", files["both"], self.demo]))
        unfitted = csv_frames(self.replay(["--csv", "--settings", files["motion"], self.demo]))
        unstaged = csv_frames(self.replay(["--csv", "--settings", files["fit"], self.demo]))
        frame = self.demo_frame(lambda w: w[15] < 450 and w[18] > -450 and w[16] < 800)
        self.assertNotEqual(staged[frame][-1], unstaged[frame][-1], "the stage changes this frame")
        shown = self.open(page, "#frame=%d" % frame)
        self.assert_values(shown, staged[frame][-1])
        # The robot gets the fitted words; read back through the trim and the
        # inversion they are the words before the fit.
        self.assert_arms_follow(shown, unfitted[frame][-1])
        for channel in range(1, 21):
            self.assertEqual(shown["channels"]["unstaged-%d" % channel], tenths(unstaged[frame][-1][channel]))
        with open(page, encoding="utf-8") as f:
            self.assertIn('class="servo-unstaged"', f.read())

    def test_a_name_of_markup_characters_is_shown_as_text(self):
        name = "it's & <i \"take\"> <script>x.skel"
        path = os.path.join(self.folder, name)
        shutil.copy(self.demo, path)
        page = self.make_page("named.html", [path])
        self.open(page, "#frame=3")
        self.assertEqual(self.browser.evaluate("document.getElementById('recording-name').textContent"), name)
        self.assertEqual(self.browser.evaluate("document.querySelectorAll('i').length"), 0)
        self.assertEqual(self.browser.evaluate("document.scripts.length"), 6)
        self.assertTrue(self.browser.evaluate("document.title").startswith(name))

    def test_seated_mode_shows_the_legs_held(self):
        page = self.make_page("seated.html", ["--seated", self.demo])
        shown = self.open(page, "#frame=60")
        for joint in ("robot-KneeLeft", "robot-KneeRight", "robot-side-Knee"):
            self.assertIn("seated", shown["joints"][joint]["cls"].split())
        self.assertIn("Seated mode", shown["text"])

    def test_page_is_one_file_with_nothing_from_elsewhere(self):
        with open(self.demo_page, encoding="utf-8") as f:
            text = f.read()
        references = re.findall(r"""\b(?:src|href)\s*=\s*["']([^"']*)["']""", text, re.I)
        references += re.findall(r"url\(([^)]*)\)", text, re.I)
        for reference in references:
            self.assertNotRegex(reference, r"(?i)https?:|//", reference)
        self.assertNotIn("fetch(", text)
        self.assertNotIn("XMLHttpRequest", text)
        self.assertNotIn("import(", text)
        self.assertEqual(os.listdir(os.path.dirname(self.demo_page)).count("demo.html"), 1)

    def test_a_recording_of_28_minutes_gives_a_page_a_browser_opens(self):
        # 30 frames a second by the stamps; one person moving the right arm,
        # then two people moving both arms all along.
        frames = 28 * 60 * 30
        times = [(n * 100 // 3) / 1000.0 for n in range(frames)]
        expected = max(i for i in range(frames) if round(times[i] * 1e6) <= 1500 * 1000000)
        for people in (1, 2):
            with self.subTest(people=people):
                cycle = []
                for k in range(300):
                    t = k / 30.0
                    bodies = [ps.body_bytes(ps.TRACKED, [(x + 0.8 * p, y, z + 0.5 * p) for x, y, z in posed(
                        60 + 25 * math.sin(0.7 * t + p), 40 + 30 * math.sin(1.3 * t), -70 + 15 * p * math.sin(t),
                        120, 180, 10, -10)]) for p in range(people)]
                    cycle.append(b"".join(bodies) + ps.body_bytes(0) * (6 - people))
                path = os.path.join(self.folder, "long.rec")
                with open(path, "wb") as f:
                    for number in range(frames):
                        f.write(struct.pack("<Q40x", 5000 + number * 100 // 3) + cycle[number % len(cycle)])
                page = self.make_page("long.html", [path])
                size = os.path.getsize(page)
                print("\n28 minutes, %d %s: %.1f MB recording, %.1f MB page" % (
                    people, "person" if people == 1 else "people", os.path.getsize(path) / 1e6, size / 1e6))
                self.assertLess(size, 25 * 1000 * 1000)
                shown = self.open(page, "#t=1500")
                self.assertEqual(shown["frame"], str(expected))
                words = csv_frames(self.replay(["--csv", path]))
                os.remove(path)
                self.assert_values(shown, words[expected][-1])
                for body in words[expected] if people > 1 else []:
                    self.assertEqual(shown["channels"]["channel-16-slot-%d" % body[0]], tenths(body[16]))
                # The lanes draw one column per pixel, so every body's dots stay in.
                self.assertNotIn("The other tracked bodies are left out", shown["text"])

    def test_refusals_write_nothing(self):
        long_path = os.path.join(self.folder, "31 minutes.rec")
        with open(long_path, "wb") as f:
            # 999 ms apart: the longest step taken as it is stamped.
            for number in range(1863):
                f.write(struct.pack("<Q40x", number * 999) + ps.body_bytes(0) * 6)
        kept = os.path.join(self.folder, "kept.html")
        cases = [
            (["--html", kept, long_path], "--from and --to"),
            (["--html", kept, "--csv", self.demo], "do not go together"),
            (["--html", kept, "--svg", kept + ".svg", self.demo], "do not go together"),
            (["--html", self.demo, self.demo], "would overwrite the recording"),
            (["--html"], "needs a file name"),
        ]
        for args, mention in cases:
            with self.subTest(args=args):
                with open(kept, "w") as f:
                    f.write("before")
                status, out, err = ps.run_native(args)
                self.assertEqual((status, out), (2, b""), err)
                self.assertEqual(err.decode().count("\n"), 1, err)
                self.assertIn(mention, err.decode())
                with open(kept) as f:
                    self.assertEqual(f.read(), "before")
        with open(self.demo, "rb") as f:
            self.assertEqual(len(f.read()) % ps.FRAME_BYTES, 0)


class PageOfBothBuilds(unittest.TestCase):
    def test_the_exe_under_wine_writes_the_same_page(self):
        folder = tempfile.mkdtemp(prefix="dantrel-html-wine-")
        try:
            demo = os.path.join(folder, "demo.rec")
            subprocess.run([GENREC, "--output", demo], check=True, stdout=subprocess.DEVNULL)
            settings = os.path.join(folder, "Quorvel.ini")
            with open(settings, "w") as f:
                f.write("[MOTION]\nENABLED=1\n[SERVO]\nTRIM_12=-40\n")
            with ps.WineSession() as session:
                for extra in ([], ["--settings", settings, "--follow"]):
                    with self.subTest(extra=extra):
                        native = os.path.join(folder, "native.html")
                        exe = os.path.join(folder, "exe.html")
                        status, _, err = ps.run_native(["--html", native] + extra + [demo])
                        self.assertEqual(status, 0, err)
                        windows = [session.winpath(a) if a in (settings, demo) else a for a in extra]
                        status, _, err = ps.run_exe(session, ["--html", session.winpath(exe)] + windows +
                                                    [session.winpath(demo)])
                        self.assertEqual(status, 0, err)
                        with open(native, "rb") as a, open(exe, "rb") as b:
                            self.assertEqual(a.read(), b.read())
        finally:
            shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    unittest.main()
