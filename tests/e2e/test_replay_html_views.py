"""dantrel-replay --html, what a robot builder reads from it beyond the frame's
values: the 3-D view of the person and of the robot by the robot model, the
robot drawn facing the viewer (and MIRROR's side), the settings named in the
head, which limit holds a channel, the lanes' readout and zoom with the
--from/--to that cut the same frames, the layout on a laptop and a phone,
the frame buttons and keys, and times in the address. Opened from disk in
headless Chromium with the network off, as test_replay_html does."""

import math
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

import arm_model
import browser_support as bs
import pose_support as ps
import test_replay_html as th

sys.path.insert(0, os.path.join(arm_model.SOURCE, "bench"))
import motion  # noqa: E402  the real trials' reader

SHIFT = 8  # the protocol's modifier bit

READ_3D = """(() => {
  const out = {yaw: parseFloat(document.getElementById('view3d').getAttribute('data-yaw')),
               pitch: parseFloat(document.getElementById('view3d').getAttribute('data-pitch')), joints: {}};
  for (const c of document.querySelectorAll('#view3d circle[id]')) {
    const g = c.parentNode;
    out.joints[c.id] = {x: parseFloat(c.getAttribute('data-x')), y: parseFloat(c.getAttribute('data-y')),
      xyz: c.getAttribute('data-xyz').split(' ').map(parseFloat), cls: c.getAttribute('class') || '',
      cx: parseFloat(g.getAttribute('data-cx')), cy: parseFloat(g.getAttribute('data-cy')),
      scale: parseFloat(g.getAttribute('data-scale')), shown: g.getAttribute('display') !== 'none'};
  }
  return out;
})()"""


def projected(joint, yaw, pitch):
    """Where the 3-D view draws a joint (see tools/replay/html_page.js)."""
    x, y, z = joint["xyz"]
    a, b = math.radians(yaw), math.radians(pitch)
    x1 = x * math.cos(a) + z * math.sin(a)
    z1 = z * math.cos(a) - x * math.sin(a)
    y2 = y * math.cos(b) - z1 * math.sin(b)
    return joint["cx"] - joint["scale"] * x1, joint["cy"] - joint["scale"] * y2


def model_arm(words, side):
    """The robot model: the upper arm's and the forearm's directions in the
    arms' body frame (x right, y up, z away from the sensor)."""
    if side == "Right":
        p, b, f = words[15] / 10.0, 90 - words[16] / 10.0, words[17] / 10.0
        out = 1
    else:
        p, b, f = -words[18] / 10.0, 90 + words[19] / 10.0, -words[20] / 10.0
        out = -1

    def along(abduction):
        a, q = math.radians(abduction), math.radians(p)
        return (out * math.sin(a), -math.cos(a) * math.cos(q), -math.cos(a) * math.sin(q))
    return along(b), along(b + f)


def angle(u, v):
    dot = sum(a * b for a, b in zip(u, v))
    size = math.sqrt(sum(a * a for a in u)) * math.sqrt(sum(b * b for b in v))
    return math.degrees(math.acos(max(-1.0, min(1.0, dot / size))))


def minus(a, b):
    return [x - y for x, y in zip(a, b)]


# Every circle and text of the robot's figures, the 3-D view and the
# person's labels that lies outside its panel on any frame of the page
# (the slider moved in the page itself, every step-th frame), as
# [frame, element, side]; in screen pixels, half a pixel's slack.
OUTSIDE_PANELS = """((step) => {
  const slider = document.getElementById('slider'), out = [];
  history.replaceState = () => {};  // a browser throttles hundreds of address changes
  const panels = [['robot-front', 'circle, text'], ['robot-side', 'circle, text'], ['view3d', 'circle, text, rect'],
                  ['person', 'text']];
  for (let i = 0; i <= parseInt(slider.max, 10); i += step) {
    slider.value = i;
    slider.dispatchEvent(new Event('input'));
    for (const [id, kinds] of panels) {
      const svg = document.getElementById(id), box = svg.getBoundingClientRect();
      for (const e of svg.querySelectorAll(kinds)) {
        const r = e.getBoundingClientRect();
        if (r.width === 0 && r.height === 0) continue;  // not drawn
        const name = e.id || (e.parentNode.id ? e.parentNode.id + ' ' : '') + e.tagName + ' ' + e.textContent;
        if (r.left < box.left - 0.5) out.push([i, name, 'left']);
        if (r.right > box.right + 0.5) out.push([i, name, 'right']);
        if (r.top < box.top - 0.5) out.push([i, name, 'top']);
        if (r.bottom > box.bottom + 0.5) out.push([i, name, 'bottom']);
      }
    }
    if (out.length > 20) break;
  }
  return out;
})"""


def arm_at(shoulder, side, up, around, bend):
    """Elbow and wrist of an arm whose upper arm points up degrees above
    level and around degrees from outward towards forward (about the
    vertical), the forearm bent by bend degrees towards up (towards
    outward for an arm straight up or down)."""
    out = 1.0 if side == "right" else -1.0
    e, a = math.radians(up), math.radians(around)
    u = (out * math.cos(e) * math.cos(a), math.sin(e), -math.cos(e) * math.sin(a))
    helper = (0.0, 1.0, 0.0) if abs(up) < 80 else (out, 0.0, 0.0)
    along = sum(h * c for h, c in zip(helper, u))
    normal = arm_model.unit(tuple(h - along * c for h, c in zip(helper, u)))
    b = math.radians(bend)
    v = tuple(math.cos(b) * c + math.sin(b) * n for c, n in zip(u, normal))
    elbow = tuple(s + 0.3 * c for s, c in zip(shoulder, u))
    wrist = tuple(el + 0.27 * c for el, c in zip(elbow, v))
    return elbow, wrist


def reach_recording(path):
    """Arms through every direction, straight and bent, one frame each:
    the extremes a figure has to hold."""
    frames = []
    for up in (-90, -60, -30, 0, 30, 60, 90):
        for around in range(-90, 180, 45):
            for bend in (0, 60, 120):
                joints = ps.standing_person()
                for side, (s, e, w) in (("right", (8, 9, 10)), ("left", (4, 5, 6))):
                    elbow, wrist = arm_at(joints[s], side, up, around, bend)
                    joints[e], joints[w] = elbow, wrist
                    joints[w + 1] = wrist
                frames.append({0: joints})
    th.write_recording(path, frames)


JOINT_NAMES = ["HipCenter", "Spine", "ShoulderCenter", "Head", "ShoulderLeft", "ElbowLeft", "WristLeft", "HandLeft",
               "ShoulderRight", "ElbowRight", "WristRight", "HandRight", "HipLeft", "KneeLeft", "AnkleLeft", "FootLeft",
               "HipRight", "KneeRight", "AnkleRight", "FootRight"]


