// dantrel-replay --settings FILE: the "[SERVO]" section of a settings file
// fits every frame it writes, as the program fits what it delivers.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sensor/recording.h"
#include "tools/genrec/genrec.h"
#include "tools/play/play_options.h"
#include "tools/replay/replay.h"

namespace fs = std::filesystem;

namespace {

// Each test in a folder of its own, removed afterwards: several builds may
// run their tests at once.
class ReplaySettingsFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The random number in the name keeps test processes that run side by side out of each
        // other's folders.
        folder_ = fs::temp_directory_path() / ("dantrel-replay-settings-" + std::to_string(std::random_device{}()));
        fs::create_directories(folder_);
    }
    void TearDown() override
    {
        std::error_code ignored;
        // The form with an error code does not throw, so a file that cannot be removed does not
        // fail a test that has already passed.
        fs::remove_all(folder_, ignored);
    }
    fs::path Path(const char* name) const { return folder_ / name; }
    fs::path WriteFile(const char* name, const std::string& text) const
    {
        // Binary mode writes the line ends and zero bytes exactly as given, on Windows too. The
        // stream is a temporary and closes at the end of this statement, so the file is complete
        // before its path is returned.
        std::ofstream(Path(name), std::ios::binary) << text;
        return Path(name);
    }

    fs::path folder_;
};

// Parsing only stores the name: no such file exists here, and the call must still succeed. Reading
// it is left to LoadReplaySettings.
TEST(ReplaySettings, OptionTakesAFileName)
{
    std::vector<const char*> args = {"dantrel-replay", "--settings", "Quorvel.ini", "r.rec"};
    ReplayOptions options;
    std::string error;
    ASSERT_TRUE(ParseReplayArguments(static_cast<int>(args.size()), args.data(), &options, &error)) << error;
    EXPECT_EQ(options.settings, "Quorvel.ini");
    EXPECT_EQ(options.recording, "r.rec");

    // The option as the last argument, and the option with an empty name, get the same message.
    const std::vector<std::vector<const char*>> bad = {
        {"dantrel-replay", "r.rec", "--settings"},
        {"dantrel-replay", "--settings", "", "r.rec"},
    };
    for (const auto& b : bad) {
        EXPECT_FALSE(ParseReplayArguments(static_cast<int>(b.size()), b.data(), &options, &error));
        EXPECT_NE(error.find("--settings needs a file name"), std::string::npos) << error;
    }
}

TEST_F(ReplaySettingsFiles, LoadReadsTheServoSection)
{
    struct Case {
        const char* what;
        const char* name;      // temporary file, or null for no --settings
        // A std::string and not a char pointer, because the UTF-16 row contains zero bytes. Its
        // length of 6 is given explicitly, as the text would otherwise end at the first zero.
        std::string text;      // its content
        bool ok;
        const char* mentions;  // in the error
        int trim3;             // TRIM_3 as loaded
    };
    // A missing section or an empty file is no error and leaves the trims at 0, and TRIM_3 under
    // another section does not count. UTF-16 is refused by name, since its keys would not be found
    // as plain bytes.
    const Case cases[] = {
        {"no option", nullptr, "", true, "", 0},
        {"a section", "a.ini", "[KINECT]\r\nSEATED_MODE=1\r\n[SERVO]\r\nTRIM_3=-40\r\n", true, "", -40},
        {"no section", "b.ini", "[REMOTE]\r\nTRIM_3=-40\r\n", true, "", 0},
        {"empty file", "c.ini", "", true, "", 0},
        {"UTF-16", "d.ini", std::string("\xFF\xFE[\0S\0", 6), false, "is UTF-16", 0},
    };
    for (const Case& c : cases) {
        ReplayOptions options;
        fs::path path;
        if (c.name) {
            path = WriteFile(c.name, c.text);
            options.settings = path.string();
        }
        std::string error;
        EXPECT_EQ(LoadReplaySettings(&options, &error), c.ok) << c.what << ": " << error;
        EXPECT_NE(error.find(c.mentions), std::string::npos) << c.what << ": " << error;
        // The channels count from 1 in the file and from 0 in the array, so TRIM_3 is channels[2].
        EXPECT_EQ(options.fit.channels[3 - 1].trim, c.trim3) << c.what;
    }
}

