// A span of a recording by time, as --from and --to give it: the frames
// whose time t since the first frame satisfies from <= t < to.
//
// t is whole milliseconds: the frame's stamp minus the first frame's when
// the recording's stamps are usable (they grow at every frame, by less
// than an hour), otherwise frame index x 1000 / 30 (a recording made before
// the header held a time, or one whose stamps are all zero). Times are
// given in seconds ("90", "90.5") or as "m:ss" or "h:mm:ss" ("1:30",
// "0:01:30"), a fraction allowed on the seconds; a fraction finer than a
// millisecond rounds up, which keeps the comparison exact.
//
// Portable: no Windows include.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sensor/skeleton.h"

struct FrameSpan {
    int64_t fromMs = 0;
    int64_t toMs = -1;  // below 0: to the end
    bool Whole() const { return fromMs == 0 && toMs < 0; }
};

// "90", "90.5", "1:30", "0:01:30" in milliseconds (at most 10^9 s).
bool ParseSpanTime(const char* text, int64_t* ms);

// option is "--from" or "--to"; false with a one-line reason.
bool SetSpanTime(const std::string& option, const char* value, FrameSpan* span, std::string* error);

// A span whose end does not lie after its start is refused.
bool CheckSpan(const FrameSpan& span, std::string* error);

// The frames of a span, found in one pass over the recording's headers.
struct SpanScan {
    uint64_t frames = 0;
    bool usable = true;       // stamps grow at every frame, by less than an hour
    uint64_t firstStamp = 0;
    uint64_t lastStamp = 0;
    uint64_t atFrom = 0;      // by the stamps: the first frame at or after from
    uint64_t atTo = 0;        // the first at or after to
};

void ScanSpanFrame(SpanScan* scan, const SkeletonFrame& frame, const FrameSpan& span);

// The span's frames are [*first, *end) of the recording.
void SpanFrames(const SpanScan& scan, const FrameSpan& span, uint64_t* first, uint64_t* end);

// The same for frames in memory.
void SpanOfFrames(const std::vector<SkeletonFrame>& frames, const FrameSpan& span, uint64_t* first, uint64_t* end);

// t of frame index of a recording without usable stamps.
int64_t FallbackFrameMs(uint64_t index);

// Whether the stamps of a recording with these first and last stamps, seen
// frame after frame, stay usable with this next step.
bool UsableStampStep(uint64_t previous, uint64_t current);

// The 64-bit stamp of a frame's header.
uint64_t FrameStamp(const SkeletonFrame& frame);
