"""Helpers for the pose and dantrel-replay tests: where the two builds of the
tool are, running them, small recordings written on the spot, the long
generated recording, and the real recordings turned into our format.
"""

import csv
import importlib.util
import os
import struct
import subprocess

from harness import BUILD, REALDATA, SOURCE, WineSession, wait_for  # noqa: F401 (wait_for re-exported)

# The native tree sits beside the win32 one by convention (build/native next
# to build/win32); DANTREL_NATIVE_BUILD overrides it.
NATIVE_BUILD = os.environ.get("DANTREL_NATIVE_BUILD") or os.path.join(os.path.dirname(os.path.abspath(BUILD)),
                                                                      "native")
REPLAY_EXE = os.path.join(BUILD, "bin", "dantrel-replay.exe")
REPLAY_NATIVE = os.path.join(NATIVE_BUILD, "bin", "dantrel-replay")

FRAME_BYTES = 2664
SERVO_BYTES = 128
BODY = struct.Struct("<i3I4f80f20iI")
HEADER = struct.Struct("<II40x")
TRACKED, POSITION_ONLY = 2, 1

_generator = None


def generator():
    """The module tools/replay/make_recording.py."""
    global _generator
    if _generator is None:
        path = os.path.join(SOURCE, "tools", "replay", "make_recording.py")
        spec = importlib.util.spec_from_file_location("make_recording", path)
        _generator = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(_generator)
    return _generator


def run_native(args, timeout=120):
    """Runs the native dantrel-replay; returns (status, stdout bytes, stderr bytes)."""
    result = subprocess.run([REPLAY_NATIVE] + list(args), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            timeout=timeout)
    return result.returncode, result.stdout, result.stderr


def run_exe(session, args, cwd=None, timeout=120):
    """Runs dantrel-replay.exe under the session's Wine; returns (status, stdout, stderr)."""
    process = session.run_windows_program(REPLAY_EXE, list(args), cwd=cwd, stdout=subprocess.PIPE,
                                          stderr=subprocess.PIPE)
    out, err = process.communicate(timeout=timeout)
    return process.returncode, out, err


def body_bytes(state, joints=None, position=(0.0, 0.0, 0.0), tracking_id=0):
    """One 436-byte SkeletonData: joints is a list of 20 (x, y, z); the
    tracking id is the word at offset 4."""
    joints = joints or [(0.0, 0.0, 0.0)] * 20
    flat = []
    for x, y, z in joints:
        flat += [x, y, z, 1.0]
    states = [2] * 20 if state == TRACKED else [0] * 20
    return BODY.pack(state, tracking_id, 0, 0, position[0], position[1], position[2], 1.0, *flat, *states, 0)


def frame_bytes(number, slots):
    """One 2664-byte frame; slots maps slot index -> body bytes."""
    out = HEADER.pack(number, number * 33)
    for slot in range(6):
        out += slots.get(slot, body_bytes(0))
    return out


def standing_person(arm_forward=False, x=0.0, z=2.2):
    """A person standing upright, arms hanging down (or the right upper arm
    pointing at the sensor), from make_recording's model at rest."""
    joints = [
        (0.00, 0.00, z), (0.00, 0.10, z), (0.00, 0.45, z), (0.00, 0.65, z),
        (-0.18, 0.42, z), (-0.18, 0.12, z), (-0.18, -0.15, z), (-0.18, -0.23, z),
        (0.18, 0.42, z), (0.18, 0.12, z), (0.18, -0.15, z), (0.18, -0.23, z),
        (-0.10, -0.05, z), (-0.10, -0.50, z), (-0.10, -0.90, z), (-0.10, -0.95, z - 0.1),
        (0.10, -0.05, z), (0.10, -0.50, z), (0.10, -0.90, z), (0.10, -0.95, z - 0.1),
    ]
    if arm_forward:
        joints[9] = (0.18, 0.42, z - 0.30)
        joints[10] = (0.18, 0.42, z - 0.57)
        joints[11] = (0.18, 0.42, z - 0.65)
    return [(jx + x, jy, jz) for jx, jy, jz in joints]


def words(servo):
    """The 64 signed words of one servo frame."""
    return struct.unpack("<64h", servo)


def split_frames(data):
    assert len(data) % SERVO_BYTES == 0, len(data)
    return [data[i:i + SERVO_BYTES] for i in range(0, len(data), SERVO_BYTES)]


def realdata_recordings(folder):
    """Turns each real recording that is present into a recording of ours in
    folder (slot 0 tracked, or nobody for an all-zero row); returns the paths.
    Nothing made here may leave the temporary folder."""
    paths = []
    sources = []
    kinder = os.path.join(REALDATA, "kinder-gator")
    msrc = os.path.join(REALDATA, "msrc12")
    if os.path.isdir(kinder):
        sources += [(os.path.join(kinder, n), "kinder") for n in sorted(os.listdir(kinder)) if n.endswith(".csv")]
    if os.path.isdir(msrc):
        sources += [(os.path.join(msrc, n), "msrc") for n in sorted(os.listdir(msrc)) if n.endswith(".csv")]
    for path, kind in sources:
        rows = []
        with open(path, newline="") as f:
            if kind == "kinder":
                reader = csv.reader(f)
                next(reader, None)
                for row in reader:
                    values = [float(v) for v in row[1:61]]
                    rows.append(values)
            else:
                for line in f:
                    fields = line.split()
                    if len(fields) < 81:
                        continue
                    groups = [float(v) for v in fields[1:81]]
                    rows.append([v for i, v in enumerate(groups) if i % 4 != 3])
        out = bytearray()
        for n, values in enumerate(rows):
            joints = [tuple(values[3 * j:3 * j + 3]) for j in range(20)]
            if any(values):
                out += frame_bytes(n, {0: body_bytes(TRACKED, joints, joints[0])})
            else:
                out += frame_bytes(n, {})
        target = os.path.join(folder, "real-%s.rec" % os.path.splitext(os.path.basename(path))[0])
        with open(target, "wb") as f:
            f.write(bytes(out))
        paths.append(target)
    return paths


class NativeToolRuns:
    """Mixin for a unittest.TestCase that runs the native dantrel-replay: the
    class's make_files() and remove_files() frame the class, paths stay as
    they are."""

    @classmethod
    def setUpClass(cls):
        cls.make_files()

    @classmethod
    def tearDownClass(cls):
        cls.remove_files()

    def path(self, name):
        return name

    def run_tool(self, args):
        return run_native(args)


class WineToolRuns:
    """The same for dantrel-replay.exe under a Wine session of the class's
    own; paths are given to it as Windows paths."""

    @classmethod
    def setUpClass(cls):
        cls.make_files()
        cls.session = WineSession()
        cls.session.__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.session.__exit__(None, None, None)
        cls.remove_files()

    def path(self, name):
        return self.session.winpath(name)

    def run_tool(self, args):
        return run_exe(self.session, args)
