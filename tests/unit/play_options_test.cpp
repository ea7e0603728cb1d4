// dantrel-play's options and its schedule: which frames play, when each is
// due, and how a loop keeps the pace across its seam.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sensor/frame_clock.h"
#include "sensor/frame_span.h"
#include "sensor/recording.h"
#include "tools/play/play_options.h"

namespace {

// Puts a program name in front of the arguments, since the parser takes them in the shape main()
// gets them, with the first real one at index 1. The vector comes by value, so the insert leaves
// the caller's list of arguments alone.
bool Parse(std::vector<const char*> args, PlayOptions* options, std::string* error)
{
    args.insert(args.begin(), "dantrel-play");
    return ParsePlayArguments(static_cast<int>(args.size()), args.data(), options, error);
}

TEST(PlayOptions, GoodArguments)
{
    PlayOptions o;
    std::string error;
    ASSERT_TRUE(Parse({"r.skel"}, &o, &error)) << error;
    EXPECT_EQ(o.recording, "r.skel");
    EXPECT_FALSE(o.loop);
    EXPECT_EQ(o.rate, 1.0);
    EXPECT_EQ(o.span.fromUs, 0);
    // A negative end means no end was given, so the span runs to the last frame.
    EXPECT_LT(o.span.toUs, 0);
    EXPECT_EQ(o.viewWidth, 768);
    EXPECT_EQ(o.viewHeight, 576);

    // "--" ends the options, which lets a recording's name begin with a dash. The options object
    // still holds "r.skel" from the parse above, and that must not count as a second recording
    // here.
    ASSERT_TRUE(Parse({"--loop", "--rate", "0.5", "--from", "1.25", "--to", "7", "--view", "640x480", "--", "-x.skel"},
                      &o, &error)) << error;
    EXPECT_TRUE(o.loop);
    EXPECT_EQ(o.rate, 0.5);
    EXPECT_EQ(o.span.fromUs, 1250000);
    EXPECT_EQ(o.span.toUs, 7000000);
    EXPECT_EQ(o.viewWidth, 640);
    EXPECT_EQ(o.viewHeight, 480);
    EXPECT_EQ(o.recording, "-x.skel");

    // Help needs no recording, though an empty command line is an error.
    ASSERT_TRUE(Parse({"--help"}, &o, &error));
    EXPECT_TRUE(o.help);
}

TEST(PlayOptions, BadArgumentsGiveOneLine)
{
    // About 1e-321, below the smallest normal double but not zero. Both strings must outlive the
    // cases, which keep only pointers into them.
    const std::string tiny = "0." + std::string(320, '0') + "1";
    const std::string tinyError = "bad rate '" + tiny + "' for --rate (a number from 0.01 to 100)";
    struct Case {
        std::vector<const char*> args;
        // The whole expected message; an empty one marks arguments that must parse.
        const char* error;
    };
    // An option takes the next argument as its value even when it starts with a dash, so "-1" is
    // reported as a bad rate and not as an unknown option. Equal --from and --to are refused too,
    // as that span would hold no frame.
    const Case cases[] = {
        {{}, "no recording given"},
        {{"a", "b"}, "more than one recording given ('a', 'b')"},
        {{"--fast", "a"}, "unknown option '--fast'"},
        {{"a", "--rate"}, "option --rate needs a value"},
        {{"--rate", "0", "a"}, "bad rate '0' for --rate (a number from 0.01 to 100)"},
        {{"--rate", "-1", "a"}, "bad rate '-1' for --rate (a number from 0.01 to 100)"},
        {{"--rate", "101", "a"}, "bad rate '101' for --rate (a number from 0.01 to 100)"},
        {{"--rate", "1e3", "a"}, "bad rate '1e3' for --rate (a number from 0.01 to 100)"},
        {{"--rate", "0.0099", "a"}, "bad rate '0.0099' for --rate (a number from 0.01 to 100)"},
        // A subnormal rate would put every frame at infinity.
        {{"--rate", tiny.c_str(), "a"}, tinyError.c_str()},
        {{"--from", "x", "a"}, "bad time 'x' for --from (seconds, m:ss or h:mm:ss)"},
        {{"--from", "-2", "a"}, "bad time '-2' for --from (seconds, m:ss or h:mm:ss)"},
        {{"--to", "1.", "a"}, ""},
        {{"--to", ".", "a"}, "bad time '.' for --to (seconds, m:ss or h:mm:ss)"},
        {{"--to", "nan", "a"}, "bad time 'nan' for --to (seconds, m:ss or h:mm:ss)"},
        {{"--from", "5", "--to", "5", "a"}, "--to must lie after --from"},
        {{"--from", "6", "--to", "5", "a"}, "--to must lie after --from"},
        {{"--view", "0x10", "a"}, "bad view size '0x10' for --view (WIDTHxHEIGHT, 1 to 32767 pixels each)"},
    };
    for (const Case& c : cases) {
        PlayOptions o;
        std::string error;
        bool ok = Parse(c.args, &o, &error);
        if (c.error[0] == '\0') {
            EXPECT_TRUE(ok) << error;
            continue;
        }
        EXPECT_FALSE(ok) << c.error;
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
}

TEST(PlaySchedule, FramesInRangeDueByTheirTimesOverTheRate)
{
    // Frames 500 ms apart; the span picks them by their stamps, the schedule
    // times them.
    std::vector<SkeletonFrame> frames(6);
    // Stamps run from 1000 to 3500 ms, while --from and --to count from the first frame: "1" means
    // stamp 2000, which is frame 2.
    for (size_t i = 0; i < frames.size(); ++i)
        StampFrameHeader(&frames[i], static_cast<uint32_t>(i), 1000 + 500 * i);
    struct Case {
        const char* what;
        const char* from;
        const char* to;
        double rate;
        std::vector<size_t> frames;
        std::vector<double> due;
        // Length of one pass in seconds, with the last frame's own time on screen included.
        double pass;
    };
    // With --from 0.7 at half speed, frame 2 is the first at or after the start and is due at 0.
    // The 0.5 s steps become 1 s, so frame 5 is due at 3 and the pass lasts 4. A single frame has
    // no step to go by and gets 1/30 s.
    const Case cases[] = {
        {"the whole recording", nullptr, nullptr, 1.0, {0, 1, 2, 3, 4, 5}, {0.0, 0.5, 1.0, 1.5, 2.0, 2.5}, 3.0},
        {"twice as fast", nullptr, nullptr, 2.0, {0, 1, 2, 3, 4, 5}, {0.0, 0.25, 0.5, 0.75, 1.0, 1.25}, 1.5},
        {"from a frame's time, to before one", "1", "2", 1.0, {2, 3}, {0.0, 0.5}, 1.0},
        {"from between frames", "0.7", nullptr, 0.5, {2, 3, 4, 5}, {0.0, 1.0, 2.0, 3.0}, 4.0},
        {"a single frame", "2.5", nullptr, 1.0, {5}, {0.0}, 1.0 / 30.0},
        {"nothing in range", "3", nullptr, 1.0, {}, {}, 0.0},
    };
    for (const Case& c : cases) {
        // Only 1, 2 and 0.5 have a text here; a case with another rate needs its own, or it would
        // run at 0.5.
        std::vector<const char*> args = {"r.skel", "--rate", c.rate == 1.0 ? "1" : c.rate == 2.0 ? "2" : "0.5"};
        if (c.from)
            args.insert(args.end(), {"--from", c.from});
        if (c.to)
            args.insert(args.end(), {"--to", c.to});
        PlayOptions options;
        std::string error;
        ASSERT_TRUE(Parse(args, &options, &error)) << c.what << ": " << error;
        uint64_t first = 0;
        uint64_t end = 0;
        // The end is exclusive: "1" to "2" gives first 2 and end 4, leaving out the frame at
        // exactly 2 s.
        SpanOfFrames(frames, options.span, &first, &end);
        std::vector<double> times;
        FrameClock clock;
        for (uint64_t i = first; i < end; ++i)
            times.push_back(NextFrameTime(&clock, frames[i]));
        // The times start at the span's first frame, so its index goes along to let the steps name
        // frames of the whole recording.
        PlaySchedule schedule = SchedulePlay(static_cast<size_t>(first), times, options.rate);
        // Stops the test on a wrong count, because the loop below indexes the steps by the
        // expected frames.
        ASSERT_EQ(schedule.steps.size(), c.frames.size()) << c.what;
        for (size_t i = 0; i < c.frames.size(); ++i) {
            EXPECT_EQ(schedule.steps[i].frameIndex, c.frames[i]) << c.what;
            EXPECT_DOUBLE_EQ(schedule.steps[i].due, c.due[i]) << c.what;
        }
        EXPECT_DOUBLE_EQ(schedule.passSeconds, c.pass) << c.what;
    }
}

}  // namespace
