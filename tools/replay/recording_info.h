// dantrel-replay --info: what a recording holds, gathered frame by frame in
// memory that does not grow with the recording.
//
// Portable: no Windows include.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sensor/skeleton.h"

// A tracking id seen in Tracked bodies.
struct SeenTrackingId {
    uint32_t id = 0;
    uint64_t frames = 0;
    uint64_t firstIndex = 0;
    uint64_t lastIndex = 0;
    uint64_t firstStamp = 0;
    uint64_t lastStamp = 0;
};

// Ids past this many are counted, not listed (a whole day of visitors).
constexpr size_t kMaxListedTrackingIds = 64;

struct RecordingInfo {
    uint64_t frames = 0;
    bool usable = true;  // stamps grow at every frame, by less than an hour
    uint64_t firstStamp = 0;
    uint64_t lastStamp = 0;
    uint64_t gaps = 0;  // steps of the stamps longer than kInfoGapMs
    uint64_t longestGapMs = 0;
    uint64_t longestGapStamp = 0;  // the stamp of the frame after the longest gap
    std::vector<SeenTrackingId> ids;
    uint64_t unlistedIds = 0;  // further ids, past kMaxListedTrackingIds
    uint64_t unlistedBodies = 0;
    uint64_t seated = 0;  // frames with the seated flag
    bool floorPlane = false;
    Vector4 floor = {};  // the first floor plane carried
};

constexpr uint64_t kInfoGapMs = 100;

void TakeInfoFrame(RecordingInfo* info, const SkeletonFrame& frame);

// The summary, one fact a line, lines ending in "\n". name is the recording's.
std::string RecordingInfoText(const RecordingInfo& info, const std::string& name);

// Milliseconds as h:mm:ss, with ".mmm" when millis is set.
std::string ClockText(uint64_t ms, bool millis);
