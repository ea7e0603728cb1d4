// The time of each frame of a recording, for tools that show a recording
// along a time axis.
//
// The first 8 bytes of a frame's header are read as a 64-bit little-endian
// timestamp in milliseconds (FrameHeaderTimestampMs, sensor/recording.h). A step from one frame to the next is trusted
// when the stamp grows by more than 0 and less than 1000 ms; any other step
// (stamps all zero, equal, going back, a jump of a second or more) counts as
// one frame at 30 frames a second. Recordings whose header holds a 32-bit
// frame number and a 32-bit time read as one huge stamp per frame, so they
// play at 30 frames a second too.
//
// Portable: no Windows include.
#pragma once

#include <cstdint>
#include <vector>

#include "sensor/skeleton.h"

// The same times one frame at a time, for a recording read as a stream:
// start with a FrameClock{}, hand it every frame in order and get back that
// frame's time.
struct FrameClock {
    bool started = false;
    uint64_t previousStamp = 0;
    uint64_t trustedMs = 0;       // whole milliseconds of the trusted steps
    uint64_t fallbackSteps = 0;   // steps taken at 30 frames a second
};

// The time of the next frame of the recording, in seconds since its first.
double NextFrameTime(FrameClock* clock, const SkeletonFrame& frame);
// The same for a frame's stamp (the header's first 8 bytes, milliseconds).
double NextStampTime(FrameClock* clock, uint64_t stampMs);

// A frame's time in whole microseconds, as every tool shows and takes it
// (the page, --from and --to, the picture, --info): its seconds rounded to
// the nearest microsecond.
int64_t FrameTimeMicros(double seconds);

// Seconds since the first frame, one per frame (0 for the first); empty for
// no frames.
std::vector<double> RecordingFrameTimes(const std::vector<SkeletonFrame>& frames);
