// dantrel-play's portable core: its options, and the schedule of a
// recording: which frames are played and when each is due.
//
// Portable: no Windows include. Lives in dantrel_core so the unit tests run
// it natively and under Wine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sensor/frame_span.h"

struct PlayOptions {
    bool loop = false;
    double rate = 1.0;         // 2: twice as fast
    FrameSpan span;            // --from, --to: the frames played (sensor/frame_span.h)
    int32_t viewWidth = 768;   // the view's pixel size in the program under Wine
    int32_t viewHeight = 576;
    std::string trace;         // --trace FILE: one line per delivery (diagnostics, the benchmark)
    bool help = false;
    std::string recording;
};

// Parses argv[1..argc-1]. Returns false with a one-line reason in *error.
bool ParsePlayArguments(int argc, const char* const* argv, PlayOptions* options, std::string* error);

const char* PlayUsage();

struct PlayStep {
    size_t frameIndex;
    double due;  // seconds after the start of the pass
};

struct PlaySchedule {
    std::vector<PlayStep> steps;
    double passSeconds = 0.0;  // from the first step of a pass to the first of the next (--loop)
};

// When each frame of a span is due: time is its time in seconds since the
// span's first frame (sensor/frame_clock.h), due time / rate after the
// start of the pass.
double PlayDue(double time, double rate);

// A pass lasts as long as its frames plus one step more (the mean step of
// the pass, 1/30 s for a single frame), so a loop keeps the pace across its
// seam: count frames, the last at lastTime.
double PlayPassSeconds(uint64_t count, double lastTime, double rate);

// The whole schedule of the frames of a span at once (frameTimes: the
// span's, since its first frame; firstIndex: the index of its first frame
// in the recording), as dantrel-play follows it frame by frame.
PlaySchedule SchedulePlay(size_t firstIndex, const std::vector<double>& frameTimes, double rate);
