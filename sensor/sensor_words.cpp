/*
 * Turns a sensor failure into the sentence the status line shows. The reason picks the clause, and
 * the numeric code fills it in where that reason uses one. One table maps known status codes to
 * words; codes outside it appear in hex, so an unfamiliar failure can still be looked up.
 */
#include "sensor/sensor_words.h"

#include <cstdio>

namespace {

std::string Hex(int32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(static_cast<uint32_t>(value)));
    return text;
}

// Columns: status value, its words. From the runtime's public declarations.
struct StatusWords {
    // Unsigned, because codes with the top bit set do not fit int32_t and would be a narrowing
    // error in the braces below.
    uint32_t status;
    const char* words;
};
const StatusWords kStatusWords[] = {
    {0x03010001u, "still initialising"},
    {0x83010014u, "not connected"},
    {0x8007048Fu, "not connected"},
    {0x83010015u, "not ready (a part of it is not connected)"},
    {0x80070015u, "not ready"},
    {0x8301027Fu, "not powered (check its power adapter)"},
    {0x83010007u, "on a USB controller with too little bandwidth (try another USB port)"},
    {0x83010006u, "not a genuine Kinect"},
    {0x83010008u, "a model this runtime does not support"},
    {0x83010009u, "in use by another program"},
};

// Null means the code is not in the table; callers test for it to choose their own fallback.
const char* KnownWords(int32_t status)
{
    // The cast makes a negative status match its table entry: -2097086444 compares as 0x83010014.
    for (const StatusWords& entry : kStatusWords)
        if (entry.status == static_cast<uint32_t>(status))
            return entry.words;
    return nullptr;
}

}  // namespace

std::string SensorStatusWords(int32_t status)
{
    const char* words = KnownWords(status);
    return words ? words : "not ready (status " + Hex(status) + ")";
}

std::string NoSensorLine(SensorAbsence absence, int32_t code)
{
    std::string what;
    switch (absence) {
    case SensorAbsence::NoRuntime:
        what = "The Kinect runtime (Kinect10.dll) is not installed";
        break;
    case SensorAbsence::CountFailed:
        what = "The Kinect runtime cannot count its sensors (" + Hex(code) + ")";
        break;
    case SensorAbsence::NoneAttached:
        what = "The sensor is not connected";
        break;
    case SensorAbsence::NotReady:
        what = "The sensor is " + SensorStatusWords(code);
        break;
    case SensorAbsence::CreateFailed:
        what = "The sensor cannot be opened";
        break;
    // The table is asked first because SensorStatusWords would call an unknown code "not ready":
    // 0x83010014 gives "The sensor is not connected", 0x80004005 gives "The sensor cannot be
    // started (0x80004005)".
    case SensorAbsence::InitializeFailed:
        // Initialising fails with the status codes too (a sensor pulled out meanwhile).
        what = KnownWords(code) ? "The sensor is " + SensorStatusWords(code)
                                : "The sensor cannot be started (" + Hex(code) + ")";
        break;
    case SensorAbsence::TrackingFailed:
        what = "Skeleton tracking cannot be started (" + Hex(code) + ")";
        break;
    case SensorAbsence::FrameNotConnected:
        what = "The sensor is not connected";
        break;
    }
    return "No ready Kinect found! " + what + ": looking again every second";
}

