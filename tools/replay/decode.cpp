/*
 * Turns raw bytes into servo frames and servo frames into printable text. ReadServoFrames loads
 * the file and passes its bytes to ServoFramesFromBytes, which accepts only a whole, non-zero
 * number of frames and copies them unchanged. DecodedServoFrames then prints the list as tables or
 * as CSV. The two readers report failure by returning false with the reason in *error and leave
 * the list empty.
 */
#include "tools/replay/decode.h"

#include <cstring>
#include <new>

#include "pose/servo_frame_text.h"
#include "sensor/recording.h"

bool ReadServoFrames(const std::string& path, std::vector<ServoFrame>* frames, std::string* error)
{
    // Cleared before the read, because a failing read returns without reaching
    // ServoFramesFromBytes, and the caller would otherwise keep the frames of an earlier call.
    frames->clear();
    std::vector<unsigned char> bytes;
    if (!ReadWholeFile(path, "servo frames", &bytes, error))
        return false;
    return ServoFramesFromBytes(bytes.data(), bytes.size(), path, frames, error);
}

bool ServoFramesFromBytes(const void* data, size_t size, const std::string& name, std::vector<ServoFrame>* frames,
                          std::string* error)
{
    frames->clear();
    // Dantrel writes a servo frame whole, so an empty file is never one: it
    // is the wrong file, or a write that did not happen.
    if (size == 0) {
        *error = "'" + name + "' is empty: no servo frame in it";
        return false;
    }
    // A length with a remainder is refused as a whole, not cut to the frames that fit: 300 bytes
    // would be two 128-byte frames and 44 bytes over, so no frame is taken.
    if (size % sizeof(ServoFrame) != 0) {
        *error = "'" + name + "' is " + std::to_string(size) + " bytes, not a whole number of " +
                 std::to_string(sizeof(ServoFrame)) + "-byte servo frames";
        return false;
    }
    try {
        // The caller's bytes and this copy are in memory together, so a large input can fail here.
        // That becomes an ordinary error with an empty list instead of an exception.
        frames->resize(size / sizeof(ServoFrame));
    } catch (const std::bad_alloc&) {
        frames->clear();
        *error = "'" + name + "' is " + std::to_string(size) + " bytes, too large to hold in memory";
        return false;
    }
    // The size check above makes size exactly the bytes of the resized list. The bytes are taken
    // over as they are, so ServoFrame's memory layout must be the file's layout.
    std::memcpy(frames->data(), data, size);
    return true;
}

std::string DecodedServoFrames(const std::vector<ServoFrame>& frames, bool csv)
{
    std::string text = csv ? ServoFrameCsvHeader() : std::string();
    // Frames are numbered from 1 in the output. An empty list gives just the header line with csv,
    // and an empty string without it.
    for (size_t i = 0; i < frames.size(); ++i) {
        if (csv) {
            text += ServoFrameCsvLine(frames[i], i + 1);
        } else {
            // The line break goes before each table but the first, so the text has no blank line
            // at its start or after the last table.
            if (i > 0)
                text += "\n";
            text += ServoFrameTable(frames[i], i + 1, frames.size());
        }
    }
    return text;
}
