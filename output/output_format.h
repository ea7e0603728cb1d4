// Portable formats of the output files: the local path and the run markers,
// and the rules by which the output type decides where files go.
//
// Portable: no Windows include.
#pragma once

#include <cstddef>
#include <cstdint>

// Room for a local output path, terminating zero included.
constexpr size_t kOutputPathLength = 260;

// "REMOTE.LOG": FE FF 8B 03 and twelve zeros at the start of a run, sixteen
// zeros at its end.
constexpr size_t kRemoteMarkerBytes = 16;

struct RemoteMarker {
    uint8_t bytes[kRemoteMarkerBytes];
};

RemoteMarker MakeStartMarker();
RemoteMarker MakeStopMarker();

// Joins directory, "ADDON\" and the file name by plain concatenation (no
// separator added or removed), as the format "%sADDON\%s" does, into a
// buffer of the given capacity. Returns false when the path does not fit;
// the buffer then holds an empty string, never a cut path.
bool JoinOutputPath(char* buffer, size_t capacity, const char* directory, const char* name);

// Settings file values: "SEATED_MODE" means seated only when exactly 1, and
// the 16-bit settings keep the low 16 bits of the value read.
bool SeatedModeFromSetting(uint32_t value);
// "FOLLOW": one operator only when exactly 1; 0 and every other value keep
// every tracked body delivered.
bool FollowFromSetting(uint32_t value);
int16_t LowSixteenBits(uint32_t value);

// Output type 2 uploads to the card; every other value writes local files.
bool OutputGoesToCard(int32_t outputType);
// Output type 0 writes no start or stop marker and does not pause at exit.
bool WritesRunMarkers(int32_t outputType);
