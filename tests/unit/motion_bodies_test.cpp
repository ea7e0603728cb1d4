// The motion stage on whole bodies, measured as the program measures them:
// a bad coordinate that never sticks, a speed limit that holds for the
// frames the robot gets (across absences, new ids and other people), slow
// limits and long gaps, arms raised sideways, and seated stretches.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "pose/motion_stage.h"
#include "pose/servo_fit.h"

namespace {

constexpr double kDegree = 3.14159265358979 / 180.0;

// A person facing the sensor 2 m away. Each arm is raised sideways by its
// angle from hanging (0 down, 90 horizontal, 180 above the head), its elbow
// the given metres behind the shoulder, the forearm bent by elbow degrees
// in the frontal plane.
struct Pose {
    double rightRaise = 10, leftRaise = 10;
    double rightBehind = 0, leftBehind = 0;
    double rightElbow = 20, leftElbow = 20;
    double headLean = 0;
    double rightKnee = 0, leftKnee = 0;  // thigh raised sideways, degrees
};

void Arm(Vector4* joints, JointIndex shoulder, JointIndex elbow, JointIndex wrist, double side, double raise,
         double behind, double bend)
{
    const Vector4 s = joints[shoulder];
    const double a = raise * kDegree;
    joints[elbow] = {static_cast<float>(s.x + side * 0.28 * std::sin(a)), static_cast<float>(s.y - 0.28 * std::cos(a)),
                     static_cast<float>(s.z + behind), 1.0f};
    const double f = (raise + bend) * kDegree;
    const Vector4 e = joints[elbow];
    joints[wrist] = {static_cast<float>(e.x + side * 0.25 * std::sin(f)), static_cast<float>(e.y - 0.25 * std::cos(f)),
                     e.z, 1.0f};
}

void Body(const Pose& p, Vector4 joints[JointCount])
{
    for (int j = 0; j < JointCount; ++j)
        joints[j] = {0.0f, 0.0f, 2.0f, 1.0f};
    const double lean = p.headLean * kDegree;
    joints[HipCenter] = {0.0f, -0.1f, 2.0f, 1.0f};
    joints[Spine] = {0.0f, 0.15f, 2.0f, 1.0f};
    joints[ShoulderCenter] = {0.0f, 0.45f, 2.0f, 1.0f};
    joints[Head] = {static_cast<float>(0.2 * std::sin(lean)), static_cast<float>(0.45 + 0.2 * std::cos(lean)), 2.0f, 1.0f};
    joints[ShoulderRight] = {0.18f, 0.42f, 2.0f, 1.0f};
    joints[ShoulderLeft] = {-0.18f, 0.42f, 2.0f, 1.0f};
    Arm(joints, ShoulderRight, ElbowRight, WristRight, 1.0, p.rightRaise, p.rightBehind, p.rightElbow);
    Arm(joints, ShoulderLeft, ElbowLeft, WristLeft, -1.0, p.leftRaise, p.leftBehind, p.leftElbow);
    joints[HipRight] = {0.1f, -0.15f, 2.0f, 1.0f};
    joints[HipLeft] = {-0.1f, -0.15f, 2.0f, 1.0f};
    const double kr = p.rightKnee * kDegree, kl = p.leftKnee * kDegree;
    joints[KneeRight] = {static_cast<float>(0.1 + 0.45 * std::sin(kr)), static_cast<float>(-0.15 - 0.45 * std::cos(kr)),
                         2.0f, 1.0f};
    joints[KneeLeft] = {static_cast<float>(-0.1 - 0.45 * std::sin(kl)), static_cast<float>(-0.15 - 0.45 * std::cos(kl)),
                        2.0f, 1.0f};
    joints[AnkleRight] = {0.1f, -1.0f, 2.0f, 1.0f};
    joints[AnkleLeft] = {-0.1f, -1.0f, 2.0f, 1.0f};
}

// One body of one frame, as the program feeds the stage.
struct Shot {
    Vector4 joints[JointCount];
    uint32_t id = 7;
    bool seated = false;
};

Shot ShotOf(const Pose& pose, uint32_t id = 7, bool seated = false)
{
    Shot shot;
    Body(pose, shot.joints);
    shot.id = id;
    shot.seated = seated;
    return shot;
}

// Frames of bodies, each with its stamp; an empty frame is nobody in view.
struct Frame {
    uint64_t stampMs;
    std::vector<Shot> bodies;
};

struct Delivered {
    uint64_t stampMs;
    uint32_t id;
    ServoFrame frame;
};

// Every body's frame is delivered and limited against the frame delivered
// before it, whoever's it was: with FOLLOW the stage does the same, FOLLOW
// only choosing which bodies are delivered.
std::vector<Delivered> RunStage(const MotionSettings& settings, const std::vector<Frame>& frames, double rate = 1.0)
{
    MotionState state;
    const ServoFit fit = {};
    PoseAngles angles = {};
    std::vector<Delivered> out;
    for (const Frame& f : frames) {
        BeginMotionFrame(&state, f.stampMs, rate);
        for (const Shot& body : f.bodies) {
            ScreenPoint points[JointCount];
            for (int j = 0; j < JointCount; ++j)
                points[j] = SkeletonToScreen(body.joints[j], 640, 480);
            MeasurePoseAngles(points, body.joints, body.seated, &angles);
            out.push_back({f.stampMs, body.id,
                           RobotServoFrame(settings, &state, fit, body.id, angles, body.seated, 30)});
        }
        EndMotionFrame(&state);
    }
    return out;
}

MotionSettings Stage()
{
    MotionSettings s;
    s.enabled = true;
    return s;
}

// A person moving everything at once, smoothly, frame i of a run.
Pose Moving(int i)
{
    Pose p;
    p.rightRaise = 30 + 25 * std::sin(i * 0.07);
    p.leftRaise = 40 + 30 * std::sin(i * 0.05 + 1);
    p.rightBehind = -0.05 - 0.04 * std::sin(i * 0.03);
    p.leftBehind = -0.06;
    p.rightElbow = 40 + 30 * std::sin(i * 0.09);
    p.leftElbow = 60 + 20 * std::sin(i * 0.04);
    p.headLean = 10 * std::sin(i * 0.06);
    p.rightKnee = 10 + 8 * std::sin(i * 0.05);
    p.leftKnee = 12 + 6 * std::sin(i * 0.08);
    return p;
}

int Word(const Delivered& d, int word)
{
    return ServoFrameWord(d.frame, word);
}

TEST(MotionBodies, ABadCoordinateNeverSticks)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        JointIndex joint;
        int axis;  // 0 x, 1 y, 2 z
        float value;
        std::vector<int> words;  // the channels measured from that joint
    };
    const Case cases[] = {
        {ElbowRight, 1, nan, {15, 16, 17}},
        {WristLeft, 0, inf, {20}},
        {KneeRight, 2, nan, {1, 5}},
        {ShoulderLeft, 2, -inf, {11, 18, 19, 20}},
        {Head, 0, nan, {12}},
    };
    const int frames = 90;
    const int bad = 20;
    std::vector<Frame> clean;
    for (int i = 0; i < frames; ++i)
        clean.push_back({1000 + 33u * i, {ShotOf(Moving(i))}});
    const std::vector<Delivered> expected = RunStage(Stage(), clean);
    for (const Case& c : cases) {
        std::vector<Frame> broken = clean;
        Vector4& joint = broken[bad].bodies[0].joints[c.joint];
        (c.axis == 0 ? joint.x : c.axis == 1 ? joint.y : joint.z) = c.value;
        const std::vector<Delivered> got = RunStage(Stage(), broken);
        ASSERT_EQ(got.size(), expected.size());
        for (int word : c.words) {
            EXPECT_EQ(Word(got[bad], word), Word(got[bad - 1], word))
                << "joint " << c.joint << ": word " << word << " keeps its value in the bad frame";
        }
        for (int i = bad + 30; i < frames; ++i) {
            for (int word = 1; word <= 20; ++word)
                EXPECT_LE(std::abs(Word(got[i], word) - Word(expected[i], word)), 1)
                    << "joint " << c.joint << ", frame " << i << ", word " << word;
        }
    }
}

