// Pose angles of one body, measured on its projected joints and on its
// skeleton-space joints.
#include <cmath>

#include <gtest/gtest.h>

#include "pose/pose_angles.h"

namespace {

// Places a few joints so that the angles are known in advance, and compares the channels
// MeasurePoseAngles writes with exact values. View-plane entries come from the projected points
// and the upper arm pitches and shoulder yaw from the skeleton-space joints, which Body holds side
// by side. Measure starts from channels filled with a marker, so an entry that was not written can
// be told from one that came out as zero. The last test uses that marker to check which entries a
// seated body leaves alone.
constexpr float kPi = 3.14159265358979f;       // single(pi) = 3.14159274
constexpr float kHalfPi = 1.57079632679490f;   // single(pi / 2)
// Far from what an arc tangent or a difference of two can give, which is at most 2 pi in size,
// about 6.28.
constexpr float kUntouched = 123.0f;           // marks entries that must keep their value

// Both arrays start at zero, so a case sets just the joints it needs and the rest lie at the
// origin.
struct Body {
    ScreenPoint points[JointCount] = {};
    Vector4 joints[JointCount] = {};
};

PoseAngles Prefilled()
{
    PoseAngles angles;
    for (float& entry : angles.channel)
        entry = kUntouched;
    return angles;
}

PoseAngles Measure(const Body& body, bool seated)
{
    PoseAngles angles = Prefilled();
    MeasurePoseAngles(body.points, body.joints, seated, &angles);
    return angles;
}

// The loop in the test writes all three places, so a case that needs two joints repeats its last
// one; setting a joint twice to the same point changes nothing.
struct ViewCase {
    const char* what;
    // Joints and their view positions; the rest stay at (0, 0).
    struct Placed {
        JointIndex joint;
        float x, y;
    } placed[3];
    PoseEntry entry;
    float expected;
};

TEST(MeasurePoseAngles, ViewPlaneEntries)
{
    // View y grows downwards, and the expected values fit atan2(dx, dy): the head 40 above gives
    // atan2(0, -40) = pi, the knee 100 below gives 0. Shoulder and elbow entries subtract a second
    // segment taken backwards, from its far joint to the middle one. For the straight right arm
    // that is atan2(0, 30) - atan2(0, -30) = 0 - pi. The left shoulder ends at -3 pi / 2, beyond
    // the range of a single arc tangent, and stays there.
    const ViewCase cases[] = {
        {"head straight above the shoulder centre", {{ShoulderCenter, 100, 100}, {Head, 100, 60}, {Head, 100, 60}},
         headLean, kPi},
        {"knee straight below the hip", {{HipRight, 120, 300}, {KneeRight, 120, 400}, {KneeRight, 120, 400}},
         rightThighAngle, 0.0f},
        {"knee level with the hip, to its right", {{HipLeft, 80, 300}, {KneeLeft, 180, 300}, {KneeLeft, 180, 300}},
         leftThighAngle, kHalfPi},
        {"right shoulder: pi/2 - pi", {{ShoulderCenter, 100, 100}, {ShoulderRight, 120, 100}, {ElbowRight, 120, 130}},
         rightShoulderAngle, kHalfPi - kPi},
        {"right arm hanging straight: 0 - pi", {{ShoulderRight, 120, 100}, {ElbowRight, 120, 130}, {WristRight, 120, 160}},
         rightElbowAngle, -kPi},
        {"right forearm to the right: 0 - (-pi/2)",
         {{ShoulderRight, 120, 100}, {ElbowRight, 120, 130}, {WristRight, 150, 130}}, rightElbowAngle, kHalfPi},
        {"left shoulder mirrored", {{ShoulderCenter, 100, 100}, {ShoulderLeft, 80, 100}, {ElbowLeft, 80, 130}},
         leftShoulderAngle, -kHalfPi - kPi},
        {"left arm hanging straight", {{ShoulderLeft, 80, 100}, {ElbowLeft, 80, 130}, {WristLeft, 80, 160}},
         leftElbowAngle, -kPi},
        // Arc tangents of 3.0 and -3.0: the difference is 6.0, not wrapped.
        {"difference of arc tangents not wrapped",
         {{ShoulderRight, 0, 0}, {ElbowRight, 0.14112000167369843f, -0.9899924993515015f}, {WristRight, 0.28224000334739685f, 0}},
         rightElbowAngle, 6.0f},
    };
    for (const ViewCase& c : cases) {
        Body body;
        for (const ViewCase::Placed& p : c.placed)
            body.points[p.joint] = {p.x, p.y};
        // Standing, because the thigh entries in the table are left unwritten for a seated body.
        PoseAngles angles = Measure(body, false);
        EXPECT_EQ(angles.channel[c.entry], c.expected) << c.what;
    }
}

TEST(MeasurePoseAngles, SkeletonSpaceEntries)
{
    Body body;
    // Right upper arm hanging straight down, left one pointing at the sensor
    // (elbow nearer, same height); shoulders level, right at the greater x.
    body.joints[ShoulderRight] = {0.2f, 1.4f, 2.0f, 1.0f};
    // The elbow differs from the shoulder in height alone, which makes the pitch exactly -pi/2. A
    // positive pitch points up, and 0 points at the sensor.
    body.joints[ElbowRight] = {0.2f, 1.1f, 2.0f, 1.0f};
    body.joints[ShoulderLeft] = {-0.2f, 1.4f, 2.0f, 1.0f};
    // The height repeats the shoulder's literal, so the difference is exactly zero and the result
    // can be compared with ==.
    body.joints[ElbowLeft] = {-0.2f, 1.4f, 1.7f, 1.0f};
    PoseAngles angles = Measure(body, false);
    EXPECT_EQ(angles.channel[rightUpperArmPitch], -kHalfPi);
    EXPECT_EQ(angles.channel[leftUpperArmPitch], 0.0f);
    // The shoulders are 0.4 apart in x with no difference in depth, which gives a quarter turn; a
    // yaw of 0 would need them in line with the sensor.
    EXPECT_EQ(angles.channel[shoulderYaw], kHalfPi);

    // Arm straight up, and straight back (elbow further away, same height).
    body.joints[ElbowRight] = {0.2f, 1.7f, 2.0f, 1.0f};
    // The height difference is +0 and the arm points away, so the arc tangent is +pi. A difference
    // of -0 would turn that into -pi.
    body.joints[ElbowLeft] = {-0.2f, 1.4f, 2.3f, 1.0f};
    angles = Measure(body, false);
    EXPECT_EQ(angles.channel[rightUpperArmPitch], kHalfPi);
    EXPECT_EQ(angles.channel[leftUpperArmPitch], kPi);
}

TEST(MeasurePoseAngles, AllPointsAtTheOriginGiveZeroViewEntries)
{
    // As when every joint lies at zero depth: atan2(0, 0) is 0, headLean too.
    Body body;
    // Zero here also proves that the entries were written, since the channels held the marker
    // before the call.
    PoseAngles angles = Measure(body, false);
    for (PoseEntry e : {headLean, rightShoulderAngle, rightElbowAngle, leftShoulderAngle, leftElbowAngle,
                        rightThighAngle, leftThighAngle, rightUpperArmPitch, leftUpperArmPitch, shoulderYaw})
        EXPECT_EQ(angles.channel[e], 0.0f) << "entry " << e;
}

TEST(MeasurePoseAngles, WritesOnlyItsEntriesAndSkipsStandingOnesWhenSeated)
{
    // Together the two lists name the ten entries that are computed, three of them for a standing
    // body alone.
    const int standingOnly[] = {rightThighAngle, leftThighAngle, shoulderYaw};
    const int always[] = {headLean, rightUpperArmPitch, rightShoulderAngle, rightElbowAngle,
                          leftUpperArmPitch, leftShoulderAngle, leftElbowAngle};
    // Every computed entry differs from kUntouched for this body.
    Body body;
    for (int j = 0; j < JointCount; ++j) {
        body.points[j] = {10.0f * j + 3.0f, 7.0f * ((j * 5) % 11)};
        body.joints[j] = {0.1f * j, 0.05f * ((j * 3) % 7), 2.0f + 0.01f * j, 1.0f};
    }
    for (bool seated : {false, true}) {
        PoseAngles angles = Measure(body, seated);
        for (int e : always)
            EXPECT_NE(angles.channel[e], kUntouched) << "entry " << e << " seated " << seated;
        for (int e : standingOnly) {
            if (seated)
                EXPECT_EQ(angles.channel[e], kUntouched) << "entry " << e;
            else
                EXPECT_NE(angles.channel[e], kUntouched) << "entry " << e;
        }
        // Counting over all channels catches a write outside both lists, which the checks above
        // would miss: 7 entries seated, 7 + 3 = 10 standing.
        int written = 0;
        for (int e = 0; e < kServoChannelCount; ++e)
            written += angles.channel[e] != kUntouched;
        EXPECT_EQ(written, seated ? 7 : 10);
    }
}

}  // namespace
