// Measuring in the person's own frame: levelled by the floor plane, turned
// to face the sensor, seen from the front; and the mirror image.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pose/body_frame.h"

namespace {

constexpr double kDegree = 3.14159265358979323846 / 180.0;
constexpr int32_t kWidth = 768;
constexpr int32_t kHeight = 576;
const Vector4 kLevelFloor = {0.0f, 1.0f, 0.0f, 0.85f};

struct Body {
    Vector4 joints[JointCount];
};

// A person 2.5 m in front of a level sensor, squarely facing it: the right
// arm raised sideways and bent forwards, the left forearm forwards, the head
// tilted a little, the right knee lifted forwards and out; the shoulders are
// turned 10 degrees against the hips. Nothing lines up with an axis, so
// every angle depends on the frame.
Body Posed()
{
    const float joints[JointCount][3] = {
        // Columns: x, y, z in metres.
        {0.00f, 0.00f, 2.50f},  {0.00f, 0.12f, 2.51f},  {0.00f, 0.46f, 2.52f},  {0.04f, 0.66f, 2.50f},   // hip c., spine, shoulder c., head
        {-0.18f, 0.43f, 2.55f}, {-0.22f, 0.15f, 2.50f}, {-0.20f, 0.05f, 2.26f}, {-0.19f, 0.04f, 2.18f}, // left arm
        {0.18f, 0.43f, 2.49f},  {0.44f, 0.55f, 2.42f},  {0.52f, 0.80f, 2.30f},  {0.53f, 0.88f, 2.27f},  // right arm
        {-0.10f, -0.06f, 2.50f}, {-0.12f, -0.50f, 2.53f}, {-0.12f, -0.92f, 2.55f}, {-0.12f, -0.97f, 2.45f}, // left leg
        {0.10f, -0.06f, 2.50f},  {0.19f, -0.30f, 2.20f},  {0.18f, -0.70f, 2.15f},  {0.18f, -0.75f, 2.05f},  // right leg
    };
    Body body;
    for (int j = 0; j < JointCount; ++j)
        body.joints[j] = {joints[j][0], joints[j][1], joints[j][2], 1.0f};
    return body;
}

// The same body, the joints moved as a whole: turned by yaw degrees about
// the vertical through HipCenter, then shifted, then seen by a sensor
// pitched down by pitch degrees. Returns the floor plane that sensor reports.
Vector4 Move(Body* body, double yaw, double shiftX, double shiftZ, double pitch)
{
    const Vector4 hip = body->joints[HipCenter];
    const double cy = std::cos(yaw * kDegree), sy = std::sin(yaw * kDegree);
    const double cp = std::cos(pitch * kDegree), sp = std::sin(pitch * kDegree);
    for (Vector4& joint : body->joints) {
        double x = joint.x - hip.x, y = joint.y, z = joint.z - hip.z;
        double tx = cy * x + sy * z, tz = -sy * x + cy * z;
        x = tx + hip.x + shiftX;
        z = tz + hip.z + shiftZ;
        // Pitched down, the sensor sees what is ahead of it higher up.
        joint = {static_cast<float>(x), static_cast<float>(cp * y + sp * z), static_cast<float>(-sp * y + cp * z),
                 1.0f};
    }
    return {0.0f, static_cast<float>(cp), static_cast<float>(-sp), 0.85f};
}

PoseAngles Measure(const PoseSettings& settings, const Body& body, const Vector4& floor, bool seated = false)
{
    PoseAngles angles = {};
    MeasureBodyPose(settings, body.joints, floor, kWidth, kHeight, seated, &angles);
    return angles;
}

const PoseEntry kEntries[] = {rightThighAngle,    leftThighAngle,    shoulderYaw,       headLean,
                              rightUpperArmPitch, rightShoulderAngle, rightElbowAngle, leftUpperArmPitch,
                              leftShoulderAngle,  leftElbowAngle};

double LargestDifference(const PoseAngles& a, const PoseAngles& b)
{
    double largest = 0.0;
    for (PoseEntry entry : kEntries)
        largest = std::fmax(largest, std::fabs(static_cast<double>(a.channel[entry]) - b.channel[entry]));
    return largest;
}

PoseSettings BodyFrame()
{
    PoseSettings settings;
    settings.bodyFrame = true;
    return settings;
}

}  // namespace

