// dantrel-genrec's arm scenes through the replay with "[POSE] SOLVE_ARMS=1":
// each scene gives the robot's arm it shows, and the same scene turned, off
// centre or seen by a tilted sensor gives the same words.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tools/genrec/genrec.h"
#include "tools/replay/replay.h"

namespace {

// Generates recordings in memory, replays them and checks servo words 15 to 20, the arms' words,
// with the solver on. The helpers fix the options, and WordsByFrame turns the replay's output into
// a table indexed by recording frame, so that a time in seconds times 30 finds its words. The
// tests compare that table with known poses and with the same scene moved. A last comparison, with
// the solver off, goes to the servo frames directly and shows that the solver changes the arms'
// words alone.
GenrecOptions ArmScenes()
{
    GenrecOptions options;
    options.output = "arms.rec";
    options.arms = true;
    return options;
}

// The stage flag is written either way, so nothing here hangs on the default of motion.enabled.
ReplayOptions Solving(bool stage = false)
{
    ReplayOptions options;
    options.pose.solveArms = true;
    options.motion.enabled = stage;
    return options;
}

// The words of the one body of each frame with a tracked body, by frame.
std::vector<std::vector<int>> WordsByFrame(const std::vector<SkeletonFrame>& frames, const ReplayOptions& options)
{
    // Entries start empty and stay so for frames the replay gives nothing for; the placement test
    // skips frames by that.
    std::vector<std::vector<int>> out(frames.size());
    for (const ReplayedFrame& f : ReplayRecording(frames, options)) {
        // 21 entries let a word's number be its index; entry 0 is unused and stays 0.
        out[f.frameIndex].assign(21, 0);
        for (int w = 1; w <= 20; ++w)
            out[f.frameIndex][static_cast<size_t>(w)] = ServoFrameWord(f.servo, w);
    }
    return out;
}

}  // namespace

TEST(ArmScenes, EachSceneGivesTheRobotsArmItShows)
{
    const std::vector<SkeletonFrame> frames = GenerateFrames(ArmScenes());
    const std::vector<std::vector<int>> solved = WordsByFrame(frames, Solving());
    const std::vector<std::vector<int>> today = WordsByFrame(frames, ReplayOptions());
    // The product is cut to a whole frame, so 11.5 s reads frame 345. The time must lie inside the
    // recording and on a frame with a body.
    const auto at = [&](double seconds) { return solved[static_cast<size_t>(seconds * 30.0)]; };
    // Values are tenths of a degree. Word 16 is 900 less ten times the abduction: 15 degrees out
    // gives 750, and the bounds of 10 and 150 degrees give 800 and -600. The left arm's words have
    // the opposite sign. Rows resting on a bound allow no deviation.
    struct Expect {
        double seconds;
        const char* what;
        int word, value, within;
    } const cases[] = {
        {4.0, "arms above the head: the abduction's upper bound", 16, -600, 0},
        {4.0, "", 19, 600, 0},
        {4.0, "", 15, 0, 5},
        {11.5, "arms forward: pitch 90", 15, 900, 5},
        {11.5, "", 18, -900, 5},
        {11.5, "", 16, 800, 0},
        {11.5, "", 17, 0, 5},
        {14.5, "elbows bent with the forearms forward", 17, 900, 5},
        {14.5, "", 20, -900, 5},
        {14.5, "", 15, 0, 5},
        {17.0, "hanging straight, the right arm 15 degrees out", 16, 750, 5},
        {17.0, "", 17, 0, 5},
        {17.0, "", 19, -800, 0},
    };
    for (const Expect& c : cases)
        EXPECT_NEAR(at(c.seconds)[static_cast<size_t>(c.word)], c.value, c.within)
            << c.seconds << " s, word " << c.word << " " << c.what;
    // Today's gates hold the raised arms at the template's rest.
    EXPECT_EQ(today[120][16], StandingServoTemplate.words[16]);

    // The wave above the head: the elbow follows it, the arm stays up.
    int low = 900, high = 0;
    for (double t = 7.0; t < 9.0; t += 1.0 / 30.0) {
        low = std::min(low, at(t)[17]);
        high = std::max(high, at(t)[17]);
        EXPECT_EQ(at(t)[16], -600) << t << " s";
    }
    // An elbow stuck at one value fails at least one of these two checks.
    EXPECT_LT(low, 250);
    EXPECT_GT(high, 750);

    // Raised and lowered smoothly: no word of the arms leaps between frames
    // (the wave's elbow moves 12.6 degrees a frame at most).
    for (size_t k = 61; k < 540; ++k)
        for (int w = 15; w <= 20; ++w)
            EXPECT_LE(std::abs(solved[k][static_cast<size_t>(w)] - solved[k - 1][static_cast<size_t>(w)]), 130)
                << "frame " << k << ", word " << w;
}

