// The robot panel's scene: where it sits in the view, what its line of text
// says, and how the robot's parts are drawn from the delivered frame.
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "view/robot_panel_layout.h"

namespace {

// Feeds hand-set servo words through BuildRobotPanelScene and checks the lines, rings and texts of
// the scene as plain numbers. Given packs twenty words and the arm gates into a state; the builder
// turns that state, a ServoFit and a view size into a scene; LinesOf then picks the lines of one
// ink, and AboveLevel and Inside measure them. Limbs are told apart by ink and by their order in
// the scene, so a change to either in the builder shows up here. The panel's area and its caption
// are also checked on their own.
constexpr int kWidth = 640;
constexpr int kHeight = 480;

// Words count from 1, as the servo channels do, so the array needs 21 elements and element 0 is
// not read. Fields not set here, such as speedHeld and seated, keep their defaults until a test
// changes them.
RobotPanelState Given(const int16_t words[21], ServoArmGates gates = {true, true})
{
    RobotPanelState state;
    state.given = true;
    state.anyoneInView = true;
    state.slot = 0;
    state.gates = gates;
    for (int word = 1; word <= 20; ++word)
        SetServoFrameWord(&state.frame, word, words[word]);
    return state;
}

// Keeps the scene's order, which the tests lean on: the first line in an arm's ink is taken as the
// one that starts at the shoulder.
std::vector<RobotPanelLine> LinesOf(const RobotPanelScene& scene, RobotPanelInk ink)
{
    std::vector<RobotPanelLine> lines;
    for (int k = 0; k < scene.lineCount; ++k)
        if (scene.lines[k].ink == ink)
            lines.push_back(scene.lines[k]);
    return lines;
}

// Degrees above level of a line, read outward from its first point.
double AboveLevel(const RobotPanelLine& line)
{
    // Screen y grows downward, so the difference is negated to make a raised line positive, and
    // the absolute x difference lets both sides read alike. From (100, 100) to (90, 90) gives
    // atan2(10, 10), 45 degrees, and so does a line to (110, 90).
    return std::atan2(-(line.to.y - line.from.y), std::fabs(line.to.x - line.from.x)) * 180.0 / 3.141592653589793;
}

// A reach above 0 widens the point to a stroke's half width or a ring's outer radius. Touching the
// edge still counts as inside: with left at 480, x = 482 passes with reach 2 and fails with reach
// 2.5.
bool Inside(const RobotPanelRect& area, const ScreenPoint& p, float reach = 0.0f)
{
    return p.x - reach >= area.left && p.x + reach <= area.right && p.y - reach >= area.top &&
           p.y + reach <= area.bottom;
}

TEST(RobotPanelLayout, TheTopRightQuarterOfTheWidthAndHalfTheHeight)
{
    const RobotPanelRect area = RobotPanelArea(kWidth, kHeight);
    EXPECT_EQ(area.left, 480.0f);
    EXPECT_EQ(area.top, 0.0f);
    EXPECT_EQ(area.right, 640.0f);
    EXPECT_EQ(area.bottom, 240.0f);
    // Sizes are rounded down to whole pixels: 767 / 4 is 191.75 and gives 191, 575 / 2 is 287.5
    // and gives 287.
    const RobotPanelRect odd = RobotPanelArea(767, 575);
    EXPECT_EQ(odd.left, 767.0f - 191.0f);
    EXPECT_EQ(odd.bottom, 287.0f);
    const RobotPanelRect none = RobotPanelArea(0, -3);
    EXPECT_EQ(none.left, 0.0f);
    EXPECT_EQ(none.bottom, 0.0f);
}

TEST(RobotPanelLayout, TheLineUnderTheFigure)
{
    // The rows fix which text wins. Being at rest beats the slot, an empty view beats whether
    // anything was delivered, and slot -1 with a delivered frame falls back to the last frame.
    struct Case {
        bool given, atRest, anyone;
        int slot;
        bool follow;
        const wchar_t* text;
    } const cases[] = {
        {true, false, false, -1, false, L"no one in view"},
        {true, true, false, -1, false, L"at rest"},
        {true, true, true, 2, true, L"at rest"},
        {true, false, true, 2, false, L"slot 2's frame"},
        {true, false, true, 0, true, L"the operator's frame"},
        {true, false, true, -1, false, L"the last frame delivered"},
        // Someone in view, but no frame reached the robot (no ADDON folder).
        {false, false, true, -1, false, L"nothing delivered yet"},
        {false, false, false, -1, false, L"no one in view"},
    };
    for (const Case& c : cases) {
        RobotPanelState state;
        state.given = c.given;
        state.atRest = c.atRest;
        state.anyoneInView = c.anyone;
        state.slot = c.slot;
        wchar_t text[kRobotPanelTextLength];
        RobotPanelCaption(state, c.follow, text);
        EXPECT_EQ(std::wstring(text), c.text);
    }
}

TEST(RobotPanelLayout, BeforeAnyFrameOnlyTheBackgroundAndItsLine)
{
    RobotPanelScene scene;
    BuildRobotPanelScene(RobotPanelState(), ServoFit(), false, kWidth, kHeight, &scene);
    EXPECT_EQ(scene.lineCount, 0);
    EXPECT_EQ(scene.ringCount, 0);
    ASSERT_EQ(scene.textCount, 1);
    EXPECT_EQ(std::wstring(scene.texts[0].text), L"no one in view");
    EXPECT_EQ(scene.background.left, 480.0f);
}

TEST(RobotPanelLayout, ArmsByTheModelInTheirColours)
{
    // Columns: words 15 to 20, the gates, each arm's degrees above level
    // (both segments; they lie in line in these postures) and its ink.
    struct Case {
        const char* what;
        // Tenths of a degree for words 15 to 20, so w[1] is word 16 and w[4] is word 19. The sides
        // have opposite signs: -450 in word 16 raises the right arm by 45 degrees, -600 in word 19
        // lowers the left by 60.
        int w[6];
        ServoArmGates gates;
        double right, left;
        RobotPanelInk rightInk, leftInk;
    } const cases[] = {
        {"straight out sideways", {0, 0, 0, 0, 0, 0}, {true, true}, 0.0, 0.0, kInkRightArm, kInkLeftArm},
        {"right up 45, left down 60", {0, -450, 0, 0, -600, 0}, {true, true}, 45.0, -60.0, kInkRightArm,
         kInkLeftArm},
        {"right gate closed", {0, -450, 0, 0, -600, 0}, {false, true}, 45.0, -60.0, kInkGatedArm, kInkLeftArm},
    };
    for (const Case& c : cases) {
        int16_t words[21] = {};
        for (int k = 0; k < 6; ++k)
            words[15 + k] = static_cast<int16_t>(c.w[k]);
        RobotPanelScene scene;
        BuildRobotPanelScene(Given(words, c.gates), ServoFit(), false, kWidth, kHeight, &scene);
        const std::vector<RobotPanelLine> right = LinesOf(scene, c.rightInk);
        const std::vector<RobotPanelLine> left = LinesOf(scene, c.leftInk);
        // Arms that share an ink come back from LinesOf as four lines, the right arm's two first.
        // The left arm is therefore read from the end, at size - 2 + k, which is 0 and 1 when its
        // ink is its own.
        ASSERT_EQ(right.size(), c.rightInk == c.leftInk ? 4u : 2u) << c.what;
        ASSERT_EQ(left.size(), c.rightInk == c.leftInk ? 4u : 2u) << c.what;
        for (int k = 0; k < 2; ++k) {
            EXPECT_NEAR(AboveLevel(right[k]), c.right, 0.01) << c.what;
            EXPECT_LT(right[k].to.x, right[k].from.x) << c.what << ": the right arm on the picture's left";
            EXPECT_NEAR(AboveLevel(left[left.size() - 2 + k]), c.left, 0.01) << c.what;
            EXPECT_GT(left[left.size() - 2 + k].to.x, left[left.size() - 2 + k].from.x) << c.what;
            EXPECT_GE(right[k].width, 4.0f);
        }
        // A closed gate changes the ink but not the posture: the angles checked above are still 45
        // and -60 degrees.
        if (c.rightInk == kInkGatedArm) {
            EXPECT_TRUE(LinesOf(scene, kInkRightArm).empty()) << c.what;
        }
    }
}

TEST(RobotPanelLayout, TheServoFitIsReadBackAndItsLimitsMarked)
{
    // The right arm raised 45 degrees, held by MIN_16=-200 at 20 degrees,
    // delivered inverted and trimmed on channel 19: the left arm as without.
    ServoFit fit;
    // The channels array counts from 0 while the words count from 1, hence the - 1.
    fit.channels[16 - 1].min = -200;
    fit.channels[19 - 1].invert = true;
    fit.channels[19 - 1].trim = 100;
    int16_t words[21] = {};
    words[16] = -200;       // delivered: held at MIN_16
    // Reading back takes the trim off first and then inverts: 700 - 100 = 600, negated to -600, 60
    // degrees down. The other order would give -700 - 100 = -800, 80 degrees down.
    words[19] = 600 + 100;  // the left's -600, inverted and trimmed
    RobotPanelScene scene;
    BuildRobotPanelScene(Given(words), fit, false, kWidth, kHeight, &scene);
    const std::vector<RobotPanelLine> right = LinesOf(scene, kInkRightArm);
    const std::vector<RobotPanelLine> left = LinesOf(scene, kInkLeftArm);
    ASSERT_EQ(right.size(), 2u);
    ASSERT_EQ(left.size(), 2u);
    EXPECT_NEAR(AboveLevel(right[0]), 20.0, 0.01);
    EXPECT_NEAR(AboveLevel(left[0]), -60.0, 0.01);
    // One mark, round the right shoulder, where the upper arm starts.
    int marks = 0;
    for (int k = 0; k < scene.ringCount; ++k) {
        if (scene.rings[k].ink != kInkMark)
            continue;
        ++marks;
        EXPECT_FLOAT_EQ(scene.rings[k].centre.x, right[0].from.x);
        EXPECT_FLOAT_EQ(scene.rings[k].centre.y, right[0].from.y);
    }
    EXPECT_EQ(marks, 1);

    // The speed limit's channels are marked too: the left elbow's.
    RobotPanelState state = Given(words);
    // Bit n stands for channel n. The mark for MIN_16 stays, so the count rises from one to two.
    state.speedHeld = 1u << 20;
    BuildRobotPanelScene(state, fit, false, kWidth, kHeight, &scene);
    marks = 0;
    for (int k = 0; k < scene.ringCount; ++k)
        marks += scene.rings[k].ink == kInkMark;
    EXPECT_EQ(marks, 2);
}

TEST(RobotPanelLayout, EverythingStaysInsideThePanel)
{
    const int views[][2] = {{640, 480}, {768, 576}, {320, 240}};
    for (const auto& view : views) {
        const RobotPanelRect area = RobotPanelArea(view[0], view[1]);
        for (int corner = 0; corner < 64; ++corner) {
            // The low and high end of words 15 to 20. Bit k of corner picks the end for word 15 +
            // k, so 64 corners cover every combination: corner 5, binary 101, gives 900, -600,
            // 900, -900, -800, -900.
            const int ranges[][2] = {{-900, 900}, {-600, 800}, {0, 900}, {-900, 900}, {-800, 600}, {-900, 0}};
            int16_t words[21] = {};
            for (int k = 0; k < 6; ++k)
                words[15 + k] = static_cast<int16_t>((corner >> k) & 1 ? ranges[k][1] : ranges[k][0]);
            // Word 12 and the seated flag reuse bits 0 and 1, so each takes both values without
            // adding corners, but in step with words 15 and 16.
            words[12] = corner & 1 ? 900 : -900;
            words[1] = 300;
            words[6] = -300;
            RobotPanelState state = Given(words);
            state.speedHeld = 0x1FFFFE;  // every channel marked
            state.seated = corner & 2;
            RobotPanelScene scene;
            BuildRobotPanelScene(state, ServoFit(), false, view[0], view[1], &scene);
            for (int k = 0; k < scene.lineCount; ++k) {
                EXPECT_TRUE(Inside(area, scene.lines[k].from, scene.lines[k].width / 2)) << corner;
                EXPECT_TRUE(Inside(area, scene.lines[k].to, scene.lines[k].width / 2)) << corner;
            }
            for (int k = 0; k < scene.ringCount; ++k)
                EXPECT_TRUE(Inside(area, scene.rings[k].centre, scene.rings[k].radius + scene.rings[k].width / 2))
                    << corner << " ring " << k;
            for (int k = 0; k < scene.textCount; ++k) {
                // Two opposite corners are enough for an upright box: if both lie inside the
                // panel, so does the rest.
                const RobotPanelRect& box = scene.texts[k].box;
                EXPECT_TRUE(Inside(area, {box.left, box.top}) && Inside(area, {box.right, box.bottom})) << corner;
            }
        }
    }
}

TEST(RobotPanelLayout, SeatedLegsAreGreyAndTheTurnIsLeftOut)
{
    int16_t words[21] = {};
    words[11] = 450;
    // Both scenes come from this one state with only the seated flag changed, and Given leaves
    // both gates open, so lines in the gated ink can only be legs.
    RobotPanelState state = Given(words);
    RobotPanelScene standing;
    BuildRobotPanelScene(state, ServoFit(), false, kWidth, kHeight, &standing);
    state.seated = true;
    RobotPanelScene seated;
    BuildRobotPanelScene(state, ServoFit(), false, kWidth, kHeight, &seated);
    EXPECT_EQ(LinesOf(seated, kInkGatedArm).size(), 4u);  // two thighs, two shanks
    EXPECT_TRUE(LinesOf(seated, kInkFaint).empty());
    EXPECT_EQ(LinesOf(standing, kInkFaint).size(), 1u);   // the hips of the view from above
    EXPECT_EQ(standing.ringCount, seated.ringCount + 1);
}

}  // namespace
