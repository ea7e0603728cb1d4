"""Helpers for the skeleton view's screenshot tests and the README picture.

Recordings are written here with struct in the sensor's own layout
(sensor/recording.h): back-to-back 2664-byte frames, a 48-byte header
(frame number and a timestamp), then six 436-byte bodies. The projection
onto the view is the program's own (SkeletonToDepthImage, SkeletonToScreen)
done in the same single/double steps, so that expected pixel positions land
where the program draws.

Pictures of the view come from the view control's own X window, where Wine
keeps the Direct2D picture under Xvfb (see PLATFORM-NOTES). That window sits
at -1,-1 on the screen, and a capture of it is clipped to the screen: the
view's first column and row are missing. ViewImage keeps that offset, so
pixels are always addressed in view coordinates.
"""

import os
import re
import struct
import subprocess

from harness import HarnessError, read_ppm_pixels, wait_for
from sensor_support import read_calls  # noqa: F401  (used as vs.read_calls)

# Colours as the view draws them (8-bit RGB of the brushes).
TRACKED_JOINT = (69, 191, 69)       # 0.27, 0.75, 0.27
INFERRED_JOINT = (255, 255, 0)
TRACKED_BONE = (0, 128, 0)
INFERRED_BONE = (128, 128, 128)
OPERATOR_RING = (0, 153, 255)       # 0.0, 0.6, 1.0: the operator's ring with FOLLOW=1
OPERATOR_RING_RADIUS = 14.0
BLACK = (0, 0, 0)
TOLERANCE = 10

# Tracking states.
NOT_TRACKED, POSITION_ONLY, TRACKED = 0, 1, 2
JOINT_NOT_TRACKED, INFERRED, JOINT_TRACKED = 0, 1, 2

JOINTS = ["HipCenter", "Spine", "ShoulderCenter", "Head", "ShoulderLeft", "ElbowLeft", "WristLeft", "HandLeft",
          "ShoulderRight", "ElbowRight", "WristRight", "HandRight", "HipLeft", "KneeLeft", "AnkleLeft", "FootLeft",
          "HipRight", "KneeRight", "AnkleRight", "FootRight"]
J = {name: index for index, name in enumerate(JOINTS)}

# The 19 bones in the view's drawing order: first joint, second joint.
BONES = [("Head", "ShoulderCenter"), ("ShoulderCenter", "ShoulderLeft"), ("ShoulderCenter", "ShoulderRight"),
         ("ShoulderCenter", "Spine"), ("Spine", "HipCenter"), ("HipCenter", "HipLeft"), ("HipCenter", "HipRight"),
         ("ShoulderLeft", "ElbowLeft"), ("ElbowLeft", "WristLeft"), ("WristLeft", "HandLeft"),
         ("ShoulderRight", "ElbowRight"), ("ElbowRight", "WristRight"), ("WristRight", "HandRight"),
         ("HipLeft", "KneeLeft"), ("KneeLeft", "AnkleLeft"), ("AnkleLeft", "FootLeft"),
         ("HipRight", "KneeRight"), ("KneeRight", "AnkleRight"), ("AnkleRight", "FootRight")]

FRAME_SIZE = 2664
BODY_SIZE = 436


def f32(value):
    """The nearest single float, as the recording stores it."""
    return struct.unpack("<f", struct.pack("<f", value))[0]


DEPTH_SCALE = f32(285.63)
MIN_DEPTH = f32(1.1920929e-7)


def to_depth_image(point):
    x, y, z = point[0], point[1], point[2]
    if not z > MIN_DEPTH:
        return 0, 0
    # int() truncates toward zero, as the program's conversion does.
    column = int((x * DEPTH_SCALE) / z + 160.0 + 0.5)
    row = int(120.0 - (y * DEPTH_SCALE) / z + 0.5)
    return column, row


def to_screen(point, width, height):
    column, row = to_depth_image(point)
    return f32(column * width / 320.0), f32(row * height / 240.0)


class Body:
    """One slot of a frame: tracking state, position, 20 joints and their states."""

    def __init__(self, state=NOT_TRACKED, position=(0.0, 0.0, 0.0), joints=None, joint_states=None, tracking_id=0):
        self.state = state
        self.tracking_id = tracking_id
        self.position = tuple(f32(v) for v in position)
        self.joints = [tuple(f32(v) for v in p) for p in (joints or [(0.0, 0.0, 0.0)] * 20)]
        self.joint_states = list(joint_states or [JOINT_NOT_TRACKED] * 20)
        assert len(self.joints) == 20 and len(self.joint_states) == 20

    def pack(self):
        data = struct.pack("<i3I", self.state, self.tracking_id, 0, 0)
        data += struct.pack("<4f", *self.position, 1.0)
        for point in self.joints:
            data += struct.pack("<4f", *point, 1.0)
        data += struct.pack("<20i", *self.joint_states)
        data += struct.pack("<I", 0)
        assert len(data) == BODY_SIZE
        return data


def pack_frame(number, bodies):
    """A 2664-byte frame; bodies: up to six Body (missing slots are empty)."""
    slots = list(bodies) + [Body()] * (6 - len(bodies))
    data = struct.pack("<II", number, number * 33) + bytes(40)
    data += b"".join(body.pack() for body in slots)
    assert len(data) == FRAME_SIZE
    return data


def write_recording(path, frames):
    """frames: a list of lists of Body."""
    with open(path, "wb") as f:
        for number, bodies in enumerate(frames):
            f.write(pack_frame(number, bodies))
    return path