TEST_F(ReplaySettingsFiles, TyposAndABadEnabledAreNamed)
{
    const fs::path path = WriteFile("typos.ini", "[SERVO]\r\nTRIMM_3=5\r\nTRIM_3=5\r\n[MOTION]\r\nENABLED=true\r\n"
                                                 "MIN_CUTOF=1\r\n;MAX_SPEED=10\r\n[POSEX]\r\nA=1\r\n");
    ReplayOptions options;
    options.settings = path.string();
    std::string error;
    // Typos are told but do not fail the load: it returns true, and what it found is in
    // settingsProblems.
    ASSERT_TRUE(LoadReplaySettings(&options, &error)) << error;
    // Compared with its order: the bad value comes first, then the unknown keys, though TRIMM_3
    // stands before ENABLED in the file. The key behind a semicolon and the unknown section POSEX
    // are passed over without a report.
    EXPECT_EQ(options.settingsProblems,
              (std::vector<std::string>{"[MOTION] ENABLED: bad value 'true' (0 or 1), 0 used",
                                        "[SERVO] TRIMM_3: unknown key, ignored",
                                        "[MOTION] MIN_CUTOF: unknown key, ignored"}));
    EXPECT_FALSE(options.motion.enabled);
    EXPECT_EQ(options.fit.channels[3 - 1].trim, 5) << "the known keys still count";
}

// A section given twice is named, and its keys stay unread, as the
// platform leaves them.
TEST_F(ReplaySettingsFiles, ASectionGivenAgainIsNamed)
{
    const fs::path path = WriteFile("again.ini", "[MOTION]\r\n;ENABLED=1\r\n[POSE]\r\n[MOTION]\r\nENABLED=1\r\n"
                                                 "MAX_SPEED=60\r\n");
    ReplayOptions options;
    options.settings = path.string();
    std::string error;
    ASSERT_TRUE(LoadReplaySettings(&options, &error)) << error;
    EXPECT_EQ(options.settingsProblems,
              (std::vector<std::string>{"[MOTION] again on line 4: its keys are not read; put them in the first "
                                        "[MOTION], on line 1"}));
    EXPECT_FALSE(options.motion.enabled);
}

// "[POSE]" as the program reads it: 1 on, 0 or absent off, anything else
// off and told.
TEST_F(ReplaySettingsFiles, LoadReadsThePoseSection)
{
    struct Case {
        std::string text;
        bool bodyFrame, mirror;
        std::vector<std::string> problems;
    };
    // Spaces around the key and value and quotes around the value are accepted, as the third row
    // shows. Only 0 and 1 count as values, so both 'on' and '2' leave the setting off.
    const Case cases[] = {
        {"[MOTION]\r\nENABLED=1\r\n", false, false, {}},
        {"[POSE]\r\nBODY_FRAME=1\r\nMIRROR=0\r\n", true, false, {}},
        {"[POSE]\r\nBODY_FRAME = 1 \r\nMIRROR=\"1\"\r\n", true, true, {}},
        {"[POSE]\r\nBODY_FRAME=on\r\nMIRROR=2\r\n",
         false,
         false,
         {"[POSE] BODY_FRAME: bad value 'on' (0 or 1), 0 used", "[POSE] MIRROR: bad value '2' (0 or 1), 0 used"}},
    };
    for (const Case& c : cases) {
        ReplayOptions options;
        // Each row overwrites the same file, since opening it for writing empties it first. The
        // options are new each time, so that neither settings nor problems are left from the row
        // before.
        options.settings = WriteFile("pose.ini", c.text).string();
        std::string error;
        ASSERT_TRUE(LoadReplaySettings(&options, &error)) << error;
        EXPECT_EQ(options.pose.bodyFrame, c.bodyFrame) << c.text;
        EXPECT_EQ(options.pose.mirror, c.mirror) << c.text;
        EXPECT_EQ(options.settingsProblems, c.problems) << c.text;
    }
}

