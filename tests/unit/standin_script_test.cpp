// The stand-in sensor library's script: keys, defaults, and bad lines.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "standin/standin_script.h"

namespace {

// Runs small scripts through ParseStandinScript and checks the values, the reported problems and
// the functions that answer questions from a parsed script. Parse starts each time from a fresh
// StandinScript, so a key that is not in the text shows its default. A test that passes no list
// has its problems dropped into a local one, so only tests that pass their own notice a bad line.
// The helpers for status, creation and unplugging then work on the returned script alone, and the
// path helpers need no script at all.
StandinScript Parse(const std::string& text, std::vector<std::string>* problems = nullptr)
{
    StandinScript script;
    std::vector<std::string> local;
    ParseStandinScript(text, &script, problems ? problems : &local);
    return script;
}

TEST(StandinScript, EmptyScriptGivesTheDefaults)
{
    std::vector<std::string> problems;
    StandinScript s = Parse("", &problems);
    EXPECT_TRUE(problems.empty());
    EXPECT_FALSE(s.countFails);
    EXPECT_EQ(s.sensors, 1);
    // With no status list, index 0 is already past its end and reads as 0, which means ready.
    EXPECT_EQ(StandinStatusFor(s, 0), 0);
    EXPECT_FALSE(StandinCreateFails(s, 0));
    EXPECT_FALSE(s.initializeFails);
    EXPECT_FALSE(s.trackingFails);
    EXPECT_EQ(s.recording, "");
    EXPECT_EQ(s.fps, 30.0);
    EXPECT_TRUE(s.loop);
    EXPECT_FALSE(s.fetchFails);
    EXPECT_FALSE(s.smoothing);
    EXPECT_EQ(s.calls, "");
    EXPECT_TRUE(s.unplug.empty());
    EXPECT_EQ(s.initializeMs, 0);
}

TEST(StandinScript, ReadsEveryKey)
{
    std::vector<std::string> problems;
    // The text mixes what the reader must accept: a byte order mark, both kinds of line end,
    // comments on their own and after a value, and missing or extra spaces around the equals sign.
    // The recording's path has a space, so its value runs past the first word. Three sensors with
    // two status entries show that a list may be shorter than the count.
    StandinScript s = Parse("\xEF\xBB\xBF# two sensors, the first busy\r\n"
                            "sensors = 3\r\n"
                            "status = 1 0x80080014   # the second not ready either\n"
                            "create = ok fail\n"
                            "initialize=fail\n"
                            "  tracking =   fail  \n"
                            "recording = sub dir/walk.rec\n"
                            "fps = 12.5\n"
                            "loop = no\n"
                            "fetch = fail\n"
                            "smoothing = on\n"
                            "calls = out/calls.txt\n"
                            "unplug = 2 3.5 10 12\n"
                            "initialize_ms = 1500\n",
                            &problems);
    // The message is built only on failure, so problems[0] is not touched while the list is empty.
    ASSERT_TRUE(problems.empty()) << problems[0];
    EXPECT_EQ(s.sensors, 3);
    EXPECT_EQ(StandinStatusFor(s, 0), 1);
    EXPECT_EQ(StandinStatusFor(s, 1), static_cast<int32_t>(0x80080014u));
    EXPECT_EQ(StandinStatusFor(s, 2), 0) << "entries past the list are ready";
    EXPECT_FALSE(StandinCreateFails(s, 0));
    EXPECT_TRUE(StandinCreateFails(s, 1));
    EXPECT_FALSE(StandinCreateFails(s, 2));
    EXPECT_TRUE(s.initializeFails);
    EXPECT_TRUE(s.trackingFails);
    EXPECT_EQ(s.recording, "sub dir/walk.rec");
    EXPECT_EQ(s.fps, 12.5);
    EXPECT_FALSE(s.loop);
    EXPECT_TRUE(s.fetchFails);
    EXPECT_TRUE(s.smoothing);
    EXPECT_EQ(s.calls, "out/calls.txt");
    EXPECT_EQ(s.unplug, (std::vector<double>{2.0, 3.5, 10.0, 12.0}));
    EXPECT_EQ(s.initializeMs, 1500);
}

TEST(StandinScript, WhenTheSensorIsUnpluggedAndWhichObjectsAreLost)
{
    // Each pair is an unplug time and a replug time, the first included and the second not: with 2
    // 4 the sensor is gone at 2.0 and 3.9 and back at 4.0.
    StandinScript s = Parse("unplug = 2 4 10 12\n");
    // Columns: seconds after the first reading, unplugged then.
    const struct {
        double t;
        bool unplugged;
    } times[] = {{0.0, false}, {1.999, false}, {2.0, true}, {3.9, true}, {4.0, false}, {9.0, false},
                 {10.5, true}, {12.0, false}, {100.0, false}};
    for (const auto& c : times)
        EXPECT_EQ(StandinUnpluggedAt(s, c.t), c.unplugged) << c.t;
    // Columns: when the object was made, now, lost by now.
    const struct {
        // An object is lost once an unplugged span touches its life from created to now, and
        // plugging back in does not revive it. One made at 4.0 just misses the span from 2 to 4,
        // lasts through 9.0 and is lost at 10.0.
        double created;
        double now;
        bool lost;
    } objects[] = {
        {0.0, 1.9, false},   // before the first unplug
        {0.0, 2.0, true},    // the unplug begins
        {0.0, 5.0, true},    // plugged back: the old object stays lost
        {4.0, 9.0, false},   // made after the replug
        {4.0, 10.0, true},   // and lost at the second unplug
        {3.0, 3.5, true},    // made while unplugged (the create fails then anyway)
        {12.0, 50.0, false}, // made after the last unplug
    };
    for (const auto& c : objects)
        EXPECT_EQ(StandinLostSince(s, c.created, c.now), c.lost) << c.created << " " << c.now;
    EXPECT_FALSE(StandinUnpluggedAt(Parse(""), 1.0));
    EXPECT_FALSE(StandinLostSince(Parse(""), 0.0, 1.0));
}

TEST(StandinScript, CountCanFail)
{
    // The word fail takes the place of the number and sets a flag of its own; only that flag is
    // checked here.
    StandinScript s = Parse("sensors = fail\nstatus = 0 0 0\n");
    EXPECT_TRUE(s.countFails);
}

TEST(StandinScript, StatusValues)
{
    struct Case {
        const char* value;
        int32_t status;
    };
    // Decimal values are signed 32-bit numbers, while hexadecimal ones give the bit pattern, so
    // 0xFFFFFFFF is held as -1. That is why 0x80080014 is accepted above although decimal
    // 2147483648 is refused below.
    const Case cases[] = {
        {"0", 0}, {"1", 1}, {"-1", -1}, {"+7", 7}, {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN}, {"0xFFFFFFFF", -1}, {"0x00000001", 1},
    };
    for (const Case& c : cases) {
        std::vector<std::string> problems;
        StandinScript s = Parse(std::string("status = ") + c.value, &problems);
        EXPECT_TRUE(problems.empty()) << c.value;
        EXPECT_EQ(StandinStatusFor(s, 0), c.status) << c.value;
    }
}

// Each bad script names the line and the trouble; the good lines still count.
TEST(StandinScript, BadLinesAreReportedWithTheirNumbers)
{
    struct Case {
        const char* text;
        const char* problem;
    };
    // Numbers must be plain: 3e1 is refused although it equals 30. Unplug times must come in
    // pairs, not negative and strictly rising, so 2 2 and 2 4 3 5 both fail. List lengths can be
    // compared with the sensor count only after the whole text is read: in the last row the count
    // follows the list, yet the report names the list's line.
    const Case cases[] = {
        {"sensor = 1", "line 1: unknown key 'sensor'"},
        {"\n\nsensors", "line 3: expected key = value"},
        {"sensors =", "line 1: no value for 'sensors'"},
        {"sensors = -1", "line 1: sensors must be"},
        {"sensors = 65", "line 1: sensors must be"},
        {"sensors = two", "line 1: sensors must be"},
        {"status = 0 ready", "line 1: status 'ready' is not a 32-bit number"},
        {"status = 2147483648", "line 1: status '2147483648'"},
        {"status = 0x123456789", "line 1: status '0x123456789'"},
        {"create = ok maybe", "line 1: create 'maybe' must be ok or fail"},
        {"initialize = yes", "line 1: initialize must be ok or fail"},
        {"tracking = no", "line 1: tracking must be ok or fail"},
        {"fetch = none", "line 1: fetch must be ok or fail"},
        {"loop = on", "line 1: loop must be yes or no"},
        {"smoothing = yes", "line 1: smoothing must be on or off"},
        {"fps = 0", "line 1: fps must be"},
        {"fps = 1001", "line 1: fps must be"},
        {"fps = 3e1", "line 1: fps must be"},
        {"fps = 1.2.3", "line 1: fps must be"},
        {"fps = 30\nfps = 15", "line 2: 'fps' is given twice"},
        {"unplug = 2", "line 1: unplug must be pairs"},
        {"unplug = 2 4 6", "line 1: unplug must be pairs"},
        {"unplug = 4 2", "line 1: unplug must be pairs"},
        {"unplug = 2 2", "line 1: unplug must be pairs"},
        {"unplug = 2 4 3 5", "line 1: unplug must be pairs"},
        {"unplug = 2 soon", "line 1: unplug must be pairs"},
        {"unplug = -1 2", "line 1: unplug must be pairs"},
        {"unplug = 1 86401", "line 1: unplug must be pairs"},
        {"initialize_ms = -5", "line 1: initialize_ms must be"},
        {"initialize_ms = 1.5", "line 1: initialize_ms must be"},
        {"initialize_ms = 60001", "line 1: initialize_ms must be"},
        {"initialize_ms = 1000000", "line 1: initialize_ms must be"},
        {"sensors = 1\nstatus = 0 0", "line 2: status has 2 entries for 1 sensors"},
        {"create = ok ok ok\nsensors = 2", "line 1: create has 3 entries for 2 sensors"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> problems;
        StandinScript script;
        EXPECT_FALSE(ParseStandinScript(c.text, &script, &problems)) << c.text;
        // One trouble must give exactly one report, and stopping here on a wrong count protects
        // the problems[0] below.
        ASSERT_EQ(problems.size(), 1u) << c.text;
        // Only the start of the message is compared, so a row can stop at "fps must be" and leave
        // the wording of the allowed range free.
        EXPECT_EQ(problems[0].compare(0, std::string(c.problem).size(), c.problem), 0)
            << c.text << " -> " << problems[0];
    }
}

TEST(StandinScript, KeepsTheCallsFileOfABadScript)
{
    std::vector<std::string> problems;
    // Two reports show that parsing goes on after the first bad line, and the calls path is kept
    // even though the script as a whole is refused.
    StandinScript s = Parse("calls = calls.txt\nsensors = many\nbogus = 1\n", &problems);
    EXPECT_EQ(problems.size(), 2u);
    EXPECT_EQ(s.calls, "calls.txt");
}

TEST(StandinScript, PathsAreRelativeToTheScriptFolder)
{
    EXPECT_EQ(StandinScriptFolder("Z:\\tmp\\work\\standin.txt"), "Z:\\tmp\\work");
    EXPECT_EQ(StandinScriptFolder("standin.txt"), "");
    // The root keeps its backslash. Cut down to an empty string, it would make walk.rec relative
    // to the current folder, as the empty folder does below.
    EXPECT_EQ(StandinScriptFolder("\\standin.txt"), "\\");
    EXPECT_EQ(ResolveStandinPath("Z:\\tmp\\work", "walk.rec"), "Z:\\tmp\\work\\walk.rec");
    // A separator is added only where the folder does not already end in one, and slashes inside
    // the name stay as written.
    EXPECT_EQ(ResolveStandinPath("Z:\\tmp\\work\\", "sub/walk.rec"), "Z:\\tmp\\work\\sub/walk.rec");
    EXPECT_EQ(ResolveStandinPath("\\", "walk.rec"), "\\walk.rec");
    EXPECT_EQ(ResolveStandinPath("", "walk.rec"), "walk.rec");
    // A name that starts with a drive, two backslashes or a slash is already absolute, so the
    // script's folder is not put before it.
    EXPECT_EQ(ResolveStandinPath("Z:\\tmp", "C:\\data\\walk.rec"), "C:\\data\\walk.rec");
    EXPECT_EQ(ResolveStandinPath("Z:\\tmp", "\\\\server\\walk.rec"), "\\\\server\\walk.rec");
    EXPECT_EQ(ResolveStandinPath("Z:\\tmp", "/work/walk.rec"), "/work/walk.rec");
}

}  // namespace