// The largest step of any channel between two frames the robot gets, over
// the limit times the time between their deliveries (the stamps' step, at
// most 1 s, divided by the rate), in tenths.
double WorstExcess(const std::vector<Delivered>& out, double perSecond, double rate = 1.0)
{
    double worst = -1e9;
    for (size_t i = 1; i < out.size(); ++i) {
        const double dt = std::min(1.0, (out[i].stampMs - out[i - 1].stampMs) / 1000.0) / rate;
        for (int word = 1; word <= 20; ++word) {
            const double step = std::abs(Word(out[i], word) - Word(out[i - 1], word));
            worst = std::max(worst, step - 10.0 * perSecond * dt);
        }
    }
    return worst;
}

TEST(MotionBodies, TheSpeedLimitHoldsForWhatTheRobotGets)
{
    // One person at a time: arms down, then raised; a dropped frame, a new
    // tracking id, another person in another slot, a return after 2 s.
    Pose down;
    Pose up;
    up.rightRaise = 80;
    up.leftRaise = 100;
    up.rightElbow = 90;
    up.headLean = 30;
    up.rightKnee = 25;
    std::vector<Frame> frames;
    uint64_t t = 1000;
    auto add = [&](const Pose& p, uint32_t id, int count) {
        for (int k = 0; k < count; ++k, t += 33)
            frames.push_back({t, {ShotOf(p, id)}});
    };
    add(down, 1, 20);
    frames.push_back({t, {}});  // the body missing from one frame
    t += 33;
    add(up, 1, 10);
    add(down, 2, 10);  // a new tracking id
    add(up, 3, 10);    // another person (the slot does not matter to the stage)
    t += 2000;         // nobody for 2 s
    add(down, 3, 10);
    MotionSettings settings = Stage();
    settings.maxSpeed = 60.0;
    EXPECT_LE(WorstExcess(RunStage(settings, frames), 60.0), 2.0);
    // Two people at once without FOLLOW: the frames of one sensor frame
    // reach the robot at the same moment, so the robot's whole stream holds,
    // and each person's own frames with it.
    std::vector<Frame> two;
    for (int i = 0; i < 30; ++i)
        two.push_back({1000 + 33u * i, {ShotOf(i < 15 ? down : up, 4), ShotOf(i < 10 ? up : down, 5)}});
    const std::vector<Delivered> both = RunStage(settings, two);
    EXPECT_LE(WorstExcess(both, 60.0), 2.0) << "two at once";
    for (uint32_t id : {4u, 5u}) {
        std::vector<Delivered> own;
        for (const Delivered& d : both)
            if (d.id == id)
                own.push_back(d);
        EXPECT_LE(WorstExcess(own, 60.0), 2.0) << "person " << id;
    }
}

