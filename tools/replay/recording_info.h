// dantrel-replay --info: what a recording holds, gathered frame by frame in
// memory that does not grow with the recording.
//
// Portable: no Windows include.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sensor/frame_clock.h"
#include "sensor/skeleton.h"

// A tracking id seen in Tracked bodies; times are the frame clock's
// (sensor/frame_clock.h), in microseconds since the recording's first frame
// (also for a span: the clock starts as it stood before the span's first
// frame), as the page and --from/--to take them.
struct SeenTrackingId {
    uint32_t id = 0;
    uint64_t frames = 0;
    uint64_t lastIndex = 0;
    int64_t firstUs = 0;
    int64_t lastUs = 0;
};

// Ids past this many are counted, not listed (a whole day of visitors);
// past kMaxCountedTrackingIds more, only their bodies are.
constexpr size_t kMaxListedTrackingIds = 64;
constexpr size_t kMaxCountedTrackingIds = 65536;

struct RecordingInfo {
    uint64_t frames = 0;
    FrameClock clock;        // for a span, set to the clock before its first frame
    int64_t firstUs = 0;     // the first frame's time
    int64_t lastUs = 0;      // the last frame's time
    int64_t lastStepUs = 0;  // the step before it
    bool usable = true;  // stamps grow at every frame, by less than an hour
    uint64_t firstStamp = 0;
    uint64_t lastStamp = 0;
    uint64_t gaps = 0;  // steps of the stamps longer than kInfoGapMs
    uint64_t longestGapMs = 0;
    int64_t longestGapUs = 0;  // the time of the frame after the longest gap
    std::vector<SeenTrackingId> ids;
    std::vector<uint32_t> unlistedIds;  // further ids, past kMaxListedTrackingIds, sorted
    bool unlistedIdsFull = false;       // and more ids than those
    uint64_t unlistedBodies = 0;
    uint64_t seated = 0;  // frames with the seated flag
    bool floorPlane = false;
    Vector4 floor = {};  // the first floor plane carried
};

constexpr uint64_t kInfoGapMs = 100;

void TakeInfoFrame(RecordingInfo* info, const SkeletonFrame& frame);

// The part of a recording --from and --to give: frames [first, end) of
// recordingFrames, and the time of the frame after it (below 0: the span
// runs to the recording's end). A span of every frame is the recording.
struct InfoSpan {
    uint64_t first = 0;
    uint64_t end = 0;
    uint64_t recordingFrames = 0;
    int64_t nextUs = -1;
    bool Whole() const { return first == 0 && end == recordingFrames; }
};

// The summary, one fact a line, lines ending in "\n". name is the recording's.
// Of a span, a line says so, and the times are the recording's.
std::string RecordingInfoText(const RecordingInfo& info, const std::string& name, const InfoSpan& span = InfoSpan());

// Milliseconds as h:mm:ss, with ".mmm" when millis is set.
std::string ClockText(uint64_t ms, bool millis);

// A frame's time (microseconds) as h:mm:ss.mmm, rounded to the millisecond
// as the page shows it.
std::string FrameClockText(int64_t us);
