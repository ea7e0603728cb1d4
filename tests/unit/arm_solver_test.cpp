// The arm solver: words 15 to 20 solved for the robot's arm model, its
// choice between the two solutions, the reach, the sideways singularity,
// the holds of joints that are not tracked, the mirror image, and each
// person's own state.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "output/settings_keys.h"
#include "pose/arm_solver.h"
#include "pose/motion_stage.h"
#include "pose/servo_frame.h"

namespace {

constexpr double kDegree = 3.14159265358979323846 / 180.0;
const Vector4 kLevelFloor = {0.0f, 1.0f, 0.0f, 0.85f};

struct Words {
    int16_t w[21] = {};
};

// The direction (x, y, z) of a segment of the robot model: pitch p, abduction
// b, for the right arm (outward +x) or the left (-x).
Vector4 Along(double p, double b, bool right)
{
    const double c = std::cos(b * kDegree);
    return {static_cast<float>((right ? 1.0 : -1.0) * std::sin(b * kDegree)),
            static_cast<float>(-c * std::cos(p * kDegree)), static_cast<float>(-c * std::sin(p * kDegree)), 0.0f};
}

// A person 2.5 m in front of a level sensor, squarely facing it, every
// joint tracked, both arms hanging.
SkeletonData Person(uint32_t id)
{
    SkeletonData body = {};
    body.trackingState = SkeletonTracked;
    body.trackingId = id;
    for (int j = 0; j < JointCount; ++j) {
        body.jointPositions[j] = {0.0f, 0.0f, 2.5f, 1.0f};
        body.jointStates[j] = JointTracked;
    }
    body.jointPositions[ShoulderCenter] = {0.0f, 0.47f, 2.5f, 1.0f};
    body.jointPositions[ShoulderRight] = {0.18f, 0.43f, 2.5f, 1.0f};
    body.jointPositions[ShoulderLeft] = {-0.18f, 0.43f, 2.5f, 1.0f};
    body.jointPositions[HipRight] = {0.1f, -0.05f, 2.5f, 1.0f};
    body.jointPositions[HipLeft] = {-0.1f, -0.05f, 2.5f, 1.0f};
    return body;
}

// One arm placed along an upper-arm and a forearm direction.
void PlaceArm(SkeletonData* body, bool right, const Vector4& upper, const Vector4& fore)
{
    const Vector4 s = body->jointPositions[right ? ShoulderRight : ShoulderLeft];
    const Vector4 e = {s.x + 0.28f * upper.x, s.y + 0.28f * upper.y, s.z + 0.28f * upper.z, 1.0f};
    body->jointPositions[right ? ElbowRight : ElbowLeft] = e;
    body->jointPositions[right ? WristRight : WristLeft] = {e.x + 0.25f * fore.x, e.y + 0.25f * fore.y,
                                                           e.z + 0.25f * fore.z, 1.0f};
}

// The arm of the robot model at (p, b, f).
void PlaceModelArm(SkeletonData* body, bool right, double p, double b, double f)
{
    PlaceArm(body, right, Along(p, b, right), Along(p, b + f, right));
}

PoseSettings Solving(bool mirror = false)
{
    PoseSettings settings;
    settings.solveArms = true;
    settings.mirror = mirror;
    return settings;
}

// Words 1..20 of the frame the program makes of this body, with the solver.
Words Solve(ArmSolverState* state, const SkeletonData& body, const PoseSettings& settings = Solving(),
            bool seated = false)
{
    PoseAngles angles = {};
    MeasureBodyPose(settings, body.jointPositions, kLevelFloor, 768, 576, seated, &angles);
    SolveBodyArms(settings, state, body, kLevelFloor, seated, &angles);
    const ServoFrame frame = MakeServoFrame(angles, seated, 30);
    Words words;
    for (int w = 1; w <= 20; ++w)
        words.w[w] = ServoFrameWord(frame, w);
    return words;
}

// Words of a body alone in a frame of its own.
Words SolveFrame(ArmSolverState* state, const SkeletonData& body, uint64_t stampMs,
                 const PoseSettings& settings = Solving())
{
    BeginArmsFrame(state, stampMs);
    const Words words = Solve(state, body, settings);
    EndArmsFrame(state);
    return words;
}

}  // namespace

