// The table of settings files of the portable reader, run through the
// platform's GetPrivateProfileStringA: both give the same values, so a
// portable tool reads a Quorvel.ini as the program does. Also the servo fit
// read both ways from the same files.
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "output/ini_text.h"
#include "output/servo_settings.h"
#include "output/settings_keys.h"
#include "tests/unit/ini_text_cases.h"

namespace fs = std::filesystem;

namespace {

// A file of its own for each text: the platform caches a profile it has
// read by its full path.
std::string WriteSettings(const std::string& text)
{
    static int counter = 0;
    fs::path path = fs::temp_directory_path() /
                    ("dantrel-ini-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter) + ".ini");
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
}

TEST(IniTextAgrees, PlatformGivesTheTabledValues)
{
    const char kMissing[] = "(missing)";
    // The cases of the code page this runs under: 1252 as a rule, 932 when
    // the test runs in a Japanese locale (LC_ALL=ja_JP.UTF-8 under Wine).
    const unsigned codePage = GetACP();
    int tried = 0;
    for (const IniCase& c : IniCases()) {
        if (c.codePage != codePage)
            continue;
        ++tried;
        std::string path = WriteSettings(c.text);
        for (const IniLookup& l : c.lookups) {
            char buffer[256];
            GetPrivateProfileStringA(l.section, l.key, kMissing, buffer, sizeof buffer, path.c_str());
            EXPECT_EQ(std::string(buffer), l.value ? l.value : kMissing) << c.what << ": [" << l.section << "] "
                                                                           << l.key;
            // And the portable reader with the platform's code page.
            std::string value;
            const bool found = FindIniValue(c.text, l.section, l.key, &value);
            EXPECT_EQ(found ? value : std::string(kMissing), std::string(buffer))
                << "portable reader, " << c.what << ": [" << l.section << "] " << l.key;
        }
        fs::remove(path);
    }
    EXPECT_GT(tried, 1) << "no cases for code page " << codePage;
}

struct FitFile {
    const char* what;
    std::string text;
    int fittedChannels;  // channels away from their default
};

int FittedChannels(const ServoFit& fit)
{
    const ServoChannelFit unfitted;
    int count = 0;
    for (const ServoChannelFit& c : fit.channels)
        count += c.invert != unfitted.invert || c.trim != unfitted.trim || c.min != unfitted.min ||
                 c.max != unfitted.max;
    return count;
}

void ExpectSameFit(const ServoFit& a, const ServoFit& b, const char* what)
{
    for (int n = 0; n < kServoFitChannels; ++n) {
        const ServoChannelFit& x = a.channels[n];
        const ServoChannelFit& y = b.channels[n];
        EXPECT_EQ(x.invert, y.invert) << what << ", channel " << n + 1;
        EXPECT_EQ(x.trim, y.trim) << what << ", channel " << n + 1;
        EXPECT_EQ(x.min, y.min) << what << ", channel " << n + 1;
        EXPECT_EQ(x.max, y.max) << what << ", channel " << n + 1;
    }
}

TEST(IniTextAgrees, ServoFitReadBothWays)
{
    const std::string longNumber = std::string(200, '0') + "5";
    const FitFile files[] = {
        {"no section", "[REMOTE]\r\nTYPE=0\r\n", 0},
        {"every key of a channel", "[SERVO]\r\nINVERT_3=1\r\nTRIM_3=-25\r\nMIN_3=-400\r\nMAX_3=600\r\n", 1},
        {"quotes and white space", "[Servo]\r\n  invert_20 = \"1\" \r\nTRIM_20='+40'\r\nMAX_19=\" 5\"\r\n", 1},
        {"bad values", "[SERVO]\r\nTRIM_1=5 ; five\r\nTRIM_2=1801\r\nMIN_3=10\r\nMAX_3=5\r\nINVERT_4=2\r\n"
                       "TRIM_5=" + longNumber + "\r\nTRIM_6=7\r\n",
         1},
        {"lone CR and a byte order mark", "\xEF\xBB\xBF[SERVO]\rTRIM_7=-1800\rMAX_7=1800\r", 1},
        // Found by the settings fuzz run: a key's name alone hides the later
        // lines of its name, good or bad.
        {"names alone", "[SERVO]\r\nTRIM_1\r\nTRIM_1 =1376\r\nMIN_14\r\nTRIM_14=-1531\r\nMIN_14=" +
                            std::string(65, '0') + "2\r\n",
         1},
    };
    for (const FitFile& f : files) {
        std::string path = WriteSettings(f.text);
        ServoFit portable = ServoFitFromKeys([&](const std::string& key, std::string* value) {
            return FindIniValue(f.text, "SERVO", key, value);
        });
        ExpectSameFit(ReadServoFitSettings(path.c_str()), portable, f.what);
        EXPECT_EQ(FittedChannels(portable), f.fittedChannels) << f.what;
        fs::remove(path);
    }
}

// The program names the keys it does not know as the portable tools do,
// reading the file it reads its settings from.
TEST(IniTextAgrees, UnknownKeysNamedAsByTheTools)
{
    std::ifstream sample(DANTREL_SOURCE_DIR "/packaging/Quorvel.ini", std::ios::binary);
    const std::string packaged((std::istreambuf_iterator<char>(sample)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(packaged.empty());
    const struct {
        const char* what;
        std::string text;
        std::vector<std::string> problems;
    } files[] = {
        {"the packaged sample", packaged, {}},
        {"typos", "[MOTION]\r\nENABLED=1\r\nMIN_CUTOF=1\r\nmax_speed_3=5\r\n[SERVO]\r\nTRIMM_3=5\r\nTRIM_21=1\r\n"
                  "TRIM_03=1\r\n; TRIMM_4=1\r\n",
         {"[SERVO] TRIMM_3: unknown key, ignored", "[SERVO] TRIM_21: unknown key, ignored",
          "[SERVO] TRIM_03: unknown key, ignored", "[MOTION] MIN_CUTOF: unknown key, ignored"}},
        {"white space, a second section", "[ motion ]\r\n  BETA  = 2 \r\nZETA = 1\r\n"
                  "\r\n[MOTION]\r\nDELTA=1\r\n[KINECT]\r\nOTHER=1\r\n",
         {"[MOTION] again on line 5: its keys are not read; put them in the first [MOTION], on line 1",
          "[MOTION] ZETA: unknown key, ignored"}},
        {"a name alone", "[MOTION]\r\nGAMMA\r\n", {}},
        {"full-width letters that fold into a known name, beside a typo",
         "\xEF\xBB\xBF[MOTION]\r\nENABLED=1\r\n\xEF\xBC\xAD\xEF\xBC\xA1\xEF\xBC\xB8_SPEED=60\r\nMIN_CUTOF=1\r\n",
         {"[MOTION] MAX_SPEED: unknown key, ignored (its name is not in plain ASCII letters in the file)",
          "[MOTION] MIN_CUTOF: unknown key, ignored"}},
        {"sections given again at the end, as a user appends them",
         "[MOTION]\n;ENABLED=1\n[POSE]\n;BODY_FRAME=1\n[motion]\nENABLED=1\nMAX_SPEED=60\n[POSE]\nBODY_FRAME=1\n"
         "[MOTION]\nBETA=1\n",
         {"[motion] again on line 5: its keys are not read; put them in the first [motion], on line 1",
          "[POSE] again on line 8: its keys are not read; put them in the first [POSE], on line 3"}},
        {"names twice, a name alone, no name", "[SERVO]\r\nTRIMX\r\nTRIMX=1\r\ntrimx=2\r\nTRIMY=1\r\nTRIMY\r\n"
                  "trimy=3\r\n=5\r\n ; x=1\r\n",
         {"[SERVO] TRIMX: unknown key, ignored", "[SERVO] TRIMY: unknown key, ignored"}},
        {"no section", "[REMOTE]\r\nTYPE=0\r\n", {}},
    };
    for (const auto& f : files) {
        const std::string path = WriteSettings(f.text);
        std::vector<std::string> platform;
        ReadSettingsTextProblems(path.c_str(), &platform);
        std::vector<std::string> portable;
        ReportSettingsTextProblems(f.text, &portable);
        EXPECT_EQ(platform, f.problems) << f.what;
        EXPECT_EQ(portable, platform) << f.what;
        fs::remove(path);
    }
}

}  // namespace