TEST(MeasureBodyPose, WithoutSettingsIsTheViewsProjection)
{
    Body body = Posed();
    Move(&body, 20.0, 0.3, 0.5, 10.0);
    for (bool seated : {false, true}) {
        ScreenPoint points[JointCount];
        for (int j = 0; j < JointCount; ++j)
            points[j] = SkeletonToScreen(body.joints[j], kWidth, kHeight);
        PoseAngles expected;
        PoseAngles got;
        for (int i = 0; i < kServoChannelCount; ++i)
            expected.channel[i] = got.channel[i] = 77.0f;
        MeasurePoseAngles(points, body.joints, seated, &expected);
        // The floor plane is not looked at.
        MeasureBodyPose(PoseSettings(), body.joints, {0.3f, 0.9f, 0.1f, 1.0f}, kWidth, kHeight, seated, &got);
        EXPECT_EQ(std::memcmp(&expected, &got, sizeof got), 0) << "seated " << seated;
    }
}

// The same posture, wherever the person stands and however the sensor is
// tilted, gives the same angles; in the view it does not.
TEST(MeasureBodyPose, BodyFrameKeepsThePostureWhereverItIsSeen)
{
    const Body still = Posed();
    const PoseAngles reference = Measure(BodyFrame(), still, kLevelFloor);
    struct MoveCase {
        const char* what;
        double yaw, shiftX, shiftZ, pitch;
    } const cases[] = {
        {"turned 25 degrees", 25.0, 0.0, 0.0, 0.0},
        {"turned 40 degrees the other way", -40.0, 0.0, 0.0, 0.0},
        {"sensor tilted down 15 degrees", 0.0, 0.0, 0.0, 15.0},
        {"sensor tilted up 20 degrees", 0.0, 0.0, 0.0, -20.0},
        {"1 m off the axis", 0.0, 1.0, 0.0, 0.0},
        {"1 m farther and turned 15 degrees", 15.0, 0.0, 1.0, 0.0},
        {"all at once", -45.0, -0.8, 1.0, 12.0},
    };
    for (const MoveCase& c : cases) {
        Body moved = still;
        const Vector4 floor = Move(&moved, c.yaw, c.shiftX, c.shiftZ, c.pitch);
        EXPECT_LT(LargestDifference(Measure(BodyFrame(), moved, floor), reference), 1e-4) << c.what;
        EXPECT_GT(LargestDifference(Measure(PoseSettings(), moved, floor), Measure(PoseSettings(), still, kLevelFloor)),
                  2.0 * kDegree)
            << c.what << ": the view was expected to change";
    }
}

// Squarely in front of a level sensor the body frame reads as the view
// does, short of perspective and the pixel grid; the shoulder turn is the
// shoulders' against the hips.
TEST(MeasureBodyPose, SquarelyInFrontItReadsAsTheView)
{
    // Every joint at one depth: perspective scales the picture alone, and
    // what is left is the pixel grid (about 2 degrees for an upper arm).
    Body body = Posed();
    for (Vector4& joint : body.joints)
        joint.z = 2.5f;
    const PoseAngles view = Measure(PoseSettings(), body, kLevelFloor);
    const PoseAngles frame = Measure(BodyFrame(), body, kLevelFloor);
    for (PoseEntry entry : kEntries) {
        EXPECT_NEAR(frame.channel[entry], view.channel[entry], 3.0 * kDegree) << "entry " << entry;
    }
    // Shoulders from (-0.18, 2.55) to (0.18, 2.49): turned about 9.5 degrees;
    // the hips are square, so the turn stays.
    const Body turned = Posed();
    EXPECT_NEAR(Measure(BodyFrame(), turned, kLevelFloor).channel[shoulderYaw],
                Measure(PoseSettings(), turned, kLevelFloor).channel[shoulderYaw], 1e-5);

    // Turned as a whole, the person turns no waist.
    Body square = Posed();
    square.joints[ShoulderLeft].z = square.joints[ShoulderRight].z = 2.5f;
    Move(&square, 30.0, 0.0, 0.0, 0.0);
    EXPECT_NEAR(Measure(BodyFrame(), square, kLevelFloor).channel[shoulderYaw], kDegree * 90.0, 1e-5);
}

