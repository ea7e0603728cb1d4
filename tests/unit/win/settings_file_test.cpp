// LoadSettings and SaveSettings through the platform's private-profile
// functions on ".\Quorvel.ini" in the working folder.
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "output/delivery_link.h"
#include "output/settings.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps CRLF pairs and zero bytes as they are on disk, which the exact comparisons of
// the logs and of saved text rely on. A file that cannot be opened gives an empty string, not an
// error, so a missing log shows up as a failed comparison.
std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each case in a working folder of its own: the platform keeps profiles it
// has read in a cache keyed by the full path.
class SettingsFile : public ::testing::Test {
protected:
    // The working folder belongs to the whole process, so the one in force before the case is kept
    // here and put back in TearDown for the tests that follow.
    void SetUp() override { previous_ = fs::current_path(); }

    void TearDown() override
    {
        // Leaving the folder comes first: Windows does not remove a directory that is a process's
        // current one. The error_code form of remove_all keeps a failed clean-up from throwing.
        fs::current_path(previous_);
        std::error_code ignored;
        for (const fs::path& folder : folders_)
            fs::remove_all(folder, ignored);
    }

    // A fresh working folder holding the given settings text (none when null).
    fs::path EnterFolder(const char* settings)
    {
        // The counter lives as long as the process, so with the process id each call gets a path
        // not used before in this run. That keeps the profile cache from answering one row with
        // the text of another.
        static int counter = 0;
        fs::path folder = fs::temp_directory_path() / ("dantrel-settings-" + std::to_string(GetCurrentProcessId()) +
                                                       "-" + std::to_string(++counter));
        fs::create_directories(folder);
        folders_.push_back(folder);
        // Null and "" are different cases: null leaves the folder without a file, "" makes a file
        // of zero bytes. The stream is closed at the end of this block, before the code under test
        // opens the file.
        if (settings) {
            std::ofstream out(folder / "Quorvel.ini", std::ios::binary);
            out << settings;
        }
        fs::current_path(folder);
        return folder;
    }

    fs::path previous_;
    std::vector<fs::path> folders_;
};

// One row of the load table: the file text and the values the context must hold after
// LoadSettings. The rows are positional, so a new field has to be added to each of them.
struct LoadCase {
    const char* settings;  // file text, or null for no file
    bool seatedMode;
    // Speed and torque are held in 16 bits, and the table expects larger numbers to wrap, not to
    // be clamped: 65566 - 65536 = 30, 70000 - 65536 = 4464, and 65535 becomes -1.
    int16_t servoSpeed;
    int16_t servoTorque;
    int32_t outputType;
    std::string directory;
    const char* cardUrl;
};

const char kDefaultUrl[] = "http://flashair/upload.cgi";

