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
        for (const IniLookup& l : c.lookups) {
            std::string value = "(untouched)";
            bool found = FindIniValue(c.text, l.section, l.key, &value);
            EXPECT_EQ(found, l.value != nullptr) << c.what << ": [" << l.section << "] " << l.key;
            if (found && l.value) {
                EXPECT_EQ(value, l.value) << c.what << ": [" << l.section << "] " << l.key;
            }
        }
    }
}

}  // namespace
