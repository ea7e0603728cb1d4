// How fast and how late the robot is served, for the status line with
// "[VIEW] ROBOT=1": the servo frames delivered over the last second and,
// for each, the time from its sensor frame's arrival to its delivery (the
// file written, or the card's answer to the upload). The record keeps the
// last kRobotDeliveriesKept deliveries, more than six people at 30 frames a
// second give in a second.
//
// Portable: no Windows include. Not locked: whoever delivers keeps one.
#pragma once

#include <cstdint>

constexpr int kRobotDeliveriesKept = 512;

struct RobotDeliveries {
    uint64_t deliveredUs[kRobotDeliveriesKept] = {};
    uint64_t delayUs[kRobotDeliveriesKept] = {};
    int next = 0;   // where the next one goes
    int count = 0;  // how many are kept
};

// One servo frame delivered at deliveredUs whose sensor frame arrived at
// arrivedUs (both on one clock, in microseconds; an arrival after the
// delivery counts as no delay).
void NoteRobotDelivery(RobotDeliveries* deliveries, uint64_t deliveredUs, uint64_t arrivedUs);

struct RobotServed {
    int frames = 0;            // delivered within the last second
    double medianDelayMs = 0;  // of those; 0 without any
};
// The deliveries within the second up to nowUs.
RobotServed RobotServedLastSecond(const RobotDeliveries& deliveries, uint64_t nowUs);

// "Robot: 30 frames/s, 14 ms after the sensor"; "Robot: 0 frames/s" when
// none went out. At most capacity characters with the zero.
void RobotServedText(const RobotServed& served, wchar_t* text, int capacity);