TEST_F(SettingsFile, LoadReadsKeysDefaultsAndRules)
{
    // Longer than the context keeps: of the 300 characters the row expects the first 259, which
    // with the terminator make 260, the platform's MAX_PATH.
    const std::string longDirectory(300, 'x');
    const std::string longSettings = "[REMOTE]\r\nDIRECTORY=" + longDirectory + "\r\n";
    // file, seated, speed, torque, type, directory, card address
    const LoadCase cases[] = {
        {nullptr, false, 30, 25, 1, ".", kDefaultUrl},
        {"", false, 30, 25, 1, ".", kDefaultUrl},
        {"[KINECT]\r\nSEATED_MODE=1\r\n", true, 30, 25, 1, ".", kDefaultUrl},
        {"[KINECT]\r\nSEATED_MODE=2\r\n", false, 30, 25, 1, ".", kDefaultUrl},
        {"[KINECT]\r\nSEATED_MODE=-1\r\n", false, 30, 25, 1, ".", kDefaultUrl},
        {"[KINECT]\r\nSEATED_MODE=0\r\n", false, 30, 25, 1, ".", kDefaultUrl},
        // A key in the wrong section is not found.
        {"[REMOTE]\r\nSEATED_MODE=1\r\n", false, 30, 25, 1, ".", kDefaultUrl},
        {"[REMOTE]\r\nSERVO_SPEED=65566\r\nSERVO_TORQUE=70000\r\n", false, 30, 4464, 1, ".", kDefaultUrl},
        {"[REMOTE]\r\nSERVO_SPEED=99\r\nSERVO_TORQUE=12\r\n", false, 99, 12, 1, ".", kDefaultUrl},
        {"[REMOTE]\r\nSERVO_SPEED=65535\r\n", false, -1, 25, 1, ".", kDefaultUrl},
        {"[REMOTE]\r\nTYPE=0\r\n", false, 30, 25, 0, ".", kDefaultUrl},
        {"[REMOTE]\r\nTYPE=5\r\n", false, 30, 25, 5, ".", kDefaultUrl},
        {"[REMOTE]\r\nDIRECTORY=\r\n", false, 30, 25, 1, "", kDefaultUrl},
        {"[REMOTE]\r\nDIRECTORY=C:\\robot\r\n", false, 30, 25, 1, "C:\\robot", kDefaultUrl},
        {"[REMOTE]\r\nDIRECTORY=C:\\robot\\\r\n", false, 30, 25, 1, "C:\\robot\\", kDefaultUrl},
        {longSettings.c_str(), false, 30, 25, 1, longDirectory.substr(0, 259), kDefaultUrl},
        {"[REMOTE]\r\nCARD_URL=http://127.0.0.1:8123/upload.cgi\r\n", false, 30, 25, 1, ".",
         "http://127.0.0.1:8123/upload.cgi"},
        {"[KINECT]\r\nSEATED_MODE=1\r\n[REMOTE]\r\nSERVO_SPEED=40\r\nSERVO_TORQUE=20\r\nTYPE=0\r\n"
         "DIRECTORY=D:\\\r\nCARD_URL=http://card/upload.cgi\r\n",
         true, 40, 20, 0, "D:\\", "http://card/upload.cgi"},
    };
    for (const LoadCase& c : cases) {
        const std::string label = c.settings ? c.settings : "(no file)";
        EnterFolder(c.settings);
        AppContext context;
        LoadSettings(context);
        // The mode is on for exactly 1. The rows with 2 and -1 expect false, so a test for
        // non-zero would not do.
        EXPECT_EQ(context.seatedMode, c.seatedMode) << label;
        EXPECT_EQ(context.servoSpeed, c.servoSpeed) << label;
        EXPECT_EQ(context.servoTorque, c.servoTorque) << label;
        EXPECT_EQ(context.outputType, c.outputType) << label;
        // A key that is present but empty gives "", while a missing key gives ".". A trailing
        // backslash stays in the value, and none is added where the file has none.
        EXPECT_EQ(std::string(context.directory), c.directory) << label;
        EXPECT_STREQ(context.cardUrl, c.cardUrl) << label;
    }
}

// FOLLOW is read but belongs to the user's file: a save must neither change the line nor add one.
// Each row is therefore loaded, saved and then searched as text.
TEST_F(SettingsFile, FollowIsOnOnlyForOneAndNeverWrittenBack)
{
    struct FollowCase {
        const char* settings;
        bool followOperator;
    };
    const FollowCase cases[] = {
        {nullptr, false},
        {"[KINECT]\r\nSEATED_MODE=1\r\n", false},
        {"[KINECT]\r\nFOLLOW=1\r\n", true},
        {"[KINECT]\r\nFOLLOW = 1 \r\nSEATED_MODE=1\r\n", true},
        {"[KINECT]\r\nFOLLOW=0\r\n", false},
        {"[KINECT]\r\nFOLLOW=2\r\n", false},
        {"[KINECT]\r\nFOLLOW=-1\r\n", false},
        {"[KINECT]\r\nFOLLOW=yes\r\n", false},
        {"[KINECT]\r\nFOLLOW=\r\n", false},
        {"[REMOTE]\r\nFOLLOW=1\r\n", false},  // the wrong section
    };
    for (const FollowCase& c : cases) {
        const std::string label = c.settings ? c.settings : "(no file)";
        fs::path folder = EnterFolder(c.settings);
        AppContext context;
        LoadSettings(context);
        EXPECT_EQ(context.followOperator, c.followOperator) << label;
        EXPECT_FALSE(context.operatorState.held) << label;
        context.outputType = 0;  // no reset pause
        SaveSettings(context);
        std::string text = ReadText(folder / "Quorvel.ini");
        // The first 10 characters are the section line, 8 for "[KINECT]" or "[REMOTE]" and 2 for
        // the line end. What follows must be in the saved file to the letter, even the blanks in
        // "FOLLOW = 1 ". A row with SEATED_MODE=1 passes too, because the save writes the same 1
        // it loaded.
        if (c.settings && std::string(c.settings).find("FOLLOW") != std::string::npos)
            EXPECT_NE(text.find(std::string(c.settings).substr(10)), std::string::npos) << text;
        else
            EXPECT_EQ(text.find("FOLLOW"), std::string::npos) << text;
    }
}