TEST(ArmSolver, WordsComeBackThroughTheRobotModel)
{
    // Columns: words 15, 16, 17 (right arm) and 18, 19, 20 (left arm), all
    // inside the reach: hanging forward and back, raised sideways, above the
    // shoulder (b past 90), forward beyond 45 degrees where today's gates
    // close, a straight arm and a fully bent one.
    const int16_t cases[][6] = {
        {-300, 610, 435, 50, -590, -415}, {450, 300, 200, -450, -300, -200}, {-600, 100, 800, 600, -100, -800},
        {850, -400, 50, -850, 400, -50},  {200, -550, 0, 150, 500, -900},     {-150, -200, 300, 700, -500, -10},
    };
    for (const auto& c : cases) {
        SkeletonData body = Person(1);
        int16_t words[21] = {};
        for (int k = 0; k < 6; ++k)
            words[15 + k] = c[k];
        const RobotArmDirections right = RobotRightArm(words);
        const RobotArmDirections left = RobotLeftArm(words);
        PlaceArm(&body, true, right.upperArm, right.forearm);
        PlaceArm(&body, false, left.upperArm, left.forearm);
        ArmSolverState state;
        const Words got = SolveFrame(&state, body, 0);
        for (int k = 0; k < 6; ++k)
            EXPECT_NEAR(got.w[15 + k], c[k], 1) << "word " << 15 + k << " of case " << c[0] << "," << c[1];
    }
}

TEST(ArmSolver, TakesTheSolutionInReachElseTheNearerClampedOne)
{
    struct Case {
        const char* arm;
        ArmVector u;  // down, forward, outward
        double p, b;
    } const cases[] = {
        // Inside the reach: the one solution that is.
        {"down and out", {std::cos(40 * kDegree), 0.0, std::sin(40 * kDegree)}, 0.0, 40.0},
        {"up and out", {-std::cos(45 * kDegree), 0.0, std::sin(45 * kDegree)}, 0.0, 135.0},
        {"forward, a little out", {0.0, std::cos(20 * kDegree), std::sin(20 * kDegree)}, 90.0, 20.0},
        {"up behind, out", {-0.5, -0.5, std::sqrt(0.5)}, 45.0, 135.0},
        // Outside: each clamped, the nearer taken.
        {"hanging", {1.0, 0.0, 0.0}, 0.0, 10.0},
        {"straight up", {-1.0, 0.0, 0.0}, 0.0, 150.0},
        {"forward", {0.0, 1.0, 0.0}, 90.0, 10.0},
        {"back and down", {std::cos(30 * kDegree), -std::sin(30 * kDegree), 0.0}, -30.0, 10.0},
    };
    for (const Case& c : cases) {
        ArmMemory memory;
        const ArmSolution s = SolveArm(c.u, nullptr, &memory);
        ASSERT_TRUE(s.upperSolved) << c.arm;
        EXPECT_FALSE(s.elbowSolved) << c.arm;
        EXPECT_NEAR(s.p, c.p, 1e-4) << c.arm;
        EXPECT_NEAR(s.b, c.b, 1e-4) << c.arm;
    }
    ArmMemory memory;
    EXPECT_FALSE(SolveArm({0.0, 0.0, 0.0}, nullptr, &memory).upperSolved) << "no length, no arm";
    EXPECT_FALSE(memory.solved);
}

TEST(ArmSolver, StaysOnItsSolutionWhereBothAreAboutAsNear)
{
    // Forward and 30 degrees up lies outside the reach, about as near the
    // robot's arm forward (p 90, b 10) as its arm up behind (p -60, b 150):
    // with the sensor's noise it must not be thrown from one to the other.
    ArmMemory memory;
    int changes = 0;
    double lastPitch = 0.0;
    for (int frame = 0; frame < 200; ++frame) {
        const double elevation = (30.0 + 4.0 * std::sin(frame * 1.3)) * kDegree;
        const double side = 2.0 * std::cos(frame * 0.7) * kDegree;
        const ArmVector u = {-std::sin(elevation), std::cos(elevation) * std::cos(side),
                             std::cos(elevation) * std::sin(side)};
        const ArmSolution s = SolveArm(u, nullptr, &memory);
        if (frame > 0 && std::fabs(s.p - lastPitch) > 45.0)
            ++changes;
        lastPitch = s.p;
    }
    EXPECT_EQ(changes, 0);
}

