// Keys the program does not know in the sections it checks are named, as the
// portable reader lists them.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "output/ini_text.h"
#include "output/settings_keys.h"

namespace {

// Checks which setting names count as known and what is reported about the others, at three
// levels: one name looked up by KnownSettingsKey, the keys of each checked section fetched through
// a callback, and the whole text of a file. The two reporting functions append sentences to a
// caller's list. The tests compare that list whole, so the wording, the order and the number of
// reports all matter.
TEST(SettingsKeys, KnownKeys)
{
    // Letter case does not count, but the channel suffix must be a plain number from 1 to 20:
    // MAX_SPEED_20 is known, while 0, 21, 03 and +3 are refused. MAX_SPEED also stands without a
    // channel, TRIM does not, and a name known in one section is unknown in another.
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
        {"VIEW", "ROBOT", true},           {"view", "robot", true},         {"VIEW", "ROBOTS", false},
        {"POSE", "ROBOT", false},
        {"REMOTE", "TYPE", false},  // not a checked section
    };
    for (const auto& c : cases)
        EXPECT_EQ(KnownSettingsKey(c.section, c.key), c.known) << c.section << " " << c.key;
}

TEST(SettingsKeys, UnknownKeysOfAFile)
{
    // Reports follow the order of the checked sections, not of the file: [SERVO] comes before
    // [MOTION] although the text has it later. Names that differ only in case are reported once,
    // in the first spelling.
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
        // The check asks for one section's keys at a time through this callback, so it does not
        // depend on where the text comes from.
        ReportUnknownSettingsKeys([&](const std::string& section) { return IniSectionKeys(f.text, section); },
                                  &problems);
        EXPECT_EQ(problems, f.problems) << f.what;
    }
}

// What the platform's reader passes over in silence is named: a section
// given again (the sample file's sections appended once more, as a user
// would), and a name that only folds into a known key.
TEST(SettingsKeys, ProblemsOfTheFilesText)
{
    std::ifstream sample(DANTREL_SOURCE_DIR "/packaging/Quorvel.ini", std::ios::binary);
    const std::string packaged((std::istreambuf_iterator<char>(sample)), std::istreambuf_iterator<char>());
    // A file that cannot be opened reads as an empty string, and the line numbers below would then
    // mean nothing.
    ASSERT_FALSE(packaged.empty());
    size_t sampleLines = 0;
    for (char c : packaged)
        sampleLines += c == '\n';
    const auto lineOf = [&](const char* header) {
        // The first match of the bare text is taken, so the header must be in the sample and must
        // not be spelled out in an earlier comment.
        const size_t at = packaged.find(header);
        return std::to_string(1 + std::count(packaged.begin(), packaged.begin() + static_cast<long>(at), '\n'));
    };
    const struct {
        const char* what;
        std::string text;
        std::vector<std::string> problems;
    } files[] = {
        {"the sample with [MOTION] and [POSE] appended",
         packaged + "[MOTION]\r\nENABLED=1\r\nMAX_SPEED=60\r\n[POSE]\r\nBODY_FRAME=1\r\n",
         {"[MOTION] again on line " + std::to_string(sampleLines + 1) +
              ": its keys are not read; put them in the first [MOTION], on line " + lineOf("[MOTION]"),
          "[POSE] again on line " + std::to_string(sampleLines + 4) +
              ": its keys are not read; put them in the first [POSE], on line " + lineOf("[POSE]")}},
        {"full-width letters beside a typo",
         "\xEF\xBB\xBF[MOTION]\nENABLED=1\n\xEF\xBC\xAD\xEF\xBC\xA1\xEF\xBC\xB8_SPEED=60\nMIN_CUTOF=1\n",
         {"[MOTION] MAX_SPEED: unknown key, ignored (its name is not in plain ASCII letters in the file)",
          "[MOTION] MIN_CUTOF: unknown key, ignored"}},
        {"a plain file as before", "[MOTION]\r\nENABLED=1\r\nMIN_CUTOF=1\r\n",
         {"[MOTION] MIN_CUTOF: unknown key, ignored"}},
    };
    // This check takes the text itself, since a repeated section's line number and a name's
    // original spelling are lost in a plain list of keys.
    for (const auto& f : files) {
        std::vector<std::string> problems;
        ReportSettingsTextProblems(f.text, &problems);
        EXPECT_EQ(problems, f.problems) << f.what;
    }
}

}  // namespace
