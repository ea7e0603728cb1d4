// Fitting the servo frame to one robot: per channel 1..20 an inversion, a
// trim and limits, in tenths of a degree, from the "[SERVO]" section of the
// settings file. A fit with every channel at its default leaves a frame's
// bytes as they are.
//
// Portable: no Windows include.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pose/servo_frame.h"

constexpr int kServoFitChannels = 20;   // channel n is word n of the frame
constexpr int kServoFitBound = 1800;    // every value lies within -1800 .. 1800
constexpr int kServoFitMaxText = 64;    // longer values are not read as numbers

struct ServoChannelFit {
    bool invert = false;
    int16_t trim = 0;
    int16_t min = INT16_MIN;  // the full word range: no extra limit
    int16_t max = INT16_MAX;
};

struct ServoFit {
    ServoChannelFit channels[kServoFitChannels];  // [0] is channel 1
};

// Looks a key up in the "[SERVO]" section: true with the value (already
// trimmed and unquoted as the settings file's rules have it) when present.
using ServoFitLookup = std::function<bool(const std::string& key, std::string* value)>;

// The fit from the keys INVERT_n, TRIM_n, MIN_n and MAX_n. A key that is
// missing or empty keeps its default. One bad key of a channel (not a plain
// integer, outside -1800 .. 1800, INVERT other than 0 or 1) or a MIN above
// its MAX leaves the whole of that channel at its default.
// Each channel left at its default for a bad value adds a line to problems,
// naming the key.
ServoFit ServoFitFromKeys(const ServoFitLookup& lookup, std::vector<std::string>* problems = nullptr);

// A plain integer: an optional '+' or '-', then decimal digits only, at most
// kServoFitMaxText characters in all. False for anything else.
bool ParseServoFitValue(const std::string& text, int* value);

// Channel n (words 1..20): negated when inverted, the trim added, the sum
// held within the 16-bit word (saturated, so -32768 inverted is 32767), then
// clamped to min .. max. The speed bytes and words 21..63 are left alone.
void ApplyServoFit(const ServoFit& fit, ServoFrame* frame);

