// The portable reader of settings files gives the values the platform's
// private-profile functions give (the table is shared with the Windows test
// that runs the same files through both).
#include <string>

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

}  // namespace