TEST(ArmSolver, RaisedSidewaysFromHangingToOverheadMovesSmoothly)
{
    // The right arm in the frontal plane, 1 degree a frame from hanging to
    // 170 degrees (over the horizontal, through the sideways singularity),
    // with the forearm straight, and back down.
    ArmSolverState state;
    Words last;
    for (int frame = 0; frame <= 340; ++frame) {
        const double up = frame <= 170 ? frame : 340 - frame;
        SkeletonData body = Person(1);
        PlaceArm(&body, true, Along(3.0, up, true), Along(3.0, up, true));
        const Words words = SolveFrame(&state, body, 33u * frame);
        if (frame > 0) {
            EXPECT_LE(std::abs(words.w[15] - last.w[15]), 10) << "frame " << frame;
            EXPECT_LE(std::abs(words.w[16] - last.w[16]), 11) << "frame " << frame;
        }
        last = words;
    }
    EXPECT_EQ(last.w[16], 800) << "hanging: the abduction's bound";
}

TEST(ArmSolver, StraightOutSidewaysTheSensorsNoiseDoesNotTurnThePitch)
{
    // The arm comes up forward-and-out to straight out sideways, then
    // trembles there by up to 4 degrees: the pitch of its plane stays.
    ArmSolverState state;
    SkeletonData body = Person(1);
    PlaceModelArm(&body, true, 30.0, 60.0, 20.0);
    const int16_t pitch = SolveFrame(&state, body, 0).w[15];
    EXPECT_NEAR(pitch, 300, 1);
    for (int frame = 1; frame < 100; ++frame) {
        const double wobble = 4.0 * std::sin(frame * 2.1);
        const double around = frame * 77.0;  // degrees about the outward axis
        PlaceModelArm(&body, true, around, 90.0 - wobble, 20.0);
        const Words words = SolveFrame(&state, body, 33u * frame);
        EXPECT_EQ(words.w[15], pitch) << "frame " << frame;
        EXPECT_NEAR(words.w[17], 200, 1) << "frame " << frame;
    }
}

TEST(ArmSolver, JointsThatAreNotTrackedHoldTheirWords)
{
    struct Case {
        const char* what;
        JointIndex joint;
        int32_t state;
        bool holds[6];  // words 15 to 20
    } const cases[] = {
        {"right wrist inferred", WristRight, Inferred, {false, false, true, false, false, false}},
        {"right elbow not tracked", ElbowRight, JointNotTracked, {true, true, true, false, false, false}},
        {"left shoulder inferred", ShoulderLeft, Inferred, {false, false, false, true, true, true}},
        {"left wrist not tracked", WristLeft, JointNotTracked, {false, false, false, false, false, true}},
    };
    for (const Case& c : cases) {
        ArmSolverState state;
        Words before;
        for (int frame = 0; frame < 30; ++frame) {
            // Both arms keep moving: every word changes from frame to frame.
            SkeletonData body = Person(4);
            PlaceModelArm(&body, true, 10.0 + 2.0 * frame, 30.0 + frame, 10.0 + 2.0 * frame);
            PlaceModelArm(&body, false, -20.0 + 2.0 * frame, 40.0 + frame, 5.0 + 2.0 * frame);
            const bool lost = frame >= 5 && frame < 25;  // 20 frames
            if (lost)
                body.jointStates[c.joint] = c.state;
            const Words words = SolveFrame(&state, body, 33u * frame);
            if (lost) {
                for (int k = 0; k < 6; ++k)
                    EXPECT_EQ(words.w[15 + k] == before.w[15 + k], c.holds[k])
                        << c.what << ", word " << 15 + k << ", frame " << frame;
            }
            if (frame < 5)
                before = words;
        }
    }

    // Before a word was ever measured: the template's.
    for (bool seated : {false, true}) {
        ArmSolverState state;
        SkeletonData body = Person(4);
        body.jointStates[ElbowRight] = Inferred;
        body.jointStates[WristLeft] = JointNotTracked;
        BeginArmsFrame(&state, 0);
        const Words words = Solve(&state, body, Solving(), seated);
        const ServoFrameTemplate& base = seated ? SeatedServoTemplate : StandingServoTemplate;
        for (int w : {15, 16, 17, 20})
            EXPECT_EQ(words.w[w], base.words[w]) << "word " << w << ", seated " << seated;
    }
}