def write_standin_script(folder, recording, fps=10, loop=True, calls="calls.txt", name="standin.txt"):
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        f.write("# screenshot test of the skeleton view\n")
        f.write("sensors = 1\n")
        f.write("recording = %s\n" % os.path.basename(recording))
        f.write("fps = %s\n" % fps)
        f.write("loop = %s\n" % ("yes" if loop else "no"))
        f.write("calls = %s\n" % calls)
    return path


class ViewImage:
    """A picture of the view: pixels by (x, y) in view coordinates, colour
    look-ups with a tolerance. offset: view pixels missing at the left and top."""

    def __init__(self, path, offset=(0, 0)):
        self.path = path
        self.offset = offset
        self.width, self.height, self.data = read_ppm_pixels(path)

    def pixel(self, x, y):
        x -= self.offset[0]
        y -= self.offset[1]
        if not (0 <= x < self.width and 0 <= y < self.height):
            return None
        i = (y * self.width + x) * 3
        return tuple(self.data[i:i + 3])

    @staticmethod
    def matches(pixel, colour, tolerance=TOLERANCE):
        return pixel is not None and all(abs(a - b) <= tolerance for a, b in zip(pixel, colour))

    def around(self, x, y, reach):
        """The pixels of the square of half-size reach around the point (x, y) in view pixels."""
        cx, cy = int(x), int(y)
        for py in range(cy - reach, cy + reach + 1):
            for px in range(cx - reach, cx + reach + 1):
                yield self.pixel(px, py)

    def has_near(self, x, y, colour, reach=2):
        return any(self.matches(p, colour) for p in self.around(x, y, reach))

    def all_near(self, x, y, colour, reach=2):
        return all(self.matches(p, colour) for p in self.around(x, y, reach) if p is not None)

    def describe_near(self, x, y, reach=2):
        return sorted(set(p for p in self.around(x, y, reach) if p is not None))

    def ring(self, x, y, radius=3.0):
        """The four compass points of a circle outline."""
        return [(x + radius, y), (x - radius, y), (x, y + radius), (x, y - radius)]

    def circle_of(self, x, y, colour, radius=3.0):
        """True when at least three compass points of the outline show the colour (within a pixel)."""
        return sum(self.has_near(px, py, colour, 1) for px, py in self.ring(x, y, radius)) >= 3

    def count(self, colour):
        n = 0
        for i in range(0, len(self.data), 3):
            if self.matches(tuple(self.data[i:i + 3]), colour):
                n += 1
        return n

    def count_other(self, palette):
        """Pixels that show none of the palette's colours."""
        n = 0
        for i in range(0, len(self.data), 3):
            pixel = tuple(self.data[i:i + 3])
            if not any(self.matches(pixel, colour) for colour in palette):
                n += 1
        return n

    def all_black(self):
        return max(self.data) <= TOLERANCE


def start_playing(test, work, frames, fps=10, loop=True, name="scene.rec"):
    """Dantrel.exe in work with the stand-in playing frames (lists of Body),
    closed (exit code 0) at the end of the test; returns (app, view size)."""
    recording = write_recording(os.path.join(work, name), frames)
    script = write_standin_script(work, recording, fps=fps, loop=loop)
    app = test.session.start_app(work, standin=script)
    app.wait_window(60)
    test.addCleanup(close_app, test, app)
    return app, view_size(test.session)


def close_app(test, app):
    if app.running():
        test.assertEqual(app.close_and_wait(60), 0)


def view_size(session):
    """Client size of the view control (1003), read from the running program."""
    info = session.probe("window")
    for control in info.get("controls", []):
        if control["id"] == 1003:
            return tuple(control["client_size"])
    raise HarnessError("no view control in the Dantrel window")


# "0x80007f (has no name): ()  768x576+0+0  +-1+-1": size, relative and absolute position.
_GEOMETRY = re.compile(r"^\s*(0x[0-9a-f]+) .*?\s(\d+)x(\d+)\+(-?\d+)\+(-?\d+)\s+\+(-?\d+)\+(-?\d+)\s*$")


def view_windows(session, size):
    """(id, absolute x, absolute y) of the X windows of the view's size."""
    out = subprocess.run(["xwininfo", "-root", "-tree"], env=session.env(), stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, timeout=30).stdout.decode("utf-8", "replace")
    found = []
    for line in out.splitlines():
        m = _GEOMETRY.match(line)
        if m and (int(m.group(2)), int(m.group(3))) == tuple(size):
            found.append((m.group(1), int(m.group(6)), int(m.group(7))))
    return found


def capture(session, folder, size, name="view.png"):
    """The view's own X window as a ViewImage."""
    windows = view_windows(session, size)
    if not windows:
        raise HarnessError("no X window of the view's size %dx%d" % tuple(size))
    window, x, y = windows[-1]
    path = os.path.join(folder, name)
    subprocess.run(["/usr/bin/import", "-display", session.display, "-window", window, path], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
    image = ViewImage(path, (max(0, -x), max(0, -y)))
    if (image.width + image.offset[0], image.height + image.offset[1]) != tuple(size):
        raise HarnessError("captured %dx%d at %+d%+d for a view of %dx%d"
                           % (image.width, image.height, x, y, size[0], size[1]))
    return image


def wait_for_picture(session, folder, size, condition, timeout=30, what="the expected picture"):
    """Captures the view until condition(image) holds; returns that image.

    The last picture is kept beside the test's files for a failure message."""
    last = {}

    def attempt():
        try:
            image = capture(session, folder, size)
        except (HarnessError, OSError, ValueError, IndexError):
            return None
        last["image"] = image
        return image if condition(image) else None

    try:
        return wait_for(attempt, timeout, what, interval=0.2)
    except HarnessError:
        if "image" in last:
            raise HarnessError("timed out waiting for %s; last picture: %s" % (what, last["image"].path))
        raise
