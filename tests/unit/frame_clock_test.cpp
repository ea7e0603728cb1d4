// Frame times of a recording: trusted millisecond stamps where they make
// sense, 30 frames a second everywhere else.
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "sensor/frame_clock.h"
#include "sensor/recording.h"

namespace {

SkeletonFrame FrameStamped(uint64_t stampMs)
{
    SkeletonFrame frame;
    std::memset(&frame, 0, sizeof frame);
    for (int i = 0; i < 8; ++i)
        frame.header[i] = static_cast<uint8_t>(stampMs >> (8 * i));
    return frame;
}

constexpr double kFrame = 1.0 / 30.0;

TEST(RecordingFrameTimes, TrustsSmallForwardStepsOnly)
{
    const struct {
        const char* what;
        std::vector<uint64_t> stamps;
        std::vector<double> seconds;
    } cases[] = {
        {"no frames", {}, {}},
        {"one frame", {123456}, {0.0}},
        {"all zero", {0, 0, 0, 0}, {0.0, kFrame, 2 * kFrame, 3 * kFrame}},
        {"steady 33 ms", {1000, 1033, 1066, 1100}, {0.0, 0.033, 0.066, 0.100}},
        {"uneven steps", {5, 6, 505, 1504}, {0.0, 0.001, 0.500, 1.499}},
        {"equal stamps", {40, 40, 73}, {0.0, kFrame, kFrame + 0.033}},
        {"going back", {500, 400, 433}, {0.0, kFrame, kFrame + 0.033}},
        {"a step of 1 s exactly", {0, 1000, 1033}, {0.0, kFrame, kFrame + 0.033}},
        {"a step just under 1 s", {0, 999, 1032}, {0.0, 0.999, 1.032}},
        {"a pause of minutes", {10, 43, 300043, 300076}, {0.0, 0.033, 0.033 + kFrame, 0.066 + kFrame}},
        {"the top bit set", {0x8000000000000000u, 0x8000000000000021u, 33}, {0.0, 0.033, 0.033 + kFrame}},
    };
    for (const auto& c : cases) {
        std::vector<SkeletonFrame> frames;
        for (uint64_t stamp : c.stamps)
            frames.push_back(FrameStamped(stamp));
        std::vector<double> times = RecordingFrameTimes(frames);
        ASSERT_EQ(times.size(), c.seconds.size()) << c.what;
        for (size_t i = 0; i < times.size(); ++i)
            EXPECT_NEAR(times[i], c.seconds[i], 1e-9) << c.what << ", frame " << i;
    }
}

TEST(RecordingFrameTimes, NumberAndTimeHeadersPlayAtThirtyFramesASecond)
{
    // Headers of today's recorders: a 32-bit frame number at 0, a 32-bit
    // time in milliseconds at 4. Read as one stamp, each step is at least
    // 2^32 ms, so the time comes from the frame count.
    std::vector<SkeletonFrame> frames(900);
    for (uint32_t n = 0; n < frames.size(); ++n) {
        std::memset(&frames[n], 0, sizeof frames[n]);
        const uint32_t time = n * 33;
        std::memcpy(frames[n].header, &n, 4);
        std::memcpy(frames[n].header + 4, &time, 4);
    }
    std::vector<double> times = RecordingFrameTimes(frames);
    ASSERT_EQ(times.size(), frames.size());
    for (size_t n : {size_t(0), size_t(1), size_t(30), size_t(899)})
        EXPECT_NEAR(times[n], n / 30.0, 1e-9) << "frame " << n;
    EXPECT_DOUBLE_EQ(times[30], 1.0);  // no drift from summing thirtieths
}

}  // namespace
