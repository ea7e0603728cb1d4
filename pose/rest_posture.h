// The robot brought to rest when no one drives it ("[MOTION] REST_AFTER=S",
// with the motion stage enabled). When no body has been measured for S
// seconds of the stage's time, each frame without a measured body (a sensor
// frame with nobody tracked, or a frame of the program's own timer while
// the sensor gives none) brings a rest frame: the template frame of the
// mode, through the [SERVO] fit, reached from the last frame delivered
// along the speed limit's road (pose/motion_stage.h) at MAX_SPEED_n, else
// MAX_SPEED, where it is set, else 30 degrees a second. Once the robot is at
// that posture nothing more is delivered until someone is measured again,
// whose frames then start from it under the speed limit. Before anything
// has been delivered there are no rest frames: the robot's posture is not
// known, and there is nothing to bring back.
//
// The program, dantrel-play and dantrel-replay all take this one road, so
// that a recording replayed gives the live frames (but for the timer's,
// which no recording holds).
//
// Portable: no Windows include.
#pragma once

#include <cstdint>

#include "pose/motion_stage.h"
#include "pose/servo_fit.h"
#include "pose/servo_frame.h"

// Degrees a second of a channel that has no limit of its own on its way to rest.
constexpr double kRestDegreesPerSecond = 30.0;

// After the bodies of a frame: true with the rest frame to deliver in
// *frame when this frame was one without a measured body and a rest frame
// is due; false otherwise (someone was measured, rest not yet due, off,
// nothing ever delivered, or the robot already at rest). Call it between
// BeginMotionFrame (or BeginRestTimerFrame) and EndMotionFrame.
bool RestServoFrame(const MotionSettings& settings, MotionState* state, const ServoFit& fit, bool seated,
                    int16_t servoSpeed, ServoFrame* frame);

// A frame of the program's own timer, for when the sensor gives no frames:
// the stage's time moves on by elapsedUs, the real time since the last
// frame. Then RestServoFrame and EndMotionFrame as for a sensor frame.
void BeginRestTimerFrame(MotionState* state, uint64_t elapsedUs);

// Where the robot stands as of the latest frame: driven by a measured body,
// unattended (nobody measured, no rest under way), returning to rest, or at
// rest. For the view and the status line.
RestPhase CurrentRestPhase(const MotionState& state);
