// The servo frame built from the pose angles: templates, speed bytes, the
// ten conversions with their wraps, clamps and gates, and the mirrored words.
#include <limits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "pose/servo_frame.h"

namespace {

// Builds servo frames from chosen pose angles and compares single words or bytes with values
// worked out beforehand. Angles turns a short list of settings into a full pose, MakeServoFrame
// turns that pose, a seated flag and a speed into a frame, and ServoFrameWord reads back a signed
// word in tenths of a degree. One table covers the edge angles; the other tests cover the whole
// frame at zero angles, byte order, speed, the channels seated mode leaves alone, and NaN. The
// expected numbers rest on the two shared templates, so changing a template value means changing
// the tables here.
constexpr float kPi = 3.14159265358979f;      // single(pi)
constexpr float kHalfPi = 1.57079632679490f;  // single(pi / 2), below -P/2 when negated
// P is slightly below pi, so kPi converts to about 180.0002 degrees and kHalfPi to just over 90.
// Several expected words depend on that excess, such as 899 instead of 900, so replacing P by a
// better pi would move them.
constexpr float kP = 3.14159f;                // the program's P

using Setting = std::pair<PoseEntry, float>;
using Word = std::pair<int, int>;

// Channels that are not named stay at zero, which is itself a meaningful pose: it closes both arm
// gates. If a channel is listed twice, the later setting wins.
PoseAngles Angles(const std::vector<Setting>& settings)
{
    PoseAngles angles = {};
    for (const Setting& s : settings)
        angles.channel[s.first] = s.second;
    return angles;
}

// Only the words listed in a case are compared, so a case says nothing about the rest of its
// frame. Words are numbered from 0, with the speed bytes in word 0.
struct WordCase {
    const char* what;
    bool seated;
    std::vector<Setting> angles;  // on top of all zeros
    std::vector<Word> words;      // expected words
};

TEST(MakeServoFrame, Conversions)
{
    // Upper arms hanging down: word 15 and 18 from t = 0, both gates open.
    const Setting rightDown = {rightUpperArmPitch, -kHalfPi};
    // Both arms use the same negative pitch. The left side's sign change shows up in the word
    // instead: a pitch of 0 gives 900 in word 15 but -900 in word 18.
    const Setting leftDown = {leftUpperArmPitch, -kHalfPi};
    // The cases sit in pairs on either side of a limit. For head lean the numbers follow t = 180 -
    // degrees: 3.0 is 171.887 degrees, so t = 8.113 and the word is 81, while -3.0 gives t =
    // 351.887, which wraps to -8.113 and -81. For the right gate t = degrees + 90: a pitch of
    // -0.7854 is -45.0001 degrees, so t = 44.9999 truncates to 449 and the gate is open, whereas
    // -P/4 gives exactly 450 and closes it.
    const WordCase cases[] = {
        {"headLean 0: t = 180 is not wrapped, clamped", false, {}, {{12, 900}}},
        {"headLean +pi", false, {{headLean, kPi}}, {{12, 0}}},
        {"headLean -pi", false, {{headLean, -kPi}}, {{12, 0}}},
        {"headLean 3.0", false, {{headLean, 3.0f}}, {{12, 81}}},
        {"headLean -3.0: t above 180 wraps", false, {{headLean, -3.0f}}, {{12, -81}}},
        {"headLean -0.1: wrapped to -174, clamped", true, {{headLean, -0.1f}}, {{12, -900}}},
        {"headLean 0.1: clamped", true, {{headLean, 0.1f}}, {{12, 900}}},

        {"right arm hanging down opens the gate", false, {rightDown}, {{15, 0}, {16, -600}, {17, 900}}},
        {"rightShoulderAngle single(-pi/2) is below -P/2", false, {rightDown, {rightShoulderAngle, -kHalfPi}},
         {{16, 800}}},
        {"rightShoulderAngle exactly -P/2 subtracts 150", false, {rightDown, {rightShoulderAngle, -kP / 2.0f}},
         {{16, -600}}},
        {"rightElbowAngle -pi", false, {rightDown, {rightElbowAngle, -kPi}}, {{17, 900}}},
        {"rightElbowAngle +pi/2 gives 899: P is below pi", false, {rightDown, {rightElbowAngle, kHalfPi}},
         {{17, 899}}},
        {"right arm at the sensor closes the gate (standing)", false,
         {{rightUpperArmPitch, 0.0f}, {rightShoulderAngle, -kHalfPi}, {rightElbowAngle, -kPi}},
         {{15, 900}, {16, 610}, {17, 435}}},
        {"right arm at the sensor closes the gate (seated)", true,
         {{rightUpperArmPitch, 0.0f}, {rightShoulderAngle, -kHalfPi}, {rightElbowAngle, -kPi}},
         {{15, 900}, {16, 585}, {17, 435}}},
        {"word 15 from t exactly 45 closes the gate", false,
         {{rightUpperArmPitch, -kP / 4.0f}, {rightShoulderAngle, -kHalfPi}, {rightElbowAngle, -kPi}},
         {{15, 450}, {16, 610}, {17, 435}}},
        {"word 15 from t just below 45 opens it", false,
         {{rightUpperArmPitch, -0.7854f}, {rightShoulderAngle, -kHalfPi}, {rightElbowAngle, -kPi}},
         {{15, 449}, {16, 800}, {17, 900}}},

        {"left arm hanging down opens the gate", false, {leftDown}, {{18, 0}, {19, 600}, {20, 0}}},
        {"leftShoulderAngle single(-pi/2) gives 599", false, {leftDown, {leftShoulderAngle, -kHalfPi}},
         {{19, 599}}},
        {"leftElbowAngle -pi", false, {leftDown, {leftElbowAngle, -kPi}}, {{20, 0}}},
        {"leftElbowAngle +pi/2", false, {leftDown, {leftElbowAngle, kHalfPi}}, {{20, -900}}},
        {"word 18 from t exactly -45 closes the gate", false,
         {{leftUpperArmPitch, -kP / 4.0f}, {leftShoulderAngle, -kHalfPi}, {leftElbowAngle, kHalfPi}},
         {{18, -450}, {19, -590}, {20, -415}}},
        {"word 18 from t just above -45 opens it", false,
         {{leftUpperArmPitch, -0.7854f}, {leftShoulderAngle, -kHalfPi}, {leftElbowAngle, kHalfPi}},
         {{18, -449}, {19, 599}, {20, -900}}},
        {"left gate closed keeps the seated template", true,
         {{leftUpperArmPitch, 0.0f}, {leftShoulderAngle, -kHalfPi}, {leftElbowAngle, kHalfPi}},
         {{18, -900}, {19, -565}, {20, -415}}},

        {"shoulderYaw +pi/2", false, {{shoulderYaw, kHalfPi}}, {{11, 0}}},
        {"shoulderYaw -pi/2: just above 180, wrapped, clamped", false, {{shoulderYaw, -kHalfPi}}, {{11, -900}}},
        {"shoulderYaw pi", false, {{shoulderYaw, kPi}}, {{11, -900}}},
        {"shoulderYaw 2.0", false, {{shoulderYaw, 2.0f}}, {{11, -245}}},

        {"rightThighAngle 0.2", false, {{rightThighAngle, 0.2f}}, {{1, 114}, {5, -114}}},
        {"rightThighAngle 1.0", false, {{rightThighAngle, 1.0f}}, {{1, 300}, {5, -300}}},
        {"leftThighAngle -0.2", false, {{leftThighAngle, -0.2f}}, {{6, -114}, {10, 114}}},
        {"leftThighAngle 1.0", false, {{leftThighAngle, 1.0f}}, {{6, 0}, {10, 0}}},
        {"leftThighAngle -1.0", false, {{leftThighAngle, -1.0f}}, {{6, -300}, {10, 300}}},
        // deg(a) rounds to single(0.7) = 0.699999988; 10 * t in double is
        // 6.99999988 and truncates to 6 (a single product would give 7).
        {"t of single(0.7) gives 6", false, {{rightThighAngle, 0.012217294424772263f}}, {{1, 6}, {5, -6}}},
    };
    for (const WordCase& c : cases) {
        // The frame is built anew for each case, so no case can inherit words from the one before.
        // The speed of 30 reaches only word 0, which no case lists.
        ServoFrame frame = MakeServoFrame(Angles(c.angles), c.seated, 30);
        for (const Word& w : c.words)
            EXPECT_EQ(ServoFrameWord(frame, w.first), w.second) << c.what << ", word " << w.first;
    }
}

// Every word of the frame from all-zero angles: words 1..20 as the
// conversions and templates give them, the rest straight from the template.
std::vector<int> ZeroFrameWords(bool seated)
{
    // Words 21 to 31 and 37 to 63 keep this zero, so the comparison also catches a stray write
    // into the unused part of the frame.
    std::vector<int> words(kServoFrameWords, 0);
    const int standing[21] = {0x1E1E, 0, 120, -300, 115, 0, 0, -120, 260, -145, 0,
                              900, 900, 71, -120, 900, 610, 435, -900, -590, -415};
    // Sitting keeps words 1, 5, 6, 10 and 11 from its template, hence -35 in word 5 and 20 in word
    // 10. Standing computes these five from the zero angles, which gives 0 for the thighs and 900
    // for word 11.
    const int sitting[21] = {0x1E1E, 0, -830, -150, -65, -35, 0, 830, 110, 35, 20,
                             0, 900, 71, -120, 900, 585, 435, -900, -565, -415};
    for (int w = 0; w <= 20; ++w)
        words[w] = seated ? sitting[w] : standing[w];
    const int tail[] = {175, 100, 0, 175, 100};
    for (int i = 0; i < 5; ++i)
        words[32 + i] = tail[i];
    return words;
}

TEST(MakeServoFrame, AllZeroAnglesGiveTheWholeFrame)
{
    for (bool seated : {false, true}) {
        ServoFrame frame = MakeServoFrame(PoseAngles{}, seated, 30);
        std::vector<int> expected = ZeroFrameWords(seated);
        for (int w = 0; w < kServoFrameWords; ++w) {
            // Word 0 holds two separate speed bytes, not an angle, so it is put together here from
            // the raw bytes. Speed 30 is 0x1E, which makes the expected word 0x1E1E.
            int actual = w == 0 ? frame.bytes[0] | (frame.bytes[1] << 8) : ServoFrameWord(frame, w);
            EXPECT_EQ(actual, expected[w]) << "word " << w << (seated ? " seated" : " standing");
        }
    }
}

TEST(MakeServoFrame, WordsAreLittleEndian)
{
    ServoFrame frame = MakeServoFrame(PoseAngles{}, false, 30);
    // Word 2 = 120, word 3 = -300 (0xFED4).
    EXPECT_EQ(frame.bytes[4], 0x78);
    // A small positive word has a zero high byte and a negative one has its sign bits there, so
    // the two words together show both the byte order and the two's complement form.
    EXPECT_EQ(frame.bytes[5], 0x00);
    EXPECT_EQ(frame.bytes[6], 0xD4);
    EXPECT_EQ(frame.bytes[7], 0xFE);
}

TEST(MakeServoFrame, SpeedBytesAreTheLowByteTwice)
{
    const struct {
        int16_t speed;
        uint8_t byte;
    } cases[] = {{30, 0x1E}, {300, 0x2C}, {256, 0x00}, {-1, 0xFF}, {255, 0xFF}, {0, 0x00}};
    // The speed is cut to eight bits, not clamped: 300 is 0x12C and leaves 0x2C, and 256 leaves 0.
    // Both modes are run because each starts from its own template.
    for (const auto& c : cases) {
        for (bool seated : {false, true}) {
            ServoFrame frame = MakeServoFrame(PoseAngles{}, seated, c.speed);
            EXPECT_EQ(frame.bytes[0], c.byte) << c.speed;
            EXPECT_EQ(frame.bytes[1], c.byte) << c.speed;
        }
    }
}

TEST(MakeServoFrame, SeatedModeIgnoresTheStandingOnlyEntries)
{
    const ServoFrame reference = MakeServoFrame(PoseAngles{}, true, 30);
    const float values[] = {-kPi, -1.0f, -0.2f, 0.5f, kHalfPi, 3.0f};
    for (float v : values) {
        // The left thigh gets the opposite sign because its word moves for negative angles while
        // the right one moves for positive angles. With this pairing, a positive v would move both
        // thighs in a standing frame.
        PoseAngles angles = Angles({{shoulderYaw, v}, {rightThighAngle, v}, {leftThighAngle, -v}});
        ServoFrame frame = MakeServoFrame(angles, true, 30);
        // All 128 bytes are compared, so an angle leaking into an unexpected word would show as
        // well. ASSERT stops at the first difference instead of reporting the same leak many
        // times.
        for (int b = 0; b < kServoFrameBytes; ++b)
            ASSERT_EQ(frame.bytes[b], reference.bytes[b]) << "value " << v << ", byte " << b;
    }
}

TEST(MakeServoFrame, TheTemplatesStayUnchanged)
{
    // Each frame starts from a fresh copy: a frame built with every channel
    // moved leaves the next all-zero frame as it was.
    PoseAngles moved = Angles({{rightUpperArmPitch, -kHalfPi}, {leftUpperArmPitch, -kHalfPi},
                               {rightShoulderAngle, -1.0f}, {leftShoulderAngle, -1.0f}, {rightThighAngle, 0.3f},
                               {leftThighAngle, -0.3f}, {shoulderYaw, 1.0f}, {headLean, 3.0f}});
    const ServoFrame before = MakeServoFrame(PoseAngles{}, false, 30);
    // The returned frames are dropped on purpose; these calls matter only for what they might
    // leave behind in shared data. Both modes run so that each template gets its turn.
    MakeServoFrame(moved, false, 30);
    MakeServoFrame(moved, true, 30);
    const ServoFrame after = MakeServoFrame(PoseAngles{}, false, 30);
    for (int b = 0; b < kServoFrameBytes; ++b)
        EXPECT_EQ(before.bytes[b], after.bytes[b]) << "byte " << b;
    // Comparing two standing frames cannot show a change to the seated template, so one arm word
    // of each template is read directly.
    EXPECT_EQ(StandingServoTemplate.words[16], 610);
    EXPECT_EQ(SeatedServoTemplate.words[16], 585);
}

TEST(MakeServoFrame, ANaNEntryGivesZeroAndClosesItsGate)
{
    // The sensor delivers finite positions; a corrupt recording need not.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    ServoFrame frame = MakeServoFrame(Angles({{rightUpperArmPitch, nan}, {leftUpperArmPitch, nan},
                                              {rightShoulderAngle, -kHalfPi}, {leftShoulderAngle, -kHalfPi},
                                              {headLean, nan}}),
                                      false, 30);
    // A NaN angle gives the word 0 instead of an undefined float-to-integer conversion.
    EXPECT_EQ(ServoFrameWord(frame, 12), 0);
    EXPECT_EQ(ServoFrameWord(frame, 15), 0);
    // Word 15 is 0 here just as for a hanging arm, which opens the gate, so only words 16 and 19
    // show that NaN closed it. With open gates the shoulder angles of -pi/2 would give 800 and 599
    // instead of the template's 610 and -590.
    EXPECT_EQ(ServoFrameWord(frame, 16), 610);
    EXPECT_EQ(ServoFrameWord(frame, 18), 0);
    EXPECT_EQ(ServoFrameWord(frame, 19), -590);
}

}  // namespace