// The body frame has its own smoothing defaults, for the keys the file
// does not give, and the arm gates a speed cutoff of their own when D_CUTOFF
// is not given (below 0: the channels'). Its channels' top speed is 45
// degrees a frame whatever the keys.
TEST_F(ReplaySettingsFiles, BodyFrameHasItsOwnSmoothingDefaults)
{
    const MotionSettings stage;
    struct Case {
        std::string text;
        double minCutoff, beta, dCutoff, hysteresis;
        double gateDCutoff = -1.0, topSpeed = -1.0;
    };
    const Case cases[] = {
        {"[MOTION]\r\nENABLED=1\r\n", stage.minCutoff, stage.beta, stage.dCutoff, stage.gateHysteresis},
        {"[POSE]\r\nBODY_FRAME=0\r\n[MOTION]\r\nENABLED=1\r\n", stage.minCutoff, stage.beta, stage.dCutoff,
         stage.gateHysteresis},
        {"[POSE]\r\nBODY_FRAME=1\r\n[MOTION]\r\nENABLED=1\r\n", 1.1, 0.02, 10.0, 16.0, 0.55, 1350.0},
        {"[POSE]\r\nBODY_FRAME=1\r\n[MOTION]\r\nENABLED=1\r\nMIN_CUTOFF=0.3\r\nD_CUTOFF=2\r\nGATE_HYSTERESIS=5\r\n",
         0.3, 0.02, 2.0, 5.0, -1.0, 1350.0},
        {"[POSE]\r\nBODY_FRAME=1\r\n[MOTION]\r\nENABLED=1\r\nMIN_CUTOFF=0.3\r\n", 0.3, 0.02, 10.0, 16.0, 0.55,
         1350.0},
        // A bad value keeps the default the stage names in its report.
        {"[POSE]\r\nBODY_FRAME=1\r\n[MOTION]\r\nENABLED=1\r\nBETA=fast\r\n", 1.1, stage.beta, 10.0, 16.0, 0.55,
         1350.0},
    };
    for (const Case& c : cases) {
        ReplayOptions options;
        options.settings = WriteFile("stage.ini", c.text).string();
        std::string error;
        ASSERT_TRUE(LoadReplaySettings(&options, &error)) << error;
        EXPECT_TRUE(options.motion.enabled) << c.text;
        EXPECT_DOUBLE_EQ(options.motion.minCutoff, c.minCutoff) << c.text;
        EXPECT_DOUBLE_EQ(options.motion.beta, c.beta) << c.text;
        EXPECT_DOUBLE_EQ(options.motion.dCutoff, c.dCutoff) << c.text;
        EXPECT_DOUBLE_EQ(options.motion.gateHysteresis, c.hysteresis) << c.text;
        EXPECT_DOUBLE_EQ(options.motion.gateDCutoff, c.gateDCutoff) << c.text;
        EXPECT_DOUBLE_EQ(options.motion.topSpeed, c.topSpeed) << c.text;
    }
}

// Solved arms have their own smoothing for the keys a file does not give: a
// speed cutoff of their own, and the stage's MIN_CUTOFF and BETA also with
// BODY_FRAME; every other key and word keeps the stage's (or the body frame's).
TEST_F(ReplaySettingsFiles, SolvedArmsHaveTheirOwnSpeedCutoff)
{
    struct Case {
        std::string text;
        double solvedArmDCutoff, dCutoff;
        double solvedArmMinCutoff = -1.0, solvedArmBeta = -1.0, minCutoff = 0.5, beta = 0.015;
    };
    const Case cases[] = {
        {"[MOTION]\r\nENABLED=1\r\n", -1.0, 1.0},
        {"[POSE]\r\nSOLVE_ARMS=0\r\n[MOTION]\r\nENABLED=1\r\n", -1.0, 1.0},
        {"[POSE]\r\nSOLVE_ARMS=1\r\n[MOTION]\r\nENABLED=1\r\n", 10.0, 1.0, 0.5, 0.015},
        {"[POSE]\r\nSOLVE_ARMS=1\r\nBODY_FRAME=1\r\n[MOTION]\r\nENABLED=1\r\n", 10.0, 10.0, 0.5, 0.015, 1.1, 0.02},
        {"[POSE]\r\nBODY_FRAME=1\r\n[MOTION]\r\nENABLED=1\r\n", -1.0, 10.0, -1.0, -1.0, 1.1, 0.02},
        {"[POSE]\r\nSOLVE_ARMS=1\r\n[MOTION]\r\nENABLED=1\r\nD_CUTOFF=2\r\n", -1.0, 2.0, 0.5, 0.015},
        {"[POSE]\r\nSOLVE_ARMS=1\r\nBODY_FRAME=1\r\n[MOTION]\r\nENABLED=1\r\nMIN_CUTOFF=2\r\nBETA=0.1\r\n", 10.0,
         10.0, -1.0, -1.0, 2.0, 0.1},
        // A bad value keeps the default the stage names in its report, for every word.
        {"[POSE]\r\nSOLVE_ARMS=1\r\n[MOTION]\r\nENABLED=1\r\nD_CUTOFF=0\r\n", -1.0, 1.0, 0.5, 0.015},
    };
    for (const Case& c : cases) {
        ReplayOptions options;
        options.settings = WriteFile("arms.ini", c.text).string();
        std::string error;
        ASSERT_TRUE(LoadReplaySettings(&options, &error)) << error;
        EXPECT_DOUBLE_EQ(options.motion.solvedArmDCutoff, c.solvedArmDCutoff) << c.text;
        EXPECT_DOUBLE_EQ(options.motion.dCutoff, c.dCutoff) << c.text;
        EXPECT_DOUBLE_EQ(options.motion.solvedArmMinCutoff, c.solvedArmMinCutoff) << c.text;
        EXPECT_DOUBLE_EQ(options.motion.solvedArmBeta, c.solvedArmBeta) << c.text;
        EXPECT_DOUBLE_EQ(options.motion.minCutoff, c.minCutoff) << c.text;
        EXPECT_DOUBLE_EQ(options.motion.beta, c.beta) << c.text;
    }
}

