// How fast and how late the robot is served: the deliveries of the last
// second, their median delay, and the status line's words for them.
#include <string>

#include <gtest/gtest.h>

#include "output/robot_rate.h"

namespace {

constexpr uint64_t kSecond = 1000000;

std::wstring Text(const RobotServed& served)
{
    wchar_t text[128];
    RobotServedText(served, text, 128);
    return text;
}

TEST(RobotRate, CountsTheLastSecondAndTakesTheMedianDelay)
{
    RobotDeliveries deliveries;
    const uint64_t start = 5 * kSecond;
    // 30 frames a second for two seconds, each 10 ms after its sensor frame,
    // but every fifth 40 ms.
    for (int k = 0; k < 60; ++k) {
        const uint64_t at = start + k * kSecond / 30;
        NoteRobotDelivery(&deliveries, at + (k % 5 == 0 ? 40000 : 10000), at);
    }
    const uint64_t end = start + 2 * kSecond;
    RobotServed served = RobotServedLastSecond(deliveries, end);
    EXPECT_EQ(served.frames, 30);
    EXPECT_DOUBLE_EQ(served.medianDelayMs, 10.0);
    EXPECT_EQ(Text(served), L"Robot: 30 frames/s, 10 ms after the sensor");

    // An even count: the middle two's mean. A second later: nothing.
    RobotDeliveries two;
    NoteRobotDelivery(&two, 1000 + 12000, 1000);
    NoteRobotDelivery(&two, 2000 + 17000, 2000);
    served = RobotServedLastSecond(two, 100000);
    EXPECT_EQ(served.frames, 2);
    EXPECT_DOUBLE_EQ(served.medianDelayMs, 14.5);
    EXPECT_EQ(Text(served), L"Robot: 2 frames/s, 15 ms after the sensor");
    served = RobotServedLastSecond(two, 100000 + kSecond);
    EXPECT_EQ(served.frames, 0);
    EXPECT_EQ(Text(served), L"Robot: 0 frames/s");
}

TEST(RobotRate, KeepsTheNewestWhenMoreComeThanItHolds)
{
    RobotDeliveries deliveries;
    // Six people at 30 frames a second and more: the oldest give way.
    for (int k = 0; k < kRobotDeliveriesKept + 100; ++k)
        NoteRobotDelivery(&deliveries, 10000 + k, k < 100 ? 0 : 7000 + k);
    const RobotServed served = RobotServedLastSecond(deliveries, 10000 + kRobotDeliveriesKept + 100);
    EXPECT_EQ(served.frames, kRobotDeliveriesKept);
    EXPECT_DOUBLE_EQ(served.medianDelayMs, 3.0);
    // One frame; an arrival after its delivery counts as none.
    RobotDeliveries one;
    NoteRobotDelivery(&one, 500, 900);
    EXPECT_EQ(Text(RobotServedLastSecond(one, 600)), L"Robot: 1 frame/s, 0 ms after the sensor");
}

}  // namespace
