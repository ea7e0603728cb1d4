// What the status line says while no sensor tracks ("[KINECT] RECONNECT=1"),
// in plain words from what the sensor runtime answered.
//
// Portable: no Windows include, so the words are unit-tested natively.
#pragma once

#include <cstdint>
#include <string>

// Why the last search for a sensor found none ready, or why the one in use
// was given up.
enum class SensorAbsence {
    NoRuntime,         // Kinect10.dll or its exports are missing
    CountFailed,       // the count call failed with `code`
    NoneAttached,      // the count was 0
    NotReady,          // a sensor answered the status `code` (also a lost sensor)
    CreateFailed,      // no sensor object could be made
    InitializeFailed,  // initialising failed with `code`
    TrackingFailed,    // enabling skeleton tracking failed with `code`
    FrameNotConnected, // a frame failed as not connected: the sensor went away
};

// The runtime's status values (its public declarations) that the words know.
constexpr int32_t kSensorInitializing = 0x03010001;
constexpr int32_t kSensorNotConnected = static_cast<int32_t>(0x83010014u);
constexpr int32_t kSensorDeviceNotConnected = static_cast<int32_t>(0x8007048Fu);

// The status of a sensor in plain words: "not connected", "not powered
// (check its power adapter)", "still initialising", ... ; a value the words
// do not know is given in hex.
std::string SensorStatusWords(int32_t status);

// The whole status line text: "No ready Kinect found! " then what happened
// and that the program looks again, for example "No ready Kinect found! The
// sensor is not connected: looking again every second".
std::string NoSensorLine(SensorAbsence absence, int32_t code);

