/*
 * Builds one candidate path from the folder, start time and attempt number without looking at the
 * disk, so moving on from a name already taken is up to the caller.
 */
#include "sensor/recording_name.h"

#include <cstdio>
#include <cstring>

bool RecordingPath(char* buffer, size_t capacity, const char* folder, const RecordingStartTime& start, int attempt)
{
    if (capacity == 0)
        return false;
    buffer[0] = '\0';
    size_t folderLength = std::strlen(folder);
    if (folderLength == 0)
        return false;
    char last = folder[folderLength - 1];
    const char* separator = (last == '\\' || last == '/' || last == ':') ? "" : "\\";
    char suffix[16] = "";
    if (attempt > 1)
        std::snprintf(suffix, sizeof suffix, "-%d", attempt);
    int length = std::snprintf(buffer, capacity, "%s%s%04d%02d%02d-%02d%02d%02d%s.skel", folder, separator,
                               start.year, start.month, start.day, start.hour, start.minute, start.second, suffix);
    // snprintf returns the length the whole path needs, without its terminator, so a length equal
    // to capacity already means a cut path.
    if (length < 0 || static_cast<size_t>(length) >= capacity) {
        // A cut path could name another file: use none.
        buffer[0] = '\0';
        return false;
    }
    return true;
}
