// Where the ten angles are measured. By default in the sensor's view: the
// joints projected onto the depth grid and the view (seven angles) and the
// sensor's own axes (three). With "[POSE] BODY_FRAME=1" in the person's own
// frame: the joints levelled by the frame's floor plane, turned so that the
// person squarely faces the sensor, and seen from the front without
// perspective or the pixel grid. With "[POSE] MIRROR=1" the person's mirror
// image is measured, for a robot that faces its operator.
//
// MeasureBodyPose is the one measuring step of the program and the tools.
//
// Portable: no Windows include.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pose/motion_stage.h"
#include "pose/pose_angles.h"
#include "sensor/skeleton.h"

struct PoseSettings {
    bool bodyFrame = false;  // BODY_FRAME=1
    bool mirror = false;     // MIRROR=1
    bool solveArms = false;  // SOLVE_ARMS=1: pose/arm_solver.h
};

// The keys of the "[POSE]" section, all of them.
constexpr const char* kPoseKeys[] = {"BODY_FRAME", "MIRROR", "SOLVE_ARMS"};

// Reads the "[POSE]" keys through lookup (trimmed, unquoted values, as for
// "[MOTION]"): "1" on, "0", empty or absent off. Any other value keeps the
// key off and adds a line to problems.
PoseSettings PoseSettingsFromKeys(const MotionLookup& lookup, std::vector<std::string>* problems);

// One switch of a section through lookup, as the "[POSE]" keys read: "1"
// on; "0", empty or absent off; any other value off with a line in problems
// ("[VIEW] ROBOT: bad value 'yes' (0 or 1), 0 used").
bool ReadSwitchKey(const MotionLookup& lookup, const char* section, const char* key,
                   std::vector<std::string>* problems);

// The motion stage's smoothing and gate hysteresis in the body frame, which
// has no pixel grid's steps to hide: for each of GATE_HYSTERESIS,
// MIN_CUTOFF, BETA and D_CUTOFF that the "[MOTION]" section does not give
// (lookup finds no value), the body frame's own default (measured on real
// motion: docs/pose-frame.md). Its channels' speed is estimated as the
// solved arm words' is (pose/arm_solver.h): a cutoff of 10 Hz, so that the
// filter opens within a frame or two when a limb starts to move, and,
// whatever the keys, a top speed of 45 degrees a frame
// (kSlamFreeDegreesPerSecond), so that the quicker opening never slams a
// servo with a jump of the sensor. The arm gates keep the slow speed
// estimate (kBodyFrameGateDCutoff, when D_CUTOFF is not given), so that a
// prompt pitch wavering past a gate's edge for a frame or two does not flick
// the gate shut and open again. Without bodyFrame, nothing changes.
constexpr double kBodyFrameMinCutoff = 1.1;       // Hz
constexpr double kBodyFrameBeta = 0.02;           // per degree a second
constexpr double kBodyFrameDCutoff = 10.0;        // Hz, the solved arm words' kSolvedArmDCutoff
constexpr double kBodyFrameGateDCutoff = 0.55;    // Hz
constexpr double kBodyFrameGateHysteresis = 16.0; // degrees
void ApplyBodyFrameMotionDefaults(const MotionLookup& lookup, const PoseSettings& pose, MotionSettings* motion);

// The up direction of a frame's floor clip plane (a, b, c, d): (a, b, c)
// when usable (finite, length 0.9 to 1.1, b at least half the length: a
// floor below a sensor tilted by less than 60 degrees), otherwise (0, 1, 0).
// Not normalised; w is 0.
Vector4 FloorUp(const Vector4& floorClipPlane);

// The mirror image of a body: x negated and left and right swapped
// (ShoulderLeft with ShoulderRight ... FootLeft with FootRight).
void MirrorJoints(const Vector4 joints[JointCount], Vector4 mirrored[JointCount]);
// The joints' tracking states with left and right swapped likewise.
void MirrorJointStates(const int32_t states[JointCount], int32_t mirrored[JointCount]);

// The body frames: the joints levelled (up becomes +y) and turned about the
// vertical so that the horizontal part of ShoulderLeft -> ShoulderRight
// (arms) or HipLeft -> HipRight (legs) points along +x; no turn when that
// part has no length. Coordinates relative to HipCenter, held as singles. A
// coordinate that is not finite is taken as 0.
void ArmsFrameJoints(const Vector4 joints[JointCount], const Vector4& up, Vector4 out[JointCount]);
void LegsFrameJoints(const Vector4 joints[JointCount], const Vector4& up, Vector4 out[JointCount]);

// The turn of the arms' body frame about the vertical, as the cosine and
// sine that take the horizontal part of ShoulderLeft -> ShoulderRight onto
// +x; (1, 0), no turn, when that part has no length. ArmsFrameJoints is
// TurnedArmsFrameJoints with the frame's own ArmsFrameTurn; the arm solver
// keeps a person's turn for frames whose shoulders are not both tracked.
struct FrameTurn {
    double c = 1.0;
    double s = 0.0;
};
FrameTurn ArmsFrameTurn(const Vector4 joints[JointCount], const Vector4& up);
void TurnedArmsFrameJoints(const Vector4 joints[JointCount], const Vector4& up, const FrameTurn& turn,
                           Vector4 out[JointCount]);

// Measures one tracked body into *angles, by the rules of MeasurePoseAngles
// (in seated mode the three standing-only entries keep what they held).
// Without either setting: the joints projected onto a view of viewWidth x
// viewHeight pixels, exactly as the view draws them. With bodyFrame: the
// arms' entries on the arms' frame, the standing-only ones on the legs'
// frame (so the shoulder turn is relative to the hips), each on the front
// view (x, -y). With mirror: the mirror image (and its floor plane) is
// measured instead. Every entry is finite.
void MeasureBodyPose(const PoseSettings& settings, const Vector4 joints[JointCount], const Vector4& floorClipPlane,
                     int32_t viewWidth, int32_t viewHeight, bool seated, PoseAngles* angles);
