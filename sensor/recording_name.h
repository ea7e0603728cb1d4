// Names of the recordings the program makes of a run ([KINECT] RECORD):
// the run's start time, "YYYYMMDD-HHMMSS.skel", and when that file exists
// already, "YYYYMMDD-HHMMSS-2.skel", "-3" and so on.
//
// Portable: no Windows include.
#pragma once

#include <cstddef>

// How many names a run tries before it gives up (the first without a
// suffix, then -2 up to -kRecordingNameAttempts).
constexpr int kRecordingNameAttempts = 99;

struct RecordingStartTime {
    int year;
    int month;
    int day;
    int hour;
    int minute;
    int second;
};

// The path of attempt n (1 for the plain name, 2 and up with a suffix) in
// folder, a backslash put between the two unless the folder ends in one (or
// in '/' or ':'). Returns false, with an empty buffer, when the path does
// not fit capacity or the folder is empty.
bool RecordingPath(char* buffer, size_t capacity, const char* folder, const RecordingStartTime& start, int attempt);