// BODY_FRAME's smoothing defaults are for the head and the legs: with
// SOLVE_ARMS too, the solved arm words are smoothed as with SOLVE_ARMS alone.
TEST_F(ReplaySettingsFiles, SolvedArmsSmoothAsAloneWithTheBodyFrame)
{
    GenrecOptions scenes;
    scenes.output = "arms.rec";
    scenes.arms = true;
    const std::vector<SkeletonFrame> frames = GenerateFrames(scenes);
    auto replayed = [&](const std::string& pose) {
        ReplayOptions options;
        options.settings = WriteFile("arms.ini", "[POSE]\r\n" + pose + "[MOTION]\r\nENABLED=1\r\n").string();
        std::string error;
        EXPECT_TRUE(LoadReplaySettings(&options, &error)) << error;
        return ReplayRecording(frames, options);
    };
    const std::vector<ReplayedFrame> alone = replayed("SOLVE_ARMS=1\r\n");
    const std::vector<ReplayedFrame> both = replayed("SOLVE_ARMS=1\r\nBODY_FRAME=1\r\n");
    ASSERT_EQ(alone.size(), both.size());
    ASSERT_FALSE(alone.empty());
    for (size_t k = 0; k < alone.size(); ++k)
        for (int word = 15; word <= 20; ++word)
            ASSERT_EQ(ServoFrameWord(alone[k].servo, word), ServoFrameWord(both[k].servo, word))
                << "word " << word << ", servo frame " << k;
}

TEST_F(ReplaySettingsFiles, UnreadableFileIsNamed)
{
    fs::path folder = Path("folder.ini");
    fs::create_directories(folder);
    // The second path exists but is a folder. Some systems let a folder be opened as a file and
    // fail only when it is read, so a check of the opening alone would miss it.
    for (const fs::path& path : {Path("missing.ini"), folder}) {
        ReplayOptions options;
        options.settings = path.string();
        std::string error;
        EXPECT_FALSE(LoadReplaySettings(&options, &error)) << path;
        EXPECT_NE(error.find("cannot read settings file '" + path.string() + "'"), std::string::npos) << error;
        // The message has to stay on a single line.
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

TEST(ReplaySettings, FitAppliedToEveryFrame)
{
    // Nobody in frame 0, then everybody standing with arms down (word 15 of 0).
    std::vector<SkeletonFrame> frames(2, SkeletonFrame{});
    for (int slot = 0; slot < SkeletonSlotCount; ++slot) {
        SkeletonData& body = frames[1].skeletons[slot];
        // Every slot is tracked in frame 1, so each run gives six servo frames, all from that
        // frame, as frame 0 has nobody.
        body.trackingState = SkeletonTracked;
        for (int j = 0; j < JointCount; ++j)
            body.jointPositions[j] = {0.1f * (j % 3), 0.6f - 0.08f * j, 2.2f, 1.0f};
    }
    ReplayOptions plain;
    ReplayOptions fitted;
    // Two kinds of channel are fitted, to show that the fit reaches the whole frame and not just
    // the values computed from the body.
    fitted.fit.channels[2 - 1].trim = -20;      // a template channel
    fitted.fit.channels[15 - 1].invert = true;  // a computed one
    fitted.fit.channels[15 - 1].trim = 7;
    std::vector<ReplayedFrame> a = ReplayRecording(frames, plain);
    std::vector<ReplayedFrame> b = ReplayRecording(frames, fitted);
    ASSERT_EQ(a.size(), 6u);
    ASSERT_EQ(b.size(), 6u);
    for (size_t i = 0; i < a.size(); ++i) {
        ServoFrame expected = a[i].servo;
        // The expected frame is the plain one fitted afterwards, so the whole frame, untouched
        // channels included, must match byte for byte.
        ApplyServoFit(fitted.fit, &expected);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(b[i].servo.bytes), kServoFrameBytes),
                  std::string(reinterpret_cast<const char*>(expected.bytes), kServoFrameBytes))
            << "frame " << i;
        // Checks the fit by its numbers too, since the comparison above would also pass if
        // ApplyServoFit itself were wrong. A trim is added, so 100 after -20 means 120 before it.
        EXPECT_EQ(ServoFrameWord(b[i].servo, 2), 100);
        // Inversion comes before the trim: a value of 0 gives 7, and 10 would give -3. The other
        // order would give -17 for 10.
        EXPECT_EQ(ServoFrameWord(b[i].servo, 15), 7 - ServoFrameWord(a[i].servo, 15));
    }
}

