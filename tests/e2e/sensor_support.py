"""Helpers for the sensor tests: stand-in scripts, the calls file, small
skeleton recordings, and the CPU time of a running program.

Run as a script it is the soak check of the frame cycle (see soak_main):
    python3 sensor_support.py soak [--seconds 60] [--fps 30] [--idle-seconds 10]
"""

import os
import struct
import subprocess
import sys
import time

import harness
from harness import wait_for

CALLS = "calls.txt"

NOT_TRACKED, POSITION_ONLY, TRACKED = 0, 1, 2
FRAME_SIZE = 2664
BODY_SIZE = 436
JOINTS = 20

# One person standing about 2.3 m from the sensor, in skeleton space
# (metres, y up, z away from the sensor; the person's right on +x), joint
# order of the sensor. Columns: x, y, z.
STANDING_JOINTS = [
    (0.00, 0.11, 2.30),    # HipCenter
    (0.00, 0.22, 2.30),    # Spine
    (0.00, 0.55, 2.30),    # ShoulderCenter
    (0.00, 0.75, 2.30),    # Head
    (-0.18, 0.51, 2.30),   # ShoulderLeft
    (-0.20, 0.23, 2.30),   # ElbowLeft
    (-0.21, -0.02, 2.28),  # WristLeft
    (-0.21, -0.11, 2.27),  # HandLeft
    (0.18, 0.51, 2.30),    # ShoulderRight
    (0.20, 0.23, 2.30),    # ElbowRight
    (0.21, -0.02, 2.28),   # WristRight
    (0.21, -0.11, 2.27),   # HandRight
    (-0.08, 0.05, 2.30),   # HipLeft
    (-0.09, -0.37, 2.29),  # KneeLeft
    (-0.09, -0.78, 2.30),  # AnkleLeft
    (-0.09, -0.83, 2.18),  # FootLeft
    (0.08, 0.05, 2.30),    # HipRight
    (0.09, -0.37, 2.29),   # KneeRight
    (0.09, -0.78, 2.30),   # AnkleRight
    (0.09, -0.83, 2.18),   # FootRight
]


def body_bytes(state, dx=0.0, with_joints=None):
    """One SkeletonData: the standing person moved dx metres sideways.
    Joints are filled for any state but NotTracked and PositionOnly, unless
    with_joints says otherwise."""
    if with_joints is None:
        with_joints = state not in (NOT_TRACKED, POSITION_ONLY)
    if state == NOT_TRACKED and not with_joints:
        return bytes(BODY_SIZE)
    spine = STANDING_JOINTS[1]
    out = struct.pack("<IIII", state & 0xFFFFFFFF, 1, 0, 1)
    out += struct.pack("<4f", spine[0] + dx, spine[1], spine[2], 1.0)
    for x, y, z in STANDING_JOINTS:
        out += struct.pack("<4f", x + dx, y, z, 1.0) if with_joints else bytes(16)
    out += struct.pack("<20i", *([TRACKED if with_joints else NOT_TRACKED] * JOINTS))
    out += struct.pack("<I", 0)
    assert len(out) == BODY_SIZE
    return out


def frame_bytes(number, slot_states):
    """One SkeletonFrame: a header with the frame number and a time, then
    the six slots in the given tracking states (bodies side by side)."""
    header = struct.pack("<II", number, number * 33) + bytes(40)
    bodies = b"".join(body_bytes(state, dx=-1.0 + 0.4 * slot) for slot, state in enumerate(slot_states))
    out = header + bodies
    assert len(out) == FRAME_SIZE
    return out


def write_recording(path, frames):
    """frames: a list of six-state lists, one per frame."""
    with open(path, "wb") as f:
        for number, states in enumerate(frames):
            f.write(frame_bytes(number, states))
    return path


def write_script(folder, name="standin.txt", calls=CALLS, **keys):
    """A stand-in script with the calls file and the given keys in order."""
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        f.write("# written by the sensor tests\n")
        if calls:
            f.write("calls = %s\n" % calls)
        for key, value in keys.items():
            f.write("%s = %s\n" % (key, value))
    return path


