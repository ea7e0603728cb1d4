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

struct PlayOptions {
    bool loop = false;
    double rate = 1.0;         // 2: twice as fast
    double from = 0.0;         // seconds from the first frame
    double to = -1.0;          // below 0: to the end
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

// The frames whose time (seconds since the first frame, one per frame)
// lies in [from, to), each due (time - time of the first chosen) / rate
// after the start. A pass lasts as long as its frames plus one step more
// (the mean step of the pass, 1/30 s for a single frame), so a loop keeps
// the pace across its seam. Empty when no frame lies in the range.
PlaySchedule SchedulePlay(const std::vector<double>& frameTimes, const PlayOptions& options);
