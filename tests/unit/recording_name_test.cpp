// Names of the recordings of a run: the start time, a suffix for a name
// already taken, the separator, and paths that do not fit.
#include <string>

#include <gtest/gtest.h>

#include "sensor/recording_name.h"

namespace {

const RecordingStartTime kStart = {2026, 12, 22, 14, 30, 5};

TEST(RecordingName, PathsForEachAttempt)
{
    struct Case {
        const char* folder;
        RecordingStartTime start;
        int attempt;
        const char* path;
    };
    const Case cases[] = {
        {"C:\\rec", kStart, 1, "C:\\rec\\20261222-143005.skel"},
        {"C:\\rec\\", kStart, 1, "C:\\rec\\20261222-143005.skel"},
        {"rec/", kStart, 2, "rec/20261222-143005-2.skel"},
        {"D:", kStart, 3, "D:20261222-143005-3.skel"},
        {".", {2027, 1, 2, 3, 4, 9}, 1, ".\\20270102-030409.skel"},
        {"x", kStart, 99, "x\\20261222-143005-99.skel"},
    };
    for (const Case& c : cases) {
        char buffer[260];
        ASSERT_TRUE(RecordingPath(buffer, sizeof buffer, c.folder, c.start, c.attempt)) << c.folder;
        EXPECT_EQ(std::string(buffer), c.path);
    }
}

TEST(RecordingName, NoFolderOrNoRoomGivesNoPath)
{
    char buffer[32] = "old";
    EXPECT_FALSE(RecordingPath(buffer, sizeof buffer, "", kStart, 1));
    EXPECT_EQ(buffer[0], '\0');
    // "C:\a\" and the 20 characters of the name need 26 bytes with the zero.
    EXPECT_TRUE(RecordingPath(buffer, 26, "C:\\a\\", kStart, 1));
    EXPECT_FALSE(RecordingPath(buffer, 25, "C:\\a\\", kStart, 1));
    EXPECT_EQ(buffer[0], '\0') << "never a cut path";
    EXPECT_FALSE(RecordingPath(buffer, 0, "C:\\a\\", kStart, 1));
}

}  // namespace