def write_settings(folder, seated=False, output_type=0):
    """Quorvel.ini with the seated mode, the output type (0 by default: no
    run markers and no pause at exit) and the folder .\\ADDON for SERVO.LOG."""
    os.makedirs(os.path.join(folder, "ADDON"), exist_ok=True)
    with open(os.path.join(folder, "Quorvel.ini"), "w") as f:
        f.write("[KINECT]\r\nSEATED_MODE=%d\r\n[REMOTE]\r\nTYPE=%d\r\nDIRECTORY=.\\\r\n"
                % (1 if seated else 0, output_type))


def servo_log(folder):
    path = os.path.join(folder, "ADDON", "SERVO.LOG")
    if not os.path.exists(path):
        return None
    with open(path, "rb") as f:
        return f.read()


def read_calls(folder, calls=CALLS):
    """The stand-in's calls file as lines; empty while it does not exist."""
    path = os.path.join(folder, calls)
    if not os.path.isfile(path):
        return []
    with open(path, errors="replace") as f:
        return [line.strip() for line in f]


def wait_for_calls(folder, condition, timeout=30, what="calls", calls=CALLS):
    """Waits until condition(lines) holds for the calls file; returns the lines."""
    def check():
        lines = read_calls(folder, calls)
        return lines if condition(lines) else None
    return wait_for(check, timeout, what)


def plug_change(lines, change, t):
    """The stand-in's line of a plug change ("unplugged" or "plugged in") at
    the script's time t: (its index, how many seconds late it was seen), or
    None while there is none."""
    prefix = "%s t=%.3f seen=" % (change, t)
    for index, line in enumerate(lines):
        if line.startswith(prefix):
            return index, float(line[len(prefix):]) - t
    return None


def summary(lines):
    """The numbers of the last summary line as a dict, or None."""
    for line in reversed(lines):
        if line.startswith("summary "):
            return {k: int(v) for k, v in (item.split("=") for item in line.split()[1:])}
    return None


def fetched_frames(lines):
    return [int(line.split()[-1]) for line in lines if line.startswith("frame -> ok ")]


def unmanaged_windows(session):
    """Without a window manager Wine waits 2 s for every closed top-level
    window to be withdrawn, and the program fetches no frames meanwhile;
    unmanaged windows close at once. Call before starting the program."""
    session.wine(["reg", "add", r"HKCU\Software\Wine\X11 Driver", "/v", "Managed", "/t", "REG_SZ", "/d", "N",
                  "/f"], check=True)


