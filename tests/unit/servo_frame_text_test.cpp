// Servo frames read back for people: the channel table, its CSV form, which
// template a frame comes from, the arm gates as the mapping and as the words
// show them, and files that are not whole frames.
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "pose/servo_channels.h"
#include "pose/servo_frame_text.h"
#include "tools/replay/decode.h"

namespace {

using Word = std::pair<int, int>;

// Builds a frame directly from a template plus replacement words, without going through
// MakeServoFrame. That allows frames no pose would produce, such as a changed fixed word, and
// keeps the readers' tests independent of the angle conversions. If a word is listed twice, the
// later entry wins.
ServoFrame FrameOf(const ServoFrameTemplate& base, const std::vector<Word>& words, int speed = 30)
{
    ServoFrame frame;
    for (int word = 0; word < kServoFrameWords; ++word) {
        // Going through uint16_t keeps the bit pattern of negative words: -125 becomes 0xFF83,
        // stored as 0x83 and then 0xFF.
        uint16_t bits = static_cast<uint16_t>(base.words[word]);
        for (const Word& w : words) {
            if (w.first == word)
                bits = static_cast<uint16_t>(w.second);
        }
        frame.bytes[2 * word] = static_cast<uint8_t>(bits & 0xFF);
        frame.bytes[2 * word + 1] = static_cast<uint8_t>(bits >> 8);
    }
    // This must come after the loop, which has just filled word 0 from the template. It also means
    // that a replacement for word 0 has no effect; the speed argument decides it.
    frame.bytes[0] = frame.bytes[1] = static_cast<uint8_t>(speed);
    return frame;
}

TEST(TenthsAsDegrees, SignAndDecimal)
{
    // The values -5 and 5 are the delicate ones: -5 / 10 is 0 in integer arithmetic, so the minus
    // sign cannot come from the whole part. The last two cases are the limits of a signed 16-bit
    // word, where negating -32768 would no longer fit in 16 bits.
    const std::pair<int, const char*> cases[] = {
        {0, "0.0"}, {5, "0.5"}, {-5, "-0.5"}, {615, "61.5"}, {-900, "-90.0"}, {899, "89.9"},
        {32767, "3276.7"}, {-32768, "-3276.8"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TenthsAsDegrees(c.first), c.second) << c.first;
}

TEST(ServoFrameTable, EveryDrivenChannelAtAKnownAngle)
{
    // Every driven channel gets a value of its own, so a row printing its neighbour's word would
    // show. Words 15 and 18 stay inside their gate limits (-5 is below 450 and -449 is above
    // -450), which is why no arm row carries the note about a closed gate. The rows left at
    // template values, such as 71 for channel 13, check the same formatting as 7.1.
    ServoFrame frame = FrameOf(StandingServoTemplate, {{1, 125}, {5, -125}, {6, -200}, {10, 200}, {11, -450},
                                                       {12, 305}, {15, -5}, {16, 701}, {17, 99}, {18, -449},
                                                       {19, -1}, {20, -900}},
                               45);
    EXPECT_EQ(ServoFrameTable(frame, 2, 3),
              "servo frame 2 of 3: standing template, speed byte 45\n"
              "channel  degrees  follows\n"
              "      1     12.5  right thigh\n"
              "      2     12.0  template\n"
              "      3    -30.0  template\n"
              "      4     11.5  template\n"
              "      5    -12.5  right thigh mirrored\n"
              "      6    -20.0  left thigh\n"
              "      7    -12.0  template\n"
              "      8     26.0  template\n"
              "      9    -14.5  template\n"
              "     10     20.0  left thigh mirrored\n"
              "     11    -45.0  shoulder turn\n"
              "     12     30.5  head lean\n"
              "     13      7.1  template\n"
              "     14    -12.0  template\n"
              "     15     -0.5  right upper arm pitch\n"
              "     16     70.1  right shoulder\n"
              "     17      9.9  right elbow\n"
              "     18    -44.9  left upper arm pitch\n"
              "     19     -0.1  left shoulder\n"
              "     20    -90.0  left elbow\n");
    // The CSV line takes the same frame but no total, since only the table heading says how many
    // frames there are. The channel values must agree with the degrees column above.
    EXPECT_EQ(ServoFrameCsvLine(frame, 2),
              "2,standing,45,12.5,12.0,-30.0,11.5,-12.5,-20.0,-12.0,26.0,-14.5,20.0,-45.0,30.5,7.1,-12.0,-0.5,70.1,"
              "9.9,-44.9,-0.1,-90.0\n");
}

// One line of a table: "channel  degrees  follows".
std::string Row(const std::string& table, int channel)
{
    // The channel number is right-aligned in seven columns, so one-digit numbers have six spaces
    // before them and two-digit numbers five. Starting the search with the newline ties it to the
    // start of a line, and the exact padding keeps channel 1 from matching channel 11.
    size_t at = table.find("\n" + std::string(channel < 10 ? "      " : "     ") + std::to_string(channel) + "  ");
    if (at == std::string::npos)
        return "";
    // The search starts after the newline that opens the row, otherwise it would find that same
    // newline and return an empty row.
    size_t end = table.find('\n', at + 1);
    return table.substr(at + 1, end - at - 1);
}

TEST(ServoFrameTable, TemplatesAndGates)
{
    const PoseAngles zero = {};
    // Each case checks the heading and a few whole rows. An arm is called held only if its pitch
    // word is past the limit, both of its words equal the template's, and the frame belongs to a
    // known template. So with word 15 at 900 and word 16 at 700, the elbow row carries no note
    // although word 17 still holds the template's 435. The seated case uses speed 300, which the
    // heading shows as 44, the low byte of 0x12C.
    const struct {
        const char* what;
        ServoFrame frame;
        const char* heading;
        std::vector<std::pair<int, const char*>> rows;
    } cases[] = {
        {"all angles 0, standing: both gates closed", MakeServoFrame(zero, false, 30),
         "servo frame 1 of 1: standing template, speed byte 30",
         {{1, "      1      0.0  right thigh"},
          {11, "     11     90.0  shoulder turn"},
          {12, "     12     90.0  head lean"},
          {15, "     15     90.0  right upper arm pitch"},
          {16, "     16     61.0  right shoulder, held at rest: right-arm gate closed"},
          {17, "     17     43.5  right elbow, held at rest: right-arm gate closed"},
          {18, "     18    -90.0  left upper arm pitch"},
          {19, "     19    -59.0  left shoulder, held at rest: left-arm gate closed"},
          {20, "     20    -41.5  left elbow, held at rest: left-arm gate closed"}}},
        {"all angles 0, seated: the standing channels keep the seated template", MakeServoFrame(zero, true, 300),
         "servo frame 1 of 1: seated template, speed byte 44",
         {{1, "      1      0.0  template (right thigh when standing)"},
          {2, "      2    -83.0  template"},
          {5, "      5     -3.5  template (right thigh mirrored when standing)"},
          {11, "     11      0.0  template (shoulder turn when standing)"},
          {16, "     16     58.5  right shoulder, held at rest: right-arm gate closed"},
          {19, "     19    -56.5  left shoulder, held at rest: left-arm gate closed"}}},
        {"the standing template itself: gates read from words 15 and 18", FrameOf(StandingServoTemplate, {}),
         "servo frame 1 of 1: standing template, speed byte 30",
         {{15, "     15     -3.0  right upper arm pitch"}, {16, "     16     61.0  right shoulder"},
          {18, "     18      5.0  left upper arm pitch"}, {20, "     20    -41.5  left elbow"}}},
        {"a pitch past its gate, but the arm words are not the template's: a fit, not a closed gate",
         FrameOf(StandingServoTemplate, {{15, 900}, {16, 700}, {18, -450}, {20, -300}}),
         "servo frame 1 of 1: standing template, speed byte 30",
         {{16, "     16     70.0  right shoulder"}, {17, "     17     43.5  right elbow"},
          {19, "     19    -59.0  left shoulder"}, {20, "     20    -30.0  left elbow"}}},
        {"gates at their thresholds", FrameOf(SeatedServoTemplate, {{15, 450}, {18, -450}}),
         "servo frame 1 of 1: seated template, speed byte 30",
         {{17, "     17     43.5  right elbow, held at rest: right-arm gate closed"},
          {20, "     20    -41.5  left elbow, held at rest: left-arm gate closed"}}},
        {"something else: channels say when they are set", FrameOf(StandingServoTemplate, {{3, 1}, {15, 900}}, 7),
         "servo frame 1 of 1: fixed channels as in neither template (fitted by [SERVO], or not Dantrel's), speed byte 7",
         {{1, "      1      2.5  right thigh (standing)"}, {3, "      3      0.1  template"},
          {16, "     16     61.0  right shoulder"}}},
    };
    for (const auto& c : cases) {
        std::string table = ServoFrameTable(c.frame, 1, 1);
        // The heading is compared without its newline, and the rows by channel number, so a case
        // need not spell out the whole table.
        EXPECT_EQ(table.substr(0, table.find('\n')), c.heading) << c.what;
        for (const auto& row : c.rows)
            EXPECT_EQ(Row(table, row.first), row.second) << c.what;
    }

    // Zero words fit neither template, yet this frame gets a name of its own instead of being
    // listed as something unknown. Its arm rows carry no gate note.
    ServoFrame zeros = {};
    std::string table = ServoFrameTable(zeros, 1, 1);
    EXPECT_EQ(table.substr(0, table.find('\n')), "servo frame 1 of 1: all zero, as a finished run leaves it, speed byte 0");
    EXPECT_EQ(Row(table, 16), "     16      0.0  right shoulder");
    EXPECT_EQ(ServoFrameCsvLine(zeros, 1).substr(0, 13), "1,zero,0,0.0,");

    ServoFrame odd = FrameOf(StandingServoTemplate, {});
    // Only the second speed byte changes. The frame still counts as standing, so word 0 plays no
    // part in telling the templates apart, and the heading shows both bytes instead of choosing
    // one.
    odd.bytes[1] = 31;
    table = ServoFrameTable(odd, 1, 1);
    EXPECT_EQ(table.substr(0, table.find('\n')),
              "servo frame 1 of 1: standing template, speed bytes 30 and 31 (they should be equal)");
}

TEST(ServoFrameKindOf, TheFixedWordsTellTheTemplate)
{
    // Words 1, 12 and 16 follow the pose, so a frame may differ from its template there and still
    // be recognised. Speed 255 makes no difference either.
    EXPECT_EQ(ServoFrameKindOf(FrameOf(StandingServoTemplate, {{1, 300}, {16, -600}})), FrameStanding);
    EXPECT_EQ(ServoFrameKindOf(FrameOf(SeatedServoTemplate, {{12, 900}}, 255)), FrameSeated);
    // Words 33 and 63 lie beyond the twenty channels but count as fixed words too, so a change of
    // a single unit there is enough to lose the template.
    EXPECT_EQ(ServoFrameKindOf(FrameOf(StandingServoTemplate, {{33, 101}})), FrameOther);
    EXPECT_EQ(ServoFrameKindOf(FrameOf(SeatedServoTemplate, {{63, 1}})), FrameOther);
    ServoFrame zeros = {};
    EXPECT_EQ(ServoFrameKindOf(zeros), FrameAllZero);
    // Byte 127 is the high byte of word 63, the last in the frame, so this shows that the all-zero
    // check reaches the very end.
    zeros.bytes[127] = 1;
    EXPECT_EQ(ServoFrameKindOf(zeros), FrameOther);
}

TEST(ServoFrameArmGates, AgreeWithTheFrameAroundTheThresholds)
{
    // Upper-arm pitches whose words land on both sides of 450 and -450; the
    // arm angles give words other than the template's while a gate is open.
    int closedRight = 0;
    int closedLeft = 0;
    // The pitch runs from about -51.6 to -38.4 degrees, which takes word 15 from 384 to about 516,
    // across 450. Each step adds 1e-5 and then moves one float towards zero, so the values are not
    // all round sums and many of them fall close to the limit, where truncation and comparison
    // could disagree.
    for (float pitch = -0.90f; pitch < -0.67f; pitch = std::nextafter(pitch + 1e-5f, 0.0f)) {
        for (bool seated : {false, true}) {
            PoseAngles angles = {};
            angles.channel[rightUpperArmPitch] = pitch;
            angles.channel[leftUpperArmPitch] = pitch;  // word 18 from neg(pitch) - 90: -word 15
            // With an open gate these angles give 800 and 900 on the right and 599 and -900 on the
            // left, none of which equals the template's arm words. Without that distance, an open
            // gate could look like a held arm and the checks below would prove nothing.
            angles.channel[rightShoulderAngle] = -1.5707964f;
            angles.channel[leftShoulderAngle] = -1.5707964f;
            angles.channel[rightElbowAngle] = -3.1415927f;
            angles.channel[leftElbowAngle] = 1.5707964f;
            ServoFrame frame = MakeServoFrame(angles, seated, 30);
            const ServoFrameTemplate& base = seated ? SeatedServoTemplate : StandingServoTemplate;
            // The gate state is worked out in three ways: from the angles, from words 15 and 18,
            // and from whether the arm words still hold the template. All three must agree at
            // every pitch, so a change to the limit in one place has to be made in the others.
            ServoArmGates gates = ServoFrameArmGates(angles);
            ServoArmGates fromWords = ServoFrameGatesFromWords(frame);
            bool rightHeld = ServoFrameWord(frame, 16) == base.words[16] && ServoFrameWord(frame, 17) == base.words[17];
            bool leftHeld = ServoFrameWord(frame, 19) == base.words[19] && ServoFrameWord(frame, 20) == base.words[20];
            ASSERT_EQ(gates.rightOpen, !rightHeld) << pitch;
            ASSERT_EQ(gates.leftOpen, !leftHeld) << pitch;
            ASSERT_EQ(fromWords.rightOpen, gates.rightOpen) << pitch << " word 15 " << ServoFrameWord(frame, 15);
            ASSERT_EQ(fromWords.leftOpen, gates.leftOpen) << pitch << " word 18 " << ServoFrameWord(frame, 18);
            // The closed gates are counted because the assertions would also pass if no pitch in
            // the sweep ever closed one.
            closedRight += gates.rightOpen ? 0 : 1;
            closedLeft += gates.leftOpen ? 0 : 1;
        }
    }
    // The sweep crossed both thresholds.
    EXPECT_GT(closedRight, 0);
    EXPECT_GT(closedLeft, 0);
}

TEST(ServoChannelDriven, LanesPerMode)
{
    // The thighs (1, 5, 6, 10) and the shoulder turn (11) drop out when seated, while head and
    // arms stay. Channel numbers start at 1, in step with the word numbers of the frame.
    std::vector<int> standing, seated;
    for (int number = 1; number <= kServoChannelCount; ++number) {
        if (ServoChannelDriven(ServoChannelInfo(number), false))
            standing.push_back(number);
        if (ServoChannelDriven(ServoChannelInfo(number), true))
            seated.push_back(number);
    }
    EXPECT_EQ(standing, (std::vector<int>{1, 5, 6, 10, 11, 12, 15, 16, 17, 18, 19, 20}));
    EXPECT_EQ(seated, (std::vector<int>{12, 15, 16, 17, 18, 19, 20}));
}

TEST(ServoFramesFromBytes, WholeFramesOnly)
{
    // One buffer serves all cases, and only the size passed in varies. It is one byte longer than
    // three frames so that the largest case, 385 bytes, stays inside it.
    std::vector<unsigned char> bytes(3 * 128 + 1, 0x11);
    const struct {
        size_t size;
        size_t frames;  // 0: refused
        const char* reason;
    } cases[] = {
        {0, 0, "'SERVO.LOG' is empty: no servo frame in it"},
        {1, 0, "'SERVO.LOG' is 1 bytes, not a whole number of 128-byte servo frames"},
        {127, 0, "'SERVO.LOG' is 127 bytes, not a whole number of 128-byte servo frames"},
        {128, 1, ""},
        {129, 0, "'SERVO.LOG' is 129 bytes, not a whole number of 128-byte servo frames"},
        {256, 2, ""},
        {3 * 128, 3, ""},
        {3 * 128 + 1, 0, "'SERVO.LOG' is 385 bytes, not a whole number of 128-byte servo frames"},
    };
    for (const auto& c : cases) {
        // The list starts with five frames so that leftovers show: a refused call must leave it
        // empty, and an accepted one must replace its contents. For 128 bytes the result is one
        // frame, not six.
        std::vector<ServoFrame> frames(5);
        std::string error;
        bool ok = ServoFramesFromBytes(bytes.data(), c.size, "SERVO.LOG", &frames, &error);
        EXPECT_EQ(ok, c.frames > 0) << c.size;
        EXPECT_EQ(frames.size(), c.frames) << c.size;
        EXPECT_EQ(error, c.reason) << c.size;
    }
}

TEST(DecodedServoFrames, TablesApartOrOneCsvLineEach)
{
    std::vector<ServoFrame> frames = {FrameOf(StandingServoTemplate, {}), FrameOf(SeatedServoTemplate, {}, 9)};
    std::string tables = DecodedServoFrames(frames, false);
    // Each table already ends with a newline, so the one added between them makes a blank line.
    // Frames are numbered from 1.
    EXPECT_EQ(tables, ServoFrameTable(frames[0], 1, 2) + "\n" + ServoFrameTable(frames[1], 2, 2));
    std::string csv = DecodedServoFrames(frames, true);
    // The header appears once, ahead of all lines, so the output stays a single CSV table whatever
    // the number of frames.
    EXPECT_EQ(csv, ServoFrameCsvHeader() + ServoFrameCsvLine(frames[0], 1) + ServoFrameCsvLine(frames[1], 2));
    EXPECT_EQ(ServoFrameCsvHeader(), "frame,template,speed,ch1,ch2,ch3,ch4,ch5,ch6,ch7,ch8,ch9,ch10,ch11,ch12,ch13,"
                                     "ch14,ch15,ch16,ch17,ch18,ch19,ch20\n");
}

}  // namespace