TEST(ReplaySettings, RateOption)
{
    // Both ends of the range are allowed. The number must be written plainly: a sign or an
    // exponent is refused even where the value would fit, as with "+2" and "1e1".
    const struct {
        const char* value;
        bool ok;
        double rate;
    } cases[] = {{"2", true, 2.0},   {"0.5", true, 0.5},  {"0.01", true, 0.01}, {"100", true, 100.0},
                 {"0", false, 0},    {"101", false, 0},   {"-2", false, 0},     {"+2", false, 0},
                 {"1e1", false, 0},  {"", false, 0},      {"x", false, 0}};
    for (const auto& c : cases) {
        std::vector<const char*> args = {"dantrel-replay", "--rate", c.value, "r.rec"};
        ReplayOptions options;
        std::string error;
        EXPECT_EQ(ParseReplayArguments(static_cast<int>(args.size()), args.data(), &options, &error), c.ok) << c.value;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(options.rate, c.rate) << c.value;
        } else {
            EXPECT_NE(error.find("for --rate (a number from 0.01 to 100)"), std::string::npos) << error;
        }
    }
    // Without a value the option fails as well.
    std::vector<const char*> args = {"dantrel-replay", "r.rec", "--rate"};
    ReplayOptions options;
    std::string error;
    EXPECT_FALSE(ParseReplayArguments(static_cast<int>(args.size()), args.data(), &options, &error));
    // The same double as dantrel-play takes, to the last bit, so that the two
    // run the stage alike (a value that divides badly by ten included).
    for (const char* rate : {"0.011", "0.07", "2.675", "33.3", "99.99"}) {
        std::vector<const char*> replay = {"dantrel-replay", "--rate", rate, "r.rec"};
        std::vector<const char*> play = {"dantrel-play", "--rate", rate, "r.rec"};
        ReplayOptions replayOptions;
        PlayOptions playOptions;
        ASSERT_TRUE(ParseReplayArguments(4, replay.data(), &replayOptions, &error)) << error;
        ASSERT_TRUE(ParsePlayArguments(4, play.data(), &playOptions, &error)) << error;
        // EXPECT_EQ and not EXPECT_DOUBLE_EQ, which lets neighbouring doubles pass: the last bit
        // is what matters here.
        EXPECT_EQ(replayOptions.rate, playOptions.rate) << rate;
    }
}

