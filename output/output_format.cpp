#include "output/output_format.h"

#include <cstdio>
#include <cstring>

RemoteMarker MakeStartMarker()
{
    // Byte by byte, so the file order does not depend on the byte order.
    RemoteMarker marker = MakeStopMarker();
    marker.bytes[0] = 0xFE;
    marker.bytes[1] = 0xFF;
    marker.bytes[2] = 0x8B;
    marker.bytes[3] = 0x03;
    return marker;
}

RemoteMarker MakeStopMarker()
{
    RemoteMarker marker;
    std::memset(marker.bytes, 0, sizeof marker.bytes);
    return marker;
}

bool JoinOutputPath(char* buffer, size_t capacity, const char* directory, const char* name)
{
    if (capacity == 0)
        return false;
    int length = std::snprintf(buffer, capacity, "%sADDON\\%s", directory, name);
    if (length < 0 || static_cast<size_t>(length) >= capacity) {
        // A cut path could name another existing file: use none.
        buffer[0] = '\0';
        return false;
    }
    return true;
}

bool SeatedModeFromSetting(uint32_t value)
{
    return value == 1;
}

bool FollowFromSetting(uint32_t value)
{
    return value == 1;
}

int16_t LowSixteenBits(uint32_t value)
{
    return static_cast<int16_t>(static_cast<uint16_t>(value & 0xFFFFu));
}

bool OutputGoesToCard(int32_t outputType)
{
    return outputType == 2;
}

bool WritesRunMarkers(int32_t outputType)
{
    return outputType != 0;
}
