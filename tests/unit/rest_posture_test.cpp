// The robot brought to rest when no one drives it ("[MOTION] REST_AFTER"):
// when rest frames come, how fast they move, that they end on the mode's
// template through the fit and then stop, the timer's frames, a person
// coming back, nothing before the first delivery, and the key's values.
#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pose/motion_stage.h"
#include "pose/rest_posture.h"
#include "pose/servo_fit.h"

namespace {

constexpr float kPi = 3.14159265f;

// Both arms raised forward and bent, the head tilted, a thigh raised: far
// from the template on many channels.
PoseAngles Raised()
{
    PoseAngles a = {};
    a.channel[headLean] = kPi * 0.8f;
    a.channel[rightUpperArmPitch] = kPi / 4;
    a.channel[leftUpperArmPitch] = kPi / 4;
    a.channel[rightShoulderAngle] = -1.2f;
    a.channel[rightElbowAngle] = -2.0f;
    a.channel[leftShoulderAngle] = -1.5f;
    a.channel[leftElbowAngle] = -0.8f;
    a.channel[shoulderYaw] = kPi / 2 + 0.3f;
    a.channel[rightThighAngle] = -kPi / 2 + 0.5f;
    return a;
}

ServoFit ExampleFit()
{
    const std::map<std::string, std::string> keys = {{"TRIM_2", "-20"}, {"INVERT_12", "1"}, {"MIN_17", "100"}};
    return ServoFitFromKeys([&](const std::string& key, std::string* value) {
        auto found = keys.find(key);
        if (found == keys.end())
            return false;
        *value = found->second;
        return true;
    });
}

ServoFrame FittedTemplate(const ServoFit& fit, bool seated)
{
    ServoFrame frame = ServoTemplateFrame(seated, 30);
    ApplyServoFit(fit, &frame);
    return frame;
}

bool SameFrame(const ServoFrame& a, const ServoFrame& b)
{
    return std::equal(a.bytes, a.bytes + kServoFrameBytes, b.bytes);
}

int LargestStep(const ServoFrame& a, const ServoFrame& b)
{
    int largest = 0;
    for (int word = 1; word <= 20; ++word)
        largest = std::max(largest, std::abs(ServoFrameWord(a, word) - ServoFrameWord(b, word)));
    return largest;
}

struct Delivery {
    uint64_t frame;   // the frame's index
    uint64_t timeUs;  // the stage's time of it
    bool rest;
    ServoFrame servo;
};

// The robot's side of a run: frames at 30 a second (stamps in whole
// milliseconds, as the sensor gives them), each with the body given or
// with nobody, and frames of the rest timer.
struct RobotRun {
    MotionSettings settings;
    ServoFit fit;
    MotionState state;
    std::vector<Delivery> out;
    uint64_t frames = 0;
    bool seated = false;

