/*
 * Finds which frames of a recording a span holds and, on request, measures them. A span that is
 * not whole costs a first pass from frame 0, which also notes the recording's times around the
 * cut. The second pass seeks back to the first held frame and reads up to the end. Both passes
 * move the stream's position.
 */
#include "tools/common/span_look.h"

#include "sensor/frame_clock.h"
#include "sensor/recording.h"

bool LookOverSpan(RecordingStream* stream, const FrameSpan& span, bool readSpan, SpanLook* look, std::string* error)
{
    *look = SpanLook();
    look->end = stream->frameCount;
    SkeletonFrame frame;
    if (!span.Whole()) {
        if (!SeekRecordingFrame(stream, 0, error))
            return false;
        SpanScan scan;
        bool firstFound = false;
        for (uint64_t index = 0; index < stream->frameCount; ++index) {
            if (!ReadRecordingFrame(stream, &frame, error))
                return false;
            // Copied before the scan takes this frame in, so that the frame's time can be worked
            // out again below.
            FrameClock before = scan.clock;
            ScanSpanFrame(&scan, frame, span);
            // The clock never goes back: the first frame at or after --to
            // is the one after the span.
            if (span.toUs >= 0 && look->nextUs < 0) {
                const int64_t t = FrameTimeMicros(NextFrameTime(&before, frame));
                if (t >= span.toUs)
                    look->nextUs = t;
            }
            // The clock as it stands after each frame before the span, and the
            // time of the span's first frame.
            if (scan.atFrom == index + 1) {
                look->clockBeforeFirst = scan.clock;
            } else if (!firstFound) {
                firstFound = true;
                // A copy, because NextFrameTime advances the clock it is given and
                // clockBeforeFirst must stay as it stood before the span.
                FrameClock probe = look->clockBeforeFirst;
                look->firstUs = FrameTimeMicros(NextFrameTime(&probe, frame));
            }
        }
        SpanFrames(scan, &look->first, &look->end);
    }
    if (!readSpan)
        return true;
    if (!SeekRecordingFrame(stream, look->first, error))
        return false;
    // A fresh clock, so lastStart counts from the span's first frame, not the recording's.
    FrameClock clock;
    for (uint64_t index = look->first; index < look->end; ++index) {
        if (!ReadRecordingFrame(stream, &frame, error))
            return false;
        look->carriesMode = look->carriesMode || FrameFlaggedSeated(frame);
        const double start = NextFrameTime(&clock, frame);
        // The first frame has no step before it; a single frame keeps the default of 1/30 s.
        if (index > look->first)
            look->lastStep = start - look->lastStart;
        look->lastStart = start;
    }
    return true;
}
