// The option values dantrel-replay and dantrel-play take alike, so that both
// tools read the same text into the same numbers.
//
// Portable: no Windows include.
#pragma once

#include <cstdint>
#include <string>

// A view size "WIDTHxHEIGHT", each side 1 to kMaxViewSide pixels in plain
// digits (--view).
constexpr int32_t kMaxViewSide = 32767;
bool ParseView(const char* text, int32_t* width, int32_t* height);

// A --rate: a plain decimal number (no sign, no exponent) from 0.01 to 100,
// so that both tools run the motion stage at the same double.
bool ParsePlayRate(const char* text, double* rate);

// The same for an option's value, false with the tools' one-line reason.
bool ParseViewOption(const char* value, int32_t* width, int32_t* height, std::string* error);
bool ParseRateOption(const char* value, double* rate, std::string* error);
