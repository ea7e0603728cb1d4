// Keys the program does not know in the sections it checks are named, as the
// portable reader lists them.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "output/ini_text.h"
#include "output/settings_keys.h"

namespace {

// Checks which settings keys count as known, and that unknown ones in a file are reported.
// KnownSettingsKey judges one section and key; ReportUnknownSettingsKeys asks a callback for the
// keys of a section and adds a message for each stranger. Case is ignored, and channel numbers
// must be plain 1 to 20, without sign or leading zero. A false answer also covers sections that
// are not checked at all.
TEST(SettingsKeys, KnownKeys)
{
    const struct {
        const char* section;
        const char* key;
        bool known;
    } cases[] = {
        {"MOTION", "ENABLED", true},       {"motion", "min_cutoff", true},  {"MOTION", "MAX_SPEED", true},
        {"MOTION", "MAX_SPEED_20", true},  {"MOTION", "MAX_SPEED_21", false}, {"MOTION", "MAX_SPEED_0", false},
        {"MOTION", "MAX_SPEED_", false},   {"MOTION", "MIN_CUTOF", false},  {"MOTION", "TRIM_3", false},
        {"SERVO", "TRIM_3", true},         {"SERVO", "invert_12", true},    {"SERVO", "MIN_1", true},
        {"SERVO", "MAX_20", true},         {"SERVO", "TRIMM_3", false},     {"SERVO", "TRIM_03", false},
        {"SERVO", "TRIM_+3", false},       {"SERVO", "TRIM", false},        {"SERVO", "ENABLED", false},
        {"REMOTE", "TYPE", false},  // not a checked section
    };
    for (const auto& c : cases)
        EXPECT_EQ(KnownSettingsKey(c.section, c.key), c.known) << c.section << " " << c.key;
}

TEST(SettingsKeys, UnknownKeysOfAFile)
{
    // The SERVO problem is expected before the MOTION one although the file has them the other way
    // round, so the order comes from the check, not from the file.
    const struct {
        const char* what;
        std::string text;
        std::vector<std::string> problems;
    } files[] = {
        {"typos", "[MOTION]\r\nENABLED=1\r\nMIN_CUTOF=1\r\n[SERVO]\r\nTRIMM_3=5\r\nTRIM_3=5\r\n",
         {"[SERVO] TRIMM_3: unknown key, ignored", "[MOTION] MIN_CUTOF: unknown key, ignored"}},
        {"comments, blank lines and other sections", "[KINECT]\nFOO=1\n[MOTION]\n;MIN_CUTOFF=0.5\n\n# note\nBETA=1\n",
         {}},
        {"a name alone, as the platform lists none", "[SERVO]\nTRIMZ\n", {}},
        {"one name twice", "[SERVO]\nTRIMX\nTRIMX=1\ntrimx=2\n", {"[SERVO] TRIMX: unknown key, ignored"}},
        {"only the first section of a name", "[MOTION]\nBETA=1\n[MOTION]\nGAMMA=1\n", {}},
        {"keys before any section are of no section", "GAMMA=1\n[MOTION]\nBETA=1\n", {}},
    };
    for (const auto& f : files) {
        std::vector<std::string> problems;
        // The callback stands between the check and the settings source, so the test can feed it
        // text without writing a file.
        ReportUnknownSettingsKeys([&](const std::string& section) { return IniSectionKeys(f.text, section); },
                                  &problems);
        EXPECT_EQ(problems, f.problems) << f.what;
    }
}

}  // namespace