TEST(MeasureBodyPose, SeatedLeavesTheStandingEntries)
{
    const Body body = Posed();
    PoseAngles angles;
    for (float& entry : angles.channel)
        entry = 123.0f;
    MeasureBodyPose(BodyFrame(), body.joints, kLevelFloor, kWidth, kHeight, true, &angles);
    const PoseAngles standing = Measure(BodyFrame(), body, kLevelFloor);
    for (PoseEntry entry : kEntries) {
        if (entry == shoulderYaw || entry == rightThighAngle || entry == leftThighAngle)
            EXPECT_EQ(angles.channel[entry], 123.0f) << "entry " << entry;
        else
            EXPECT_EQ(angles.channel[entry], standing.channel[entry]) << "entry " << entry;
    }
}

// The mirror image: the same frames as the reflected body with left and
// right swapped (and its floor plane reflected), in either frame.
TEST(MeasureBodyPose, MirrorMeasuresTheMirrorImage)
{
    Body body = Posed();
    const Vector4 floor = Move(&body, 20.0, 0.4, 0.2, 0.0);
    Vector4 tilted = floor;
    tilted.x = 0.2f;  // rolled, so that a floor plane left unreflected shows
    tilted.y = std::sqrt(1.0f - 0.04f - floor.z * floor.z);
    Body image;
    MirrorJoints(body.joints, image.joints);
    EXPECT_EQ(image.joints[ShoulderLeft].x, -body.joints[ShoulderRight].x);
    EXPECT_EQ(image.joints[FootRight].z, body.joints[FootLeft].z);
    EXPECT_EQ(image.joints[Head].x, -body.joints[Head].x);
    Vector4 imageFloor = tilted;
    imageFloor.x = -tilted.x;
    for (bool bodyFrame : {false, true}) {
        PoseSettings mirror;
        mirror.mirror = true;
        mirror.bodyFrame = bodyFrame;
        PoseSettings plain;
        plain.bodyFrame = bodyFrame;
        const PoseAngles mirrored = Measure(mirror, body, tilted);
        const PoseAngles expected = Measure(plain, image, imageFloor);
        EXPECT_EQ(std::memcmp(&mirrored, &expected, sizeof expected), 0) << "body frame " << bodyFrame;
        EXPECT_GT(LargestDifference(mirrored, Measure(plain, body, tilted)), 5.0 * kDegree);
    }
    // The person's raised right arm is the image's left arm.
    const PoseAngles person = Measure(BodyFrame(), body, tilted);
    PoseSettings both = BodyFrame();
    both.mirror = true;
    const PoseAngles image2 = Measure(both, body, tilted);
    EXPECT_NEAR(image2.channel[leftUpperArmPitch], person.channel[rightUpperArmPitch], 1e-5);
    EXPECT_NEAR(image2.channel[leftShoulderAngle], -person.channel[rightShoulderAngle], 1e-5);
}

