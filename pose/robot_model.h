// The robot model of docs/arms.md: the one reading of a servo frame's words
// as the robot's posture, shared by the arm solver, the window's robot panel
// and the tools. Whatever draws the robot reads the frame the robot was
// given (after the motion stage, the "[SERVO]" fit acting) back through the
// fit's direction and trim, so that what is drawn is what the robot does.
//
// Arms (words 15 to 20), in the arms' body frame of ArmsFrameJoints: x
// towards the robot's right, y up, z away from the viewer in front of it;
// forward = -z, down = -y, outward = +x for the right arm and -x for the
// left. The upper arm points along
//     cos b (cos p down + sin p forward) + sin b outward,
// the forearm along the same with b + f. Right arm: p = w15/10,
// b = 90 - w16/10, f = w17/10; left arm: p = -w18/10, b = 90 + w19/10,
// f = -w20/10.
// The rest, as the page's 3-D robot reads it: the head leans by w12/10
// degrees towards the robot's left (-x), each thigh swings outward by
// w1/10 (right) and -w6/10 (left) degrees, and the shoulders turn by w11/10
// degrees against the hips, the right shoulder going back (+z).
//
// Portable: no Windows include.
#pragma once

#include <cstdint>

#include "pose/servo_fit.h"
#include "pose/servo_frame.h"
#include "sensor/skeleton.h"

// The robot's arm for a frame's words, in the arms' body frame: unit
// directions of the upper arm and the forearm.
struct RobotArmDirections {
    Vector4 upperArm;
    Vector4 forearm;
};
// words: words 0..20 (or more) of a servo frame, as signed values.
RobotArmDirections RobotRightArm(const int16_t words[21]);
RobotArmDirections RobotLeftArm(const int16_t words[21]);

// The words the model reads from a delivered frame: words 1 to 20 read back
// through the fit (the trim taken off, then the inversion undone), so that a
// channel the fit holds at its MIN_n or MAX_n is read where the robot holds
// it; word 0 is 0. Without a fit the frame's own words.
void RobotModelWords(const ServoFrame& delivered, const ServoFit& fit, int16_t words[21]);

// Bit n set for each channel n (1 to 20) that a "[SERVO]" limit holds: its
// MIN_n or MAX_n given, and the delivered word at it.
uint32_t ServoLimitHeldChannels(const ServoFrame& delivered, const ServoFit& fit);

// The robot seen from its front, facing the viewer (its right arm on the
// picture's left), in figure units: x to the picture's right, y down, the
// shoulder centre at (0, 0); a shoulder 0.45 to the side, upper arm 0.6,
// forearm 0.54, the hips 1.05 below. Seated, the thighs point at the viewer
// and the knees lie on the hips.
struct RobotFrontPoint {
    double x, y;
};
struct RobotFrontFigure {
    RobotFrontPoint shoulderCentre, head;
    RobotFrontPoint shoulderRight, elbowRight, wristRight;
    RobotFrontPoint shoulderLeft, elbowLeft, wristLeft;
    RobotFrontPoint hipCentre, hipRight, kneeRight, ankleRight, hipLeft, kneeLeft, ankleLeft;
    // The shoulders seen from above, the viewer below: unit offsets of the
    // right and the left shoulder from the middle (the hips' line lies along
    // x). Seated: not turned.
    RobotFrontPoint turnRight, turnLeft;
};
// The bounds of every figure: x within -kRobotFigureHalfWidth ..
// kRobotFigureHalfWidth, y within kRobotFigureTop .. kRobotFigureBottom.
constexpr double kRobotFigureHalfWidth = 1.6;
constexpr double kRobotFigureTop = -1.6;
constexpr double kRobotFigureBottom = 2.25;
RobotFrontFigure RobotFrontView(const int16_t words[21], bool seated);

// The picture's direction of a body-frame direction seen from the front:
// (-x, -y), so the robot's right is on the picture's left.
RobotFrontPoint RobotFrontDirection(const Vector4& direction);