@unittest.skipUnless(th.CHROMIUM, "chromium is not installed (scripts/setup.sh installs it)")
class PageViews(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="dantrel-html-views-")
        cls.demo = os.path.join(cls.folder, "demo.rec")
        subprocess.run([th.GENREC, "--output", cls.demo], check=True, stdout=subprocess.DEVNULL)
        cls.demo_page = cls.make_page("demo.html", [cls.demo])
        cls.demo_csv = th.csv_frames(cls.replay(["--csv", cls.demo]))
        cls.browser = bs.Browser(1366, 768).__enter__()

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
    def make_page(cls, name, args, quiet=True):
        path = os.path.join(cls.folder, name)
        status, out, err = ps.run_native(["--html", path] + list(args))
        assert status == 0 and out == b"" and (err == b"" or not quiet), (status, out, err)
        return path

    def write_settings(self, name, lines):
        path = os.path.join(self.folder, name)
        with open(path, "w") as f:
            f.write("\n".join(lines) + "\n")
        return path

    def setUp(self):
        self.browser.resize(1366, 768)
        self.browser.problems.clear()
        self.browser.requests.clear()

    def tearDown(self):
        self.assertEqual(self.browser.problems, [], "the browser's console")
        for url in self.browser.requests:
            self.assertTrue(url.startswith("file://") or url == "about:blank", url)

    def open(self, path, fragment=""):
        self.browser.open(th.page_url(path, fragment))
        return self.browser.evaluate(th.READ_PAGE)

    def centre_of(self, selector):
        """The page pixel at the middle of an element, scrolled into view."""
        return self.browser.evaluate("""(() => {
          const e = document.querySelector(%r); e.scrollIntoView({block: 'center'});
          const r = e.getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2];
        })()""" % selector)

    def lane_point(self, channel, seconds):
        """The page pixel of a time in a lane, the lanes scrolled into view."""
        return self.browser.evaluate("""(() => {
          const svg = document.querySelector('#lanes svg');
          const rect = svg.querySelector('g.lane[data-channel="%d"] rect.plot');
          rect.scrollIntoView({block: 'center'});
          const plot = svg.querySelector('rect.plot');
          const x = plot.x.baseVal.value + %f / parseFloat(svg.getAttribute('data-seconds')) * plot.width.baseVal.value;
          const p = svg.createSVGPoint(); p.x = x; p.y = rect.y.baseVal.value + rect.height.baseVal.value / 2;
          const s = p.matrixTransform(svg.getScreenCTM()); return [s.x, s.y];
        })()""" % (channel, seconds))

    # -- the 3-D view ---------------------------------------------------------------

    def assert_drawn_as_computed(self, view, what):
        for name, joint in view["joints"].items():
            if not joint["shown"]:
                continue
            x, y = projected(joint, view["yaw"], view["pitch"])
            self.assertAlmostEqual(joint["x"], x, delta=0.01, msg="%s x, %s" % (name, what))
            self.assertAlmostEqual(joint["y"], y, delta=0.01, msg="%s y, %s" % (name, what))

    def test_dragging_turns_the_3d_view_and_the_buttons_set_its_views(self):
        self.open(self.demo_page, "#frame=140")
        before = self.browser.evaluate(READ_3D)
        self.assertEqual((before["yaw"], before["pitch"]), (0, 0))
        self.assertTrue(before["joints"]["p3d-ElbowRight"]["shown"] and before["joints"]["r3d-ElbowRight"]["shown"])
        self.assert_drawn_as_computed(before, "front")
        start = self.centre_of("#view3d")
        self.browser.drag(start, (start[0] + 60, start[1] - 30))
        after = self.browser.evaluate(READ_3D)
        self.assertAlmostEqual(after["yaw"], 30, delta=1)   # half a degree a pixel
        self.assertAlmostEqual(after["pitch"], 15, delta=1)
        self.assert_drawn_as_computed(after, "dragged")
        moved = after["joints"]["r3d-WristRight"]
        self.assertGreater(math.hypot(moved["x"] - before["joints"]["r3d-WristRight"]["x"],
                                      moved["y"] - before["joints"]["r3d-WristRight"]["y"]), 3)
        for button, yaw, pitch in (("view-side", 90, 0), ("view-top", 0, -90), ("view-front", 0, 0)):
            with self.subTest(button):
                self.browser.evaluate("document.getElementById('%s').click()" % button)
                view = self.browser.evaluate(READ_3D)
                self.assertEqual((view["yaw"], view["pitch"]), (yaw, pitch))
                self.assert_drawn_as_computed(view, button)
        # From the side, the shoulders lie one behind the other; from the top the head and the hips.
        self.browser.evaluate("document.getElementById('view-side').click()")
        side = self.browser.evaluate(READ_3D)["joints"]
        self.assertAlmostEqual(side["r3d-ShoulderRight"]["x"], side["r3d-ShoulderLeft"]["x"], delta=0.01)

    def assert_3d_arms(self, joints, words, degrees, frame):
        """The 3-D robot's arms point as the robot model gives the words."""
        for side in ("Right", "Left"):
            upper, fore = model_arm(words, side)
            drawn_upper = minus(joints["r3d-Elbow" + side]["xyz"], joints["r3d-Shoulder" + side]["xyz"])
            drawn_fore = minus(joints["r3d-Wrist" + side]["xyz"], joints["r3d-Elbow" + side]["xyz"])
            self.assertLess(angle(drawn_upper, upper), degrees, (frame, side, "upper arm"))
            self.assertLess(angle(drawn_fore, fore), degrees, (frame, side, "forearm"))

    def test_the_3d_robot_points_its_arms_as_the_model_gives(self):
        frames = sorted(self.demo_csv)[::15]
        checked = 0
        for frame in frames:
            self.open(self.demo_page, "#frame=%d" % frame)
            joints = self.browser.evaluate(READ_3D)["joints"]
            words = self.demo_csv[frame][-1]
            self.assert_3d_arms(joints, words, 2.0, frame)
            for side in ("Right", "Left"):
                gated = words[15] >= 450 if side == "Right" else words[18] <= -450
                self.assertEqual("gated" in joints["r3d-Elbow" + side]["cls"].split(), gated, (frame, side))
                checked += 1
        self.assertGreater(checked, 50)

    def test_the_3d_person_is_in_the_body_frame_with_body_frame(self):
        # The same person turned 40 degrees: the same 3-D joints in the body
        # frame, other ones in the sensor's axes.
        def turned(degrees):
            joints = th.posed(60, 40, -70, 120, 180, 10, -10)
            r = math.radians(degrees)
            hip = joints[0]
            return [(hip[0] + (x - hip[0]) * math.cos(r) + (z - hip[2]) * math.sin(r), y,
                     hip[2] - (x - hip[0]) * math.sin(r) + (z - hip[2]) * math.cos(r)) for x, y, z in joints]
        path = os.path.join(self.folder, "turned.rec")
        th.write_recording(path, [{0: turned(0)}, {0: turned(40)}])
        frame_settings = self.write_settings("body.ini", ["[POSE]", "BODY_FRAME=1"])
        for settings, same in ((None, False), (frame_settings, True)):
            with self.subTest(body_frame=bool(settings)):
                page = self.make_page("turned.html", (["--settings", settings] if settings else []) + [path])
                seen = []
                for frame in (0, 1):
                    self.open(page, "#frame=%d" % frame)
                    seen.append(self.browser.evaluate(READ_3D)["joints"]["p3d-WristRight"]["xyz"])
                worst = max(abs(a - b) for a, b in zip(seen[0], seen[1]))
                self.assertEqual(worst <= 0.02, same, seen)
                self.assertIn("body frame" if settings else "as the sensor gives them",
                              self.browser.evaluate("document.getElementById('view3d-axes').textContent"))

    def test_the_3d_scene_has_the_floor_the_sensor_and_all_twenty_joints(self):
        # A person 0.4 m to the side, 2.2 m away: the sensor stands at minus
        # their HipCenter, the floor lies at their lowest foot.
        path = os.path.join(self.folder, "aside.rec")
        th.write_recording(path, [{0: ps.standing_person(x=0.4)}])
        page = self.make_page("aside.html", [path])
        self.open(page, "#frame=0")
        view = self.browser.evaluate(READ_3D)["joints"]
        for name in JOINT_NAMES:
            self.assertIn("p3d-" + name, view)
            self.assertTrue(view["p3d-" + name]["shown"], name)
        expected = [(x - 0.4, y, z - 2.2) for x, y, z in ps.standing_person(x=0.4)]
        for k, name in enumerate(JOINT_NAMES):
            for got, want in zip(view["p3d-" + name]["xyz"], expected[k]):
                self.assertAlmostEqual(got, want, delta=0.006, msg=name)
        scene = self.browser.evaluate("""(() => {
          const floor = document.getElementById('floor3d'), sensor = document.getElementById('sensor3d');
          const box = document.getElementById('view3d').getBoundingClientRect(), r = sensor.getBoundingClientRect();
          return {floor: parseFloat(floor.getAttribute('data-y')), lines: (floor.getAttribute('d').match(/M/g) || []).length,
                  sensor: sensor.getAttribute('data-xyz').split(' ').map(parseFloat), text: sensor.textContent,
                  inside: r.left >= box.left && r.right <= box.right && r.top >= box.top && r.bottom <= box.bottom};
        })()""")
        self.assertAlmostEqual(scene["floor"], -0.95, delta=0.006)
        self.assertEqual(scene["lines"], 14)
        for got, want in zip(scene["sensor"], (-0.4, 0.0, -2.2)):
            self.assertAlmostEqual(got, want, delta=0.021)
        self.assertIn("sensor", scene["text"])
        self.assertTrue(scene["inside"])
        # From the side the sensor lies 2.2 m in front, beyond the panel: at
        # its edge, its distance said.
        self.browser.evaluate("document.getElementById('view-side').click()")
        side = self.browser.evaluate("""(() => { const s = document.getElementById('sensor3d');
          const box = document.getElementById('view3d').getBoundingClientRect(), r = s.getBoundingClientRect();
          return [s.getAttribute('data-beyond'), s.textContent, r.left >= box.left && r.right <= box.right]; })()""")
        self.assertEqual(side, ["1", "sensor, 2.2 m", True])

    # -- the robot facing the viewer, and MIRROR --------------------------------------

    def test_mirror_puts_the_copying_arm_on_the_side_of_the_persons_moving_arm(self):
        # The person's right arm swings up sideways, the left hangs.
        poses = [th.posed(30 + 10 * k, 10, -10, 10, 180, 5, -5) for k in range(6)]
        path = os.path.join(self.folder, "one-arm.rec")
        th.write_recording(path, [{0: pose} for pose in poses])
        mirror = self.write_settings("mirror.ini", ["[POSE]", "MIRROR=1"])
        for settings, same_side in ((None, False), (mirror, True)):
            with self.subTest(mirror=bool(settings)):
                page = self.make_page("one-arm.html", (["--settings", settings] if settings else []) + [path])
                first, last = self.open(page, "#frame=0"), self.open(page, "#frame=5")
                moved = {}
                for figure, prefix in (("person", "person-0-"), ("robot", "robot-")):
                    travel = {side: math.hypot(last["joints"][prefix + "Wrist" + side]["x"] -
                                               first["joints"][prefix + "Wrist" + side]["x"],
                                               last["joints"][prefix + "Wrist" + side]["y"] -
                                               first["joints"][prefix + "Wrist" + side]["y"]) for side in ("Right", "Left")}
                    side = max(travel, key=travel.get)
                    self.assertGreater(travel[side], 5 * travel[min(travel, key=travel.get)] + 1, (figure, travel))
                    centre = last["joints"][prefix + "ShoulderCenter"]["x"]
                    moved[figure] = last["joints"][prefix + "Wrist" + side]["x"] > centre  # on the picture's right
                self.assertTrue(moved["person"], "the person's right arm is on the view's right")
                self.assertEqual(moved["robot"] == moved["person"], same_side)
                faces = self.browser.evaluate("document.getElementById('robot-faces').textContent")
                self.assertIn("MIRROR is on" if settings else "MIRROR is off", faces)
                self.assertIn("faces you", faces)
                labels = self.browser.evaluate("""[...document.querySelectorAll('#robot-front text')]
                  .map(t => t.textContent).filter(t => t === 'R' || t === 'L')""")
                self.assertEqual(sorted(labels), ["L", "R"])
                person_labels = self.browser.evaluate("""[...document.querySelectorAll('#person-0 text')]
                  .map(t => t.textContent)""")
                self.assertEqual(sorted(person_labels), ["L", "R"])

    def test_the_side_view_draws_the_two_arms_apart(self):
        frame = min(f for f in self.demo_csv if abs(self.demo_csv[f][-1][15] + self.demo_csv[f][-1][18]) < 50)
        joints = self.open(self.demo_page, "#frame=%d" % frame)["joints"]
        for joint in ("Shoulder", "Elbow"):
            right, left = joints["robot-side-%sRight" % joint], joints["robot-side-%sLeft" % joint]
            self.assertGreater(math.hypot(right["x"] - left["x"], right["y"] - left["y"]), 10, joint)

    def test_arms_by_the_robot_model_in_the_2d_figures(self):
        # The setting that writes the arm words by the model turns this on at
        # the merge; here the page's own flag is set in its data.
        with open(self.demo_page, encoding="utf-8") as f:
            text = f.read()
        self.assertIn('"armsByModel":false', text)
        path = os.path.join(self.folder, "by-model.html")
        with open(path, "w", encoding="utf-8") as f:
            f.write(text.replace('"armsByModel":false', '"armsByModel":true', 1))
        for frame in sorted(self.demo_csv)[::40]:
            with self.subTest(frame=frame):
                joints = self.open(path, "#frame=%d" % frame)["joints"]
                words = self.demo_csv[frame][-1]
                for side in ("Right", "Left"):
                    upper, fore = model_arm(words, side)
                    for (a, b), vector in ((("Shoulder", "Elbow"), upper), (("Elbow", "Wrist"), fore)):
                        if math.hypot(vector[0], vector[1]) < 0.2:
                            continue  # pointing at the sensor: no direction in the front view
                        start, end = joints["robot-" + a + side], joints["robot-" + b + side]
                        # Drawn facing the viewer: the robot's +x is the picture's left, up is up.
                        drawn = (-(end["x"] - start["x"]), -(end["y"] - start["y"]))
                        self.assertLess(angle(drawn, vector[:2]), 1.0, (side, a, b))
                    start, end = joints["robot-side-Shoulder" + side], joints["robot-side-Elbow" + side]
                    if math.hypot(upper[1], upper[2]) > 0.2:
                        drawn = (end["x"] - start["x"], -(end["y"] - start["y"]))  # forward to the right
                        self.assertLess(angle(drawn, (-upper[2], upper[1])), 1.0, (side, "side view"))

    # -- the settings, the gate and the limits ----------------------------------------

    def test_the_head_names_every_key_given_the_defaults_and_the_reports(self):
        lines = ["[MOTION]", "ENABLED=1", "max_speed=120", "MIN_CUTOF=2", "BETA=fast", "[SERVO]", "TRIM_16=150",
                 "MIN_12=-50", "MAX_12=50", "[POSE]", "MIRROR=1", "BODY_FRAME=1"]
        settings = self.write_settings("Quorvel.ini", lines)
        page = os.path.join(self.folder, "settings.html")
        status, out, err = ps.run_native(["--html", page, "--settings", settings, self.demo])
        self.assertEqual(status, 0, err)
        reports = [line.split(": ", 2)[2] for line in err.decode().splitlines()]
        self.open(page, "#frame=0")
        shown = self.browser.evaluate("[...document.querySelectorAll('#settings li')].map(li => li.textContent)")
        keys = [line.split(" ")[0] + " " + line.split(" ")[1].split("=")[0] for line in shown]
        for given in ("MOTION ENABLED=1", "MOTION MAX_SPEED=120", "SERVO TRIM_16=150", "SERVO MIN_12=-50",
                      "SERVO MAX_12=50", "POSE MIRROR=1", "POSE BODY_FRAME=1"):
            self.assertIn(given, shown)
        self.assertTrue(any(line.startswith("MOTION BETA=fast (bad value") for line in shown), shown)
        for default in ("MOTION CONTINUOUS=1 (default)", "MOTION GATE_HYSTERESIS=16 (the body frame's default)",
                        "MOTION MIN_CUTOFF=1.1 (the body frame's default)",
                        "MOTION D_CUTOFF=10 (the body frame's default; the arm gates' 0.55)", "MOTION MAX_SPEED=120"):
            self.assertIn(default, shown)
        self.assertEqual(len(keys), len(set(keys)), "each key once")
        self.assertNotIn("MOTION MIN_CUTOF", keys)
        problems = self.browser.evaluate(
            "[...document.querySelectorAll('#settings-problems li')].map(li => li.textContent)")
        self.assertEqual(problems, reports)
        self.assertTrue(any("MIN_CUTOF: unknown key" in line for line in problems), problems)
        # Shown without unfolding anything.
        self.assertTrue(self.browser.evaluate("document.getElementById('settings').getClientRects().length > 0"))
        self.assertIsNone(self.browser.evaluate("document.querySelector('#settings-box details')"))
        # Without a file: the defaults, said so.
        self.open(self.demo_page, "#frame=0")
        self.assertIn("No settings file", self.browser.evaluate("document.getElementById('settings-file').textContent"))
        self.assertEqual(self.browser.evaluate("[...document.querySelectorAll('#settings li')].map(li => li.textContent)"),
                         ["MOTION ENABLED=0 (default)", "POSE BODY_FRAME=0 (default)", "POSE MIRROR=0 (default)",
                          "POSE SOLVE_ARMS=0 (default)"])

    def test_the_gate_note_the_limits_and_the_legend_say_what_holds(self):
        settings = self.write_settings("limits.ini", ["[SERVO]", "MIN_12=-200", "MAX_12=200", "[MOTION]", "ENABLED=1"])
        page = self.make_page("limits.html", ["--settings", settings, self.demo])
        words = th.csv_frames(self.replay(["--csv", "--settings", settings, self.demo]))
        unfitted = self.demo_csv
        cases = [
            ("the mapping's range", lambda f: unfitted[f][-1][16] in (800, -600) and unfitted[f][-1][15] < 450,
             16, "range", "the mapping's range"),
            ("the [SERVO] limit", lambda f: abs(words[f][-1][12]) == 200 and -900 < unfitted[f][-1][12] < 900,
             12, "servo", "[SERVO] M"),
        ]
        for what, condition, channel, kind, text in cases:
            with self.subTest(what):
                found = [f for f in sorted(words) if f in unfitted and condition(f)]
                self.assertTrue(found, "the demo recording has a frame where %s holds" % what)
                self.open(page, "#frame=%d" % found[0])
                cell = self.browser.evaluate("""(() => { const c = document.querySelector(
                  '#channels tbody tr[data-channel="%d"] td.limit');
                  return [c.getAttribute('data-limit'), c.textContent]; })()""" % channel)
                self.assertEqual(cell[0], kind)
                self.assertIn(text, cell[1])
        frame = min(f for f in unfitted if unfitted[f][-1][15] >= 450)
        self.open(self.demo_page, "#frame=%d" % frame)
        note = self.browser.evaluate("document.getElementById('robot-note').textContent")
        self.assertIn("pitch word 15 is at 45\u00b0 or more", note)
        self.assertIn("rest posture", note)
        self.assertNotIn("towards the sensor", note)
        self.assertEqual(self.browser.evaluate(
            "document.querySelector('#channels tbody tr[data-channel=\"16\"] td.limit').getAttribute('data-limit')"),
            "gate")
        self.open(page, "#frame=%d" % frame)
        legend = self.browser.evaluate("document.getElementById('legend').textContent")
        for words_in_legend in ("right arm (R)", "left arm (L)", "gate is closed", "without the [MOTION] stage"):
            self.assertIn(words_in_legend, legend)
        self.assertNotIn("without the [MOTION] stage",
                         (self.open(self.demo_page, "#frame=0"),
                          self.browser.evaluate("document.getElementById('legend').textContent"))[1])

    # -- the lanes ------------------------------------------------------------------

    def test_the_value_under_the_pointer_is_the_csv_value(self):
        self.open(self.demo_page, "#frame=0")
        for channel, seconds in ((16, 5.3), (20, 12.1), (11, 17.0), (1, 2.2)):
            with self.subTest(channel=channel, seconds=seconds):
                x, y = self.lane_point(channel, seconds)
                self.browser.move(x, y)
                readout = self.browser.wait_for("""(() => { const r = document.getElementById('lane-readout');
                  return r.textContent && r.getAttribute('data-channel') === '%d' &&
                    [r.getAttribute('data-frame'), r.getAttribute('data-value'), r.textContent]; })()""" % channel, 10)
                frame = int(readout[0])
                with open(self.demo, "rb") as f:
                    times = th.frame_times(f.read())
                self.assertLessEqual(abs(frame - th.frame_at(times, seconds)), 1)
                self.assertEqual(readout[1], th.tenths(self.demo_csv[frame][-1][channel]))
                self.assertIn("channel %d" % channel, readout[2])

    def test_a_zoomed_span_gives_the_arguments_that_cut_its_frames(self):
        self.open(self.demo_page, "#frame=0")
        start, end = self.lane_point(16, 5.0), self.lane_point(16, 9.0)
        self.browser.drag(start, end, modifiers=SHIFT)
        self.browser.wait_for("document.getElementById('span-args').textContent !== ''", 10)
        args = self.browser.evaluate("document.getElementById('span-args').textContent").split()
        first = int(self.browser.evaluate("document.getElementById('span-args').getAttribute('data-first')"))
        last = int(self.browser.evaluate("document.getElementById('span-args').getAttribute('data-last')"))
        self.assertEqual(args[0], "--from")
        self.assertEqual(args[2], "--to")
        self.assertTrue(4.8 < float(args[1]) < 5.2 and 8.8 < float(args[3]) < 9.2, args)
        cut = th.csv_frames(self.replay(["--csv"] + args + [self.demo]))
        # The span's frames by --csv of the span count from its first frame.
        self.assertEqual(sorted(cut), [f - first for f in range(first, last + 1) if f in self.demo_csv])
        drawn = self.browser.evaluate("""[...document.querySelectorAll(
          '#zoom-layer g.zoom-lane[data-channel="16"] polyline.servo')].map(p => p.getAttribute('data-frames')).join(' ')""")
        self.assertEqual([int(f) for f in drawn.split()], [f for f in range(first, last + 1) if f in self.demo_csv])
        # One point a frame, and every word as --csv of the whole gives it.
        points = self.browser.evaluate("""[...document.querySelectorAll(
          '#zoom-layer g.zoom-lane[data-channel="16"] polyline.servo')].map(p => p.getAttribute('points')).join(' ')""")
        self.assertEqual(len(points.split()), last - first + 1)
        # Closed gates stay marked: a grey span per frame whose right-arm gate is closed.
        gated = self.browser.evaluate("""document.querySelectorAll(
          '#zoom-layer g.zoom-lane[data-channel="16"] rect.gate-closed').length""")
        self.assertEqual(gated, sum(1 for f in range(first, last + 1)
                                    if f in self.demo_csv and self.demo_csv[f][-1][15] >= 450))
        self.assertGreater(gated, 0)
        # The address names the span, and opening it shows the same span.
        hash_ = self.browser.evaluate("location.hash")
        self.assertRegex(hash_, r"^#from=%s&to=%s&frame=\d+$" % (re.escape(args[1]), re.escape(args[3])))
        self.open(self.demo_page, hash_)
        self.assertEqual(self.browser.evaluate("document.getElementById('span-args').textContent").split(), args)
        self.assertEqual(self.browser.evaluate("document.getElementById('span-args').getAttribute('data-first')"),
                         str(first))
        # The readout reads the zoomed time.
        x, y = self.lane_point(16, 0)
        point = self.browser.evaluate("""(() => { const svg = document.querySelector('#lanes svg');
          const plot = svg.querySelector('g.lane[data-channel="16"] rect.plot');
          const p = svg.createSVGPoint(); p.x = plot.x.baseVal.value + plot.width.baseVal.value * 0.5;
          p.y = plot.y.baseVal.value + 20; const s = p.matrixTransform(svg.getScreenCTM()); return [s.x, s.y]; })()""")
        self.browser.move(point[0], point[1])
        frame = int(self.browser.wait_for(
            "document.getElementById('lane-readout').getAttribute('data-frame')", 10))
        self.assertTrue(first <= frame <= last, (first, frame, last))
        self.browser.evaluate("document.getElementById('zoom-whole').click()")
        self.assertEqual(self.browser.evaluate("document.getElementById('span-args').textContent"), "")
        self.assertRegex(self.browser.evaluate("location.hash"), r"^#frame=\d+$")
        self.assertEqual(self.browser.evaluate("document.getElementById('zoom-layer').getAttribute('display')"), "none")

    def test_a_zoom_on_the_page_of_a_span_gives_the_recordings_times(self):
        page = self.make_page("span.html", ["--from", "2", self.demo])
        self.open(page, "#frame=0")
        self.browser.drag(self.lane_point(16, 3.0), self.lane_point(16, 6.0), modifiers=SHIFT)
        self.browser.wait_for("document.getElementById('span-args').textContent !== ''", 10)
        args = self.browser.evaluate("document.getElementById('span-args').textContent").split()
        first = int(self.browser.evaluate("document.getElementById('span-args').getAttribute('data-first')"))
        last = int(self.browser.evaluate("document.getElementById('span-args').getAttribute('data-last')"))
        # Page times 3 to 6 s are 5 to 8 s of the recording the page was cut from.
        self.assertTrue(4.8 < float(args[1]) < 5.2 and 7.8 < float(args[3]) < 8.2, args)
        cut = th.csv_frames(self.replay(["--csv"] + args + [self.demo]))
        self.assertEqual(sorted(cut), [f - first for f in range(first, last + 1) if f in self.demo_csv])
        self.assertEqual([cut[k] for k in sorted(cut)],
                         [self.demo_csv[f] for f in range(first, last + 1) if f in self.demo_csv])
        # Its times are the recording's: a time shown, given back as #t=, opens that frame,
        # and the lanes' axis counts from 2 s.
        shown = self.browser.evaluate("document.getElementById('frame-time').textContent")
        frame = self.browser.evaluate("document.getElementById('frame-number').textContent")
        self.assertGreaterEqual(float(shown.replace(" s", "")), 2.0)
        self.open(page, "#t=" + shown.replace(" s", ""))
        self.assertEqual(self.browser.evaluate("document.getElementById('frame-number').textContent"), frame)
        self.assertEqual(self.browser.evaluate("document.getElementById('frame-time').textContent"), shown)
        labels = self.browser.evaluate(
            "[...document.querySelectorAll('#lanes g.time-axis text')].map(t => t.textContent)")
        self.assertEqual(labels[0], "2")
        # A frame the page does not hold is said, not shown as its first or last.
        for fragment in ("#frame=10", "#frame=99999"):
            self.open(page, fragment)
            self.assertFalse(self.browser.evaluate("document.getElementById('address-error').hidden"), fragment)
            self.assertIn("this page holds frames", self.browser.evaluate(
                "document.getElementById('address-error').textContent"))

    # -- the layout, the buttons, the keys -----------------------------------------------

    def test_the_layout_fits_and_dragging_selects_no_text(self):
        self.open(self.demo_page, "#frame=140")
        # A laptop: the arm lanes scrolled into view, the figures still in view.
        self.lane_point(19, 1.0)
        in_view = self.browser.evaluate("""(() => {
          const seen = e => { const r = e.getBoundingClientRect();
            return r.bottom > 0 && r.top < innerHeight && r.right > 0 && r.left < innerWidth; };
          return ['#robot-front', '#person', '#lanes g.lane[data-channel="16"]', '#lanes g.lane[data-channel="19"]']
            .map(s => seen(document.querySelector(s)));
        })()""")
        self.assertEqual(in_view, [True, True, True, True])
        start, end = self.lane_point(17, 3.0), self.lane_point(17, 8.0)
        self.browser.drag(start, end)
        self.browser.drag((start[0], start[1] - 200), (end[0], end[1] + 100))
        self.assertEqual(self.browser.evaluate("window.getSelection().toString()"), "")
        # A phone: no sideways scrolling.
        self.browser.resize(390, 844, mobile=True)
        self.open(self.demo_page, "#frame=140")
        self.assertLessEqual(self.browser.evaluate("document.documentElement.scrollWidth"), 390)
        self.assertLessEqual(self.browser.evaluate("document.body.scrollWidth"), 390)

    def test_buttons_and_keys_step_one_frame_and_the_keys_are_named(self):
        self.open(self.demo_page, "#frame=100")
        for action, frame in (("button frame-next", 101), ("button frame-next", 102), ("button frame-prev", 101),
                              ("key ArrowRight", 102), ("key ArrowLeft", 101), ("key ArrowLeft", 100)):
            with self.subTest(action):
                kind, name = action.split()
                if kind == "button":
                    self.browser.evaluate("document.getElementById('%s').click()" % name)
                else:
                    self.browser.evaluate("document.activeElement && document.activeElement.blur()")
                    self.browser.press(name, name)
                self.browser.wait_for("document.getElementById('frame-number').textContent === '%d'" % frame, 10)
                self.browser.wait_for("location.hash === '#frame=%d'" % frame, 10)
        keys = self.browser.evaluate("document.getElementById('keys').textContent")
        for named in ("\u2190", "\u2192", "Space", "Shift"):
            self.assertIn(named, keys)

    def test_times_in_the_address_as_people_write_them(self):
        # 100 s of frames 50 ms apart.
        path = os.path.join(self.folder, "long.rec")
        still = th.posed(60, 40, -70, 120, 180, 10, -10)
        th.write_recording(path, [{0: still}] * 2000)
        page = self.make_page("long.html", [path])
        times = [k * 0.05 for k in range(2000)]
        for address, seconds in (("#t=1:30", 90), ("#t=0:01:30", 90), ("#t=90", 90), ("#t=1:05.5", 65.5),
                                 ("#t=.5", 0.5)):
            with self.subTest(address):
                shown = self.open(page, address)
                self.assertEqual(shown["frame"], str(th.frame_at(times, seconds)))
                self.assertTrue(self.browser.evaluate("document.getElementById('address-error').hidden"))
        self.assertEqual(self.browser.evaluate("document.getElementById('frame-time').textContent"), "0.500 s")
        self.open(page, "#t=1:30")
        self.assertEqual(self.browser.evaluate("document.getElementById('frame-time').textContent"), "1:30.0")
        for address in ("#t=15:75", "#t=abc", "#t=1:3", "#frame=x", "#frame=5&frame=6", "#from=9&to=3", "#when=3"):
            with self.subTest(address):
                shown = self.open(page, address)
                self.assertFalse(self.browser.evaluate("document.getElementById('address-error').hidden"))
                self.assertIn(address[1:], self.browser.evaluate(
                    "document.getElementById('address-error').textContent"))
        # A new address the page cannot read leaves it where it is.
        self.open(page, "#frame=300")
        self.browser.evaluate("location.hash = '#t=soon'")
        self.browser.wait_for("!document.getElementById('address-error').hidden", 10)
        self.assertEqual(self.browser.evaluate("document.getElementById('frame-number').textContent"), "300")
        self.browser.evaluate("location.hash = '#t=2'")
        self.browser.wait_for("document.getElementById('frame-number').textContent === '40'", 10)
        self.assertTrue(self.browser.evaluate("document.getElementById('address-error').hidden"))

    # -- one reading of the words, figures that fit ---------------------------------------

    def test_the_scripts_robot_model_gives_the_cases_worked_by_hand(self):
        self.open(self.demo_page, "#frame=0")
        for side, words, upper, fore in arm_model.MODEL_CASES:
            w = [0] * 21
            first = 15 if side == "right" else 18
            w[first:first + 3] = words
            got = self.browser.evaluate("window.robotArmModel(%s, %d)" % (w, 1 if side == "right" else -1))
            for vector, expected in ((got["upper"], upper), (got["fore"], fore)):
                for g, e in zip(vector, expected):
                    self.assertAlmostEqual(g, e, places=6, msg="%s %s: %s" % (side, words, got))

    def read_back(self, words, fit):
        """The words the robot gets, through the fit's trim and inversion
        undone: {channel: (invert, trim)}."""
        out = list(words)
        for channel, (invert, trim) in fit.items():
            out[channel] = (words[channel] - trim) * (-1 if invert else 1)
        return out

    def test_every_robot_figure_reads_the_words_the_robot_gets(self):
        # For every mapping the front, side and 3-D figures are the robot
        # model's views of the words after the [SERVO] fit read back through
        # its trim and inversion: with MAX_15=300 and the speed limit, the arm
        # at what the robot gets (the limit holding it), not at what the
        # words were before the fit.
        arms = os.path.join(self.folder, "arms.rec")
        subprocess.run([th.GENREC, "--arms", "--output", arms], check=True, stdout=subprocess.DEVNULL)
        cases = [
            ("the mapping's view angles", self.demo, [], {}),
            ("solved arms", arms, ["[POSE]", "SOLVE_ARMS=1"], {}),
            ("a limit and the speed limit", self.demo, ["[SERVO]", "MAX_15=300", "[MOTION]", "ENABLED=1",
                                                        "MAX_SPEED=60"], {}),
            ("a trim and an inversion", arms, ["[POSE]", "SOLVE_ARMS=1", "[SERVO]", "TRIM_16=150", "INVERT_19=1",
                                               "TRIM_15=-100"], {16: (False, 150), 19: (True, 0), 15: (False, -100)}),
        ]
        for what, recording, lines, fit in cases:
            with self.subTest(what):
                settings = ["--settings", self.write_settings("figure.ini", lines)] if lines else []
                page = self.make_page("figure.html", settings + [recording])
                delivered = th.csv_frames(self.replay(["--csv"] + settings + [recording]))
                frames = sorted(delivered)[::12]
                if lines[:2] == ["[SERVO]", "MAX_15=300"]:
                    unfitted = th.csv_frames(self.replay(["--csv", "--settings", self.write_settings(
                        "unfitted.ini", lines[2:]), recording]))
                    held = [f for f in sorted(delivered) if abs(delivered[f][-1][15] - unfitted[f][-1][15]) > 100]
                    self.assertTrue(held, "the limit holds the arm on some frame")
                    frames.append(held[0])
                for frame in frames:
                    shown = self.open(page, "#frame=%d" % frame)
                    words = self.read_back(delivered[frame][-1], fit)
                    th.PageInBrowser.assert_arms_follow(self, shown, words)
                    self.assert_3d_arms(self.browser.evaluate(READ_3D)["joints"], words, 0.5, frame)

    def assert_inside_panels(self, page, what, step=1):
        self.open(page, "#frame=0")
        outside = self.browser.evaluate("%s(%d)" % (OUTSIDE_PANELS, step), timeout=300)
        self.assertEqual(outside, [], what)

    def test_every_joint_and_label_inside_its_panel_on_every_frame(self):
        path = os.path.join(self.folder, "reach.rec")
        reach_recording(path)
        solve = ["--settings", self.write_settings("solve.ini", ["[POSE]", "SOLVE_ARMS=1"])]
        for what, args in (("generated extremes", [path]), ("generated extremes, solved arms", solve + [path]),
                           ("the demo", [self.demo])):
            with self.subTest(what):
                self.assert_inside_panels(self.make_page("reach.html", args), what)
        if not os.path.isdir(ps.REALDATA):
            return
        recordings = ps.realdata_recordings(self.folder)
        # And every eighth of the whole trials of real motion.
        trials = os.path.join(ps.REALDATA, "motion")
        for name in sorted(os.listdir(trials))[::8] if os.path.isdir(trials) else []:
            stamps, frames = motion.read_trial(os.path.join(trials, name))
            if frames:
                recordings.append(os.path.join(self.folder, "trial-%d.rec" % len(recordings)))
                with open(recordings[-1], "wb") as f:
                    f.write(motion.recording_bytes(stamps, frames))
        for recording in recordings:
            with self.subTest(os.path.basename(recording)):
                page = self.make_page("real.html", solve + [recording])
                self.assert_inside_panels(page, recording)

    # -- limits and gates named where they act ---------------------------------------------

    def lane_texts(self, channel):
        return self.browser.evaluate("""[...document.querySelectorAll(
          '#lanes g.lane[data-channel="%d"] text')].map(t => t.textContent).join(' | ')""" % channel)

    def test_gates_only_without_solved_arms(self):
        solve = self.write_settings("solve.ini", ["[POSE]", "SOLVE_ARMS=1"])
        for settings, gates in ((None, True), (solve, False)):
            with self.subTest(solved=not gates):
                page = self.make_page("gates.html", (["--settings", settings] if settings else []) + [self.demo])
                self.open(page, "#frame=140")
                side = self.browser.evaluate("document.getElementById('robot-side').textContent")
                self.assertEqual("gate 45\u00b0" in side, gates)
                for channel in (15, 18):
                    self.assertEqual("gate" in self.lane_texts(channel), gates, channel)
                for channel in (16, 17, 19, 20):
                    self.assertEqual("arm gate" in self.lane_texts(channel), gates, channel)
                legend = self.browser.evaluate("document.getElementById('legend').textContent")
                self.assertEqual("gate" in legend, gates)

    def test_the_servo_limits_are_lines_in_their_lanes(self):
        settings = self.write_settings("limits.ini", ["[SERVO]", "MIN_12=-200", "MAX_15=300"])
        page = self.make_page("limits.html", ["--settings", settings, self.demo])
        self.open(page, "#frame=0")
        lines = self.browser.evaluate("""[...document.querySelectorAll('#lanes svg [data-limit]')].map(e => {
          const lane = e.closest('g.lane'), plot = lane.querySelector('rect.plot');
          return [e.getAttribute('data-limit'), lane.getAttribute('data-channel'), parseFloat(e.getAttribute('y1')),
                  plot.y.baseVal.value, plot.height.baseVal.value, parseFloat(lane.getAttribute('data-low')),
                  parseFloat(lane.getAttribute('data-high'))]; })""")
        self.assertEqual(sorted((line[0], line[1]) for line in lines), [("MAX_15", "15"), ("MIN_12", "12")])
        for name, _channel, y, top, height, low, high in lines:
            value = 30 if name == "MAX_15" else -20
            self.assertAlmostEqual(y, top + 3 + (high - value) / (high - low) * (height - 6), delta=0.06, msg=name)
        self.assertEqual(self.browser.evaluate("document.querySelectorAll('#lanes svg [data-limit]').length"),
                         len(lines))
        self.open(self.demo_page, "#frame=0")
        self.assertEqual(self.browser.evaluate("document.querySelectorAll('#lanes svg [data-limit]').length"), 0)

    def test_the_servo_limits_labels_do_not_cover_each_other(self):
        # Close limits in one lane, and a limit at each end of another.
        settings = self.write_settings("close.ini", ["[SERVO]", "MIN_15=-300", "MAX_15=300", "MIN_12=-900",
                                                     "MAX_12=900"])
        self.open(self.make_page("close.html", ["--settings", settings, self.demo]), "#frame=0")
        labels = self.browser.evaluate("""[...document.querySelectorAll('#lanes svg .fit-limit-label')].map(e => {
          const lane = e.closest('g.lane'), plot = lane.querySelector('rect.plot').getBBox(), box = e.getBBox();
          return [lane.getAttribute('data-channel'), e.textContent, box.y, box.y + box.height, plot.y,
                  plot.y + plot.height]; })""")
        self.assertEqual(sorted(label[0] for label in labels), ["12", "12", "15", "15"])
        texts = " ".join(label[1] for label in labels)
        for name in ("MIN_15 -30\u00b0", "MAX_15 30\u00b0", "MIN_12 -90\u00b0", "MAX_12 90\u00b0"):
            self.assertIn(name, texts)
        for i, (channel, text, top, bottom, lane_top, lane_bottom) in enumerate(labels):
            self.assertGreaterEqual(top, lane_top - 0.5, text)
            self.assertLessEqual(bottom, lane_bottom + 0.5, text)
            for other in labels[i + 1:]:
                if other[0] == channel:
                    self.assertTrue(bottom <= other[2] or other[3] <= top, (text, other[1]))

    def test_the_speed_limit_is_marked_where_it_holds(self):
        # Held: the word the robot gets differs by more than a tenth from the
        # one without the limit.
        limited = self.write_settings("speed.ini", ["[MOTION]", "ENABLED=1", "MAX_SPEED=60"])
        free = self.write_settings("free.ini", ["[MOTION]", "ENABLED=1"])
        page = self.make_page("speed.html", ["--settings", limited, self.demo])
        with_limit = th.csv_frames(self.replay(["--csv", "--settings", limited, self.demo]))
        without = th.csv_frames(self.replay(["--csv", "--settings", free, self.demo]))
        self.open(page, "#frame=0")
        marks = self.browser.evaluate("""[...document.querySelectorAll('#lanes rect.speed-held')].map(r =>
          [parseInt(r.getAttribute('data-channel'), 10), parseInt(r.getAttribute('data-first'), 10),
           parseInt(r.getAttribute('data-last'), 10)])""")
        lanes = self.browser.evaluate("[...document.querySelectorAll('#lanes g.lane')].map(g => "
                                      "parseInt(g.getAttribute('data-channel'), 10))")
        for channel in lanes:
            with self.subTest(channel=channel):
                held = {f for f in with_limit if abs(with_limit[f][-1][channel] - without[f][-1][channel]) > 1}
                marked = {f for c, first, last in marks if c == channel for f in range(first, last + 1)}
                self.assertEqual(marked & set(with_limit), held)
        frame = min(f for f in with_limit if abs(with_limit[f][-1][12] - without[f][-1][12]) > 1 and
                    -900 < with_limit[f][-1][12] < 900)
        self.open(page, "#frame=%d" % frame)
        cell = self.browser.evaluate("""(() => { const c = document.querySelector(
          '#channels tbody tr[data-channel="12"] td.limit'); return [c.getAttribute('data-limit'), c.textContent]; })()""")
        self.assertEqual(cell, ["speed", "speed limit"])
        self.assertIn("speed limit", self.browser.evaluate("document.getElementById('legend').textContent"))
        self.open(self.demo_page, "#frame=0")
        self.assertEqual(self.browser.evaluate("document.querySelectorAll('#lanes rect.speed-held').length"), 0)

    def test_the_robots_reach_holds_a_solved_arm(self):
        arms = os.path.join(self.folder, "arms.rec")
        subprocess.run([th.GENREC, "--arms", "--output", arms], check=True, stdout=subprocess.DEVNULL)
        solve = self.write_settings("solve.ini", ["[POSE]", "SOLVE_ARMS=1"])
        page = self.make_page("reach.html", ["--settings", solve, arms])
        words = th.csv_frames(self.replay(["--csv", "--settings", solve, arms]))
        frame = min(f for f in words if words[f][-1][16] in (-600, 800))
        self.open(page, "#frame=%d" % frame)
        cell = self.browser.evaluate("""(() => { const c = document.querySelector(
          '#channels tbody tr[data-channel="16"] td.limit'); return [c.getAttribute('data-limit'), c.textContent]; })()""")
        self.assertEqual(cell, ["reach", "the robot's reach"])

    # -- a phone, a laptop -------------------------------------------------------------------

    def test_on_a_phone_the_lanes_fit_their_box_and_zoom_has_buttons(self):
        self.browser.resize(390, 844, mobile=True)
        self.open(self.demo_page, "#frame=140")
        fit = self.browser.evaluate("""(() => {
          const box = document.querySelector('.lanes-box'), b = box.getBoundingClientRect();
          const within = e => { const r = e.getBoundingClientRect();
            return r.left >= b.left - 0.5 && r.right <= b.right + 0.5; };
          const names = [...document.querySelectorAll('#lanes g.lane > text')];
          const ticks = [...document.querySelectorAll('#lanes g.time-axis text')];
          const buttons = [...document.querySelectorAll('button')].filter(e => e.getClientRects().length);
          return {scroll: box.scrollWidth - box.clientWidth, svg: within(document.querySelector('#lanes svg')),
                  names: names.length > 0 && names.every(within), ticks: ticks.length > 1 && ticks.every(within),
                  short: buttons.filter(e => e.getBoundingClientRect().height < 32).map(e => e.id || e.textContent)};
        })()""")
        self.assertEqual(fit, {"scroll": 0, "svg": True, "names": True, "ticks": True, "short": []})
        self.browser.evaluate("document.getElementById('zoom-in').click()")
        args = self.browser.evaluate("""(() => { const a = document.getElementById('span-args');
          return [a.textContent, parseInt(a.getAttribute('data-first'), 10), parseInt(a.getAttribute('data-last'), 10),
                  parseInt(document.getElementById('frame-number').textContent, 10)]; })()""")
        self.assertTrue(args[0].startswith("--from"), args)
        self.assertTrue(args[1] <= 140 <= args[2] and args[3] == 140, args)
        self.browser.evaluate("document.getElementById('zoom-in').click()")
        narrower = self.browser.evaluate("""(() => { const a = document.getElementById('span-args');
          return parseInt(a.getAttribute('data-last'), 10) - parseInt(a.getAttribute('data-first'), 10); })()""")
        self.assertLess(narrower, args[2] - args[1])
        for _ in range(6):
            self.browser.evaluate("document.getElementById('zoom-out').click()")
        self.assertEqual(self.browser.evaluate("document.getElementById('span-args').textContent"), "")
        self.assertEqual(self.browser.evaluate("document.getElementById('frame-number').textContent"), "140")

    def test_on_a_laptop_the_lanes_names_and_axis_labels_are_readable(self):
        self.open(self.demo_page, "#frame=140")
        small = self.browser.evaluate("""(() => {
          const svg = document.querySelector('#lanes svg'), scale = svg.getScreenCTM().a;
          return [...svg.querySelectorAll('g.lane > text, g.time-axis text')]
            .map(t => [t.textContent, parseFloat(t.getAttribute('font-size')) * scale])
            .filter(t => t[1] < 11); })()""")
        self.assertEqual(small, [])


if __name__ == "__main__":
    unittest.main()