TEST(FloorUp, OnlyAUsablePlaneIsUp)
{
    const float nan = std::nanf("");
    const float inf = INFINITY;
    struct FloorCase {
        const char* what;
        Vector4 plane;
        bool usable;
    } const cases[] = {
        {"level", {0.0f, 1.0f, 0.0f, 0.85f}, true},
        {"tilted 20 degrees", {0.0f, 0.9396926f, 0.3420201f, 1.0f}, true},
        {"length 0.9", {0.0f, 0.9f, 0.0f, 1.0f}, true},
        {"length 1.1", {0.0f, 1.1f, 0.0f, 1.0f}, true},
        {"tilted 59 degrees", {0.0f, 0.5150381f, 0.8571673f, 1.0f}, true},
        {"zero (no floor found)", {0.0f, 0.0f, 0.0f, 0.0f}, false},
        {"NaN", {0.0f, nan, 0.0f, 1.0f}, false},
        {"infinite", {inf, 1.0f, 0.0f, 1.0f}, false},
        {"upside down", {0.0f, -1.0f, 0.0f, 0.85f}, false},
        {"huge", {0.0f, 1e30f, 0.0f, 1.0f}, false},
        {"short", {0.0f, 0.8f, 0.0f, 1.0f}, false},
        {"tilted 61 degrees", {0.0f, 0.4848096f, 0.8746197f, 1.0f}, false},
    };
    for (const FloorCase& c : cases) {
        Vector4 up = FloorUp(c.plane);
        if (c.usable) {
            EXPECT_EQ(up.x, c.plane.x) << c.what;
            EXPECT_EQ(up.y, c.plane.y) << c.what;
            EXPECT_EQ(up.z, c.plane.z) << c.what;
        } else {
            EXPECT_EQ(up.x, 0.0f) << c.what;
            EXPECT_EQ(up.y, 1.0f) << c.what;
            EXPECT_EQ(up.z, 0.0f) << c.what;
        }
    }
}

// Degenerate joints and unusable floor planes: every entry finite, within
// the range of a difference of two arc tangents.
TEST(MeasureBodyPose, DegenerateInputGivesFiniteAngles)
{
    const float nan = std::nanf("");
    Body zero = {};
    Body shoulders = Posed();
    shoulders.joints[ShoulderLeft] = shoulders.joints[ShoulderRight];
    Body hips = Posed();
    hips.joints[HipLeft] = hips.joints[HipRight];
    Body stacked = Posed();  // shoulders one above the other: no horizontal part
    stacked.joints[ShoulderLeft] = {0.0f, 0.2f, 2.5f, 1.0f};
    stacked.joints[ShoulderRight] = {0.0f, 0.6f, 2.5f, 1.0f};
    Body broken = Posed();
    broken.joints[ElbowRight] = {nan, 1.0f, 2.0f, 1.0f};
    broken.joints[HipCenter].z = INFINITY;
    broken.joints[KneeLeft] = {3e38f, -3e38f, 3e38f, 1.0f};
    const Body* bodies[] = {&zero, &shoulders, &hips, &stacked, &broken};
    const Vector4 floors[] = {kLevelFloor, {0.0f, 0.0f, 0.0f, 0.0f}, {nan, nan, nan, nan}, {0.0f, -1.0f, 0.0f, 1.0f},
                              {1e30f, 1e30f, 1e30f, 1e30f}};
    for (int b = 0; b < 5; ++b) {
        for (const Vector4& floor : floors) {
            for (bool seated : {false, true}) {
                for (bool mirror : {false, true}) {
                    PoseSettings settings = BodyFrame();
                    settings.mirror = mirror;
                    PoseAngles angles = Measure(settings, *bodies[b], floor, seated);
                    for (PoseEntry entry : kEntries) {
                        float value = angles.channel[entry];
                        EXPECT_TRUE(std::isfinite(value) && std::fabs(value) <= 6.2832f)
                            << "body " << b << " entry " << entry << " value " << value;
                    }
                }
            }
        }
    }
    // All at zero: every entry is atan2(0, 0) or a difference of two.
    PoseAngles angles = Measure(BodyFrame(), zero, kLevelFloor);
    for (PoseEntry entry : kEntries)
        EXPECT_EQ(angles.channel[entry], 0.0f) << "entry " << entry;
}

