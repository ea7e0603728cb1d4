// A span of a recording by time, as --from and --to give it: the frames
// whose time t since the first frame satisfies from <= t < to.
//
// t is the frame clock's (sensor/frame_clock.h), the one dantrel-play paces
// by and the page, its #t=, the picture and --info show: a step of the
// stamps of 1 to 999 ms counts as it is, any other step (stamps all zero,
// equal, going back, a jump of a second or more, the old header layout)
// one frame at 30 frames a second; t is its seconds rounded to whole
// microseconds (FrameTimeMicros). So a recording whose stamps jump by 5 s
// at frame 300 has frame 360 at 12 s on the page, and --from 12 starts
// there. Times are given in seconds ("90", "90.5") or as "m:ss" or
// "h:mm:ss" ("1:30", "0:01:30"), a fraction allowed on the seconds; a
// fraction finer than a microsecond rounds up, which keeps the comparison
// exact.
//
// Portable: no Windows include.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sensor/frame_clock.h"
#include "sensor/skeleton.h"

struct FrameSpan {
    int64_t fromUs = 0;
    int64_t toUs = -1;  // below 0: to the end
    bool Whole() const { return fromUs == 0 && toUs < 0; }
};

// "90", "90.5", "1:30", "0:01:30" in microseconds (at most 10^9 s).
bool ParseSpanTime(const char* text, int64_t* us);

// option is "--from" or "--to"; false with a one-line reason.
bool SetSpanTime(const std::string& option, const char* value, FrameSpan* span, std::string* error);

// A span whose end does not lie after its start is refused.
bool CheckSpan(const FrameSpan& span, std::string* error);

// The frames of a span, found in one pass over the recording's headers.
struct SpanScan {
    uint64_t frames = 0;
    FrameClock clock;
    uint64_t atFrom = 0;      // the first frame at or after from
    uint64_t atTo = 0;        // the first at or after to
};

void ScanSpanFrame(SpanScan* scan, const SkeletonFrame& frame, const FrameSpan& span);

// The span's frames are [*first, *end) of the recording.
void SpanFrames(const SpanScan& scan, uint64_t* first, uint64_t* end);

// The same for frames in memory.
void SpanOfFrames(const std::vector<SkeletonFrame>& frames, const FrameSpan& span, uint64_t* first, uint64_t* end);