TEST(ArmSolver, TheMirrorImageSwapsTheArmsOnEveryFrame)
{
    // Both arms moving apart, tracking lost now and then on one side, with
    // and without the motion stage: each arm's words of the mirror image are
    // the other arm's negated.
    for (bool stage : {false, true}) {
        ArmSolverState plain, mirrored;
        MotionState plainMotion, mirroredMotion;
        MotionSettings motion;
        motion.enabled = true;
        for (int frame = 0; frame < 300; ++frame) {
            SkeletonData body = Person(2);
            const double t = frame / 30.0;
            PlaceModelArm(&body, true, 80.0 * std::sin(1.3 * t), 80.0 + 70.0 * std::sin(0.9 * t),
                          45.0 + 45.0 * std::sin(2.1 * t));
            PlaceModelArm(&body, false, 60.0 * std::cos(0.7 * t), 70.0 + 60.0 * std::cos(1.7 * t),
                          40.0 + 40.0 * std::cos(1.1 * t));
            if (frame % 37 >= 10 && frame % 37 < 16)
                body.jointStates[frame % 2 ? WristLeft : ElbowRight] = Inferred;
            Words words[2];
            ArmSolverState* states[2] = {&plain, &mirrored};
            MotionState* motions[2] = {&plainMotion, &mirroredMotion};
            for (int m = 0; m < 2; ++m) {
                const PoseSettings settings = Solving(m == 1);
                PoseAngles angles = {};
                BeginArmsFrame(states[m], 33u * frame);
                BeginMotionFrame(motions[m], 33u * frame);
                MeasureBodyPose(settings, body.jointPositions, kLevelFloor, 768, 576, false, &angles);
                SolveBodyArms(settings, states[m], body, kLevelFloor, false, &angles);
                const ServoFrame servo = stage ? MotionServoFrame(motion, motions[m], 2, angles, false, 30)
                                               : MakeServoFrame(angles, false, 30);
                EndArmsFrame(states[m]);
                EndMotionFrame(motions[m]);
                for (int w = 15; w <= 20; ++w)
                    words[m].w[w] = ServoFrameWord(servo, w);
            }
            // Tracking lost before the first frame would give the template,
            // which is not its own mirror image; it is not lost there.
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(words[1].w[15 + k], -words[0].w[18 + k]) << "stage " << stage << ", frame " << frame;
                EXPECT_EQ(words[1].w[18 + k], -words[0].w[15 + k]) << "stage " << stage << ", frame " << frame;
            }
        }
    }
}

TEST(ArmSolver, EachPersonsWordsAreAsThatPersonAloneGives)
{
    // Two people in one frame, both in the sideways singularity now and then
    // and on different solutions; one leaves for longer than a second and
    // comes back, afresh.
    const auto pose = [](uint32_t id, int frame) {
        SkeletonData body = Person(id);
        const double t = frame / 30.0 + id;
        PlaceModelArm(&body, true, 70.0 * std::sin(2.0 * t), 90.0 + 60.0 * std::sin(t), 30.0);
        PlaceModelArm(&body, false, 50.0 * std::sin(3.0 * t), 90.0 + 50.0 * std::cos(t), 60.0);
        return body;
    };
    const auto away = [](uint32_t id, int frame) { return id == 9 && frame >= 100 && frame < 140; };
    ArmSolverState together;
    std::vector<Words> seen[2];
    for (int frame = 0; frame < 200; ++frame) {
        BeginArmsFrame(&together, 33u * frame);
        for (uint32_t id : {7u, 9u})
            if (!away(id, frame))
                seen[id == 9].push_back(Solve(&together, pose(id, frame)));
        EndArmsFrame(&together);
    }
    for (uint32_t id : {7u, 9u}) {
        ArmSolverState alone;
        size_t k = 0;
        for (int frame = 0; frame < 200; ++frame) {
            BeginArmsFrame(&alone, 33u * frame);
            if (!away(id, frame)) {
                const Words words = Solve(&alone, pose(id, frame));
                for (int w = 15; w <= 20; ++w)
                    ASSERT_EQ(words.w[w], seen[id == 9][k].w[w]) << "id " << id << ", frame " << frame;
                ++k;
            }
            EndArmsFrame(&alone);
        }
    }
}

