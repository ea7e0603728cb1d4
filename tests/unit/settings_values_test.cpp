// How the integer values of the settings file are held.
#include <gtest/gtest.h>

#include "output/output_format.h"

namespace {

TEST(SettingsValues, SeatedOnlyWhenExactlyOne)
{
    // The profile functions hand back -1 as 0xFFFFFFFF.
    EXPECT_TRUE(SeatedModeFromSetting(1));
    for (uint32_t value : {0u, 2u, 0xFFFFFFFFu, 0x10001u})
        EXPECT_FALSE(SeatedModeFromSetting(value)) << value;
}

TEST(SettingsValues, SixteenBitSettingsKeepTheLowBits)
{
    struct Case {
        uint32_t read;
        int16_t held;
    };
    // value read, value held
    const Case cases[] = {{30, 30}, {65566, 30}, {0xFFFFFFFFu, -1}, {40000, -25536}, {0x7FFF, 32767}};
    for (const Case& c : cases)
        EXPECT_EQ(LowSixteenBits(c.read), c.held) << c.read;
}

}  // namespace
