#!/usr/bin/env python3
"""dantrel-replay and dantrel-play over a long session: a recording of
about 1.2 GB (4 hours 10 minutes at 30 frames a second, two people), read
as a stream by today's tools beside the tools of an earlier revision that
read it whole (--before, built here from git).

It prints, natively and under Wine, each run's peak memory (VmHWM) and
time: the replay of every frame (its bytes compared across builds), the
picture (--svg: its size, and whether a one-frame spike two hours in
shows), a 10 s span four hours in (its frames), --info, the first and last
ten seconds as they are alone, and dantrel-play.exe of 4:00:00-4:00:10 to
the card double. Figures only; a run that fails is shown as failed.

Usage: bench/long_recording.py [--build DIR] [--native DIR] [--hours 4.17]
                               [--before REV] [--old-native DIR] [--old-win32 DIR]
Needs about 1.3 GB free beside the temporary folder (--tmp); the recording
and every output are deleted at the end.
"""

import argparse
import hashlib
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools", "soak"))
import soak_support as sup  # noqa: E402

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
FRAME = 2664
FPS = 30
HEAD_X = 48 + 32 + 16 * 3  # slot 0, joint Head, x
BEFORE = "111c95c"  # the last revision that read recordings whole


def peak_run(popen, poll=0.02):
    """Waits for popen; returns (status, peak resident KiB seen, seconds).
    The peak is the process's own high-water mark, read while it runs
    (wine turns into the Windows program, keeping its pid)."""
    start = time.perf_counter()
    peak = [0]

    def watch():
        while popen.poll() is None:
            try:
                with open("/proc/%d/status" % popen.pid) as f:
                    for line in f:
                        if line.startswith("VmHWM:"):
                            peak[0] = max(peak[0], int(line.split()[1]))
            except OSError:
                pass
            time.sleep(poll)
    thread = threading.Thread(target=watch, daemon=True)
    thread.start()
    popen.wait()
    thread.join()
    return popen.returncode, peak[0], time.perf_counter() - start


def make_recording(native, path, hours, quiet=False):
    """The routine of dantrel-genrec (two people) repeated, stamped 1000/30
    ms apart from frame to frame. quiet: instead one person standing still,
    but for one frame two hours in whose head is 30 cm to the side: a
    one-frame spike in the head lean."""
    chunk_path = path + ".chunk"
    if quiet:
        sup.genrec(native, chunk_path, "--slots", "2,0,0,0,0,0", "--frames", "18000")
    else:
        sup.genrec(native, chunk_path, "--seconds", "600")
    with open(chunk_path, "rb") as f:
        chunk = bytearray(f.read())
    os.remove(chunk_path)
    per_chunk = len(chunk) // FRAME
    total = int(hours * 3600 * FPS)
    spike = 2 * 3600 * FPS
    with open(path, "wb") as out:
        n = 0
        while n < total:
            count = min(per_chunk, total - n)
            block = chunk[:count * FRAME]
            for k in range(count):
                struct.pack_into("<QI", block, k * FRAME, int((n + k) * 1000 / FPS + 0.5), n + k)
            if quiet and n <= spike < n + count:
                at = (spike - n) * FRAME + HEAD_X
                x, = struct.unpack_from("<f", block, at)
                struct.pack_into("<f", block, at, x + 0.3)
            out.write(block)
            n += count
    return total, spike


