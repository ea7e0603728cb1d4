// LoadSettings reads the "[SERVO]" section into the context's servo fit,
// and SaveSettings leaves it in the file as it was.
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "output/settings.h"

namespace fs = std::filesystem;

namespace {

// Each test works in a folder of its own that is also the process's current directory. The tests
// write a Quorvel.ini there, call LoadSettings, which is handed no path, and look at the context,
// the status line or the file after SaveSettings. The current directory belongs to the whole
// process, so these tests cannot share a process with others running at the same time.
class ServoSettings : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Process id and counter together give a new folder name for each test, also when several
        // test processes run side by side. The platform caches profiles by path, so a reused name
        // could bring back another test's values.
        static int counter = 0;
        // Has to be taken before the directory changes below, or TearDown would have nowhere to
        // return to.
        previous_ = fs::current_path();
        folder_ = fs::temp_directory_path() /
                  ("dantrel-servo-settings-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter));
        fs::create_directories(folder_);
        fs::current_path(folder_);
    }
    void TearDown() override
    {
        // Leave the folder first: Windows does not remove a directory that is some process's
        // current one.
        fs::current_path(previous_);
        // With an error code the removal reports failure instead of throwing, so a leftover file
        // does not fail the test.
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    // A status line for the reports: a message-only window with the status
    // control's id, whose parent stands for the dialog.
    static HWND MakeStatusLine()
    {
        // For a child window the menu argument carries the control id. The caller owns the window
        // and destroys it; a null return means creation failed.
        return CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 0, 100, 10, HWND_MESSAGE,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(kStatusControlId)), nullptr, nullptr);
    }
    static std::wstring TextOf(HWND window)
    {
        // Text beyond 511 characters would be cut off, so a longer expected report needs a larger
        // buffer here and in the call below.
        wchar_t text[512] = {};
        GetWindowTextW(window, text, 512);
        return text;
    }
    std::string SettingsText() const
    {
        // Binary mode keeps each CR LF as it is in the file, as the searches for "\r\n" need.
        std::ifstream in(folder_ / "Quorvel.ini", std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    fs::path previous_;
    fs::path folder_;
};

TEST_F(ServoSettings, LoadReadsTheSectionAndSaveKeepsIt)
{
    const std::string settings =
        "[KINECT]\r\nSEATED_MODE=0\r\n[REMOTE]\r\nTYPE=0\r\n"
        "[SERVO]\r\nINVERT_11=1\r\nTRIM_2=-20\r\nMIN_17=0\r\nMAX_17=600\r\nTRIM_3=abc\r\nINVERT_3=1\r\n";
    // The stream is a temporary, destroyed at the end of this statement, so the text is flushed
    // and closed before LoadSettings opens the file.
    std::ofstream(folder_ / "Quorvel.ini", std::ios::binary) << settings;
    AppContext context;
    LoadSettings(context);
    // Keys count channels from 1 and the array from 0: INVERT_11 lands in element 10.
    EXPECT_TRUE(context.servoFit.channels[11 - 1].invert);
    EXPECT_EQ(context.servoFit.channels[2 - 1].trim, -20);
    EXPECT_EQ(context.servoFit.channels[17 - 1].min, 0);
    EXPECT_EQ(context.servoFit.channels[17 - 1].max, 600);
    EXPECT_FALSE(context.servoFit.channels[3 - 1].invert);  // its bad trim voids the channel

    // Changes one setting, so that the save has a visible effect to tell apart from what it must
    // leave alone.
    context.seatedMode = true;
    SaveSettings(context);
    std::ifstream in(folder_ / "Quorvel.ini", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string expected = settings;
    // Both texts are 13 characters long and differ in the last digit. Comparing the whole file
    // then shows that order, line ends and even the bad TRIM_3=abc survive the save.
    expected.replace(expected.find("SEATED_MODE=0"), 13, "SEATED_MODE=1");
    EXPECT_EQ(text, expected);
}

TEST_F(ServoSettings, NoSectionNoFit)
{
    // TRIM_2 stands under [REMOTE] here, so a reader that ignored section names would wrongly trim
    // channel 2.
    std::ofstream(folder_ / "Quorvel.ini", std::ios::binary) << "[REMOTE]\r\nTYPE=0\r\nTRIM_2=-20\r\n";
    AppContext context;
    LoadSettings(context);
    // A default-built channel is the yardstick, so the test follows the defaults if they change.
    const ServoChannelFit unfitted;
    for (const ServoChannelFit& c : context.servoFit.channels) {
        EXPECT_EQ(c.invert, unfitted.invert);
        EXPECT_EQ(c.trim, unfitted.trim);
        EXPECT_EQ(c.min, unfitted.min);
        EXPECT_EQ(c.max, unfitted.max);
    }
}

TEST_F(ServoSettings, MotionSettingsAreReadAndBadValuesStayInTheStatusLine)
{
    const std::string settings = "[REMOTE]\r\nTYPE=0\r\n[SERVO]\r\nTRIM_3=abc\r\n"
                                 "[MOTION]\r\nENABLED=1\r\nBETA=fast\r\nMIN_CUTOFF=0.25\r\nMAX_SPEED_17=300\r\n";
    std::ofstream(folder_ / "Quorvel.ini", std::ios::binary) << settings;
    HWND status = MakeStatusLine();
    ASSERT_NE(status, nullptr);
    AppContext context;
    // The reports go to the control with the status id under this window, so it must be set before
    // LoadSettings runs.
    context.window = GetAncestor(status, GA_PARENT);
    LoadSettings(context);
    EXPECT_TRUE(context.motion.enabled);
    EXPECT_DOUBLE_EQ(context.motion.minCutoff, 0.25);
    EXPECT_DOUBLE_EQ(context.motion.beta, MotionSettings().beta) << "a bad value keeps its default";
    // Unlike the servo fit's array, this one is indexed by the channel number itself: MAX_SPEED_17
    // is element 17.
    EXPECT_DOUBLE_EQ(context.motion.channelMaxSpeed[17], 300.0);
    // Reports are joined by " | ", [SERVO] before [MOTION]. The 0.015 is spelled out, so a new
    // default for BETA must be changed here too.
    EXPECT_EQ(TextOf(status),
              L"Quorvel.ini [SERVO] TRIM_3: bad value, channel 3 left unfitted | Quorvel.ini [MOTION] BETA: bad value "
              L"'fast' (a number from 0 to 10), 0.015 used");
    DestroyWindow(status);
    SaveSettings(context);
    // The search text runs on through BETA=fast, so it would not be found if the save had put the
    // default in place of the bad value.
    EXPECT_NE(SettingsText().find("[MOTION]\r\nENABLED=1\r\nBETA=fast\r\n"), std::string::npos) << "never written back";
}

TEST_F(ServoSettings, TyposAndABadEnabledAreNamedInTheStatusLine)
{
    const std::string settings = "[REMOTE]\r\nTYPE=0\r\n[SERVO]\r\nTRIMM_3=5\r\n"
                                 "[MOTION]\r\nENABLED=yes\r\nMIN_CUTOF=1\r\n";
    std::ofstream(folder_ / "Quorvel.ini", std::ios::binary) << settings;
    HWND status = MakeStatusLine();
    ASSERT_NE(status, nullptr);
    AppContext context;
    context.window = GetAncestor(status, GA_PARENT);
    LoadSettings(context);
    EXPECT_FALSE(context.motion.enabled);
    // Bad values come before unknown keys, whatever the order in the file: ENABLED is named first
    // although [SERVO] stands above [MOTION].
    EXPECT_EQ(TextOf(status),
              L"Quorvel.ini [MOTION] ENABLED: bad value 'yes' (0 or 1), 0 used | Quorvel.ini [SERVO] TRIMM_3: unknown "
              L"key, ignored | Quorvel.ini [MOTION] MIN_CUTOF: unknown key, ignored");
    DestroyWindow(status);
    SaveSettings(context);
}

TEST_F(ServoSettings, PoseSettingsAreReadAndBadValuesStayInTheStatusLine)
{
    struct Case {
        const char* pose;
        bool bodyFrame, mirror;
        const wchar_t* status;
    };
    // Each key is judged alone: BODY_FRAME=2 falls back to 0 while MIRROR=1 beside it still
    // counts.
    const Case cases[] = {
        {"", false, false, L""},
        {"[POSE]\r\nBODY_FRAME=1\r\nMIRROR=1\r\n", true, true, L""},
        {"[POSE]\r\nBODY_FRAME=0\r\nMIRROR=true\r\n", false, false,
         L"Quorvel.ini [POSE] MIRROR: bad value 'true' (0 or 1), 0 used"},
        {"[POSE]\r\nBODY_FRAME=2\r\nMIRROR=1\r\n", false, true,
         L"Quorvel.ini [POSE] BODY_FRAME: bad value '2' (0 or 1), 0 used"},
    };
    for (const Case& c : cases) {
        const std::string settings = std::string("[REMOTE]\r\nTYPE=0\r\n") + c.pose;
        std::ofstream(folder_ / "Quorvel.ini", std::ios::binary) << settings;
        HWND status = MakeStatusLine();
        ASSERT_NE(status, nullptr);
        AppContext context;
        context.window = GetAncestor(status, GA_PARENT);
        LoadSettings(context);
        EXPECT_EQ(context.pose.bodyFrame, c.bodyFrame) << c.pose;
        EXPECT_EQ(context.pose.mirror, c.mirror) << c.pose;
        // The body frame's own smoothing defaults, as dantrel-replay takes them.
        EXPECT_DOUBLE_EQ(context.motion.minCutoff, c.bodyFrame ? kBodyFrameMinCutoff : MotionSettings().minCutoff);
        EXPECT_EQ(TextOf(status), c.status) << c.pose;
        // Message-only windows share one parent, so a status line left from this case could be the
        // one found by its id in the next.
        DestroyWindow(status);
        SaveSettings(context);
        EXPECT_NE(SettingsText().find(c.pose), std::string::npos) << "never written back";
    }
}

TEST_F(ServoSettings, TheRobotPanelIsOnForOneOnlyAndBadValuesAreNamed)
{
    // Only 1 turns the panel on. A misspelt ROBOTS is named but does not disturb the good ROBOT
    // beside it.
    const struct {
        const char* view;
        bool robot;
        const wchar_t* status;
    } cases[] = {
        {"", false, L""},
        {"[VIEW]\r\nROBOT=1\r\n", true, L""},
        {"[VIEW]\r\nROBOT=0\r\n", false, L""},
        {"[VIEW]\r\nROBOT=\r\n", false, L""},
        {"[VIEW]\r\nROBOT=yes\r\n", false, L"Quorvel.ini [VIEW] ROBOT: bad value 'yes' (0 or 1), 0 used"},
        {"[VIEW]\r\nROBOT=1\r\nROBOTS=1\r\n", true, L"Quorvel.ini [VIEW] ROBOTS: unknown key, ignored"},
    };
    for (const auto& c : cases) {
        std::ofstream(folder_ / "Quorvel.ini", std::ios::binary) << std::string("[REMOTE]\r\nTYPE=0\r\n") + c.view;
        HWND status = MakeStatusLine();
        ASSERT_NE(status, nullptr);
        AppContext context;
        context.window = GetAncestor(status, GA_PARENT);
        LoadSettings(context);
        EXPECT_EQ(context.robotPanel, c.robot) << c.view;
        EXPECT_EQ(TextOf(status), c.status) << c.view;
        DestroyWindow(status);
        SaveSettings(context);
        EXPECT_NE(SettingsText().find(c.view), std::string::npos) << "never written back";
    }
}

// What the platform's reader passes over in silence shows in the status
// line: the sample file with [MOTION] and [POSE] appended again (the
// platform reads the first of each: the sample's limit and body frame stay,
// not the appended ones), and a name in full-width letters, which the
// platform does not take for MAX_SPEED.
TEST_F(ServoSettings, SectionsGivenAgainAndFoldedNamesAreNamedInTheStatusLine)
{
    std::ifstream sample(DANTREL_SOURCE_DIR "/packaging/Quorvel.ini", std::ios::binary);
    const std::string packaged((std::istreambuf_iterator<char>(sample)), std::istreambuf_iterator<char>());
    // A sample that cannot be opened reads as empty text, so stop here before line numbers are
    // worked out from it.
    ASSERT_FALSE(packaged.empty());
    size_t lines = 0;
    for (char c : packaged)
        lines += c == '\n';
    const auto lineOf = [&](const char* header) {
        size_t line = 1;
        for (size_t i = 0; i < packaged.find(header); ++i)
            line += packaged[i] == '\n';
        return std::to_wstring(line);
    };
    // The appended text starts on line lines + 1, provided the sample ends in a newline. Its
    // [MOTION] header and two keys take three lines, which puts [POSE] on lines + 4. The appended
    // values differ from the sample's 900 and body frame on, so reading the wrong section would
    // show.
    const struct {
        std::string settings;
        std::wstring status;
        bool bodyFrame;   // as read
        double maxSpeed;
    } cases[] = {
        {packaged + "[MOTION]\r\nENABLED=1\r\nMAX_SPEED=60\r\n[POSE]\r\nBODY_FRAME=0\r\n",
         L"Quorvel.ini [MOTION] again on line " + std::to_wstring(lines + 1) +
             L": its keys are not read; put them in the first [MOTION], on line " + lineOf("[MOTION]") +
             L" | Quorvel.ini [POSE] again on line " + std::to_wstring(lines + 4) +
             L": its keys are not read; put them in the first [POSE], on line " + lineOf("[POSE]"),
         true, 900.0},
        {"\xEF\xBB\xBF[REMOTE]\r\nTYPE=0\r\n[MOTION]\r\nENABLED=1\r\n\xEF\xBC\xAD\xEF\xBC\xA1\xEF\xBC\xB8_SPEED=60\r\n",
         L"Quorvel.ini [MOTION] MAX_SPEED: unknown key, ignored (its name is not in plain ASCII letters in the file)",
         false, MotionSettings().maxSpeed},
    };
    for (const auto& c : cases) {
        std::ofstream(folder_ / "Quorvel.ini", std::ios::binary) << c.settings;
        HWND status = MakeStatusLine();
        ASSERT_NE(status, nullptr);
        AppContext context;
        context.window = GetAncestor(status, GA_PARENT);
        LoadSettings(context);
        EXPECT_EQ(context.pose.bodyFrame, c.bodyFrame) << "the appended key is not read";
        EXPECT_DOUBLE_EQ(context.motion.maxSpeed, c.maxSpeed) << "the appended key is not read";
        EXPECT_EQ(TextOf(status), c.status);
        DestroyWindow(status);
        SaveSettings(context);
    }
}

}  // namespace
