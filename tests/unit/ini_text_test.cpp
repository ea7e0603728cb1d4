// The portable reader of settings files gives the values the platform's
// private-profile functions give (the table is shared with the Windows test
// that runs the same files through both).
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "output/ini_text.h"
#include "tests/unit/ini_text_cases.h"

namespace {

TEST(FindIniValue, GivesWhatThePlatformGives)
{
    for (const IniCase& c : IniCases()) {
        // Code page 1252 natively; under Wine the platform's, which is 1252
        // unless the test runs with a Japanese locale.
        IniCodePage codePage = c.codePage == 932 ? CodePage932() : IniCodePage();
#ifdef _WIN32
        if (c.codePage != 932)
            codePage = PlatformIniCodePage();
#endif
        for (const IniLookup& l : c.lookups) {
            std::string value = "(untouched)";
            bool found = FindIniValue(c.text, l.section, l.key, &value, codePage);
            EXPECT_EQ(found, l.value != nullptr) << c.what << ": [" << l.section << "] " << l.key;
            if (found && l.value) {
                EXPECT_EQ(value, l.value) << c.what << ": [" << l.section << "] " << l.key;
            }
        }
    }
}

// A section opened again is found with the lines of both, whatever the
// lines end in; a section opened three times is named once.
TEST(IniRepeatedSections, NamesEachSectionGivenAgainOnce)
{
    const struct {
        const char* what;
        std::string text;
        std::vector<IniRepeatedSection> repeats;
    } files[] = {
        {"no section twice", "[MOTION]\r\nA=1\r\n[POSE]\r\nB=1\r\n", {}},
        {"CR LF lines", "[MOTION]\r\nA=1\r\n\r\n[POSE]\r\n[MOTION]\r\nA=2\r\n", {{"MOTION", 1, 5}}},
        {"LF lines, another case", "[POSE]\nB=1\n[motion]\n[Pose]\n", {{"Pose", 1, 4}}},
        {"lone CR lines, a byte order mark", "\xEF\xBB\xBF[SERVO]\rTRIM_1=1\r\r[SERVO]\r", {{"SERVO", 1, 4}}},
        {"three times, and two names", "[A]\n[B]\n[ a ]\n[b]\n[A]\n", {{"a", 1, 3}, {"b", 2, 4}}},
        {"not a section: no ']', a value", "[MOTION]\n[MOTION\nX=[MOTION]\n", {}},
    };
    for (const auto& f : files) {
        const std::vector<IniRepeatedSection> repeats = IniRepeatedSections(f.text, IniCodePage());
        ASSERT_EQ(repeats.size(), f.repeats.size()) << f.what;
        for (size_t i = 0; i < repeats.size(); ++i) {
            EXPECT_EQ(repeats[i].name, f.repeats[i].name) << f.what;
            EXPECT_EQ(repeats[i].firstLine, f.repeats[i].firstLine) << f.what;
            EXPECT_EQ(repeats[i].againLine, f.repeats[i].againLine) << f.what;
        }
    }
}

// A UTF-8 name whose characters fold into ASCII is listed folded, and not
// as written.
TEST(IniSectionKeys, SaysWhichNamesComeBackAsWritten)
{
    const std::string text = "\xEF\xBB\xBF[MOTION]\r\nENABLED=1\r\n\xEF\xBC\xAD\xEF\xBC\xA1\xEF\xBC\xB8_SPEED=60\r\n"
                             "MIN_CUTOF=1\r\n";
    std::vector<bool> asWritten;
    EXPECT_EQ(IniSectionKeys(text, "MOTION", IniCodePage(), &asWritten),
              (std::vector<std::string>{"ENABLED", "MAX_SPEED", "MIN_CUTOF"}));
    EXPECT_EQ(asWritten, (std::vector<bool>{true, false, true}));
}

}  // namespace
