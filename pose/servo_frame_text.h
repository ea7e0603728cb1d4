// Servo frames as text for people: a table per frame with each channel in
// degrees, what it follows and whether it is held at the template's value,
// or one CSV line per frame.
//
// Portable: no Windows include.
#pragma once

#include <cstddef>
#include <string>

#include "pose/servo_frame.h"

// Tenths of a degree as degrees with one decimal: 615 -> "61.5", -5 -> "-0.5".
std::string TenthsAsDegrees(int tenths);

// The table of frame `number` (from 1) of `count`; lines end in "\n".
std::string ServoFrameTable(const ServoFrame& frame, size_t number, size_t count);

// A header line, then per frame: its number (from 1), the template it was
// built from (standing, seated, zero or other), the speed byte and channels
// 1..20 in degrees.
std::string ServoFrameCsvHeader();
std::string ServoFrameCsvLine(const ServoFrame& frame, size_t number);
