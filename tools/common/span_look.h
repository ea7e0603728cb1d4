// The look the tools take over a recording read as a stream before they use
// its frames: which frames --from and --to hold (sensor/frame_span.h), and
// from those frames whether they carry their mode and how long they last on
// the frame clock (sensor/frame_clock.h).
//
// Portable: no Windows include.
#pragma once

#include <cstdint>
#include <string>

#include "sensor/frame_clock.h"
#include "sensor/frame_span.h"
#include "sensor/recording_stream.h"

struct SpanLook {
    uint64_t first = 0;        // the span's frames: [first, end) of the recording
    uint64_t end = 0;
    bool carriesMode = false;  // a frame of the span has the sensor's seated flag
    double lastStart = 0.0;    // the last frame's time since the span's first
    double lastStep = 1.0 / 30.0;  // the step before it; one frame period for a single frame
    // The frame clock as it stood before the span's first frame, so that a
    // span's frames can be given the recording's times (the page's --from and
    // --to arguments cut the recording, not a file of the span).
    FrameClock clockBeforeFirst;
    int64_t firstUs = 0;  // the span's first frame's time in the recording, microseconds
    int64_t nextUs = -1;  // the time of the first frame after the span; below 0 when it runs to the end
};

// One pass over the headers only when a span is given, then, with
// readSpan, one over the span's frames. False with the reason in *error
// when a read fails.
bool LookOverSpan(RecordingStream* stream, const FrameSpan& span, bool readSpan, SpanLook* look, std::string* error);