// A value that is neither 0 nor 1 counts as 0 and leaves one report. A missing or empty key is no
// mistake and leaves none, and neither does a quoted 1, which reads as a plain 1.
TEST_F(SettingsFile, ReconnectIsOnOnlyForOneAndABadValueIsShown)
{
    // Columns: the file, RECONNECT on, the line kept in the status line.
    const struct {
        const char* settings;
        bool reconnect;
        const char* report;
    } cases[] = {
        {nullptr, false, nullptr},
        {"[KINECT]\r\nRECONNECT=1\r\n", true, nullptr},
        {"[KINECT]\r\nRECONNECT = \"1\" \r\n", true, nullptr},
        {"[KINECT]\r\nRECONNECT=0\r\n", false, nullptr},
        {"[KINECT]\r\nRECONNECT=\r\n", false, nullptr},
        {"[KINECT]\r\nRECONNECT=on\r\n", false, "Quorvel.ini [KINECT] RECONNECT: bad value 'on' (0 or 1), 0 used"},
        {"[REMOTE]\r\nRECONNECT=1\r\n", false, nullptr},  // the wrong section
    };
    for (const auto& c : cases) {
        const std::string label = c.settings ? c.settings : "(no file)";
        EnterFolder(c.settings);
        AppContext context;
        LoadSettings(context);
        EXPECT_EQ(context.reconnect, c.reconnect) << label;
        if (c.report) {
            // Stops the case when the list is empty, since the next line reads its first element.
            ASSERT_EQ(context.settingsReports.size(), 1u) << label;
            EXPECT_EQ(context.settingsReports[0], c.report);
        } else {
            EXPECT_TRUE(context.settingsReports.empty()) << label;
        }
        context.outputType = 0;  // no reset pause
        SaveSettings(context);
    }
}

TEST_F(SettingsFile, LoadEndsWithTheStartMarker)
{
    // The value ends in a backslash because the directory and "ADDON" are joined with no separator
    // between them: "out\" leads to out\ADDON.
    fs::path folder = EnterFolder("[REMOTE]\r\nDIRECTORY=out\\\r\n");
    fs::create_directories(folder / "out" / "ADDON");
    AppContext context;
    LoadSettings(context);
    // The length is given because the text contains zeros; without it the string would end after
    // the four marker bytes. The record is 16 bytes, 4 of marker and 12 of zero.
    const std::string expected("\xFE\xFF\x8B\x03\0\0\0\0\0\0\0\0\0\0\0\0", 16);
    EXPECT_EQ(ReadText(folder / "out" / "ADDON" / "REMOTE.LOG"), expected);
}

