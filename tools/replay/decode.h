// dantrel-replay --decode: files of 128-byte servo frames back to back (a
// SERVO.LOG, or what dantrel-replay or the card double wrote), read back.
//
// Portable: no Windows include.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "pose/servo_frame.h"

// Reads a whole file of servo frames. Returns false with a one-line reason
// in *error: unreadable, empty, or a length that is not a whole number of
// frames.
bool ReadServoFrames(const std::string& path, std::vector<ServoFrame>* frames, std::string* error);

// The same for bytes already in memory; name appears in the reason.
bool ServoFramesFromBytes(const void* data, size_t size, const std::string& name, std::vector<ServoFrame>* frames,
                          std::string* error);

// What --decode prints: the frames' tables separated by blank lines, or
// with csv a header and one line per frame.
std::string DecodedServoFrames(const std::vector<ServoFrame>& frames, bool csv);