TEST(ArmSolver, TheSamePostureWhereverThePersonStandsGivesTheSameWords)
{
    // Turned 25 and -40 degrees, 0.8 m off centre, the sensor tilted 15
    // degrees with its floor plane: words 15 to 20 within a tenth.
    struct Placement {
        double yaw, shift, tilt;
    } const placements[] = {{25.0, 0.8, 0.0}, {-40.0, -0.8, 0.0}, {0.0, 0.0, 15.0}, {25.0, 0.8, -15.0}};
    for (const Placement& place : placements) {
        ArmSolverState square, moved;
        for (int frame = 0; frame < 120; ++frame) {
            SkeletonData body = Person(3);
            const double t = frame / 30.0;
            PlaceModelArm(&body, true, 60.0 * std::sin(t), 70.0 + 50.0 * std::sin(1.7 * t), 50.0);
            PlaceModelArm(&body, false, 40.0 * std::cos(t), 100.0 + 40.0 * std::cos(1.3 * t), 20.0);
            SkeletonData turned = body;
            const double cy = std::cos(place.yaw * kDegree), sy = std::sin(place.yaw * kDegree);
            const double cp = std::cos(place.tilt * kDegree), sp = std::sin(place.tilt * kDegree);
            for (Vector4& joint : turned.jointPositions) {
                const double x = joint.x, z = joint.z - 2.5;
                const double tx = cy * x + sy * z + place.shift, tz = -sy * x + cy * z + 2.5;
                joint = {static_cast<float>(tx), static_cast<float>(cp * joint.y + sp * tz),
                         static_cast<float>(-sp * joint.y + cp * tz), 1.0f};
            }
            const Vector4 floor = {0.0f, static_cast<float>(cp), static_cast<float>(-sp), 0.85f};
            const Words expected = SolveFrame(&square, body, 33u * frame);
            BeginArmsFrame(&moved, 33u * frame);
            PoseAngles angles = {};
            SolveBodyArms(Solving(), &moved, turned, floor, false, &angles);
            EndArmsFrame(&moved);
            for (int w = 15; w <= 20; ++w)
                EXPECT_NEAR(static_cast<int>(10.0f * angles.armDegrees[w - 15]), expected.w[w], 1)
                    << "word " << w << ", frame " << frame << ", turned " << place.yaw << ", tilted " << place.tilt;
        }
    }
}

TEST(ArmSolver, OffItLeavesTheAnglesAlone)
{
    SkeletonData body = Person(1);
    PlaceModelArm(&body, true, 60.0, 40.0, 30.0);
    PoseAngles before = {};
    MeasureBodyPose(PoseSettings(), body.jointPositions, kLevelFloor, 768, 576, false, &before);
    PoseAngles after = before;
    ArmSolverState state;
    SolveBodyArms(PoseSettings(), &state, body, kLevelFloor, false, &after);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof after), 0);
    EXPECT_FALSE(state.tracks[0].used);
}