TEST(ReplaySettings, AtARateTheSpeedLimitHoldsInTheTimeOfDelivery)
{
    // One person whose head turns 60 degrees at once, frames 33 ms apart.
    std::vector<SkeletonFrame> frames(40, SkeletonFrame{});
    for (size_t i = 0; i < frames.size(); ++i) {
        // Stamps 33 ms apart give the recording its own time. The rate then divides that step, so
        // at rate 2 the frames are delivered 16.5 ms apart.
        StampFrameHeader(&frames[i], static_cast<uint32_t>(i), 5000 + 33 * i);
        SkeletonData& body = frames[i].skeletons[0];
        body.trackingState = SkeletonTracked;
        // One id in all frames, so that the jump is one person's movement and not a change of
        // person.
        body.trackingId = 9;
        for (int j = 0; j < JointCount; ++j)
            body.jointPositions[j] = {0.0f, 0.6f - 0.08f * j, 2.2f, 1.0f};
        // Must come after the loop, which gives the head a position like any other joint. The head
        // jumps sideways between frames 4 and 5 and then stays there, so any later change in word
        // 12 is the stage catching up.
        body.jointPositions[Head] = {i < 5 ? 0.0f : 0.3f, 0.9f, 2.2f, 1.0f};
    }
    for (double rate : {1.0, 2.0, 0.5, 100.0}) {  // at 100 the frames are 0.33 ms apart
        ReplayOptions options;
        options.motion.enabled = true;
        options.motion.maxSpeed = 60.0;
        options.rate = rate;
        const std::vector<ReplayedFrame> out = ReplayRecording(frames, options);
        ASSERT_EQ(out.size(), frames.size());
        int largest = 0;
        for (size_t i = 1; i < out.size(); ++i) {
            const int step = std::abs(ServoFrameWord(out[i].servo, 12) - ServoFrameWord(out[i - 1].servo, 12));
            largest = std::max(largest, step);
            // 600 tenths a second of delivery, 33 / rate ms apart.
            EXPECT_LE(step, 600.0 * 0.033 / rate + 1.0) << "rate " << rate << ", frame " << i;
        }
        // The upper bound alone would also hold for a head that never moved, so the largest step
        // must come close to the limit: at least 18 at rate 1 and 38 at 0.5. At rate 100 the bound
        // is -1 and asks for nothing.
        EXPECT_GE(largest, static_cast<int>(600.0 * 0.033 / rate) - 1) << "rate " << rate << ": at the limit";
    }
}

TEST(ReplaySettings, TheDemoRoutineThroughTheStage)
{
    // The demo's routine (its arms raised sideways and forwards, a second
    // person in slot 2) with the stage's defaults.
    const std::vector<SkeletonFrame> frames = GenerateFrames(GenrecOptions());
    ReplayOptions options;
    options.motion.enabled = true;
    const std::vector<ReplayedFrame> clean = ReplayRecording(frames, options);
    // Makes sure that the loops below have plenty of frames to check, as they would pass on an
    // empty result.
    ASSERT_GT(clean.size(), 300u);
    // Arms raised sideways are never told to swing back.
    for (const ReplayedFrame& f : clean) {
        // The two arms turn with opposite signs, so the same bound of 45 degrees is a lower one
        // for word 15 and an upper one for word 18.
        EXPECT_GE(ServoFrameWord(f.servo, 15), -450) << "frame " << f.frameIndex << " slot " << f.slot;
        EXPECT_LE(ServoFrameWord(f.servo, 18), 450) << "frame " << f.frameIndex << " slot " << f.slot;
    }
    // One NaN coordinate of the first person's right elbow, in the middle
    // of the arm's sideways raise: 30 frames later every channel is as in
    // the clean run, within a tenth.
    const size_t bad = 115;
    std::vector<SkeletonFrame> broken = frames;
    // Breaks the first tracked body only and then leaves the loop. The second person's frames stay
    // as they were and are compared as well.
    for (SkeletonData& body : broken[bad].skeletons) {
        if (body.trackingState == SkeletonTracked) {
            // A filter that took NaN into its state would pass it on to every later output, so a
            // single bad coordinate is enough to show whether the stage recovers.
            body.jointPositions[ElbowRight].y = std::numeric_limits<float>::quiet_NaN();
            break;
        }
    }
    const std::vector<ReplayedFrame> got = ReplayRecording(broken, options);
    // The bad joint must not drop a servo frame. With equal sizes, entry i is the same frame and
    // slot in both runs, which the comparison below relies on.
    ASSERT_EQ(got.size(), clean.size());
    for (size_t i = 0; i < got.size(); ++i) {
        // From frame 145 on the runs must agree. The frames before that may differ while the stage
        // settles again, so they are not compared.
        if (got[i].frameIndex < bad + 30)
            continue;
        for (int word = 1; word <= 20; ++word)
            EXPECT_LE(std::abs(ServoFrameWord(got[i].servo, word) - ServoFrameWord(clean[i].servo, word)), 1)
                << "frame " << got[i].frameIndex << " slot " << got[i].slot << " word " << word;
    }
}

}  // namespace
