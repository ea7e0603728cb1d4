// The motion stage: today's frames with every part off, a straight arm that
// stays straight, gates that do not chatter, a speed limit that holds,
// state kept per person by tracking id, and its settings with their
// reports.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pose/motion_stage.h"
#include "pose/servo_fit.h"

namespace {

constexpr float kPi = 3.14159265f;

// The speed limit is not touched here, so a test built on this has no limit unless it sets
// maxSpeed itself. The byte-for-byte test relies on that default leaving every frame as it is.
MotionSettings AllOff()
{
    MotionSettings s;
    s.enabled = true;
    s.continuous = false;
    s.gateHysteresis = 0.0;
    s.minCutoff = 0.0;
    return s;
}

// A false or zero argument leaves that part off, so a test sees the effect of one part without the
// others blurring it. Only(true, 0, 0), for instance, has the continuous mapping but neither
// hysteresis nor smoothing.
MotionSettings Only(bool continuous, double hysteresis, double minCutoff)
{
    MotionSettings s = AllOff();
    s.continuous = continuous;
    s.gateHysteresis = hysteresis;
    s.minCutoff = minCutoff;
    return s;
}

// Arms hanging down, the head upright, standing straight.
PoseAngles Rest()
{
    // The neutral pose for the tests below. A head lean of pi comes out as 0 on word 12, and a
    // smaller angle raises the word. Both upper arm pitches at -pi/2 give t = 0 degrees, well
    // under the 45 of the gates, so both gates start open. The shoulder and elbow angles matter
    // too: the gate test tells open from closed only if they give words that differ from the
    // template.
    PoseAngles a = {};
    a.channel[headLean] = kPi;
    a.channel[rightUpperArmPitch] = -kPi / 2;
    a.channel[leftUpperArmPitch] = -kPi / 2;
    a.channel[rightShoulderAngle] = -2.0f;
    a.channel[rightElbowAngle] = -kPi;
    a.channel[leftShoulderAngle] = -2.5f;
    a.channel[leftElbowAngle] = -1.0f;
    a.channel[shoulderYaw] = kPi / 2;
    return a;
}

// Runs frames of one person (id 7) through the stage, 33 ms apart.
std::vector<ServoFrame> RunOne(const MotionSettings& settings, const std::vector<PoseAngles>& angles,
                               bool seated = false)
{
    MotionState state;
    std::vector<ServoFrame> out;
    uint64_t stamp = 1000;
    for (const PoseAngles& a : angles) {
        BeginMotionFrame(&state, stamp);
        ServoFrame frame = MotionServoFrame(settings, &state, 7, a, seated, 30);
        LimitMotionSpeed(settings, &state, &frame);
        out.push_back(frame);
        EndMotionFrame(&state);
        stamp += 33;
    }
    return out;
}

bool SameBytes(const ServoFrame& a, const ServoFrame& b)
{
    // Compares the whole encoded frame, so a difference outside the twenty channel words also
    // counts.
    return std::memcmp(a.bytes, b.bytes, kServoFrameBytes) == 0;
}

TEST(MotionStage, EveryPartOffGivesTodaysFramesByteForByte)
{
    // Angles around every wrap and branch of the conversion.
    std::vector<PoseAngles> angles;
    const float values[] = {-6.2f, -kPi, -3.0f, -kPi / 2, -1.5707950592041015625f, -0.2f, 0.0f,
                            0.2f,  1.0f,  kPi / 2,  3.0f,  kPi,  6.0f};
    for (float v : values) {
        PoseAngles a = {};
        // Every third channel gets v and the others -v/2, so one value tests two places at once: v
        // = pi gives pi on channels 0, 3, 6 and -pi/2 on the rest. Neighbouring frames are far
        // apart, so state leaking from one frame into the next would show up in the bytes.
        for (int c = 0; c < kServoChannelCount; ++c)
            a.channel[c] = v * (c % 3 == 0 ? 1.0f : -0.5f);
        angles.push_back(a);
        a.channel[rightUpperArmPitch] = -kPi / 2;  // gates open too
        a.channel[leftUpperArmPitch] = -kPi / 2;
        angles.push_back(a);
    }
    // Both body modes run the same angles, each with its own fresh state, because the frame is
    // also built from the seated flag.
    for (bool seated : {false, true}) {
        const std::vector<ServoFrame> out = RunOne(AllOff(), angles, seated);
        for (size_t i = 0; i < angles.size(); ++i)
            EXPECT_TRUE(SameBytes(out[i], MakeServoFrame(angles[i], seated, 30))) << "frame " << i << " seated " << seated;
    }
}

TEST(MotionStage, AStraightArmStaysAtItsStraightBound)
{
    // The elbow's interior angle jitters around pi: today word 17 leaps
    // between 0 and 900 (straight, fully bent); continuous, it stays 0. The
    // same for a knee passing above the hip on word 1.
    std::vector<PoseAngles> angles;
    for (int i = 0; i < 12; ++i) {
        PoseAngles a = Rest();
        const float jitter = (i % 2 ? 1.0f : -1.0f) * 0.02f;
        // Four frames make a cycle: -pi - 0.02, -pi + 0.02, pi - 0.02, pi + 0.02. All are the same
        // straight arm to within 0.02 radians, but their numbers lie a full turn apart, which is
        // what a mapping without memory trips over.
        a.channel[rightElbowAngle] = (i % 4 < 2 ? -kPi : kPi) + jitter;
        // The first two frames, at 0.4 radians (about 23 degrees), tell the stage on which side
        // the knee rises. After that the angle flips between just below pi and just above -pi, and
        // only the remembered side can keep the word at its raised end.
        a.channel[rightThighAngle] = i < 2 ? 0.4f : (i % 2 ? kPi - 0.01f : -kPi + 0.01f);
        angles.push_back(a);
    }
    std::vector<int> today17, today1, stage17, stage1;
    const std::vector<ServoFrame> out = RunOne(Only(true, 0, 0), angles);
    for (size_t i = 0; i < angles.size(); ++i) {
        const ServoFrame plain = MakeServoFrame(angles[i], false, 30);
        today17.push_back(ServoFrameWord(plain, 17));
        today1.push_back(ServoFrameWord(plain, 1));
        stage17.push_back(ServoFrameWord(out[i], 17));
        stage1.push_back(ServoFrameWord(out[i], 1));
    }
    EXPECT_NE(std::count(today17.begin(), today17.end(), 900), 0) << "today's mapping leaps";
    for (size_t i = 0; i < angles.size(); ++i) {
        // The jitter of 0.02 radians is 1.15 degrees, or 11.5 tenths, so 12 is the most an arm
        // this straight may show.
        EXPECT_LE(stage17[i], 12) << "frame " << i;
        if (i >= 2) {
            EXPECT_EQ(stage1[i], 300) << "the knee above the hip stays raised, frame " << i;
        }
    }
    // Shows that the input is hard enough: without the stage, word 1 does drop to 0 on some
    // frames.
    EXPECT_NE(std::count(today1.begin(), today1.end(), 0), 0);
}

TEST(MotionStage, GatesOpenAndCloseOnlyPastTheHysteresis)
{
    // Word 15's t, degrees: the right gate closes at 45 + 6, opens below 45 - 6
    // in two frames in a row, so a single frame's dip leaves it closed.
    struct Step {
        double t;
        bool open;
    };
    const Step steps[] = {{44, true},  {46, true},  {50, true},  {51.5, false}, {44, false}, {40, false},
                          {38.5, false}, {38, true}, {50, true}, {52, false},   {30, false}, {55, false},
                          {30, false}, {30, true}};
    std::vector<PoseAngles> angles;
    for (const Step& s : steps) {
        PoseAngles a = Rest();
        // deg(a) + 90 = t, with deg(a) = a * 180 / P
        a.channel[rightUpperArmPitch] = static_cast<float>((s.t - 90.0) * 3.14159f / 180.0);
        a.channel[leftUpperArmPitch] = a.channel[rightUpperArmPitch];  // word 18's t is then -t
        angles.push_back(a);
    }
    const std::vector<ServoFrame> out = RunOne(Only(false, 6.0, 0), angles);
    const ServoFrameTemplate& base = StandingServoTemplate;
    for (size_t i = 0; i < angles.size(); ++i) {
        const bool rightClosed = ServoFrameWord(out[i], 16) == base.words[16] && ServoFrameWord(out[i], 17) == base.words[17];
        const bool leftClosed = ServoFrameWord(out[i], 19) == base.words[19] && ServoFrameWord(out[i], 20) == base.words[20];
        EXPECT_EQ(!rightClosed, steps[i].open) << "right, step " << i;
        EXPECT_EQ(!leftClosed, steps[i].open) << "left, step " << i;
    }
    // Without hysteresis, today's rule: closed from 45 on.
    const std::vector<ServoFrame> plain = RunOne(Only(false, 0.0, 0), angles);
    EXPECT_EQ(ServoFrameWord(plain[1], 16), base.words[16]);
}

TEST(MotionStage, SmoothingSteadiesNoiseAndFollowsAMove)
{
    // Noise of +-2 degrees on the head, then a turn of 40 degrees.
    std::vector<PoseAngles> angles;
    for (int i = 0; i < 60; ++i) {
        PoseAngles a = Rest();
        // The noise alternates -2, +2 around 0 for 30 frames and then around 40, so the unsmoothed
        // word 12 would swing between about -20 and 20 tenths before the turn.
        const double degrees = (i < 30 ? 0.0 : 40.0) + (i % 2 ? 2.0 : -2.0);
        a.channel[headLean] = static_cast<float>(kPi - degrees * 3.14159 / 180.0);
        angles.push_back(a);
    }
    MotionSettings settings = Only(true, 0, 1.0);
    settings.beta = 0.005;
    const std::vector<ServoFrame> out = RunOne(settings, angles);
    int spread = 0;
    // The first frames are left out because the filter starts at the unsmoothed -2 degrees and
    // needs about half a second to settle towards the middle.
    for (int i = 15; i < 30; ++i)
        spread = std::max(spread, std::abs(ServoFrameWord(out[i], 12)));
    EXPECT_LT(spread, 15) << "at rest within 1.5 degrees (the noise is 2)";
    // The last frame comes about a second after the turn. The tolerance of 2.5 degrees covers
    // remaining lag and noise, but fails a filter too sluggish to follow.
    EXPECT_NEAR(ServoFrameWord(out[59], 12), 400, 25) << "the head got there";
    EXPECT_EQ(ServoFrameWord(out[0], 12), ServoFrameWord(MakeServoFrame(angles[0], false, 30), 12)) << "a first frame as it is";
}

// A channel's filter takes a step faster than its top speed at that speed:
// with the body frame's 45 degrees a frame and a quick speed estimate, a
// sudden turn of the head by 80 degrees never moves its word by 45 degrees
// or more in a frame, while at the 75 a frame of the view it does.
TEST(MotionStage, ATopSpeedOf45AFrameNeverSlamsTheServo)
{
    std::vector<PoseAngles> angles;
    for (int i = 0; i < 30; ++i) {
        PoseAngles a = Rest();
        a.channel[headLean] = static_cast<float>(kPi - (i >= 10 ? 80.0 : 0.0) * 3.14159 / 180.0);
        angles.push_back(a);
    }
    MotionSettings settings = Only(true, 0, 0.5);
    settings.dCutoff = 10.0;
    auto largestStep = [&](double topSpeed) {
        settings.topSpeed = topSpeed;
        const std::vector<ServoFrame> out = RunOne(settings, angles);
        int largest = 0;
        for (size_t i = 1; i < out.size(); ++i)
            largest = std::max(largest, std::abs(ServoFrameWord(out[i], 12) - ServoFrameWord(out[i - 1], 12)));
        EXPECT_NEAR(ServoFrameWord(out.back(), 12), 800, 10) << "the head got there, top speed " << topSpeed;
        return largest;
    };
    EXPECT_LT(largestStep(kSlamFreeDegreesPerSecond), 450);
    EXPECT_GE(largestStep(-1.0), 450);
}

// With a speed cutoff of the gates' own (the body frame's defaults), a gate
// decides on the calm pitch: an upper arm that wavers up past the gate's
// edge for two frames keeps its gate open although its promptly smoothed
// channel passes the edge, and the channel itself is the same as without it.
// The gates decide as with the channels smoothed their way, continuity
// included (an arm swung up past the top, where the pitch wraps).
TEST(MotionStage, TheGatesDecideOnTheirOwnCalmPitch)
{
    MotionSettings prompt = Only(true, 16.0, 1.1);
    prompt.beta = 0.02;
    prompt.dCutoff = 10.0;
    prompt.topSpeed = kSlamFreeDegreesPerSecond;
    MotionSettings calmGates = prompt;
    calmGates.gateDCutoff = 0.55;
    const ServoFrameTemplate& base = StandingServoTemplate;
    auto closed = [&](const ServoFrame& f) {
        return ServoFrameWord(f, 16) == base.words[16] && ServoFrameWord(f, 17) == base.words[17];
    };
    auto pitched = [](double t) {  // word 15's t, degrees; the arm well behind the frontal plane
        PoseAngles a = Rest();
        a.channel[rightUpperArmPitch] = static_cast<float>((t - 90.0) * 3.14159 / 180.0);
        a.armBehind[0] = 0.5f;
        return a;
    };

    std::vector<PoseAngles> waver;
    for (int i = 0; i < 40; ++i)
        waver.push_back(pitched(i == 20 || i == 21 ? 70.0 : 30.0));
    const std::vector<ServoFrame> alike = RunOne(prompt, waver);
    const std::vector<ServoFrame> apart = RunOne(calmGates, waver);
    int passed = 0, closedAlike = 0;
    for (size_t i = 0; i < waver.size(); ++i) {
        passed += ServoFrameWord(apart[i], 15) > 610;
        closedAlike += closed(alike[i]);
        EXPECT_FALSE(closed(apart[i])) << "frame " << i;
        EXPECT_EQ(ServoFrameWord(apart[i], 15), ServoFrameWord(alike[i], 15)) << "frame " << i;
    }
    EXPECT_GT(passed, 0) << "the channel passes the edge (45 + 16)";
    EXPECT_GT(closedAlike, 0) << "on the channel's own pitch the gate flicks shut";

    // Up from hanging, past the top (t 180, where the measured pitch wraps to
    // -180) and back, wavering near the gate's edges; then a quick raise and
    // a frame's glitch of the sensor about half a turn from both the prompt
    // channel (33 degrees) and the calm pitch (27), which continuity takes
    // the other way round for each: up, past the gate's edge, from the
    // channel's value; down from the calm one's.
    std::vector<PoseAngles> swing;
    for (int i = 0; i <= 120; ++i) {
        const double up = i <= 60 ? i * 4.0 : (120 - i) * 4.0;
        const double t = -60.0 + up + (i % 3 == 0 ? 6.0 : -3.0);
        swing.push_back(pitched(t > 180.0 ? t - 360.0 : t));
    }
    for (double t : {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 20.0, 40.0, 210.0 - 360.0, 45.0, 45.0, 45.0})
        swing.push_back(pitched(t));
    MotionSettings calm = Only(true, 16.0, 1.1);
    calm.beta = 0.02;
    calm.dCutoff = 0.55;
    const std::vector<ServoFrame> asCalm = RunOne(calm, swing);
    const std::vector<ServoFrame> swung = RunOne(calmGates, swing);
    int changes = 0;
    for (size_t i = 0; i < swing.size(); ++i) {
        EXPECT_EQ(closed(swung[i]), closed(asCalm[i])) << "frame " << i;
        changes += i > 0 && closed(asCalm[i]) != closed(asCalm[i - 1]);
    }
    EXPECT_GE(changes, 2) << "the gate closes and opens again";

    // The gates' own speed cutoff is taken off with the smoothing (MIN_CUTOFF=0).
    MotionSettings plain = calmGates;
    plain.minCutoff = 0.0;
    EXPECT_TRUE(closed(RunOne(plain, waver)[21]));
}

// Solved arm words (pose/arm_solver.h) taken through the stage with its
// defaults: a crossing from one of the solver's solutions to the other swings
// words 15 and 16 by most of their range while the arm barely moves, and no
// word may slam the servo there; the speed's cutoff of the solved arms moves
// nothing else.
TEST(MotionStage, ASolvedArmCrossingItsSolutionsNeverSlamsTheServo)
{
    std::vector<PoseAngles> angles;
    for (int i = 0; i < 40; ++i) {
        PoseAngles a = Rest();
        a.armsSolved = 1;
        const bool crossed = i >= 10;  // forward and up: p 85, b 15 to p -85, b 145
        const float solved[6] = {crossed ? -85.0f : 85.0f, crossed ? -55.0f : 75.0f, 20.0f,
                                 -20.0f, -30.0f, -20.0f};
        std::memcpy(a.armDegrees, solved, sizeof solved);
        a.channel[headLean] = static_cast<float>(kPi - (i >= 10 ? 0.7 : 0.0));  // the head turns too
        angles.push_back(a);
    }
    MotionSettings stage;
    stage.enabled = true;
    MotionSettings solvedArms = stage;
    solvedArms.solvedArmDCutoff = 10.0;
    for (const MotionSettings& settings : {stage, solvedArms}) {
        const std::vector<ServoFrame> out = RunOne(settings, angles);
        for (int i = 1; i < 40; ++i)
            for (int word : {15, 16})
                EXPECT_LT(std::abs(ServoFrameWord(out[i], word) - ServoFrameWord(out[i - 1], word)), 450)
                    << "word " << word << ", frame " << i << ", speed cutoff " << settings.solvedArmDCutoff;
        EXPECT_NEAR(ServoFrameWord(out[39], 15), -850, 30) << "it got there";
        EXPECT_NEAR(ServoFrameWord(out[39], 16), -550, 30) << "it got there";
    }
    const std::vector<ServoFrame> plain = RunOne(stage, angles);
    const std::vector<ServoFrame> cut = RunOne(solvedArms, angles);
    for (int i = 0; i < 40; ++i) {
        for (int word = 1; word < 15; ++word)
            EXPECT_EQ(ServoFrameWord(cut[i], word), ServoFrameWord(plain[i], word)) << "word " << word << ", " << i;
    }
}

TEST(MotionStage, NoChannelMovesFasterThanItsLimit)
{
    MotionSettings settings = AllOff();
    settings.maxSpeed = 90.0;               // 3 degrees a frame at 30 a second
    settings.channelMaxSpeed[12] = 300.0;   // 10 degrees a frame
    settings.channelMaxSpeed[1] = 0.0;      // no limit for this one
    std::vector<PoseAngles> angles;
    for (int i = 0; i < 20; ++i) {
        PoseAngles a = Rest();
        a.channel[headLean] = i < 5 ? kPi : kPi - 1.2f;
        a.channel[rightUpperArmPitch] = i < 5 ? -kPi / 2 : -kPi / 2 + 1.0f;
        a.channel[rightThighAngle] = i < 5 ? 0.0f : 0.5f;
        angles.push_back(a);
    }
    MotionState state;
    std::vector<ServoFrame> out;
    for (int i = 0; i < 20; ++i) {
        const uint64_t stamp = 5000 + 33u * i + (i >= 10 ? 2000 : 0);  // a gap of 2 s before frame 10
        BeginMotionFrame(&state, stamp);
        ServoFrame frame = MotionServoFrame(settings, &state, 3, angles[i], false, 30);
        LimitMotionSpeed(settings, &state, &frame);
        out.push_back(frame);
        EndMotionFrame(&state);
    }
    for (int i = 1; i < 20; ++i) {
        // The time between two frames: the step of their stamps, 33 ms; a
        // step of a second or more counts one frame period, as dantrel-play
        // delivers it, so the 2 s gap allows no more than a frame's step.
        const double dt = i == 10 ? 1.0 / 30.0 : 0.033;
        EXPECT_LE(std::abs(ServoFrameWord(out[i], 15) - ServoFrameWord(out[i - 1], 15)), 900.0 * dt + 1) << i;
        EXPECT_LE(std::abs(ServoFrameWord(out[i], 12) - ServoFrameWord(out[i - 1], 12)), 3000.0 * dt + 1) << i;
    }
    EXPECT_EQ(ServoFrameWord(out[5], 1), ServoFrameWord(MakeServoFrame(angles[5], false, 30), 1)) << "unlimited";
    EXPECT_EQ(ServoFrameWord(out[5], 15) - ServoFrameWord(out[4], 15), 29) << "at the limit: 900 * 0.033 tenths";
    EXPECT_EQ(ServoFrameWord(out[10], 15) - ServoFrameWord(out[9], 15), 30) << "after the gap: 900 / 30 tenths";
}

TEST(MotionStage, EachPersonGetsTheFramesThePersonAloneGets)
{
    // A (id 11) and B (id 22) in every frame, in slots that swap; B leaves
    // for one frame and goes on from where it was. The smoothing, the
    // continuity and the gates are each person's own (the speed limit is
    // the robot's: below).
    MotionSettings settings;
    settings.enabled = true;
    auto person = [](int who, int i) {
        PoseAngles a = Rest();
        a.channel[headLean] = kPi - 0.05f * static_cast<float>(i) * (who ? 1.0f : -1.0f);
        a.channel[rightElbowAngle] = -kPi + (i % 2 ? 0.03f : -0.03f) + 0.02f * who;
        a.channel[rightUpperArmPitch] = -kPi / 2 + 0.04f * static_cast<float>(i % 7) * (who ? 1.0f : 2.0f);
        return a;
    };
    const int frames = 24;
    const int gone = 12;  // B is not in this frame
    MotionState together;
    std::map<int, std::vector<ServoFrame>> both;
    for (int i = 0; i < frames; ++i) {
        BeginMotionFrame(&together, 100 + 33u * i);
        const bool swapped = i % 5 == 0;
        for (int slot = 0; slot < 2; ++slot) {
            const int who = (slot == 0) != swapped ? 0 : 1;
            if (who == 1 && i == gone)
                continue;
            const uint32_t id = who ? 22 : 11;
            both[who].push_back(MotionServoFrame(settings, &together, id, person(who, i), false, 30));
        }
        EndMotionFrame(&together);
    }
    for (int who : {0, 1}) {
        MotionState alone;
        std::vector<ServoFrame> own;
        for (int i = 0; i < frames; ++i) {
            if (who == 1 && i == gone)
                continue;  // the frame without B: B is kept
            BeginMotionFrame(&alone, 100 + 33u * i);
            own.push_back(MotionServoFrame(settings, &alone, 5, person(who, i), false, 30));
            EndMotionFrame(&alone);
        }
        ASSERT_EQ(own.size(), both[who].size());
        for (size_t k = 0; k < own.size(); ++k)
            EXPECT_TRUE(SameBytes(own[k], both[who][k])) << "person " << who << ", frame " << k;
    }
}

TEST(MotionStage, ANewPersonStartsFromTheLastFrameDelivered)
{
    MotionSettings settings = AllOff();
    settings.maxSpeed = 60.0;  // 2 degrees a frame
    PoseAngles down = Rest();
    PoseAngles up = Rest();
    up.channel[headLean] = kPi - 1.0f;  // another head, 57 degrees away
    MotionState state;
    BeginMotionFrame(&state, 0);
    ServoFrame first = MotionServoFrame(settings, &state, 1, down, false, 30);
    LimitMotionSpeed(settings, &state, &first);
    EndMotionFrame(&state);
    BeginMotionFrame(&state, 33);
    ServoFrame next = MotionServoFrame(settings, &state, 2, up, false, 30);  // another person
    LimitMotionSpeed(settings, &state, &next);
    EndMotionFrame(&state);
    EXPECT_EQ(ServoFrameWord(next, 12) - ServoFrameWord(first, 12), 19) << "2 degrees in 33 ms, not 57";
}

// Two bodies with one tracking id in a frame (a damaged recording): the
// first keeps its own state, the second is taken as a first frame and
// leaves nothing behind; both reach the robot at the same moment, so with a
// limit the second gets the first's frame.
TEST(MotionStage, TwoBodiesWithOneIdLeaveTheFirstOneItsOwn)
{
    auto first = [](int i) {
        PoseAngles a = Rest();
        a.channel[headLean] = kPi - 0.04f * static_cast<float>(i);
        a.channel[rightUpperArmPitch] = -kPi / 2 + 0.03f * static_cast<float>(i);
        return a;
    };
    PoseAngles other = Rest();
    other.channel[headLean] = kPi + 0.9f;
    other.channel[rightUpperArmPitch] = 0.4f;
    for (double limit : {0.0, 90.0}) {
        MotionSettings settings;
        settings.enabled = true;
        settings.maxSpeed = limit;
        MotionState twice;
        MotionState alone;
        MotionState fresh;
        for (int i = 0; i < 20; ++i) {
            const uint64_t stamp = 100 + 33u * i;
            BeginMotionFrame(&twice, stamp);
            BeginMotionFrame(&alone, stamp);
            ServoFrame one = MotionServoFrame(settings, &twice, 9, first(i), false, 30);
            LimitMotionSpeed(settings, &twice, &one);
            ServoFrame own = MotionServoFrame(settings, &alone, 9, first(i), false, 30);
            LimitMotionSpeed(settings, &alone, &own);
            EXPECT_TRUE(SameBytes(one, own)) << "limit " << limit << ", frame " << i;
            if (i >= 3) {
                ServoFrame second = MotionServoFrame(settings, &twice, 9, other, false, 30);
                const ServoFrame firstFrame = MotionServoFrame(settings, &fresh, 9, other, false, 30);
                EXPECT_TRUE(SameBytes(second, firstFrame)) << "a first frame, limit " << limit << ", frame " << i;
                LimitMotionSpeed(settings, &twice, &second);
                if (limit > 0.0) {
                    EXPECT_TRUE(SameBytes(second, one)) << "delivered with the first, frame " << i;
                }
                fresh = MotionState();
            }
            EndMotionFrame(&twice);
            EndMotionFrame(&alone);
        }
    }
}

// MAX_SPEED=1 is a third of a tenth a frame: the word, rounded from the
// position carried with its fraction, must still step only towards its
// target when the target turns back or comes to rest on the word.
TEST(MotionStage, TheLimitNeverMovesAWordAwayFromItsTarget)
{
    for (double perSecond : {1.0, 1.7, 4.0}) {
        MotionSettings settings = AllOff();
        settings.maxSpeed = perSecond;
        for (int turn = 1; turn <= 14; ++turn) {
            for (bool toRest : {false, true}) {
                MotionState state;
                int last = 0;
                int target = 0;
                for (int i = 0; i < 40; ++i) {
                    if (i == 1)
                        target = 100;
                    if (i == turn)
                        target = toRest ? last : 0;
                    BeginMotionFrame(&state, 1000 + 33u * i);
                    ServoFrame frame = MakeServoFrame(Rest(), false, 30);
                    SetServoFrameWord(&frame, 12, static_cast<int16_t>(target));
                    LimitMotionSpeed(settings, &state, &frame);
                    EndMotionFrame(&state);
                    const int word = ServoFrameWord(frame, 12);
                    EXPECT_TRUE((word - last) * (target - last) >= 0 && std::abs(word - last) <= std::abs(target - last))
                        << perSecond << " a second, turn at " << turn << (toRest ? " to rest" : " to 0") << ", frame "
                        << i << ": " << last << " -> " << word << " for " << target;
                    last = word;
                }
                EXPECT_EQ(last, target) << perSecond << " a second, turn at " << turn;
            }
        }
    }
}

TEST(MotionSettings, KeysDefaultsAndReports)
{
    struct Case {
        std::map<std::string, std::string> keys;
        bool enabled;
        std::vector<std::string> problems;
    };
    // Reports are compared as a list, so their order counts: it is the fixed order in which the
    // settings are read, not the alphabetical order of the map. A rejected value falls back to its
    // default, or to MAX_SPEED for a single channel, and the stage stays enabled. D_CUTOFF
    // excludes 0, whereas MIN_CUTOFF accepts it as off.
    const std::vector<Case> cases = {
        {{}, false, {}},
        {{{"ENABLED", "0"}, {"BETA", "x"}}, false, {}},  // off: nothing else to report
        {{{"ENABLED", "2"}, {"BETA", "x"}}, false, {"[MOTION] ENABLED: bad value '2' (0 or 1), 0 used"}},
        {{{"ENABLED", "yes"}}, false, {"[MOTION] ENABLED: bad value 'yes' (0 or 1), 0 used"}},
        {{{"ENABLED", "true"}}, false, {"[MOTION] ENABLED: bad value 'true' (0 or 1), 0 used"}},
        {{{"ENABLED", "\xEF\xBC\x91"}}, false, {"[MOTION] ENABLED: bad value '\xEF\xBC\x91' (0 or 1), 0 used"}},
        {{{"ENABLED", ""}}, false, {}},  // empty: as if missing
        {{{"ENABLED", "1"}}, true, {}},
        {{{"ENABLED", "1"}, {"MIN_CUTOFF", "0.8"}, {"BETA", "+0.02"}, {"D_CUTOFF", "2"}, {"GATE_HYSTERESIS", "3"},
          {"MAX_SPEED", "240"}, {"MAX_SPEED_17", "90.5"}, {"CONTINUOUS", "0"}},
         true, {}},
        {{{"ENABLED", "1"}, {"BETA", "abc"}, {"MIN_CUTOFF", "-1"}, {"D_CUTOFF", "0"}, {"GATE_HYSTERESIS", "1e3"},
          {"CONTINUOUS", "yes"}, {"MAX_SPEED_3", "10001"}},
         true,
         {"[MOTION] CONTINUOUS: bad value 'yes' (0 or 1), 1 used",
          "[MOTION] GATE_HYSTERESIS: bad value '1e3' (a number from 0 to 20), 14 used",
          "[MOTION] MIN_CUTOFF: bad value '-1' (a number from 0 to 30), 0.5 used",
          "[MOTION] BETA: bad value 'abc' (a number from 0 to 10), 0.015 used",
          "[MOTION] D_CUTOFF: bad value '0' (a number above 0 to 30), 1 used",
          "[MOTION] MAX_SPEED_3: bad value '10001' (a number from 0 to 10000), MAX_SPEED used"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> problems;
        const MotionSettings s = MotionSettingsFromKeys(
            [&](const std::string& key, std::string* value) {
                // A missing key returns false and leaves the value alone, which is how the reader
                // tells missing from present but empty.
                auto found = c.keys.find(key);
                if (found == c.keys.end())
                    return false;
                *value = found->second;
                return true;
            },
            &problems);
        EXPECT_EQ(s.enabled, c.enabled);
        EXPECT_EQ(problems, c.problems);
    }
    std::vector<std::string> problems;
    const std::map<std::string, std::string> good = {{"ENABLED", "1"}, {"MIN_CUTOFF", "0.8"}, {"BETA", "+0.02"},
                                                     {"MAX_SPEED_17", "90.5"}, {"CONTINUOUS", "0"}};
    const MotionSettings s = MotionSettingsFromKeys(
        [&](const std::string& key, std::string* value) {
            auto found = good.find(key);
            // The assignment runs only if the key was found, and the comma then makes the result
            // true whatever the assignment returns.
            return found != good.end() && (*value = found->second, true);
        },
        &problems);
    EXPECT_DOUBLE_EQ(s.minCutoff, 0.8);
    EXPECT_DOUBLE_EQ(s.beta, 0.02);
    EXPECT_DOUBLE_EQ(s.channelMaxSpeed[17], 90.5);
    // Channel 16 has no key of its own, and -1 marks that; 0 could not, since it means unlimited.
    EXPECT_EQ(s.channelMaxSpeed[16], -1.0);
    EXPECT_FALSE(s.continuous);
}

TEST(MotionSettings, NumbersAreDecimalsOnly)
{
    const struct {
        const char* text;
        bool ok;
        double value;
    } cases[] = {{"0.8", true, 0.8}, {"12", true, 12},   {"+3", true, 3},     {"-1.5", true, -1.5}, {".5", true, 0.5},
                 {"5.", true, 5},    {"007", true, 7},   {"", false, 0},      {".", false, 0},      {"1e3", false, 0},
                 {"0x10", false, 0}, {"1 ", false, 0},   {"2,5", false, 0},   {"nan", false, 0},    {"--1", false, 0},
                 {"1.2.3", false, 0}};
    for (const auto& c : cases) {
        // A value no case expects, so a parser that returns true without writing a result is
        // caught.
        double value = -99;
        EXPECT_EQ(ParseMotionNumber(c.text, &value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(value, c.value) << c.text;
        }
    }
    double value = 0;
    EXPECT_TRUE(ParseMotionNumber("123456789012345678901234567890", &value));
    // Doubles of this size are about 1.8e13 apart, so the tolerance allows a few dozen rounding
    // steps from building the number digit by digit.
    EXPECT_NEAR(value, 1.2345678901234568e29, 1e15);
    // Length is limited as well as form: 65 plain digits are refused though 30 are accepted.
    EXPECT_FALSE(ParseMotionNumber(std::string(65, '1'), &value));
}

TEST(ServoFitReports, ABadValueNamesItsKey)
{
    // Three kinds of input: text after the number spoils TRIM_3, MIN_4 and MAX_4 are each valid
    // but contradict each other as a pair, and TRIM_5 is good and must cause no report.
    const std::map<std::string, std::string> keys = {{"TRIM_3", "5 ; five"}, {"MIN_4", "10"}, {"MAX_4", "5"},
                                                     {"TRIM_5", "20"}};
    std::vector<std::string> problems;
    ServoFitFromKeys(
        [&](const std::string& key, std::string* value) {
            auto found = keys.find(key);
            return found != keys.end() && (*value = found->second, true);
        },
        &problems);
    EXPECT_EQ(problems, (std::vector<std::string>{"[SERVO] TRIM_3: bad value, channel 3 left unfitted",
                                                  "[SERVO] MIN_4 above MAX_4: bad value, channel 4 left unfitted"}));
}

}  // namespace
