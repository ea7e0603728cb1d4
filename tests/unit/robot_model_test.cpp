// The robot model: a delivered frame read back through the [SERVO] fit, the
// channels its limits hold, and the robot's front view from the words.
#include <cmath>

#include <gtest/gtest.h>

#include "pose/robot_model.h"

namespace {

constexpr double kDegree = 3.141592653589793 / 180.0;

ServoFrame FrameWith(int word, int value)
{
    ServoFrame frame = {};
    SetServoFrameWord(&frame, word, static_cast<int16_t>(value));
    return frame;
}

// The direction from a to b in the picture, in degrees above level towards
// the picture's side that b lies on (x right, y down): 0 level, 90 up.
double AboveLevel(const RobotFrontPoint& a, const RobotFrontPoint& b)
{
    return std::atan2(-(b.y - a.y), std::fabs(b.x - a.x)) / kDegree;
}

TEST(RobotModel, ReadsTheDeliveredWordsBackThroughTheFit)
{
    // Columns: the channel's fit, the word delivered, the word the model reads.
    struct Case {
        const char* what;
        bool invert;
        int trim, min, max;
        int delivered, read;
    } const cases[] = {
        {"no fit", false, 0, INT16_MIN, INT16_MAX, -450, -450},
        {"trim taken off", false, 25, INT16_MIN, INT16_MAX, 145, 120},
        {"inversion undone", true, 0, INT16_MIN, INT16_MAX, -300, 300},
        {"trim, then inversion", true, 50, INT16_MIN, INT16_MAX, -250, 300},
        // The fit held the word at MIN: read where the robot holds it.
        {"held at MIN", false, 0, -200, INT16_MAX, -200, -200},
        {"held at MAX, trimmed", false, -20, INT16_MIN, 500, 500, 520},
        {"held at MIN, inverted", true, 0, -300, INT16_MAX, -300, 300},
        {"beyond the word, held", false, -1800, INT16_MIN, INT16_MAX, INT16_MAX, INT16_MAX},
    };
    for (const Case& c : cases) {
        ServoFit fit;
        ServoChannelFit& channel = fit.channels[16 - 1];
        channel.invert = c.invert;
        channel.trim = static_cast<int16_t>(c.trim);
        channel.min = static_cast<int16_t>(c.min);
        channel.max = static_cast<int16_t>(c.max);
        int16_t words[21];
        RobotModelWords(FrameWith(16, c.delivered), fit, words);
        EXPECT_EQ(words[16], c.read) << c.what;
        EXPECT_EQ(words[15], 0) << c.what << ": another channel";
    }
}

TEST(RobotModel, NamesTheChannelsAServoLimitHolds)
{
    ServoFit fit;
    fit.channels[16 - 1].min = -200;
    fit.channels[17 - 1].max = 500;
    fit.channels[12 - 1].trim = 30;  // a trim alone holds nothing
    ServoFrame frame = {};
    SetServoFrameWord(&frame, 16, -200);
    SetServoFrameWord(&frame, 17, 499);
    SetServoFrameWord(&frame, 12, 30);
    EXPECT_EQ(ServoLimitHeldChannels(frame, fit), 1u << 16);
    SetServoFrameWord(&frame, 17, 500);
    EXPECT_EQ(ServoLimitHeldChannels(frame, fit), 1u << 16 | 1u << 17);
    // Without limits, no word is held, not even at the ends of the word.
    SetServoFrameWord(&frame, 3, INT16_MIN);
    SetServoFrameWord(&frame, 4, INT16_MAX);
    EXPECT_EQ(ServoLimitHeldChannels(frame, ServoFit()), 0u);
}

TEST(RobotModel, FrontViewOfTheArms)
{
    // Columns: words 15 to 20; each upper arm's direction in degrees above
    // level, and whether it lies on the picture's left. The robot faces the
    // viewer: its right arm on the picture's left.
    struct Case {
        const char* what;
        int w[6];
        double right, left;
    } const cases[] = {
        {"straight out sideways", {0, 0, 0, 0, 0, 0}, 0.0, 0.0},
        {"right 45 above level, left hanging 30 out", {0, -450, 0, 0, -600, 0}, 45.0, -60.0},
        {"right held at MIN_16=-200", {0, -200, 0, 0, -600, 0}, 20.0, -60.0},
        {"hanging straight down, bent forward", {0, 800, 900, 0, -800, -900}, -80.0, -80.0},
        // Raised forwards the arm points at the viewer: shortened, not turned.
        {"forward 60, 30 out", {600, 600, 0, -600, -600, 0}, -(90 - std::atan2(std::sin(30 * kDegree),
                                                                    std::cos(30 * kDegree) * std::cos(60 * kDegree)) /
                                                                         kDegree),
         -(90 - std::atan2(std::sin(30 * kDegree), std::cos(30 * kDegree) * std::cos(60 * kDegree)) / kDegree)},
    };
    for (const Case& c : cases) {
        int16_t words[21] = {};
        for (int k = 0; k < 6; ++k)
            words[15 + k] = static_cast<int16_t>(c.w[k]);
        const RobotFrontFigure f = RobotFrontView(words, false);
        EXPECT_LT(f.shoulderRight.x, f.shoulderLeft.x) << c.what;
        EXPECT_LT(f.elbowRight.x, f.shoulderRight.x) << c.what << ": the right arm goes out to the left";
        EXPECT_GT(f.elbowLeft.x, f.shoulderLeft.x) << c.what << ": the left arm goes out to the right";
        EXPECT_NEAR(AboveLevel(f.shoulderRight, f.elbowRight), c.right, 0.01) << c.what;
        EXPECT_NEAR(AboveLevel(f.shoulderLeft, f.elbowLeft), c.left, 0.01) << c.what;
    }
    // The elbow turns the forearm on from the upper arm, the way the
    // abduction turns (down, out, up): straight out sideways with w17 = 900
    // the right forearm points up, and with w20 = -900 the left one.
    int16_t bent[21] = {};
    bent[17] = 900;
    bent[20] = -900;
    const RobotFrontFigure f = RobotFrontView(bent, false);
    EXPECT_NEAR(AboveLevel(f.elbowRight, f.wristRight), 90.0, 0.01);
    EXPECT_NEAR(AboveLevel(f.elbowLeft, f.wristLeft), 90.0, 0.01);
}

TEST(RobotModel, FrontViewOfHeadLegsAndTurn)
{
    int16_t words[21] = {};
    words[12] = 300;  // the head 30 degrees towards the robot's left
    words[1] = 200;   // the right thigh 20 degrees out
    words[6] = -100;  // the left thigh 10 degrees out
    words[11] = 900;  // the shoulders turned a quarter: the right one back
    const RobotFrontFigure f = RobotFrontView(words, false);
    EXPECT_GT(f.head.x, 0.0);
    EXPECT_NEAR(std::atan2(f.head.x, -f.head.y) / kDegree, 30.0, 0.01);
    EXPECT_NEAR(std::atan2(f.hipRight.x - f.kneeRight.x, f.kneeRight.y - f.hipRight.y) / kDegree, 20.0, 0.01);
    EXPECT_NEAR(std::atan2(f.kneeLeft.x - f.hipLeft.x, f.kneeLeft.y - f.hipLeft.y) / kDegree, 10.0, 0.01);
    EXPECT_NEAR(f.turnRight.x, 0.0, 1e-9);
    EXPECT_NEAR(f.turnRight.y, -1.0, 1e-9);
    EXPECT_NEAR(f.turnLeft.y, 1.0, 1e-9);

    // Seated: the knees on the hips, the shoulders square, the shanks down.
    const RobotFrontFigure s = RobotFrontView(words, true);
    EXPECT_EQ(s.kneeRight.x, s.hipRight.x);
    EXPECT_EQ(s.kneeLeft.y, s.hipLeft.y);
    EXPECT_EQ(s.turnRight.x, -1.0);
    EXPECT_EQ(s.turnRight.y, 0.0);
    EXPECT_GT(s.ankleRight.y, s.kneeRight.y);
}

TEST(RobotModel, EveryFigureStaysWithinItsBounds)
{
    // The words' clamp ranges, walked corner to corner: no part of the
    // figure leaves the box the panel scales.
    const int ranges[][2] = {{-900, 900}, {-600, 800}, {0, 900}, {-900, 900}, {-800, 600}, {-900, 0}};
    for (int corner = 0; corner < 64 * 3; ++corner) {
        int16_t words[21] = {};
        for (int k = 0; k < 6; ++k)
            words[15 + k] = static_cast<int16_t>((corner >> k) & 1 ? ranges[k][1] : ranges[k][0]);
        words[12] = static_cast<int16_t>(corner % 3 == 0 ? -900 : corner % 3 == 1 ? 900 : 0);
        words[1] = 300;
        words[6] = -300;
        const RobotFrontFigure f = RobotFrontView(words, false);
        for (const RobotFrontPoint& p : {f.head, f.elbowRight, f.wristRight, f.elbowLeft, f.wristLeft, f.kneeRight,
                                         f.kneeLeft, f.ankleRight, f.ankleLeft}) {
            EXPECT_LE(std::fabs(p.x), kRobotFigureHalfWidth) << "corner " << corner;
            EXPECT_GE(p.y, kRobotFigureTop) << "corner " << corner;
            EXPECT_LE(p.y, kRobotFigureBottom) << "corner " << corner;
        }
    }
}

}  // namespace
