#include "sensor/frame_clock.h"

#include <cstdint>

namespace {

constexpr uint64_t kLongestTrustedStepMs = 999;
constexpr double kFallbackFramesPerSecond = 30.0;

uint64_t FrameStampMs(const SkeletonFrame& frame)
{
    uint64_t stamp = 0;
    for (int i = 7; i >= 0; --i)
        stamp = (stamp << 8) | frame.header[i];
    return stamp;
}

}  // namespace

std::vector<double> RecordingFrameTimes(const std::vector<SkeletonFrame>& frames)
{
    std::vector<double> times;
    times.reserve(frames.size());
    // Whole milliseconds and fallback steps are summed apart and combined per
    // frame, so long recordings do not drift by summing rounded steps.
    uint64_t trustedMs = 0;
    uint64_t fallbackSteps = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        if (i > 0) {
            uint64_t previous = FrameStampMs(frames[i - 1]);
            uint64_t current = FrameStampMs(frames[i]);
            if (current > previous && current - previous <= kLongestTrustedStepMs)
                trustedMs += current - previous;
            else
                ++fallbackSteps;
        }
        times.push_back(static_cast<double>(trustedMs) / 1000.0 +
                        static_cast<double>(fallbackSteps) / kFallbackFramesPerSecond);
    }
    return times;
}