TEST(ArmScenes, MovedAboutTheWordsStayWithinATenth)
{
    struct Placement {
        double turn, offset, tilt;
    } const placements[] = {{25.0, 0.0, 0.0}, {-40.0, 0.0, 0.0}, {0.0, 0.8, 0.0}, {0.0, 0.0, -15.0},
                            {25.0, 0.8, -15.0}};
    for (bool stage : {false, true}) {
        // The baseline is replayed with the same stage setting as the moved scene, so placement is
        // the only difference.
        const std::vector<std::vector<int>> square = WordsByFrame(GenerateFrames(ArmScenes()), Solving(stage));
        for (const Placement& place : placements) {
            GenrecOptions options = ArmScenes();
            options.turn = place.turn;
            options.offset = place.offset;
            options.tilt = place.tilt;
            const std::vector<std::vector<int>> moved = WordsByFrame(GenerateFrames(options), Solving(stage));
            // Equal sizes let both tables share the index k.
            ASSERT_EQ(moved.size(), square.size());
            int frames = 0, kept = 0;
            for (size_t k = 0; k < square.size(); ++k) {
                if (square[k].empty())
                    continue;
                ++frames;
                // One word off by more than a tenth of a degree loses the whole frame.
                bool within = true;
                for (int w = 15; w <= 20; ++w)
                    within = within && std::abs(moved[k][static_cast<size_t>(w)] - square[k][static_cast<size_t>(w)]) <= 1;
                kept += within;
            }
            // Without this, a replay that gave no words would pass the next check as 0 >= 0.
            EXPECT_GT(frames, 500);
            // This is 99.5 percent in whole numbers: of 540 frames, 538 must be kept.
            EXPECT_GE(kept * 1000, frames * 995) << "turned " << place.turn << ", off centre " << place.offset
                                                 << ", tilted " << place.tilt << ", stage " << stage << ": " << kept
                                                 << " of " << frames;
        }
    }
}

TEST(ArmScenes, ArgumentsAndPhases)
{
    GenrecOptions options;
    std::string error;
    const char* argv[] = {"dantrel-genrec", "--arms", "-o", "a.rec"};
    ASSERT_TRUE(ParseGenrecArguments(4, argv, &options, &error)) << error;
    EXPECT_TRUE(options.arms);
    EXPECT_EQ(GenerateFrames(options).size(), static_cast<size_t>(19 * 30));
    const std::vector<RoutinePhase> phases = RoutinePhases(false, true);
    // Stops here on a wrong count, since front() and back() need a non-empty vector.
    ASSERT_EQ(phases.size(), 8u);
    EXPECT_EQ(phases.front().start, 0.0);
    EXPECT_EQ(phases.back().end, RoutineSeconds(false, true));
    // Exact equality: phases meet with neither gap nor overlap.
    for (size_t i = 1; i < phases.size(); ++i)
        EXPECT_EQ(phases[i - 1].end, phases[i].start);
}

TEST(ArmScenes, EveryOtherWordIsAsWithoutTheSolver)
{
    // The routine with both people, in the view and the body frame, with
    // and without the motion stage: words 1 to 14 as without SOLVE_ARMS,
    // and no gate is told closed.
    GenrecOptions routine;
    routine.output = "routine.rec";
    const std::vector<SkeletonFrame> frames = GenerateFrames(routine);
    for (bool bodyFrame : {false, true}) {
        for (bool stage : {false, true}) {
            ReplayOptions without;
            without.pose.bodyFrame = bodyFrame;
            without.motion.enabled = stage;
            // Copied after bodyFrame and stage are set, so the two runs differ in solveArms alone.
            ReplayOptions with = without;
            with.pose.solveArms = true;
            const std::vector<ReplayedFrame> a = ReplayRecording(frames, without);
            const std::vector<ReplayedFrame> b = ReplayRecording(frames, with);
            ASSERT_EQ(a.size(), b.size());
            // Shows that the solver really ran: if it did nothing, the equal words below would
            // prove little.
            bool armsDiffer = false;
            for (size_t k = 0; k < a.size(); ++k) {
                for (int w = 0; w <= 14; ++w)
                    ASSERT_EQ(ServoFrameWord(a[k].servo, w), ServoFrameWord(b[k].servo, w))
                        << "word " << w << ", servo frame " << k << ", body frame " << bodyFrame << ", stage " << stage;
                for (int w = 21; w < kServoFrameWords; ++w)
                    ASSERT_EQ(ServoFrameWord(a[k].servo, w), ServoFrameWord(b[k].servo, w)) << "word " << w;
                EXPECT_TRUE(b[k].gates.rightOpen && b[k].gates.leftOpen) << "servo frame " << k;
                for (int w = 15; w <= 20; ++w)
                    armsDiffer = armsDiffer || ServoFrameWord(a[k].servo, w) != ServoFrameWord(b[k].servo, w);
            }
            EXPECT_TRUE(armsDiffer);
        }
    }
}