    explicit RobotRun(double restAfter, double maxSpeed = 0.0, ServoFit withFit = ServoFit())
    {
        settings.enabled = true;
        settings.restAfter = restAfter;
        settings.maxSpeed = maxSpeed;
        fit = withFit;
    }
    void Frame(const PoseAngles* body)
    {
        BeginMotionFrame(&state, 5000 + (frames * 1000 + 15) / 30);
        if (body)
            out.push_back({frames, state.frameStampUs, false,
                           RobotServoFrame(settings, &state, fit, 7, *body, seated, 30)});
        Finish();
    }
    void Frames(const PoseAngles* body, int count)
    {
        for (int i = 0; i < count; ++i)
            Frame(body);
    }
    void Tick(uint64_t elapsedUs)
    {
        BeginRestTimerFrame(&state, elapsedUs);
        Finish();
    }
    void Finish()
    {
        ServoFrame rest;
        if (RestServoFrame(settings, &state, fit, seated, 30, &rest))
            out.push_back({frames, state.frameStampUs, true, rest});
        EndMotionFrame(&state);
        ++frames;
    }
    size_t Rests() const
    {
        return static_cast<size_t>(std::count_if(out.begin(), out.end(), [](const Delivery& d) { return d.rest; }));
    }
};

TEST(RestPosture, AfterTheOperatorLeavesTheRobotReturnsToTheTemplateAndStops)
{
    const PoseAngles raised = Raised();
    const ServoFit fit = ExampleFit();
    RobotRun run(1.0, 60.0, fit);
    run.Frames(&raised, 90);  // three seconds: the limit has reached the posture
    const Delivery last = run.out.back();
    ASSERT_GT(LargestStep(last.servo, FittedTemplate(fit, false)), 300) << "the posture is far from rest";
    run.Frames(nullptr, 600);

    std::vector<Delivery> rests(run.out.begin() + 90, run.out.end());
    ASSERT_FALSE(rests.empty());
    for (const Delivery& d : rests)
        EXPECT_TRUE(d.rest);
    // The first rest frame 1.0 to 1.1 s of the frames' clock after the last body's frame.
    const double after = static_cast<double>(rests.front().timeUs - last.timeUs) / 1e6;
    EXPECT_GE(after, 1.0);
    EXPECT_LT(after, 1.1);
    // One rest frame a frame from there on, each word at most 2 degrees (60
    // degrees a second at 30 frames a second) from the one before.
    ServoFrame previous = last.servo;
    for (size_t i = 0; i < rests.size(); ++i) {
        if (i > 0) {
            EXPECT_EQ(rests[i].frame, rests[i - 1].frame + 1);
        }
        EXPECT_LE(LargestStep(previous, rests[i].servo), 21) << "rest frame " << i;
        previous = rests[i].servo;
    }
    // Ends on the template through the fit, byte for byte, then nothing.
    EXPECT_TRUE(SameFrame(rests.back().servo, FittedTemplate(fit, false)));
    EXPECT_LT(rests.back().frame, 689u) << "at rest well before the frames end";
    EXPECT_EQ(CurrentRestPhase(run.state), RestPhase::AtRest);
}

TEST(RestPosture, ChannelsWithoutALimitReturnAtThirtyDegreesASecond)
{
    // No MAX_SPEED: 30 degrees a second, 1 degree a frame; MAX_SPEED_n=0
    // (that channel unlimited for a person) takes 30 too, the others their
    // limit.
    const PoseAngles raised = Raised();
    struct Case {
        const char* what;
        double maxSpeed;
        int channel;           // with MAX_SPEED_n=0, or 0
        int largestStep;       // tenths a frame, the channel's
        int largestOther;      // tenths a frame, every other channel
    } const cases[] = {
        {"no limit", 0.0, 0, 10, 10},
        {"MAX_SPEED=90, MAX_SPEED_17=0", 90.0, 17, 10, 30},
    };
    for (const Case& c : cases) {
        RobotRun run(0.5, c.maxSpeed);
        if (c.channel)
            run.settings.channelMaxSpeed[c.channel] = 0.0;
        run.Frames(&raised, 60);
        const size_t driven = run.out.size();
        run.Frames(nullptr, 900);
        ASSERT_GT(run.out.size(), driven + 10) << c.what;
        int channelLargest = 0;
        int otherLargest = 0;
        for (size_t i = driven; i < run.out.size(); ++i) {
            for (int word = 1; word <= 20; ++word) {
                const int step = std::abs(ServoFrameWord(run.out[i].servo, word) -
                                          ServoFrameWord(run.out[i - 1].servo, word));
                (word == c.channel ? channelLargest : otherLargest) =
                    std::max(word == c.channel ? channelLargest : otherLargest, step);
            }
        }
        if (c.channel) {
            EXPECT_LE(channelLargest, c.largestStep + 1) << c.what;
        }
        EXPECT_LE(otherLargest, c.largestOther + 1) << c.what;
        EXPECT_GE(otherLargest, c.largestOther - 1) << c.what << ": moving at the limit";
        EXPECT_TRUE(SameFrame(run.out.back().servo, FittedTemplate(ServoFit(), false))) << c.what;
    }
}

TEST(RestPosture, TheTimerBringsTheSameRestWhenNoFramesCome)
{
    // The sensor gone after the operator's last frame: the timer's frames,
    // as far apart in real time as the sensor's frames, bring the robot to
    // rest as the sensor's frames would, word for word.
    const PoseAngles raised = Raised();
    RobotRun frames(1.0, 60.0);
    frames.Frames(&raised, 60);
    frames.Frames(nullptr, 400);
    RobotRun timer(1.0, 60.0);
    timer.Frames(&raised, 60);
    // Each tick as long as the step of the stamps the sensor would have given.
    for (uint64_t k = 60; k < 460; ++k)
        timer.Tick(1000 * ((k * 1000 + 15) / 30 - ((k - 1) * 1000 + 15) / 30));
    ASSERT_EQ(timer.Rests(), frames.Rests());
    for (size_t i = 60; i < frames.out.size(); ++i)
        EXPECT_EQ(LargestStep(frames.out[i].servo, timer.out[i].servo), 0) << "rest frame " << i - 60;
    const double after = static_cast<double>(timer.out[60].timeUs - timer.out[59].timeUs) / 1e6;
    EXPECT_GE(after, 1.0);
    EXPECT_LT(after, 1.1);
    EXPECT_TRUE(SameFrame(timer.out.back().servo, FittedTemplate(ServoFit(), false)));

    // Ticks of uneven length keep to the speed: at most 60 degrees a second
    // of the time each one stands for.
    RobotRun uneven(1.0, 60.0);
    uneven.Frames(&raised, 60);
    const uint64_t ticks[] = {20000, 50000, 33000, 70000};
    for (int i = 0; i < 300; ++i)
        uneven.Tick(ticks[i % 4]);
    for (size_t i = 61; i < uneven.out.size(); ++i) {
        const double seconds = static_cast<double>(uneven.out[i].timeUs - uneven.out[i - 1].timeUs) / 1e6;
        EXPECT_LE(LargestStep(uneven.out[i - 1].servo, uneven.out[i].servo), 600.0 * seconds + 1.0) << i;
    }
    EXPECT_TRUE(SameFrame(uneven.out.back().servo, FittedTemplate(ServoFit(), false)));
}

// The rest timer takes over after a pause without frames (half a second at
// least in the program): the robot stood still through it, so its next rest
// frame moves one frame's worth, not the pause's.
TEST(RestPosture, AfterAPauseWithoutFramesRestGoesOnAtItsSpeed)
{
    const PoseAngles raised = Raised();
    struct Case {
        const char* what;
        double restAfter;
        int emptyFrames;  // sensor frames with nobody before the pause
    };
    const Case cases[] = {
        {"the sensor lost on the way to rest", 1.0, 45},
        {"the sensor lost before rest was due", 0.2, 0},
    };
    for (const Case& c : cases) {
        RobotRun run(c.restAfter, 60.0);
        run.Frames(&raised, 60);
        run.Frames(nullptr, c.emptyFrames);
        run.Tick(500000);
        for (int k = 0; k < 300; ++k)
            run.Tick(33333);
        ASSERT_GT(run.Rests(), 1) << c.what;
        for (size_t i = 60; i < run.out.size(); ++i)
            EXPECT_LE(LargestStep(run.out[i - 1].servo, run.out[i].servo), 21) << c.what << ", frame " << i;
        EXPECT_TRUE(SameFrame(run.out.back().servo, FittedTemplate(ServoFit(), false))) << c.what;
    }
}

TEST(RestPosture, APersonComingBackStartsFromTheRestPostureUnderTheLimit)
{
    const PoseAngles raised = Raised();
    for (bool timer : {false, true}) {
        RobotRun run(1.0, 60.0);
        run.Frames(&raised, 60);
        if (timer) {
            for (int i = 0; i < 400; ++i)
                run.Tick(33333);
        } else {
            run.Frames(nullptr, 400);
        }
        ASSERT_EQ(CurrentRestPhase(run.state), RestPhase::AtRest);
        const size_t before = run.out.size();
        // Back after the sensor's frames (or the timer's): the time goes on.
        run.Frames(&raised, 90);
        EXPECT_EQ(CurrentRestPhase(run.state), RestPhase::Driven);
        ASSERT_EQ(run.out.size(), before + 90);
        for (size_t i = before; i < run.out.size(); ++i) {
            EXPECT_FALSE(run.out[i].rest);
            EXPECT_GT(run.out[i].timeUs, run.out[i - 1].timeUs);
            EXPECT_LE(LargestStep(run.out[i - 1].servo, run.out[i].servo), 21) << "timer " << timer << ", " << i;
        }
        EXPECT_GT(LargestStep(run.out.back().servo, FittedTemplate(ServoFit(), false)), 300)
            << "the person's posture is reached again";
    }
}

TEST(RestPosture, NothingBeforeTheFirstDeliveryAndNothingWhenOff)
{
    // Nobody ever measured: the robot's posture is unknown, no rest frame.
    RobotRun never(1.0, 60.0);
    never.Frames(nullptr, 200);
    for (int i = 0; i < 100; ++i)
        never.Tick(33333);
    EXPECT_TRUE(never.out.empty());
    EXPECT_EQ(CurrentRestPhase(never.state), RestPhase::Unattended);

    // REST_AFTER=0 (and a stage that is off): the robot keeps its last frame.
    const PoseAngles raised = Raised();
    for (bool enabled : {true, false}) {
        RobotRun off(0.0, 60.0);
        off.settings.enabled = enabled;
        off.Frames(&raised, 30);
        off.Frames(nullptr, 200);
        EXPECT_EQ(off.out.size(), 30u);
        EXPECT_EQ(off.Rests(), 0u);
    }
}

TEST(RestPosture, RestAfterLeavesTheDrivenFramesAsTheyAre)
{
    // While someone is measured, REST_AFTER changes no byte, with and
    // without a speed limit (it keeps the last frame delivered either way).
    PoseAngles moving = Raised();
    for (double maxSpeed : {0.0, 60.0}) {
        RobotRun with(2.0, maxSpeed);
        RobotRun without(0.0, maxSpeed);
        for (int i = 0; i < 120; ++i) {
            moving.channel[rightElbowAngle] = -2.0f + 0.02f * static_cast<float>(i % 40);
            with.Frame(&moving);
            without.Frame(&moving);
        }
        ASSERT_EQ(with.out.size(), without.out.size());
        for (size_t i = 0; i < with.out.size(); ++i)
            EXPECT_TRUE(SameFrame(with.out[i].servo, without.out[i].servo)) << maxSpeed << ", frame " << i;
    }
}

TEST(RestPosture, TheRestPostureIsThatOfTheCurrentMode)
{
    // Seated: the seated template; a click on "Seated" while at rest moves
    // the robot on to the standing one, and it rests there.
    const PoseAngles raised = Raised();
    RobotRun run(0.5, 120.0);
    run.seated = true;
    run.Frames(&raised, 60);
    run.Frames(nullptr, 300);
    EXPECT_TRUE(SameFrame(run.out.back().servo, FittedTemplate(ServoFit(), true)));
    EXPECT_EQ(CurrentRestPhase(run.state), RestPhase::AtRest);
    const size_t atRest = run.out.size();
    run.seated = false;
    run.Frames(nullptr, 300);
    ASSERT_GT(run.out.size(), atRest);
    EXPECT_TRUE(SameFrame(run.out.back().servo, FittedTemplate(ServoFit(), false)));
}

TEST(RestPosture, PhasesFollowTheRobot)
{
    const PoseAngles raised = Raised();
    RobotRun run(1.0, 60.0);
    EXPECT_EQ(CurrentRestPhase(run.state), RestPhase::Unattended);
    run.Frames(&raised, 10);
    EXPECT_EQ(CurrentRestPhase(run.state), RestPhase::Driven);
    run.Frames(nullptr, 10);
    EXPECT_EQ(CurrentRestPhase(run.state), RestPhase::Unattended);
    run.Frames(nullptr, 25);
    EXPECT_EQ(CurrentRestPhase(run.state), RestPhase::Returning);
    run.Frames(nullptr, 600);
    EXPECT_EQ(CurrentRestPhase(run.state), RestPhase::AtRest);
    run.Frames(&raised, 1);
    EXPECT_EQ(CurrentRestPhase(run.state), RestPhase::Driven);
}

TEST(RestPosture, RestAfterValues)
{
    struct Case {
        const char* text;
        double restAfter;
        bool reported;
    } const cases[] = {
        {"1", 1.0, false},   {"0.1", 0.1, false},  {"60", 60.0, false}, {"+2.5", 2.5, false},
        {"0", 0.0, false},   {"", 0.0, false},     {"0.05", 0.0, true}, {"60.5", 0.0, true},
        {"-1", 0.0, true},   {"abc", 0.0, true},   {"1e1", 0.0, true},  {"2 s", 0.0, true},
    };
    for (const Case& c : cases) {
        std::vector<std::string> problems;
        const MotionSettings s = MotionSettingsFromKeys(
            [&](const std::string& key, std::string* value) {
                if (key == "ENABLED")
                    *value = "1";
                else if (key == "REST_AFTER")
                    *value = c.text;
                else
                    return false;
                return true;
            },
            &problems);
        EXPECT_EQ(s.restAfter, c.restAfter) << c.text;
        if (c.reported) {
            ASSERT_EQ(problems.size(), 1u) << c.text;
            EXPECT_EQ(problems[0], std::string("[MOTION] REST_AFTER: bad value '") + c.text +
                                       "' (0, or seconds from 0.1 to 60), 0 used");
        } else {
            EXPECT_TRUE(problems.empty()) << c.text;
        }
    }
}

}  // namespace