// The start marker must reach the log whether LoadSettings writes it directly or hands it to the
// delivery link, so the same 16 bytes are expected in each row.
TEST_F(SettingsFile, LinkIsOnOnlyForOneCarriesTheStartMarkerAndIsNeverWrittenBack)
{
    // the LINK line, whether the delivery link runs
    const struct {
        const char* line;
        bool on;
    } cases[] = {{"", false}, {"LINK=0\r\n", false}, {"LINK=1\r\n", true}, {"LINK=2\r\n", false},
                 {"LINK=-1\r\n", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string text = std::string("[REMOTE]\r\nDIRECTORY=.\\\r\n") + c.line;
        fs::path folder = EnterFolder(text.c_str());
        fs::create_directories(folder / "ADDON");
        AppContext context;
        LoadSettings(context);
        EXPECT_EQ(context.linkMode, c.on);
        EXPECT_EQ(context.link.running != nullptr, c.on);
        StopDeliveryLink(context);  // sends what it holds: the start marker
        // Read before the save on purpose: the output type is still 1 here, and saving then
        // resets, which writes zeros to this log, as FailedSaveStillResets shows.
        EXPECT_EQ(ReadText(folder / "ADDON" / "REMOTE.LOG"), std::string("\xFE\xFF\x8B\x03", 4) + std::string(12, '\0'));
        SaveSettings(context);
        const std::string saved = ReadText(folder / "Quorvel.ini");
        // The LINK line must stay where it was. The text before it is 24 characters long, so
        // "LINK=1" has to be found at 24. For the row without a line, searching for "" gives 0.
        EXPECT_EQ(saved.find(c.line), c.line[0] ? text.size() - std::string(c.line).size() : 0u) << saved;
        // The search starts behind the original text, where anything added by the save would
        // stand, so the user's own LINK line is not counted.
        EXPECT_EQ(saved.find("LINK", text.size()), std::string::npos) << "never written back: " << saved;
    }
}

// The context is saved without a load before it, so its other members hold their defaults; none of
// those may appear in the new file.
TEST_F(SettingsFile, SaveCreatesAFileWithOnlyTheSeatedMode)
{
    for (bool seated : {false, true}) {
        fs::path folder = EnterFolder(nullptr);
        AppContext context;
        context.outputType = 0;  // no reset pause
        context.seatedMode = seated;
        SaveSettings(context);
        std::string text = ReadText(folder / "Quorvel.ini");
        EXPECT_NE(text.find("[KINECT]"), std::string::npos) << text;
        EXPECT_NE(text.find(seated ? "SEATED_MODE=1" : "SEATED_MODE=0"), std::string::npos) << text;
        EXPECT_EQ(text.find("REMOTE"), std::string::npos) << text;
        EXPECT_EQ(text.find("DIRECTORY"), std::string::npos) << text;
    }
}

TEST_F(SettingsFile, SaveChangesOnlyTheSeatedMode)
{
    // These values are held differently from how they are written: mode 2 loads as false and speed
    // 65566 as 30. A save that wrote out the whole context would therefore show at once.
    const char settings[] =
        "[KINECT]\r\nSEATED_MODE=2\r\n[REMOTE]\r\nSERVO_SPEED=65566\r\nTYPE=0\r\nDIRECTORY=\r\n";
    fs::path folder = EnterFolder(settings);
    AppContext context;
    LoadSettings(context);
    ASSERT_FALSE(context.seatedMode);
    context.seatedMode = true;  // the user ticked "Seated"
    SaveSettings(context);
    std::string text = ReadText(folder / "Quorvel.ini");
    EXPECT_NE(text.find("SEATED_MODE=1"), std::string::npos) << text;
    EXPECT_EQ(text.find("SEATED_MODE=2"), std::string::npos) << text;
    // The values read are not written back in their held form.
    EXPECT_NE(text.find("SERVO_SPEED=65566"), std::string::npos) << text;
    EXPECT_NE(text.find("DIRECTORY=\r\n"), std::string::npos) << text;
    // Keys the file lacks were filled with defaults in the context, and the save must not turn
    // those defaults into lines.
    EXPECT_EQ(text.find("CARD_URL"), std::string::npos) << text;
    EXPECT_EQ(text.find("SERVO_TORQUE"), std::string::npos) << text;
}

TEST_F(SettingsFile, FailedSaveStillResets)
{
    // A folder in the place of the file: nothing can be read (defaults) or
    // written (read-only attributes do not stop a write made as root).
    fs::path folder = EnterFolder(nullptr);
    fs::create_directories(folder / "Quorvel.ini");
    // With no settings to read, the directory is "." and the join without a separator gives
    // ".ADDON", hence the odd folder name.
    fs::create_directories(folder / ".ADDON");
    AppContext context;
    LoadSettings(context);
    EXPECT_EQ(context.outputType, 1);
    context.seatedMode = true;
    SaveSettings(context);
    EXPECT_TRUE(fs::is_directory(folder / "Quorvel.ini"));
    // The load before it put the start marker in this file, so 16 zeros show that the reset ran
    // after the failed save. It depends on output type 1, checked above.
    EXPECT_EQ(ReadText(folder / ".ADDON" / "REMOTE.LOG"), std::string(16, '\0'));
    EXPECT_EQ(ReadText(folder / ".ADDON" / "SERVO.LOG"), std::string(128, '\0'));
}

}  // namespace
