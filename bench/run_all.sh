#!/bin/sh
# make bench: every benchmark once, figures only (nothing asserts a time).
#   bench/run_all.sh [--build WIN32_DIR] [--native NATIVE_DIR] [--seconds S]
# Defaults: build/win32 and build/native of this repository, 20 s per rate.
#   1. the native cost per tracked body (dantrel-bench-pose)
#   2. dantrel-replay frames per second, native and under Wine (replay_fps.py)
#   3. frame-rate headroom with local output (framerate.py)
#   4. the same with the card double as the card: uploads per second (card_uploads.py)
#   5. one operator and the delivery link, side by side, card double at 13 ms (follow_link.py)
#   6. dantrel-play's pace to the card double and to a folder (play_pace.py, 60 s per run)
#   7. what real motion does to the servo channels, with and without [MOTION] (motion.py)
#   8. the sensor's view and the body frame ([POSE] BODY_FRAME=1) on real motion moved about (pose_frame.py)
#   9. dantrel-replay --html beside --svg: page size, write time, browser open time (html_page.py)
#  10. dantrel-replay and dantrel-play over a 1.2 GB session, peak memory beside
#      the tools that read it whole (long_recording.py)
#  11. the robot's arms against the person's on real motion: the view, the body frame
#      and [POSE] SOLVE_ARMS=1, with and without [MOTION] (arms.py)
#  12. the sensor unplugged and plugged back ten times with RECONNECT=1 (reconnect.py)
#  13. how late the robot is served with the package's settings, card double at 13
#      and 100 ms, with and without LINK, each person alone (live_delay.py), and
#      the frame-rate headroom with those settings, [VIEW] ROBOT=1 (framerate.py --robot)
here=$(cd "$(dirname "$0")" && pwd)
source=$(cd "$here/.." && pwd)
win32=$source/build/win32
native=$source/build/native
seconds=20
while [ $# -gt 0 ]; do
    case $1 in
        --build) win32=$2; shift 2 ;;
        --native) native=$2; shift 2 ;;
        --seconds) seconds=$2; shift 2 ;;
        *) echo "usage: $0 [--build WIN32_DIR] [--native NATIVE_DIR] [--seconds S]" >&2; exit 2 ;;
    esac
done
status=0

echo "== 1. native cost per tracked body: projection, angles and servo frame"
if [ -x "$native/bin/dantrel-bench-pose" ]; then
    "$native/bin/dantrel-bench-pose" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true || status=1
else
    echo "dantrel-bench-pose is not built in $native/bin (it needs Google Benchmark)"
fi

echo
echo "== 2. dantrel-replay frames per second"
python3 "$here/replay_fps.py" --native "$native" --win32 "$win32" || status=1

echo
echo "== 3. frame-rate headroom, local output"
python3 "$here/framerate.py" --build "$win32" --native "$native" --seconds "$seconds" || status=1

echo
echo "== 4. card uploads, card double on 127.0.0.1"
python3 "$here/card_uploads.py" --build "$win32" --native "$native" --seconds "$seconds" || status=1

echo
echo "== 5. one operator and the delivery link, card double at 13 ms per answer"
python3 "$here/follow_link.py" --build "$win32" --native "$native" --seconds "$seconds" || status=1

echo
echo "== 6. dantrel-play pace, card double on 127.0.0.1 and a local folder"
python3 "$here/play_pace.py" --build "$win32" --native "$native" || status=1

echo
echo "== 7. real motion through the servo channels, with and without the motion stage"
python3 "$here/motion.py" --native "$native" || status=1

echo
echo "== 8. real motion moved about: the sensor's view and the body frame, side by side"
python3 "$here/pose_frame.py" --native "$native" || status=1
echo
echo "== 9. dantrel-replay --html beside --svg over recordings of 1 to 28 minutes"
python3 "$here/html_page.py" --native "$native" || status=1

echo
echo "== 10. a 1.2 GB session read as a stream, beside the tools that read it whole"
python3 "$here/long_recording.py" --build "$win32" --native "$native" || status=1

echo
echo "== 11. the robot's arms against the person's arms on real motion"
python3 "$here/arms.py" --build "$native" || status=1

echo
echo "== 12. the sensor unplugged and plugged back, found again (RECONNECT=1)"
python3 "$here/reconnect.py" --build "$win32" --native "$native" || status=1

echo
echo "== 13. how late the robot is served, and the frame rate with the robot's panel"
python3 "$here/live_delay.py" --build "$win32" --native "$native" || status=1
python3 "$here/framerate.py" --build "$win32" --native "$native" --rates 30,60 --seconds "$seconds" --robot || status=1
exit $status