def build_old(rev, folder):
    """The tools of revision rev, built from git into folder: (native, win32)."""
    tree = os.path.join(folder, "src")
    os.makedirs(tree)
    archive = subprocess.run(["git", "-C", SOURCE, "archive", rev], stdout=subprocess.PIPE, check=True).stdout
    subprocess.run(["tar", "-x", "-C", tree], input=archive, check=True)
    native = os.path.join(tree, "build", "native")
    win32 = os.path.join(tree, "build", "win32")
    quiet = dict(stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    subprocess.run(["cmake", "-S", tree, "-B", native, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release"], **quiet)
    subprocess.run(["cmake", "--build", native, "--target", "dantrel-replay"], **quiet)
    subprocess.run(["cmake", "-S", tree, "-B", win32, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                    "-DCMAKE_TOOLCHAIN_FILE=" + os.path.join(tree, "cmake", "mingw-i686.cmake")], **quiet)
    subprocess.run(["cmake", "--build", win32, "--target", "dantrel-replay", "dantrel-play"], **quiet)
    return native, win32


def digest(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()[:16]


def mib(kib):
    return "%.1f MiB" % (kib / 1024.0)


def head_lean_columns(svg_path):
    """Per pixel column of lane 12 (head lean) the height of its range."""
    with open(svg_path, "rb") as f:
        svg = f.read().decode("utf-8")
    lane = svg.find('<g class="lane" data-channel="12"')
    path = svg.find('<path class="servo"', lane)
    if lane < 0 or path < 0 or path > svg.find("</g>", lane):
        return []
    d = svg[svg.find(' d="', path) + 4:]
    d = d[:d.find('"')]
    out = []
    for part in d.split("M")[1:]:
        xy, low = part.split("V")
        x, high = xy.split(",")
        out.append((float(x), abs(float(low) - float(high))))
    return out


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    sup.add_build_options(parser)
    parser.add_argument("--hours", type=float, default=4.17)
    parser.add_argument("--before", default=BEFORE, help="the revision of today's way (default %(default)s)")
    parser.add_argument("--old-native", help="a native tree of that revision, instead of building one")
    parser.add_argument("--old-win32", help="a win32 tree of that revision, instead of building one")
    parser.add_argument("--tmp", default=tempfile.gettempdir())
    args = parser.parse_args(argv)
    sup.end_on_sigterm()
    need = int(args.hours * 3600 * FPS) * FRAME * 1.1 + 200e6
    free = shutil.disk_usage(args.tmp).free
    if free < need:
        print("not enough room in %s: %.1f GB free, %.1f GB needed" % (args.tmp, free / 1e9, need / 1e9))
        return 1
    native = os.path.join(os.path.abspath(args.native), "bin")
    win32 = os.path.join(os.path.abspath(args.build), "bin")
    folder = tempfile.mkdtemp(prefix="dantrel-long-", dir=args.tmp)
    env = sup.load(args.build)
    session = sup.open_session(env)
    rows = []
    status = 0
    try:
        if args.old_native and args.old_win32:
            old_native, old_win32 = args.old_native, args.old_win32
        else:
            print("building the tools of %s (today's way) ..." % args.before)
            sys.stdout.flush()
            old_native, old_win32 = build_old(args.before, os.path.join(folder, "old"))
        old_native = os.path.join(old_native, "bin")
        old_win32 = os.path.join(old_win32, "bin")
        rec = os.path.join(folder, "session.rec")
        frames, spike = make_recording(os.path.abspath(args.native), rec, args.hours)
        size = os.path.getsize(rec)
        print("recording: %d frames, %.2f GB, %d:%02d:%02d, two people moving"
              % (frames, size / 1e9, frames // FPS // 3600, frames // FPS // 60 % 60, frames // FPS % 60))
        sys.stdout.flush()

        def native_run(tool, options, out_name):
            out_path = os.path.join(folder, out_name)
            with open(out_path, "wb") as out:
                popen = subprocess.Popen([tool] + options, stdout=out, stderr=subprocess.PIPE)
                code, peak, seconds = peak_run(popen)
                err = popen.stderr.read().decode("utf-8", "replace").strip()
            return code, peak, seconds, out_path, err

        def wine_run(exe, options, out_name, cwd=None):
            out_path = os.path.join(folder, out_name)
            with open(out_path, "wb") as out:
                popen = session.run_windows_program(exe, options, cwd=cwd, stdout=out, stderr=subprocess.PIPE)
                code, peak, seconds = peak_run(popen)
                err = popen.stderr.read().decode("utf-8", "replace").strip()
            return code, peak, seconds, out_path, err

        def show(what, way, result, extra=""):
            code, peak, seconds, _path, err = result
            rows.append((what, way, code, peak, seconds, extra or err[:90]))
            print("  %-34s %-7s exit %-3d peak %11s  %7.1f s  %s" % (what, way, code, mib(peak), seconds,
                                                                     extra or err[:90]))
            sys.stdout.flush()

        replay = os.path.join(native, "dantrel-replay")
        old_replay = os.path.join(old_native, "dantrel-replay")
        exe = os.path.join(win32, "dantrel-replay.exe")
        old_exe = os.path.join(old_win32, "dantrel-replay.exe")
        wrec = session.winpath(rec)
        print("native:")
        new_all = native_run(replay, [rec], "new.out")
        show("dantrel-replay, every frame", "stream", new_all, "%s, %.1f MB" % (
            digest(new_all[3]), os.path.getsize(new_all[3]) / 1e6))
        old_all = native_run(old_replay, [rec], "old.out")
        same = old_all[0] == 0 and digest(old_all[3]) == digest(new_all[3])
        show("dantrel-replay, every frame", "whole", old_all, "same bytes" if same else old_all[4][:90])
        os.remove(old_all[3])
        svg = os.path.join(folder, "new.svg")
        new_svg = native_run(replay, ["--svg", svg, rec], "svg.out")
        show("dantrel-replay --svg", "stream", new_svg, "%.2f MB" % (os.path.getsize(svg) / 1e6)
             if os.path.exists(svg) else "")
        old_svg_path = os.path.join(folder, "old.svg")
        old_svg = native_run(old_replay, ["--svg", old_svg_path, rec], "svg-old.out")
        show("dantrel-replay --svg", "whole", old_svg, "%.2f MB" % (os.path.getsize(old_svg_path) / 1e6)
             if os.path.exists(old_svg_path) else "")
        for p in (svg, old_svg_path):
            if os.path.exists(p):
                os.remove(p)
        # The spike: one person standing still for as long, but one frame.
        quiet = os.path.join(folder, "quiet.rec")
        make_recording(os.path.abspath(args.native), quiet, args.hours, quiet=True)
        quiet_svg = native_run(replay, ["--svg", svg, quiet], "quiet.out")
        columns = head_lean_columns(svg) if quiet_svg[0] == 0 else []
        spike_x = 250 + spike * 920 // frames + 0.5
        tall = [x for x, height in columns if height > 0]
        shown = tall == [spike_x]
        show("--svg, one-frame spike at 2:00:00", "stream", quiet_svg, "%.2f MB, spike %s (tall columns %s, "
             "expected x=%.1f)" % (os.path.getsize(svg) / 1e6 if os.path.exists(svg) else 0,
                                   "shows" if shown else "NOT shown", tall[:5], spike_x))
        os.remove(quiet)
        if os.path.exists(svg):
            os.remove(svg)
        span = native_run(replay, ["--csv", "--from", "4:00:00", "--to", "4:00:10", rec], "span.csv")
        with open(span[3]) as f:
            span_frames = len({line.split(",")[0] for line in f.read().splitlines()[1:]})
        show("--from 4:00:00 --to 4:00:10 --csv", "stream", span, "%d frames with a body" % span_frames)
        span_info = native_run(replay, ["--info", "--from", "4:00:00", "--to", "4:00:10", rec], "span-info.txt")
        with open(span_info[3]) as f:
            span_count = next((line for line in f.read().splitlines() if line.startswith("frames")), "")
        show("--from 4:00:00 --to 4:00:10 --info", "stream", span_info, span_count)
        info = native_run(replay, ["--info", rec], "info.txt")
        with open(info[3]) as f:
            text = f.read()
        show("--info", "stream", info, " / ".join(line for line in text.splitlines()
                                                 if line.startswith(("frames", "duration"))))
        # The first and the last ten seconds as they are alone: the same
        # bytes as the start and the end of the whole replay (no motion
        # stage, no follow: every frame stands alone).
        with open(new_all[3], "rb") as whole_out:
            whole = whole_out.read()
        pieces_same = True
        for name, first in (("first", 0), ("last", frames - 10 * FPS)):
            piece = os.path.join(folder, name + ".rec")
            with open(rec, "rb") as src, open(piece, "wb") as dst:
                src.seek(first * FRAME)
                dst.write(src.read(10 * FPS * FRAME))
            alone = subprocess.run([replay, piece], stdout=subprocess.PIPE, check=True).stdout
            pieces_same = pieces_same and (whole.startswith(alone) if first == 0 else whole.endswith(alone))
            os.remove(piece)
        print("  first and last 10 s alone: %s" % ("the same bytes as in the whole replay" if pieces_same
                                                    else "DIFFERENT"))
        del whole

        print("under Wine (32-bit):")
        wine_all = wine_run(exe, [wrec], "wine.out")
        wine_same = wine_all[0] == 0 and digest(wine_all[3]) == digest(new_all[3])
        show("dantrel-replay.exe, every frame", "stream", wine_all, "the native bytes" if wine_same
             else "DIFFERENT from native " + wine_all[4][:60])
        os.remove(wine_all[3])
        show("dantrel-replay.exe, every frame", "whole", wine_run(old_exe, [wrec], "wine-old.out"))
        wsvg = os.path.join(folder, "wine.svg")
        wine_svg = wine_run(exe, ["--svg", session.winpath(wsvg), wrec], "wine-svg.out")
        show("dantrel-replay.exe --svg", "stream", wine_svg, "%.2f MB" % (os.path.getsize(wsvg) / 1e6)
             if os.path.exists(wsvg) else "")
        wine_info = wine_run(exe, ["--info", wrec], "wine-info.txt")
        with open(wine_info[3], "rb") as f:
            wine_text = f.read().decode("utf-8", "replace")
        show("dantrel-replay.exe --info", "stream", wine_info, " / ".join(
            line for line in wine_text.splitlines() if line.startswith(("frames", "duration"))))

        # dantrel-play.exe of 4:00:00-4:00:10 to the card double: the
        # deliveries between the start marker and the reset are the span's
        # replay, frame for frame.
        expected = native_run(replay, ["--from", "4:00:00", "--to", "4:00:10", rec], "span.out")
        with open(expected[3], "rb") as f:
            data = f.read()
        servo = [data[i:i + 128] for i in range(0, len(data), 128)]
        for way, play_exe, options in (("stream", os.path.join(win32, "dantrel-play.exe"),
                                        ["--from", "4:00:00", "--to", "4:00:10"]),
                                       ("whole", os.path.join(old_win32, "dantrel-play.exe"),
                                        ["--from", "14400", "--to", "14410"])):
            card = env.cs.CardDouble()
            work = session.make_workdir("long-play-" + way)
            env.cs.write_card_settings(work, card.url())
            try:
                result = wine_run(play_exe, options + [wrec], "play-%s.out" % way, cwd=work)
                uploads = card.uploads()
            finally:
                card.close()
            delivered = [content for name, content in uploads[1:-2] if name == "SERVO.LOG"]
            with open(result[3], "rb") as f:
                played = f.read().decode("utf-8", "replace")
            counted = re.findall(r"frames (\d+)  deliveries (\d+)", played)
            extra = "%s frames played, %d servo frames delivered, %s" % (
                counted[-1][0] if counted else "?", len(delivered),
                "the span's replay" if delivered == servo else "expected %d" % len(servo))
            if result[0] != 0:
                extra = (result[4] or played).strip().splitlines()[-1][:90]
            show("dantrel-play.exe 4:00:00-4:00:10", way, result, extra)
        status = 0 if (same and shown and wine_same and pieces_same and span_count == "frames: 300") else 1
    finally:
        session.__exit__(None, None, None)
        shutil.rmtree(folder, ignore_errors=True)
    print()
    print("| run | reading | exit | peak memory | seconds | result |")
    print("|---|---|---|---|---|---|")
    for what, way, code, peak, seconds, extra in rows:
        print("| %s | %s | %d | %s | %.1f | %s |" % (what, way, code, mib(peak), seconds, extra.replace("|", "/")))
    return status


if __name__ == "__main__":
    sys.exit(main())
