// The records the motion stage and the arm solver keep per person, one per
// tracking id: a record type with used, measured, missed, trackingId and
// stampUs (the time of the person's last frame). Both keep them by the same
// clock and forget by the same rule, so that a person is forgotten by both
// at once.
//
// Portable: no Windows include.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "sensor/frame_clock.h"

// A person absent for more than a second or 30 frames is forgotten.
constexpr uint64_t kLongestAbsenceUs = 1000000;
constexpr int kLongestAbsenceFrames = 30;

// The next frame's time in microseconds as dantrel-play delivers it: the
// frame clock's (a step of a second or more, a pause of the recorder or
// stamps of another layout, is one frame period), divided by the rate.
inline uint64_t NextDeliveryMicros(FrameClock* clock, uint64_t stampMs, double rate)
{
    NextStampTime(clock, stampMs);
    const double us = static_cast<double>(clock->trustedMs) * 1000.0 +
                      static_cast<double>(clock->fallbackSteps) * (1e6 / 30.0);
    const double scaled = std::floor((rate > 0.0 ? us / rate : us) + 0.5);
    return scaled < 1.8e19 ? static_cast<uint64_t>(scaled) : UINT64_MAX;
}

// The frame is over: a record not measured in it misses one more frame, and
// is forgotten when its person has been absent too long.
template <typename Record, size_t N>
void ForgetAbsentPersons(Record (&records)[N], uint64_t frameStampUs)
{
    for (Record& record : records) {
        if (record.used && !record.measured) {
            ++record.missed;
            if (frameStampUs < record.stampUs || frameStampUs - record.stampUs > kLongestAbsenceUs ||
                record.missed > kLongestAbsenceFrames)
                record = Record();
        }
        record.measured = false;
    }
}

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