// One person in view at a time: whoever comes into view, also a person
// coming back within a second, whose smoothing goes on from where it was,
// moves the robot from the last frame it got, never from their own.
TEST(MotionBodies, APersonComingBackStartsFromTheRobotsLastFrame)
{
    Pose down;
    Pose up;
    up.rightRaise = 100;
    up.leftRaise = 100;
    up.rightElbow = 90;
    up.leftElbow = 90;
    up.headLean = 30;
    std::vector<Frame> back;  // id 1 arms down, id 2 arms raised for half a second, id 1 again
    for (int i = 0; i < 75; ++i)
        back.push_back({1000 + 33u * i, {ShotOf(i >= 30 && i < 45 ? up : down, i >= 30 && i < 45 ? 2 : 1)}});
    std::vector<Frame> cycling;  // ids 1, 2, 3 one a frame, each in a posture of its own
    for (int i = 0; i < 90; ++i) {
        Pose p = i % 3 == 0 ? down : i % 3 == 1 ? up : Moving(i);
        cycling.push_back({1000 + 33u * i, {ShotOf(p, 1 + i % 3)}});
    }
    struct Case {
        const char* what;
        const std::vector<Frame>* frames;
        double rate;
    } const cases[] = {
        {"id 1 back after id 2", &back, 1.0},
        {"ids cycling 1, 2, 3", &cycling, 1.0},
        {"ids cycling 1, 2, 3 at rate 3", &cycling, 3.0},
    };
    MotionSettings settings = Stage();
    settings.maxSpeed = 60.0;
    for (const Case& c : cases) {
        const std::vector<Delivered> out = RunStage(settings, *c.frames, c.rate);
        EXPECT_LE(WorstExcess(out, 60.0, c.rate), 2.0) << c.what;
    }
}

TEST(MotionBodies, ASlowLimitMovesAtTheLimit)
{
    // The head turns at 1 degree a second; limited to 2, it follows.
    MotionSettings settings = Stage();
    settings.maxSpeed = 2.0;
    std::vector<Frame> frames;
    for (int i = 0; i < 300; ++i) {
        Pose p;
        p.headLean = i / 30.0;
        frames.push_back({1000 + 33u * i, {ShotOf(p)}});
    }
    const std::vector<Delivered> out = RunStage(settings, frames);
    const std::vector<Delivered> free = RunStage(Stage(), frames);
    for (size_t i = 0; i < out.size(); ++i)
        EXPECT_LE(std::abs(Word(out[i], 12) - Word(free[i], 12)), 30) << "frame " << i;
    // At 2 degrees a second a 20 degree turn takes 10 s, not forever.
    MotionSettings slow = Stage();
    slow.maxSpeed = 2.0;
    std::vector<Frame> turn;
    for (int i = 0; i < 200; ++i) {
        Pose p;
        p.headLean = i == 0 ? 0 : 20;
        turn.push_back({1000 + 33u * i, {ShotOf(p)}});
    }
    const std::vector<Delivered> turned = RunStage(slow, turn);
    const double seconds = (turned[150].stampMs - turned[0].stampMs) / 1000.0;
    EXPECT_NEAR(std::abs(Word(turned[150], 12) - Word(turned[0], 12)), 20.0 * seconds, 2.0);
}

