/*
 * Sums header stamps into seconds since the first frame; the running state lives in the caller's
 * FrameClock, so each recording needs a fresh clock and its frames in order.
 */
#include "sensor/frame_clock.h"

#include <cmath>
#include <cstdint>

#include "sensor/recording.h"

namespace {

constexpr uint64_t kLongestTrustedStepMs = 999;
constexpr double kFallbackFramesPerSecond = 30.0;

}  // namespace

double NextFrameTime(FrameClock* clock, const SkeletonFrame& frame)
{
    return NextStampTime(clock, FrameHeaderTimestampMs(frame));
}

int64_t FrameTimeMicros(double seconds)
{
    // One fallback step, 1/30 s, becomes 33333.
    return std::llround(seconds * 1e6);
}

double NextStampTime(FrameClock* clock, uint64_t current)
{
    // Whole milliseconds and fallback steps are summed apart and combined per
    // frame, so long recordings do not drift by summing rounded steps.
    if (clock->started) {
        const uint64_t previous = clock->previousStamp;
        // The first test keeps equal stamps out, whose difference of 0 would pass the second, and
        // stops the unsigned subtraction wrapping.
        if (current > previous && current - previous <= kLongestTrustedStepMs)
            clock->trustedMs += current - previous;
        else
            ++clock->fallbackSteps;
    }
    clock->started = true;
    // Stored after an untrusted step too: with stamps 100, 9000, 9033 the last step again counts
    // as 33 ms.
    clock->previousStamp = current;
    return static_cast<double>(clock->trustedMs) / 1000.0 +
           static_cast<double>(clock->fallbackSteps) / kFallbackFramesPerSecond;
}

std::vector<double> RecordingFrameTimes(const std::vector<SkeletonFrame>& frames)
{
    std::vector<double> times;
    times.reserve(frames.size());
    FrameClock clock;
    for (const SkeletonFrame& frame : frames)
        times.push_back(NextFrameTime(&clock, frame));
    return times;
}
