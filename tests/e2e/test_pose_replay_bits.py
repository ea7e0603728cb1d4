"""The native dantrel-replay and the i686 SSE dantrel-replay.exe under Wine give
identical bytes on long recordings: the generated one of
tools/replay/make_recording.py (many bodies right at the mapping's branch
points), the generator tool's routine, and the real recordings when present.

Needs the native tree beside the win32 one (build/native next to
build/win32, or DANTREL_NATIVE_BUILD); skips when it is missing.
"""

import csv
import io
import os
import shutil
import subprocess
import tempfile
import unittest

import pose_support as ps
from harness import WineSession

# Option sets: defaults, seated, an odd view with the speed bytes FF FF, and
# the text form in both modes.
OPTION_SETS = [
    [],
    ["--seated"],
    ["--view", "641x481", "--speed", "-1"],
    ["--csv"],
    ["--csv", "--seated", "--view", "320x240"],
]

GENREC_NATIVE = os.path.join(ps.NATIVE_BUILD, "bin", "dantrel-genrec")


@unittest.skipUnless(os.path.isfile(ps.REPLAY_NATIVE), "native dantrel-replay not built: " + ps.REPLAY_NATIVE)
class NativeAndWineAgree(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="dantrel-replay-bits-")
        cls.long = os.path.join(cls.folder, "long.rec")
        with open(cls.long, "wb") as f:
            f.write(ps.generator().build_recording(frames=6000, seed=6))
        cls.session = WineSession()
        cls.session.__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.session.__exit__(None, None, None)
        shutil.rmtree(cls.folder, ignore_errors=True)

    def assert_same_bytes(self, recording):
        for options in OPTION_SETS:
            with self.subTest(recording=os.path.basename(recording), options=options):
                native = ps.run_native(options + [recording])
                wine = ps.run_exe(self.session, options + [self.session.winpath(recording)])
                self.assertEqual((native[0], native[2]), (0, b""))
                self.assertEqual((wine[0], wine[2]), (0, b""))
                self.assertTrue(native[1])
                if native[1] != wine[1]:
                    self.fail(self.first_difference(native[1], wine[1], "--csv" in options))

    @staticmethod
    def first_difference(a, b, text):
        if len(a) != len(b):
            return "lengths differ: native %d, wine %d bytes" % (len(a), len(b))
        if text:
            for la, lb in zip(a.splitlines(), b.splitlines()):
                if la != lb:
                    return "first differing line:\n native %s\n wine   %s" % (la.decode(), lb.decode())
        at = next(i for i in range(len(a)) if a[i] != b[i])
        return "first difference in servo frame %d, word %d" % (at // 128, (at % 128) // 2)

    def test_generated_recording(self):
        self.assert_same_bytes(self.long)

    def test_generated_recording_reaches_the_branch_points(self):
        # The fixture is only worth its length if it straddles the gates and
        # the wraps; this keeps a later edit of the generator honest.
        status, out, _ = ps.run_native(["--csv", self.long])
        self.assertEqual(status, 0)
        rows = [{k: int(v) for k, v in row.items()} for row in csv.DictReader(io.StringIO(out.decode()))]
        self.assertGreater(len(rows), 6000)
        seen = {
            "right gate closed at 45.0x": any(r["w15"] == 450 and r["w16"] == 610 for r in rows),
            "right gate open at 44.9x": any(r["w15"] == 449 for r in rows),
            "left gate closed at -45.0x": any(r["w18"] == -450 and r["w19"] == -590 for r in rows),
            "left gate open at -44.9x": any(r["w18"] == -449 for r in rows),
            "word 12 wrapped and clamped": any(r["w12"] == -900 for r in rows),
            "word 12 not wrapped, clamped": any(r["w12"] == 900 for r in rows),
            "word 11 both ends": {-900, 900} <= {r["w11"] for r in rows},
            "word 16 both shoulder forms": {800, -600} <= {r["w16"] for r in rows},
        }
        self.assertEqual([k for k, v in seen.items() if not v], [])

    @unittest.skipUnless(os.path.isfile(GENREC_NATIVE), "native dantrel-genrec not built")
    def test_generator_routine(self):
        for name, extra in (("routine.rec", []), ("routine-seated.rec", ["--seated"])):
            path = os.path.join(self.folder, name)
            subprocess.run([GENREC_NATIVE, "--output", path, "--seconds", "120"] + extra, check=True,
                           stdout=subprocess.DEVNULL)
            self.assert_same_bytes(path)

    @unittest.skipUnless(os.path.isdir(ps.REALDATA), "no real recordings here")
    def test_real_recordings(self):
        paths = ps.realdata_recordings(self.folder)
        self.assertTrue(paths)
        for path in paths:
            self.assert_same_bytes(path)


if __name__ == "__main__":
    unittest.main()
