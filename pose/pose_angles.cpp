// Ten joint angles of one tracked body. Every operand is a difference of two
// single-precision coordinates, rounded to single; the arc tangent runs in
// double on those singles and its result is rounded to single; an entry that
// is the difference of two arc tangents is rounded to single again. Held to
// these steps, the native and the i686 SSE builds give the same bits.
#include "pose/pose_angles.h"

#include <cmath>

namespace {

// atan2(a, b) of single operands, evaluated in double, rounded to single.
float SingleAtan2(float a, float b)
{
    return static_cast<float>(std::atan2(static_cast<double>(a), static_cast<double>(b)));
}

// Direction of the view-plane vector from `base` to `tip`, measured from the
// view's downward direction towards its right: atan2(tip.x - base.x,
// tip.y - base.y), 0 when tip lies straight below base.
float ViewDirection(const ScreenPoint& tip, const ScreenPoint& base)
{
    float dx = tip.x - base.x;
    float dy = tip.y - base.y;
    return SingleAtan2(dx, dy);
}

// Angle at `joint`: the direction from `inner` to it minus the direction
// from `outer` to it, not wrapped into -pi .. pi.
float ViewJointAngle(const ScreenPoint& inner, const ScreenPoint& joint, const ScreenPoint& outer)
{
    float first = ViewDirection(joint, inner);
    float second = ViewDirection(joint, outer);
    return first - second;
}

// The joints each entry is measured from.
struct EntryJoints {
    PoseEntry entry;
    JointIndex joints[3];
    int count;
};
const EntryJoints kEntryJoints[] = {
    {headLean, {ShoulderCenter, Head}, 2},
    {rightUpperArmPitch, {ShoulderRight, ElbowRight}, 2},
    {leftUpperArmPitch, {ShoulderLeft, ElbowLeft}, 2},
    {rightShoulderAngle, {ShoulderCenter, ShoulderRight, ElbowRight}, 3},
    {rightElbowAngle, {ShoulderRight, ElbowRight, WristRight}, 3},
    {leftShoulderAngle, {ShoulderCenter, ShoulderLeft, ElbowLeft}, 3},
    {leftElbowAngle, {ShoulderLeft, ElbowLeft, WristLeft}, 3},
    {shoulderYaw, {ShoulderRight, ShoulderLeft}, 2},
    {rightThighAngle, {HipRight, KneeRight}, 2},
    {leftThighAngle, {HipLeft, KneeLeft}, 2},
};

bool Finite(const Vector4& joint)
{
    return std::isfinite(joint.x) && std::isfinite(joint.y) && std::isfinite(joint.z);
}

}  // namespace

uint32_t NonFiniteEntries(const Vector4 joints[JointCount])
{
    uint32_t bits = 0;
    for (const EntryJoints& e : kEntryJoints) {
        for (int k = 0; k < e.count; ++k) {
            if (!Finite(joints[e.joints[k]]))
                bits |= 1u << e.entry;
        }
    }
    return bits;
}

namespace {

// Sine of the angle by which the upper arm points behind the x-y plane:
// its away-from-the-sensor part over its length; 0 for a point-like arm.
float ArmBehind(const Vector4& shoulder, const Vector4& elbow)
{
    const float dx = elbow.x - shoulder.x;
    const float dy = elbow.y - shoulder.y;
    const float dz = elbow.z - shoulder.z;
    const double length = std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy +
                                    static_cast<double>(dz) * dz);
    if (!(length > 0.0) || !std::isfinite(length))
        return 0.0f;
    return static_cast<float>(static_cast<double>(dz) / length);
}

}  // namespace

void MeasurePoseAngles(const ScreenPoint points[JointCount], const Vector4 joints[JointCount], bool seated,
                       PoseAngles* angles)
{
    MeasureUpperBodyAngles(points, joints, angles);
    angles->nonFinite = NonFiniteEntries(joints);
    // Seated tracking reports no legs, and the seated frame does not use
    // these three: they keep what they held.
    if (!seated)
        MeasureStandingAngles(points, joints, angles);
}

void MeasureUpperBodyAngles(const ScreenPoint points[JointCount], const Vector4 joints[JointCount], PoseAngles* angles)
{
    const ScreenPoint* S = points;
    const Vector4* J = joints;
    float* entry = angles->channel;

    // The head segment has its x difference the other way round, so a head
    // straight above the shoulder centre gives +pi.
    float headDx = S[ShoulderCenter].x - S[Head].x;
    float headDy = S[Head].y - S[ShoulderCenter].y;
    entry[headLean] = SingleAtan2(headDx, headDy);

    // Upper-arm pitch in the vertical y-z plane of skeleton space.
    float rightDy = J[ElbowRight].y - J[ShoulderRight].y;
    float rightDz = J[ShoulderRight].z - J[ElbowRight].z;
    entry[rightUpperArmPitch] = SingleAtan2(rightDy, rightDz);
    float leftDy = J[ElbowLeft].y - J[ShoulderLeft].y;
    float leftDz = J[ShoulderLeft].z - J[ElbowLeft].z;
    entry[leftUpperArmPitch] = SingleAtan2(leftDy, leftDz);

    entry[rightShoulderAngle] = ViewJointAngle(S[ShoulderCenter], S[ShoulderRight], S[ElbowRight]);
    entry[rightElbowAngle] = ViewJointAngle(S[ShoulderRight], S[ElbowRight], S[WristRight]);
    entry[leftShoulderAngle] = ViewJointAngle(S[ShoulderCenter], S[ShoulderLeft], S[ElbowLeft]);
    entry[leftElbowAngle] = ViewJointAngle(S[ShoulderLeft], S[ElbowLeft], S[WristLeft]);

    angles->armBehind[0] = ArmBehind(J[ShoulderRight], J[ElbowRight]);
    angles->armBehind[1] = ArmBehind(J[ShoulderLeft], J[ElbowLeft]);
    // Measured afresh: nothing solved yet (pose/arm_solver.h solves after).
    angles->armsSolved = 0;
    for (float& degrees : angles->armDegrees)
        degrees = 0.0f;
}

void MeasureStandingAngles(const ScreenPoint points[JointCount], const Vector4 joints[JointCount], PoseAngles* angles)
{
    const ScreenPoint* S = points;
    const Vector4* J = joints;
    float* entry = angles->channel;

    // Turn of the shoulder line about the vertical axis, in the x-z plane.
    float yawDx = J[ShoulderRight].x - J[ShoulderLeft].x;
    float yawDz = J[ShoulderRight].z - J[ShoulderLeft].z;
    entry[shoulderYaw] = SingleAtan2(yawDx, yawDz);

    entry[rightThighAngle] = ViewDirection(S[KneeRight], S[HipRight]);
    entry[leftThighAngle] = ViewDirection(S[KneeLeft], S[HipLeft]);
}