TEST(PoseSettingsFromKeys, OnlyZeroAndOneAreValues)
{
    struct KeyCase {
        const char* bodyFrame;  // nullptr: absent
        const char* mirror;
        bool expectBodyFrame, expectMirror;
        std::vector<std::string> problems;
    } const cases[] = {
        {nullptr, nullptr, false, false, {}},
        {"1", "0", true, false, {}},
        {"0", "1", false, true, {}},
        {"", "", false, false, {}},
        {"2", "yes", false, false,
         {"[POSE] BODY_FRAME: bad value '2' (0 or 1), 0 used", "[POSE] MIRROR: bad value 'yes' (0 or 1), 0 used"}},
        {"01", "-1", false, false,
         {"[POSE] BODY_FRAME: bad value '01' (0 or 1), 0 used", "[POSE] MIRROR: bad value '-1' (0 or 1), 0 used"}},
    };
    for (const KeyCase& c : cases) {
        std::vector<std::string> problems;
        PoseSettings settings = PoseSettingsFromKeys(
            [&](const std::string& key, std::string* value) {
                const char* text = key == "BODY_FRAME" ? c.bodyFrame : key == "MIRROR" ? c.mirror : nullptr;
                if (!text)
                    return false;
                *value = text;
                return true;
            },
            &problems);
        EXPECT_EQ(settings.bodyFrame, c.expectBodyFrame) << (c.bodyFrame ? c.bodyFrame : "absent");
        EXPECT_EQ(settings.mirror, c.expectMirror) << (c.mirror ? c.mirror : "absent");
        EXPECT_EQ(problems, c.problems);
    }
}

// The body frame measures a joint that is not finite as 0, so its entries
// stay finite; the motion stage still learns which entries rest on it. A
// shoulder or a hip turns its whole frame, and with the mirror the sides
// swap.
TEST(MeasureBodyPose, BodyFrameTellsWhichEntriesRestOnABadJoint)
{
    const float nan = std::nanf("");
    const uint32_t arms = 1u << headLean | 1u << rightUpperArmPitch | 1u << leftUpperArmPitch |
                          1u << rightShoulderAngle | 1u << rightElbowAngle | 1u << leftShoulderAngle |
                          1u << leftElbowAngle;
    const uint32_t legs = 1u << shoulderYaw | 1u << rightThighAngle | 1u << leftThighAngle;
    struct Case {
        const char* what;
        JointIndex joint;
        bool mirror;
        uint32_t bits;
    } const cases[] = {
        {"right wrist", WristRight, false, 1u << rightElbowAngle},
        {"right wrist, mirrored", WristRight, true, 1u << leftElbowAngle},
        {"left elbow", ElbowLeft, false, 1u << leftUpperArmPitch | 1u << leftShoulderAngle | 1u << leftElbowAngle},
        {"left shoulder", ShoulderLeft, false, arms | 1u << shoulderYaw},
        {"right hip", HipRight, false, legs},
        {"left knee", KneeLeft, true, 1u << rightThighAngle},
    };
    for (const Case& c : cases) {
        Body body = Posed();
        body.joints[c.joint].y = nan;
        PoseSettings settings = BodyFrame();
        settings.mirror = c.mirror;
        const PoseAngles angles = Measure(settings, body, kLevelFloor);
        EXPECT_EQ(angles.nonFinite, c.bits) << c.what;
        for (PoseEntry entry : kEntries)
            EXPECT_TRUE(std::isfinite(angles.channel[entry])) << c.what << " entry " << entry;
    }
    EXPECT_EQ(Measure(BodyFrame(), Posed(), kLevelFloor).nonFinite, 0u);
}