TEST(ArmSolver, TheSettingIsReadAsTheOtherPoseKeys)
{
    struct Case {
        const char* text;  // nullptr: absent
        bool on;
        const char* problem;
    } const cases[] = {
        {nullptr, false, nullptr}, {"", false, nullptr}, {"0", false, nullptr}, {"1", true, nullptr},
        {"on", false, "[POSE] SOLVE_ARMS: bad value 'on' (0 or 1), 0 used"},
        {"01", false, "[POSE] SOLVE_ARMS: bad value '01' (0 or 1), 0 used"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> problems;
        const PoseSettings settings = PoseSettingsFromKeys(
            [&](const std::string& key, std::string* value) {
                if (key != "SOLVE_ARMS" || !c.text)
                    return false;
                *value = c.text;
                return true;
            },
            &problems);
        const char* shown = c.text ? c.text : "absent";
        EXPECT_EQ(settings.solveArms, c.on) << shown;
        EXPECT_FALSE(settings.bodyFrame || settings.mirror) << shown;
        EXPECT_EQ(problems, c.problem ? std::vector<std::string>{c.problem} : std::vector<std::string>()) << shown;
    }
    EXPECT_TRUE(KnownSettingsKey("POSE", "SOLVE_ARMS"));
    EXPECT_TRUE(KnownSettingsKey("pose", "solve_arms"));
    EXPECT_FALSE(KnownSettingsKey("POSE", "SOLVE_ARM"));
}

namespace {

// The unit vector along (x, y, z), as singles.
Vector4 Direction(double x, double y, double z)
{
    const double length = std::sqrt(x * x + y * y + z * z);
    return {static_cast<float>(x / length), static_cast<float>(y / length), static_cast<float>(z / length), 0.0f};
}

// One body 2.3 m from the sensor, shoulders at x -0.2 and 0.2 m, 0.45 m up,
// the left arm hanging and the right arm straight (upper arm 0.3 m, forearm
// 0.25 m) along the direction (x, y, z).
SkeletonData SidewaysBody(double x, double y, double z)
{
    SkeletonData body = Person(5);
    for (int j = 0; j < JointCount; ++j)
        body.jointPositions[j].z = 2.3f;
    body.jointPositions[ShoulderCenter] = {0.0f, 0.5f, 2.3f, 1.0f};
    body.jointPositions[ShoulderRight] = {0.2f, 0.45f, 2.3f, 1.0f};
    body.jointPositions[ShoulderLeft] = {-0.2f, 0.45f, 2.3f, 1.0f};
    body.jointPositions[HipRight] = {0.1f, -0.05f, 2.3f, 1.0f};
    body.jointPositions[HipLeft] = {-0.1f, -0.05f, 2.3f, 1.0f};
    PlaceArm(&body, false, {0.0f, -1.0f, 0.0f, 0.0f}, {0.0f, -1.0f, 0.0f, 0.0f});
    const double length = std::sqrt(x * x + y * y + z * z);
    const double d[3] = {x / length, y / length, z / length};
    const Vector4 s = body.jointPositions[ShoulderRight];
    const Vector4 e = {static_cast<float>(s.x + 0.3 * d[0]), static_cast<float>(s.y + 0.3 * d[1]),
                       static_cast<float>(s.z + 0.3 * d[2]), 1.0f};
    body.jointPositions[ElbowRight] = e;
    body.jointPositions[WristRight] = {static_cast<float>(e.x + 0.25 * d[0]), static_cast<float>(e.y + 0.25 * d[1]),
                                       static_cast<float>(e.z + 0.25 * d[2]), 1.0f};
    return body;
}

double AngleBetween(const Vector4& a, const Vector4& b)
{
    const double dot = static_cast<double>(a.x) * b.x + static_cast<double>(a.y) * b.y + static_cast<double>(a.z) * b.z;
    const double la = std::sqrt(static_cast<double>(a.x) * a.x + static_cast<double>(a.y) * a.y +
                                static_cast<double>(a.z) * a.z);
    const double lb = std::sqrt(static_cast<double>(b.x) * b.x + static_cast<double>(b.y) * b.y +
                                static_cast<double>(b.z) * b.z);
    return std::acos(std::fmax(-1.0, std::fmin(1.0, dot / (la * lb)))) / kDegree;
}

// How near the words' reach comes to the right upper arm u (x, y, z): of
// the two solutions, each clamped into the reach, the nearer.
double BestInReach(const Vector4& u)
{
    const double down = -u.y, forward = -u.z, outward = u.x;
    const double p0 = std::atan2(forward, down) / kDegree;
    const double b0 = std::asin(std::fmax(-1.0, std::fmin(1.0, outward))) / kDegree;
    double best = 180.0;
    const double solutions[2][2] = {{p0, b0}, {p0 > 0.0 ? p0 - 180.0 : p0 + 180.0, 180.0 - b0}};
    for (const auto& s : solutions) {
        const double p = std::fmax(-90.0, std::fmin(90.0, s[0]));
        const double b = std::fmax(10.0, std::fmin(150.0, s[1]));
        best = std::fmin(best, AngleBetween(Along(p, b, true), u));
    }
    return best;
}

}  // namespace

TEST(ArmSolver, AnArmTurnedOutSidewaysThenRaisedStaysWithTheArm)
{
    // The right arm turns from pointing at the sensor to straight out
    // sideways, 3 degrees a frame over 31 frames, then rises 0.6 degrees a
    // frame over 31 more, a little forward (and, the second time, with no
    // forward part at all, where the pitch's two bounds are equally far).
    // Near straight out sideways the pitch has to come round from forward
    // (90) to the frontal plane: on every frame the robot's upper arm stays
    // within the slack (5 degrees, 5.5 with the words' tenths) of the best
    // the reach allows, and no word moves by more than 10 degrees a frame.
    for (double forward : {0.03, 0.0}) {
        ArmSolverState state;
        Words last;
        double worst = 0.0;
        for (int frame = 0; frame < 62; ++frame) {
            double x, y, z;
            if (frame <= 30) {
                x = std::sin(3.0 * frame * kDegree);
                y = 0.0;
                z = -std::cos(3.0 * frame * kDegree);
            } else {
                const double a = 0.6 * (frame - 31) * kDegree;
                x = std::cos(a);
                y = std::sin(a);
                z = -forward;
            }
            const SkeletonData body = SidewaysBody(x, y, z);
            const Words words = SolveFrame(&state, body, 33u * frame);
            const Vector4 u = Direction(x, y, z);
            const double off = AngleBetween(RobotRightArm(words.w).upperArm, u) - BestInReach(u);
            worst = std::fmax(worst, off);
            EXPECT_LE(off, 5.5) << "forward " << forward << ", frame " << frame << ": w15 " << words.w[15]
                                << ", w16 " << words.w[16];
            for (int w = 15; w <= 20 && frame > 0; ++w)
                EXPECT_LE(std::abs(words.w[w] - last.w[w]), 100)
                    << "forward " << forward << ", frame " << frame << ", word " << w << ": " << last.w[w] << " -> "
                    << words.w[w];
            last = words;
        }
        RecordProperty(forward > 0.0 ? "worst_forward" : "worst_level", std::to_string(worst));
    }
}

TEST(ArmSolver, AShoulderNotTrackedLeavesTheFramesTurnAsItWas)
{
    // The right arm straight out sideways, rising half a degree a frame;
    // from frame 5 (or from the first) the left shoulder is not tracked and
    // reported at the sensor's origin, guessed 0.3 m too far forward, or
    // tracked with a coordinate that is not finite. The frame keeps the turn
    // of the last frame with both shoulders tracked (before any, none), and
    // the right arm, whose joints are all tracked, is still solved: in the
    // frontal plane (w15 0), rising (w16 -5 a frame). The left arm's words
    // hold.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        int32_t state;
        Vector4 at;
        int from;
    } const cases[] = {
        {"not tracked, at the origin", JointNotTracked, {0.0f, 0.0f, 0.0f, 0.0f}, 5},
        {"inferred, too far forward", Inferred, {-0.2f, 0.45f, 2.0f, 1.0f}, 5},
        {"not finite", JointTracked, {nan, 0.45f, 2.3f, 1.0f}, 5},
        {"inferred from the first frame", Inferred, {-0.2f, 0.45f, 2.0f, 1.0f}, 0},
    };
    for (const Case& c : cases) {
        ArmSolverState state;
        Words before;
        for (int frame = 0; frame < 20; ++frame) {
            const double rise = 0.5 * frame * kDegree;
            SkeletonData body = SidewaysBody(std::cos(rise), std::sin(rise), 0.0);
            if (frame >= c.from) {
                body.jointStates[ShoulderLeft] = c.state;
                body.jointPositions[ShoulderLeft] = c.at;
            }
            const Words words = SolveFrame(&state, body, 33u * frame);
            EXPECT_NEAR(words.w[15], 0, 5) << c.what << ", frame " << frame;
            EXPECT_NEAR(words.w[16], -5 * frame, 5) << c.what << ", frame " << frame;
            if (frame == c.from - 1)
                before = words;
            for (int w = 18; w <= 20 && c.from > 0 && frame >= c.from; ++w)
                EXPECT_EQ(words.w[w], before.w[w]) << c.what << ", frame " << frame << ", word " << w;
        }
    }
}

TEST(ArmSolver, AnArmAcrossTheBodyStaysWithinTheSlackOfTheNearerSolution)
{
    // The right arm swipes from pointing at the sensor to straight across
    // the body, beyond the abduction's reach (the nearest arm the reach
    // allows is 80 degrees or more away), then sinks a little and swings
    // back there. Where the abduction is held at a bound, the pitch's slack
    // is the arm's distance from the nearer solution: within 5 degrees more.
    ArmSolverState state;
    for (int frame = 0; frame < 70; ++frame) {
        const double k = frame <= 30 ? 0.0 : std::fmin(1.0, (frame - 30) / 20.0);
        const double x = frame <= 30 ? -std::sin(3.0 * frame * kDegree) : -1.0;
        const double y = -0.13 * k;
        const double z = frame <= 30 ? -std::cos(3.0 * frame * kDegree) : 0.13 * k;
        const Words words = SolveFrame(&state, SidewaysBody(x, y, z), 33u * frame);
        const Vector4 u = Direction(x, y, z);
        EXPECT_LE(AngleBetween(RobotRightArm(words.w).upperArm, u) - BestInReach(u), 5.5)
            << "frame " << frame << ": w15 " << words.w[15] << ", w16 " << words.w[16];
    }
}
