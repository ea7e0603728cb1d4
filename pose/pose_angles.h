// Pose angles: ten joint angles of one tracked body, measured on its
// projected joints (view plane) and on its skeleton-space joints.
//
// Portable: no Windows include.
#pragma once

#include <cstdint>

#include "sensor/skeleton.h"

constexpr int kServoChannelCount = 20;

// One single-precision angle in radians per servo channel 1..20, stored at
// index channel - 1. Ten entries are computed; the others are never used.
struct PoseAngles {
    float channel[kServoChannelCount];
    // For the motion stage, of the body last measured: bit e set when entry
    // e was measured from a joint with a non-finite coordinate, and the sine
    // of the angle by which each upper arm (right, left) points behind the
    // frontal plane, the sensor's x-y plane (negative: in front of it).
    uint32_t nonFinite;
    float armBehind[2];
    // With "[POSE] SOLVE_ARMS=1" (pose/arm_solver.h): armsSolved 1 and
    // words 15 to 20 in degrees, solved for the robot's arms; they replace
    // what the arm entries give, and no arm gate holds them. Measuring sets
    // them to 0. A word, not a bool, so that the record has no padding.
    uint32_t armsSolved;
    float armDegrees[6];
};

// Index into PoseAngles::channel of each computed entry (channel - 1).
enum PoseEntry {
    rightThighAngle = 0,      // channel 1, standing mode only
    leftThighAngle = 5,       // channel 6, standing mode only
    shoulderYaw = 10,         // channel 11, standing mode only
    headLean = 11,            // channel 12
    rightUpperArmPitch = 14,  // channel 15
    rightShoulderAngle = 15,  // channel 16
    rightElbowAngle = 16,     // channel 17
    leftUpperArmPitch = 17,   // channel 18
    leftShoulderAngle = 18,   // channel 19
    leftElbowAngle = 19,      // channel 20
};

// Writes the entries of one body into *angles: the seven of every mode, and
// in standing mode (seated false) the three standing-only ones; in seated
// mode those three are left as they were. nonFinite, armBehind, armsSolved
// and armDegrees are always written.
void MeasurePoseAngles(const ScreenPoint points[JointCount], const Vector4 joints[JointCount], bool seated,
                       PoseAngles* angles);

// Its two halves: the seven entries of every mode (head, upper-arm pitches,
// shoulders, elbows; armBehind with them), and the three standing-only ones
// (shoulder turn, thighs). MeasurePoseAngles is the first, then in standing
// mode the second; it then sets nonFinite from the joints.
void MeasureUpperBodyAngles(const ScreenPoint points[JointCount], const Vector4 joints[JointCount], PoseAngles* angles);
void MeasureStandingAngles(const ScreenPoint points[JointCount], const Vector4 joints[JointCount], PoseAngles* angles);

// The bits of PoseAngles::nonFinite for these joints: an entry's bit is set
// when one of the joints it is measured from has a non-finite coordinate.
uint32_t NonFiniteEntries(const Vector4 joints[JointCount]);