TEST(MotionBodies, ALongerGapNeverAllowsLess)
{
    MotionSettings settings = Stage();
    settings.maxSpeed = 100.0;
    Pose down;
    Pose up;
    up.headLean = 80;
    const auto stepAfter = [&](uint64_t gap) {
        const std::vector<Frame> frames = {{1000, {ShotOf(down)}}, {1000 + gap, {ShotOf(up)}}};
        const std::vector<Delivered> out = RunStage(settings, frames);
        return std::abs(Word(out[1], 12) - Word(out[0], 12));
    };
    int last = 0;
    for (uint64_t gap : {33u, 100u, 133u, 500u, 999u}) {
        const int step = stepAfter(gap);
        EXPECT_GE(step, last) << "gap " << gap << " ms";
        last = step;
    }
    // A step of the stamps of a second or more is one frame period of the
    // frame clock, which is how dantrel-play delivers it: the limit holds for
    // what the robot gets.
    EXPECT_EQ(stepAfter(1000), stepAfter(33));
    EXPECT_EQ(stepAfter(3000), stepAfter(33));
}

// The stage's time is dantrel-play's: stamps that do not step by 1 to 999 ms
// (all zero, repeated, of the old layout with the frame number first) count
// one frame period each, divided by the rate as the schedule divides it.
TEST(MotionBodies, UnusableStampsStepByAFramePeriodAtTheRate)
{
    MotionSettings settings = Stage();
    settings.maxSpeed = 60.0;  // 2 degrees a frame period
    Pose down;
    Pose up;
    up.headLean = 80;
    struct Case {
        const char* what;
        uint64_t first, step;
        double rate;
        int tenths;  // the largest step a frame may take
    } const cases[] = {
        {"all zero", 0, 0, 1.0, 20},
        {"all zero, at rate 4", 0, 0, 4.0, 5},
        {"the old layout: 2^32 ms a frame", 5ull << 32, 1ull << 32, 1.0, 20},
        {"good stamps, at rate 4", 1000, 33, 4.0, 5},
    };
    for (const Case& c : cases) {
        std::vector<Frame> frames;
        for (uint64_t i = 0; i < 40; ++i)
            frames.push_back({c.first + i * c.step, {ShotOf(i < 5 ? down : up)}});
        const std::vector<Delivered> out = RunStage(settings, frames, c.rate);
        int largest = 0;
        for (size_t i = 1; i < out.size(); ++i)
            largest = std::max(largest, std::abs(Word(out[i], 12) - Word(out[i - 1], 12)));
        EXPECT_LE(largest, c.tenths) << c.what;
        EXPECT_GE(largest, c.tenths - 1) << c.what << ": the limit is reached";
    }
}

// Word 15 or 18 through a run of an arm raised sideways and down again.
std::vector<int> Sideways(double behind, double noise, bool right)
{
    std::vector<Frame> frames;
    uint64_t t = 1000;
    unsigned seed = 12345;
    auto jitter = [&]() {
        seed = seed * 1103515245u + 12345u;
        return noise * (static_cast<double>((seed >> 8) % 2001) / 1000.0 - 1.0);
    };
    for (int i = 0; i <= 340; ++i, t += 33) {
        const double raise = i <= 170 ? i : 340 - i;  // up to 170 degrees and down
        Pose p;
        p.rightRaise = p.leftRaise = raise;
        p.rightBehind = behind + jitter();
        p.leftBehind = behind + jitter();
        frames.push_back({t, {ShotOf(p)}});
    }
    std::vector<int> words;
    for (const Delivered& d : RunStage(Stage(), frames))
        words.push_back(right ? Word(d, 15) : Word(d, 18));
    return words;
}

