// Local output paths, run markers and the output-type rules.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "output/output_format.h"

namespace {

TEST(RemoteMarker, StartIsFeFf8b03ThenTwelveZeros)
{
    const uint8_t expected[kRemoteMarkerBytes] = {0xFE, 0xFF, 0x8B, 0x03};
    RemoteMarker marker = MakeStartMarker();
    EXPECT_EQ(0, std::memcmp(marker.bytes, expected, sizeof expected));
}

TEST(RemoteMarker, StopIsSixteenZeros)
{
    const uint8_t expected[kRemoteMarkerBytes] = {};
    RemoteMarker marker = MakeStopMarker();
    EXPECT_EQ(0, std::memcmp(marker.bytes, expected, sizeof expected));
}

struct JoinCase {
    const char* directory;
    const char* name;
    const char* path;
};

TEST(JoinOutputPath, ConcatenatesWithoutTouchingSeparators)
{
    // directory, name, joined path
    const JoinCase cases[] = {
        {".", "SERVO.LOG", ".ADDON\\SERVO.LOG"},  // the default: a folder ".ADDON"
        {"", "REMOTE.LOG", "ADDON\\REMOTE.LOG"},
        {"C:\\robot\\", "SERVO.LOG", "C:\\robot\\ADDON\\SERVO.LOG"},
        {"C:\\robot", "SERVO.LOG", "C:\\robotADDON\\SERVO.LOG"},  // beside the directory
        {".\\", "REMOTE.LOG", ".\\ADDON\\REMOTE.LOG"},
        {"%s%n", "SERVO.LOG", "%s%nADDON\\SERVO.LOG"},  // the directory is data, not a format
    };
    for (const JoinCase& c : cases) {
        char buffer[kOutputPathLength];
        ASSERT_TRUE(JoinOutputPath(buffer, sizeof buffer, c.directory, c.name)) << c.directory;
        EXPECT_STREQ(buffer, c.path);
    }
}

TEST(JoinOutputPath, RefusesAPathThatDoesNotFitAndNeverWritesPastTheBuffer)
{
    const size_t suffix = std::strlen("ADDON\\SERVO.LOG");
    struct Case {
        size_t directoryLength;
        bool fits;
    };
    // directory length, whether the path fits in 260 characters with its zero
    const Case cases[] = {
        {kOutputPathLength - 1 - suffix, true},  // exactly 259 characters
        {kOutputPathLength - suffix, false},     // 260: no room for the zero
        {300, false},
        {kOutputPathLength - 1, false},  // a directory as long as settings allow
    };
    for (const Case& c : cases) {
        std::string directory(c.directoryLength, 'd');
        // The path buffer with guard bytes behind it.
        char memory[kOutputPathLength + 64];
        std::memset(memory, 0x5A, sizeof memory);
        bool fits = JoinOutputPath(memory, kOutputPathLength, directory.c_str(), "SERVO.LOG");
        EXPECT_EQ(fits, c.fits) << c.directoryLength;
        if (fits)
            EXPECT_EQ(directory + "ADDON\\SERVO.LOG", std::string(memory)) << c.directoryLength;
        else
            EXPECT_STREQ(memory, "") << "a cut path is never used, " << c.directoryLength;
        for (size_t i = kOutputPathLength; i < sizeof memory; ++i)
            ASSERT_EQ(0x5A, static_cast<unsigned char>(memory[i])) << c.directoryLength << " at " << i;
    }
}

TEST(OutputType, CardOnlyForTwoAndMarkersForAllButZero)
{
    struct Case {
        int32_t outputType;
        bool card;
        bool markers;
    };
    // output type, goes to the card, writes run markers
    const Case cases[] = {
        {0, false, false}, {1, false, true}, {2, true, true}, {5, false, true}, {-1, false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OutputGoesToCard(c.outputType), c.card) << c.outputType;
        EXPECT_EQ(WritesRunMarkers(c.outputType), c.markers) << c.outputType;
    }
}

}  // namespace
