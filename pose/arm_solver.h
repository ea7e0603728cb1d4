// The arm solver ("[POSE] SOLVE_ARMS=1", opt-in): words 15 to 20 solved in
// 3-D for the robot's shoulder and elbow, so that the robot's upper arm and
// forearm point as the person's do, with no arm gates.
//
// The robot model (docs/arms.md, pose/robot_model.h), in the arms' body frame of
// ArmsFrameJoints: x towards the person's right, y up, z away from the
// sensor; forward = -z, down = -y, outward = +x for the right arm and -x for
// the left. The upper arm points along
//     cos b (cos p down + sin p forward) + sin b outward,
// the forearm along the same with b + f. Right arm: p = w15/10,
// b = 90 - w16/10, f = w17/10; left arm: p = -w18/10, b = 90 + w19/10,
// f = -w20/10. The reach: p -90 to 90, b 10 to 150, f 0 to 90 degrees.
//
// The solver measures u = unit(Elbow - Shoulder) and v = unit(Wrist -
// Elbow) in that frame (of the mirror image with MIRROR=1), takes f as the
// angle between them and p and b from u, of the two solutions the one in
// the reach, else the nearer once clamped, and stays on it from frame to
// frame unless the other is clearly nearer; near straight out sideways it
// keeps the pitch within a slack (taking the pitch's far way round where
// the near one passes its bound) and turns it towards the arm's plane while
// that holds. A word whose joints are not all Tracked keeps its last value,
// and a shoulder that is not Tracked leaves the frame's turn as it was in
// the person's last frame with both. State is kept per person by tracking
// id, with the motion stage's lifetime: forgotten after more than a second
// or 30 frames away.
//
// Every step of the solver runs in double on single coordinates, with no
// trigonometry of a variable but atan2, whose results are rounded to single
// before they are compared or kept, so that the native and the i686 SSE
// builds agree.
//
// Portable: no Windows include.
#pragma once

#include <cstdint>

#include "pose/body_frame.h"
#include "pose/pose_angles.h"
#include "pose/robot_model.h"
#include "sensor/frame_clock.h"
#include "sensor/skeleton.h"

// Whether the arm words of these settings are solved (and not gated).
inline bool ArmsSolved(const PoseSettings& settings)
{
    return settings.solveArms;
}

// The motion stage's smoothing of the solved arm words, for each key the
// "[MOTION]" section does not give (lookup finds no value): their speed's
// cutoff is kSolvedArmDCutoff, so that the filter opens within a frame or
// two when an arm starts to move (docs/arms.md), and MIN_CUTOFF and BETA are
// the stage's own defaults, also with BODY_FRAME (whose defaults are for the
// head and the legs). The other words keep theirs. Without solveArms,
// nothing changes.
constexpr double kSolvedArmDCutoff = 10.0;  // Hz
void ApplySolveArmsMotionDefaults(const MotionLookup& lookup, const PoseSettings& pose, MotionSettings* motion);

// One arm of one person, from frame to frame.
struct ArmMemory {
    bool solved = false;  // a solution was taken before
    int branch = 0;       // 0: the one with b from -90 to 90, 1: the other
    double pitch = 0.0;   // its clamped pitch, degrees, and that direction's
    double pitchCos = 1.0;  // cosine and sine (exact, without trigonometry)
    double pitchSin = 0.0;
    bool planeSeen = false;  // the plane of the upper arm and the outward
    double planeCos = 1.0;   // axis in the frame before: the cosine and sine
    double planeSin = 0.0;   // of its pitch (either of its two)
};

struct ArmTrack {
    bool used = false;
    bool measured = false;  // in the frame under way
    int missed = 0;         // frames since this person's last one
    uint32_t trackingId = 0;
    uint64_t stampUs = 0;   // of this person's last frame
    bool turnKept = false;  // the frame's turn of the last frame where
    FrameTurn turn;         // both shoulders were tracked
    ArmMemory arms[2];      // right, left
    bool held[6] = {};      // words 15 to 20 have a last value
    float last[6] = {};     // each one's last value in degrees
};

struct ArmSolverState {
    ArmTrack tracks[SkeletonSlotCount];
    FrameClock clock;
    uint64_t frameStampUs = 0;
};

// A frame begins (its stamp, and dantrel-play's rate, as for the motion
// stage), and ends: whoever was not measured in it for more than a second
// (or 30 frames) is forgotten.
void BeginArmsFrame(ArmSolverState* state, uint64_t stampMs, double rate = 1.0);
void EndArmsFrame(ArmSolverState* state);

// Without solveArms: angles->armsSolved 0, nothing else changes. With
// it: words 15 to 20 of this body solved into angles->armDegrees (degrees,
// each within its channel's range), angles->armsSolved 1 and the arm
// entries' non-finite bits cleared (a joint that is not finite holds its
// words like one that is not tracked). The template of the mode gives a
// word's value before it was ever measured.
void SolveBodyArms(const PoseSettings& settings, ArmSolverState* state, const SkeletonData& body,
                   const Vector4& floorClipPlane, bool seated, PoseAngles* angles);

// The solver's step for one arm, on directions in the arms' body frame given
// as (down, forward, outward) components: upper is Elbow - Shoulder, fore
// (when given) Wrist - Elbow; neither need be unit. p and b are solved when
// upper has a length, f when fore is given and has one too; degrees, within
// the reach. *memory goes on to this frame's solution.
struct ArmVector {
    double down, forward, outward;
};
struct ArmSolution {
    bool upperSolved = false;
    bool elbowSolved = false;
    double p = 0.0;
    double b = 0.0;
    double f = 0.0;
};
ArmSolution SolveArm(const ArmVector& upper, const ArmVector* fore, ArmMemory* memory);
