// The records the motion stage and the arm solver keep per person, one per
// tracking id: a record type with used, measured, missed and trackingId.
//
// Portable: no Windows include.
#pragma once

#include <cstddef>
#include <cstdint>

// A fresh record for a person new to the frame: a free one, or else that of
// the person absent longest (never one measured in this frame); null when
// every record is measured in this frame.
template <typename Record, size_t N>
Record* FreshPersonRecord(Record (&records)[N], uint32_t trackingId)
{
    Record* chosen = nullptr;
    for (Record& record : records) {
        if (!record.used) {
            chosen = &record;
            break;
        }
        if (!record.measured && (!chosen || record.missed > chosen->missed))
            chosen = &record;
    }
    if (!chosen)
        return nullptr;
    *chosen = Record();
    chosen->used = true;
    chosen->trackingId = trackingId;
    return chosen;
}