TEST(MotionBodies, ASidewaysArmKeepsItsPitch)
{
    for (double behind : {0.0, 0.01, 0.02, 0.03}) {
        for (double noise : {0.0, 0.012}) {
            for (bool right : {true, false}) {
                const std::vector<int> words = Sideways(behind, noise, right);
                for (size_t i = 0; i < words.size(); ++i) {
                    // Word 18 is the left arm's pitch mirrored.
                    const int forward = right ? words[i] : -words[i];
                    EXPECT_GE(forward, -450) << "behind " << behind << " noise " << noise << " right " << right
                                             << " frame " << i;
                    if (i > 0) {
                        EXPECT_LT(std::abs(words[i] - words[i - 1]), 1200) << "no flip, frame " << i;
                    }
                }
            }
        }
    }
    // An upper arm swung 60 degrees back, below the shoulder, keeps its
    // backward pitch.
    std::vector<Frame> frames;
    for (int i = 0; i <= 60; ++i) {
        Pose p;
        Shot shot = ShotOf(p);
        const double a = i * kDegree;
        const Vector4 s = shot.joints[ShoulderRight];
        shot.joints[ElbowRight] = {s.x, static_cast<float>(s.y - 0.28 * std::cos(a)),
                                   static_cast<float>(s.z + 0.28 * std::sin(a)), 1.0f};
        const Vector4 e = shot.joints[ElbowRight];
        shot.joints[WristRight] = {e.x, e.y - 0.25f, e.z, 1.0f};
        frames.push_back({1000 + 33u * i, {shot}});
    }
    for (int k = 0; k < 30; ++k)
        frames.push_back({frames.back().stampMs + 33, {frames.back().bodies[0]}});
    const std::vector<Delivered> out = RunStage(Stage(), frames);
    EXPECT_LE(Word(out.back(), 15), -500);
}

// An arm raised sideways just below the horizontal swings back out of the
// frontal plane, to 30 degrees behind it, and forward again: its pitch word
// passes from the forward branch to the backward pitch gradually, over the
// band's edge from 12 to 18 degrees, never in one frame (without smoothing,
// which would hide a leap).
TEST(MotionBodies, AnArmLeavingTheSidewaysBandTurnsGradually)
{
    MotionSettings settings = Stage();
    settings.minCutoff = 0.0;
    std::vector<Frame> frames;
    for (int i = 0; i <= 120; ++i) {
        const double degrees = 30.0 * (i <= 60 ? i : 120 - i) / 60.0;  // half a degree a frame
        Pose p;
        p.rightRaise = p.leftRaise = 85;
        p.rightBehind = p.leftBehind = 0.28 * std::sin(degrees * kDegree);
        frames.push_back({1000 + 33u * i, {ShotOf(p)}});
    }
    const std::vector<Delivered> out = RunStage(settings, frames);
    for (int word : {15, 18}) {
        int largest = 0;
        for (size_t i = 1; i < out.size(); ++i)
            largest = std::max(largest, std::abs(Word(out[i], word) - Word(out[i - 1], word)));
        EXPECT_LT(largest, 300) << "word " << word << ": at most 30 degrees a frame";
        EXPECT_GT(std::abs(Word(out[0], word) - Word(out[60], word)), 600) << "word " << word << ": it does turn back";
    }
}

TEST(MotionBodies, StandingChannelsStartAfreshAfterASeatedStretch)
{
    // Standing, a seated stretch, standing again with the knees raised:
    // from the first standing frame on channels 1, 5, 6, 10 and 11 are
    // those of the standing remainder alone.
    std::vector<Frame> frames;
    std::vector<Frame> remainder;
    for (int i = 0; i < 60; ++i) {
        Pose p = Moving(i);
        const bool seated = i >= 20 && i < 35;
        if (i >= 35) {
            p.rightKnee = 28;
            p.leftKnee = 26;
        }
        Shot shot = ShotOf(p, 7, seated);
        // Turn the shoulders so that channel 11 is away from its middle.
        if (!seated) {
            shot.joints[ShoulderRight].z -= 0.08f;
            shot.joints[ShoulderLeft].z += 0.08f;
        }
        frames.push_back({1000 + 33u * i, {shot}});
        if (i >= 35)
            remainder.push_back(frames.back());
    }
    const std::vector<Delivered> out = RunStage(Stage(), frames);
    const std::vector<Delivered> alone = RunStage(Stage(), remainder);
    for (size_t k = 0; k < alone.size(); ++k) {
        for (int word : {1, 5, 6, 10, 11}) {
            EXPECT_EQ(Word(out[35 + k], word), Word(alone[k], word)) << "frame " << 35 + k << ", word " << word;
        }
    }
}

}  // namespace
