// What the status line says while no sensor tracks, and the RECONNECT key.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pose/body_frame.h"
#include "sensor/sensor_words.h"

namespace {

TEST(SensorWords, EachStatusOfTheRuntimeInPlainWords)
{
    // The status values of the runtime's public declarations: each in words,
    // no number; the two forms of "not connected" alike.
    const uint32_t declared[] = {0x03010001u, 0x83010014u, 0x83010015u, 0x8301027Fu, 0x83010007u,
                                 0x83010006u, 0x83010008u, 0x83010009u, 0x8007048Fu, 0x80070015u};
    for (uint32_t status : declared)
        EXPECT_EQ(SensorStatusWords(static_cast<int32_t>(status)).find("0x"), std::string::npos) << std::hex << status;
    EXPECT_EQ(SensorStatusWords(kSensorDeviceNotConnected), SensorStatusWords(kSensorNotConnected));
    EXPECT_EQ(SensorStatusWords(kSensorInitializing), "still initialising");
    EXPECT_EQ(SensorStatusWords(static_cast<int32_t>(0x8301027Fu)), "not powered (check its power adapter)");
    EXPECT_NE(SensorStatusWords(static_cast<int32_t>(0x83010007u)).find("too little bandwidth"), std::string::npos);
    // Values the words do not know, success codes and "no frame yet" included: in hex.
    EXPECT_EQ(SensorStatusWords(1), "not ready (status 0x00000001)");
    EXPECT_EQ(SensorStatusWords(static_cast<int32_t>(0x80004005u)), "not ready (status 0x80004005)");
    EXPECT_EQ(SensorStatusWords(static_cast<int32_t>(0x83010001u)), "not ready (status 0x83010001)");
}

TEST(SensorWords, TheLineStartsWithTheProgramsWordsAndSaysItLooksAgain)
{
    const std::string again = ": looking again every second";
    // Columns: why, the code, what the line says between the two.
    const struct {
        SensorAbsence absence;
        uint32_t code;
        const char* what;
    } cases[] = {
        {SensorAbsence::NoRuntime, 0, "The Kinect runtime (Kinect10.dll) is not installed"},
        {SensorAbsence::CountFailed, 0x80004005u, "The Kinect runtime cannot count its sensors (0x80004005)"},
        {SensorAbsence::NoneAttached, 0, "The sensor is not connected"},
        {SensorAbsence::NotReady, 0x8301027Fu, "The sensor is not powered (check its power adapter)"},
        {SensorAbsence::NotReady, 0x83010014u, "The sensor is not connected"},
        {SensorAbsence::NotReady, 0x03010001u, "The sensor is still initialising"},
        {SensorAbsence::CreateFailed, 0, "The sensor cannot be opened"},
        {SensorAbsence::InitializeFailed, 0x80004005u, "The sensor cannot be started (0x80004005)"},
        {SensorAbsence::InitializeFailed, 0x83010014u, "The sensor is not connected"},
        {SensorAbsence::TrackingFailed, 0x80004005u, "Skeleton tracking cannot be started (0x80004005)"},
        {SensorAbsence::FrameNotConnected, 0x83010014u, "The sensor is not connected"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NoSensorLine(c.absence, static_cast<int32_t>(c.code)),
                  std::string("No ready Kinect found! ") + c.what + again)
            << c.what;
}

TEST(SensorWords, ReconnectIsOnOnlyForOneAndABadValueIsNamed)
{
    // Columns: the value as the settings reader gives it, on, the report.
    const struct {
        const char* text;
        bool on;
        const char* report;
    } cases[] = {
        {"", false, nullptr},
        {"0", false, nullptr},
        {"1", true, nullptr},
        {"yes", false, "[KINECT] RECONNECT: bad value 'yes' (0 or 1), 0 used"},
        {"2", false, "[KINECT] RECONNECT: bad value '2' (0 or 1), 0 used"},
        {"01", false, "[KINECT] RECONNECT: bad value '01' (0 or 1), 0 used"},
        {"1 ; on", false, "[KINECT] RECONNECT: bad value '1 ; on' (0 or 1), 0 used"},
    };
    // RECONNECT is read as the other switches are.
    const auto read = [](const char* text, std::vector<std::string>* problems) {
        return ReadSwitchKey(
            [&](const std::string& key, std::string* value) {
                *value = text;
                return key == "RECONNECT" && *text != '\0';
            },
            "KINECT", "RECONNECT", problems);
    };
    for (const auto& c : cases) {
        std::vector<std::string> problems;
        EXPECT_EQ(read(c.text, &problems), c.on) << c.text;
        if (c.report) {
            ASSERT_EQ(problems.size(), 1u) << c.text;
            EXPECT_EQ(problems[0], c.report);
        } else {
            EXPECT_TRUE(problems.empty()) << c.text;
        }
        EXPECT_EQ(read(c.text, nullptr), c.on) << "without a list of problems";
    }
}

}  // namespace