def cpu_seconds(pid):
    """User plus system CPU time of a process so far, in seconds."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def cpu_over(pid, seconds):
    """CPU seconds a process uses over a wall-clock interval."""
    before = cpu_seconds(pid)
    time.sleep(seconds)
    return cpu_seconds(pid) - before


def rss_kib(pid):
    """Resident set size of a Linux process in KiB, or None."""
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


def windows_tool_output(session, tool, args=(), timeout=60):
    """What a console tool of the build prints, run under the session's Wine,
    as text; None when it is not built or does not finish in time."""
    if not os.path.isfile(tool):
        return None
    process = session.run_windows_program(tool, [str(a) for a in args], stdout=subprocess.PIPE)
    try:
        out, _ = process.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.communicate()
        return None
    return out.decode("ascii", "replace")


def handle_count(session, windows_pid):
    """The handles the Windows process holds, counted by dantrel-handles.exe
    from the system handle table; None when it says "unavailable"."""
    text = (windows_tool_output(session, os.path.join(harness.BUILD, "bin", "dantrel-handles.exe"),
                                [windows_pid]) or "").strip()
    return int(text) if text.isdigit() else None


def status_text(app):
    return app.control(-1)["text"]


def run_playback(session, seconds, fps, keep=None):
    """Runs the program on the stand-in's demo at fps for about seconds;
    returns (calls lines, exit code)."""
    work = session.make_workdir("soak")
    write_settings(work)
    script = write_script(work, fps=fps)
    app = session.start_app(work, standin=script)
    app.wait_window(timeout=60)
    wait_for_calls(work, lambda lines: fetched_frames(lines), 60, "the first frame")
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        time.sleep(min(1.0, max(0.0, deadline - time.monotonic())))
    code = app.close_and_wait(timeout=60)
    lines = wait_for_calls(work, lambda lines: summary(lines) is not None, 30, "the summary")
    if keep:
        with open(keep, "w") as f:
            f.write("\n".join(lines) + "\n")
    return lines, code


def demo_frame_count():
    return os.path.getsize(os.path.join(harness.BUILD, "standin", "demo.rec")) // FRAME_SIZE


def steady_state_misses(lines, frame_count, warm_up=30):
    """Frames skipped between consecutive fetches after the first warm_up
    fetched frames (the first frame creates the drawing resources, which
    takes Wine most of a second), in a recording of frame_count frames
    that loops."""
    frames = fetched_frames(lines)[warm_up:]
    return sum((b - a - 1) % frame_count for a, b in zip(frames, frames[1:]))


def soak_main(argv):
    """Plays the demo at --fps for --seconds and prints the calls file's
    summary, then measures the CPU time of the program idling without a
    sensor for --idle-seconds.

    Exit status 0 when no frame was skipped after the first second and at
    most one signalled frame was neither fetched nor missed (the one
    signalled during shutdown), and the idle program used under 1 % of a
    CPU; 1 otherwise. The whole run's missed=0 is printed as well: under
    Wine it fails by the frames signalled while the first frame sets up
    the drawing resources."""
    import argparse
    parser = argparse.ArgumentParser(prog="sensor_support.py soak")
    parser.add_argument("--seconds", type=float, default=60.0)
    parser.add_argument("--fps", type=float, default=30.0)
    parser.add_argument("--idle-seconds", type=float, default=10.0)
    parser.add_argument("--keep-calls", help="write the calls file here")
    parser.add_argument("--managed", action="store_true",
                        help="leave Wine's managed windows on (closing then waits 2 s for the window to go)")
    args = parser.parse_args(argv)
    with harness.WineSession() as session:
        if not args.managed:
            unmanaged_windows(session)
        lines, code = run_playback(session, args.seconds, args.fps, args.keep_calls)
        s = summary(lines)
        frames = fetched_frames(lines)
        skipped = steady_state_misses(lines, demo_frame_count())
        print("playback: %.0f s at %g fps, exit code %d" % (args.seconds, args.fps, code))
        print("summary: signalled=%d fetched=%d missed=%d" % (s["signalled"], s["fetched"], s["missed"]))
        print("whole run: missed=0 %s, fetched >= signalled - 1 %s" %
              (s["missed"] == 0, s["fetched"] >= s["signalled"] - 1))
        print("first fetched frames: %s" % frames[:6])
        print("frames skipped after the first second: %d" % skipped)
        ok = skipped == 0 and s["signalled"] - s["fetched"] - s["missed"] in (0, 1) and code == 0

        work = session.make_workdir("idle")
        app = session.start_app(work, standin=None)
        app.wait_window(timeout=60)
        cpu_over(app.process.pid, 1.0)  # let start-up finish
        used = cpu_over(app.process.pid, args.idle_seconds)
        print("idle without a sensor: %.3f CPU seconds in %.0f s (%.2f %%)" %
              (used, args.idle_seconds, 100.0 * used / args.idle_seconds))
        ok = ok and used < 0.01 * args.idle_seconds
        app.close_and_wait(timeout=60)
    print("PASS" if ok else "FAIL")
    return 0 if ok else 1


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] == "soak":
        sys.exit(soak_main(sys.argv[2:]))
    print(__doc__)
    sys.exit(2)
