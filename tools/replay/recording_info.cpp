/*
 * Gathers the facts of a recording one frame at a time and writes them as text. TakeInfoFrame
 * needs the frames in their order, since it moves a frame clock on and compares each stamp with
 * the one before; RecordingInfoText only reads what was gathered. Two times run side by side: the
 * raw stamps in milliseconds give the stamp range and the gaps, and the frame clock in
 * microseconds gives the positions and the duration.
 */
#include "tools/replay/recording_info.h"

#include <algorithm>
#include <cmath>

#include "sensor/recording.h"

namespace {

constexpr uint64_t kLongestUsableStepMs = 3600000;

// The stamps' own facts (their span, their gaps) are told while they grow
// at every frame, by less than an hour.
bool UsableStampStep(uint64_t previous, uint64_t current)
{
    // The first test turns away a repeated stamp, whose step of 0 would pass the second, and keeps
    // the unsigned subtraction from wrapping when a stamp goes back.
    return current > previous && current - previous < kLongestUsableStepMs;
}

std::string Two(uint64_t value)
{
    return (value < 10 ? "0" : "") + std::to_string(value);
}

// A float with three decimals, without printf, so that both builds agree;
// a header of any bytes can hold any float: huge ones get an exponent,
// and the others are named.
std::string Decimal3(float value)
{
    const double v = static_cast<double>(value);
    if (std::isnan(v))
        return "nan";
    if (std::isinf(v))
        return v < 0 ? "-inf" : "inf";
    // Below this limit the value times 1000 stays under 1e12, so the cast to long long further
    // down cannot overflow.
    if (std::fabs(v) >= 1e9) {
        int exponent = 0;
        double mantissa = v;
        while (std::fabs(mantissa) >= 10.0) {
            mantissa /= 10.0;
            ++exponent;
        }
        // 9.9996e9 rounds to 1.000e10, not to "10.000e9".
        if (std::round(std::fabs(mantissa) * 1000.0) >= 10000.0) {
            mantissa /= 10.0;
            ++exponent;
        }
        // One level of recursion is enough, as the mantissa is now below 10: 2.5e9 gives "2.500"
        // and then "e9".
        return Decimal3(static_cast<float>(mantissa)) + "e" + std::to_string(exponent);
    }
    const double scaled = std::round(v * 1000.0);
    // The sign is taken after the rounding, so -0.0004 gives "0.000" and not "-0.000".
    const bool negative = scaled < 0;
    const long long magnitude = static_cast<long long>(negative ? -scaled : scaled);
    std::string fraction = std::to_string(magnitude % 1000);
    return (negative ? "-" : "") + std::to_string(magnitude / 1000) + "." + std::string(3 - fraction.size(), '0') +
           fraction;
}

}  // namespace

std::string ClockText(uint64_t ms, bool millis)
{
    const uint64_t seconds = ms / 1000;
    // Hours are neither padded nor wrapped at a day: 90061000 ms give "25:01:01".
    std::string text = std::to_string(seconds / 3600) + ":" + Two(seconds / 60 % 60) + ":" + Two(seconds % 60);
    if (millis) {
        const uint64_t part = ms % 1000;
        text += "." + std::string(part < 10 ? "00" : part < 100 ? "0" : "") + std::to_string(part);
    }
    return text;
}

std::string FrameClockText(int64_t us)
{
    // Adding half a millisecond before the division rounds: 1499 us give 1 ms, 1500 us give 2 ms.
    return ClockText(static_cast<uint64_t>((us + 500) / 1000), true);
}

// During the whole call info->frames is the zero-based index of this frame, because it is raised
// only at the end.
void TakeInfoFrame(RecordingInfo* info, const SkeletonFrame& frame)
{
    const FrameHeader header = ReadFrameHeader(frame);
    const uint64_t stamp = header.timestampMs;
    const int64_t now = FrameTimeMicros(NextFrameTime(&info->clock, frame));
    if (info->frames > 0)
        info->lastStepUs = now - info->lastUs;
    info->lastUs = now;
    if (info->frames == 0) {
        info->firstStamp = stamp;
        info->firstUs = now;
    } else if (info->usable) {
        // One bad step settles it: usable never comes back, and no further gaps are counted. A gap
        // must be longer than kInfoGapMs, so a step of exactly 100 ms is none, and of equally long
        // gaps the first is kept.
        if (!UsableStampStep(info->lastStamp, stamp)) {
            info->usable = false;
        } else if (stamp - info->lastStamp > kInfoGapMs) {
            ++info->gaps;
            if (stamp - info->lastStamp > info->longestGapMs) {
                info->longestGapMs = stamp - info->lastStamp;
                info->longestGapUs = now;
            }
        }
    }
    info->lastStamp = stamp;
    if (header.flags & kFrameFlagSeated)
        ++info->seated;
    const Vector4& plane = header.floorClipPlane;
    // A plane of four zeros counts as none carried; the first other one is kept, and later planes
    // do not replace it.
    if (!info->floorPlane && (plane.x != 0 || plane.y != 0 || plane.z != 0 || plane.w != 0)) {
        info->floorPlane = true;
        info->floor = plane;
    }
    for (const SkeletonData& body : frame.skeletons) {
        if (body.trackingState != SkeletonTracked)
            continue;
        SeenTrackingId* seen = nullptr;
        for (SeenTrackingId& id : info->ids)
            if (id.id == body.trackingId)
                seen = &id;
        if (!seen) {
            if (info->ids.size() >= kMaxListedTrackingIds) {
                ++info->unlistedBodies;
                std::vector<uint32_t>& more = info->unlistedIds;
                // The vector stays sorted, so this finds either the id or the place where it has
                // to go in. Once the vector is full, a new id only sets unlistedIdsFull, and the
                // summary says "more than 65600" (64 listed and 65536 counted).
                const auto at = std::lower_bound(more.begin(), more.end(), body.trackingId);
                if (at != more.end() && *at == body.trackingId)
                    continue;
                if (more.size() < kMaxCountedTrackingIds)
                    more.insert(at, body.trackingId);
                else
                    info->unlistedIdsFull = true;
                continue;
            }
            // The new entry's frames of 0 marks it as new for the test below; lastIndex alone
            // could not, as its 0 is also the index of the first frame. The pointer is taken after
            // push_back, which may move the entries.
            info->ids.push_back(SeenTrackingId());
            seen = &info->ids.back();
            seen->id = body.trackingId;
            seen->firstUs = now;
        }
        // Two bodies of one id in a frame count it once.
        if (seen->frames == 0 || seen->lastIndex != info->frames)
            ++seen->frames;
        seen->lastIndex = info->frames;
        seen->lastUs = now;
    }
    ++info->frames;
}

std::string RecordingInfoText(const RecordingInfo& info, const std::string& name, const InfoSpan& span)
{
    std::string out = "recording: " + name + "\n";
    // To the end of the last frame: its time and the step before it once
    // more, as the page and the picture end it.
    int64_t end = 0;
    // A single frame has no step before it, so it is given 1/30 s.
    if (info.frames > 0)
        end = info.lastUs + (info.frames > 1 ? info.lastStepUs : FrameTimeMicros(1.0 / 30.0));
    if (!span.Whole() && info.frames > 0)
        out += "span: frames " + std::to_string(span.first) + " to " + std::to_string(span.end - 1) + " of " +
               std::to_string(span.recordingFrames) + ", " + FrameClockText(info.firstUs) + " to " +
               FrameClockText(span.nextUs >= 0 ? span.nextUs : end) +
               " of the recording; the times below are the recording's\n";
    out += "frames: " + std::to_string(info.frames) + "\n";
    // With no frames both times are 0 and the line reads "0:00:00"; otherwise the part below a
    // second is dropped, not rounded.
    out += "duration: " + ClockText(static_cast<uint64_t>((end - info.firstUs) / 1000), false) + "\n";
    if (info.frames == 0)
        return out;
    if (info.usable) {
        out += "stamps: " + std::to_string(info.firstStamp) + " to " + std::to_string(info.lastStamp) + " ms, " +
               ClockText(info.lastStamp - info.firstStamp, true) + " from the first frame to the last\n";
        out += "gaps longer than 0.1 s: " + std::to_string(info.gaps);
        if (info.gaps > 0)
            out += ", the longest " + ClockText(info.longestGapMs, true) + " before " +
                   FrameClockText(info.longestGapUs);
        // The frame clock counts a step of a second or more as one frame.
        if (info.longestGapMs >= 1000)
            out += " (times count a step of a second or more as 1/30 s)";
        out += "\n";
    } else {
        out += "stamps: " + std::to_string(info.firstStamp) + " to " + std::to_string(info.lastStamp) +
               ", not growing at every frame: a step that does not grow counts 1/30 s\n";
        out += "gaps longer than 0.1 s: not known\n";
    }
    const uint64_t listed = info.ids.size();
    // The two counts can be added because an id goes into unlistedIds only when it is not in ids.
    const uint64_t more = info.unlistedIds.size();
    const std::string atLeast = info.unlistedIdsFull ? "more than " : "";
    out += "tracking ids: " + atLeast + std::to_string(listed + more);
    if (info.unlistedBodies)
        out += ", " + std::to_string(listed) + " listed, " + atLeast + std::to_string(more) + " more in " +
               std::to_string(info.unlistedBodies) + " tracked bodies not listed";
    out += "\n";
    for (const SeenTrackingId& id : info.ids)
        out += "  id " + std::to_string(id.id) + ": " + std::to_string(id.frames) +
               (id.frames == 1 ? " frame, " : " frames, ") + FrameClockText(id.firstUs) + " to " +
               FrameClockText(id.lastUs) + "\n";
    out += "seated frames: " + std::to_string(info.seated) + ", standing frames: " +
           std::to_string(info.frames - info.seated) + "\n";
    out += "floor plane: " +
           (info.floorPlane ? "yes (" + Decimal3(info.floor.x) + ", " + Decimal3(info.floor.y) + ", " +
                                  Decimal3(info.floor.z) + ", " + Decimal3(info.floor.w) + ")"
                            : std::string("no")) +
           "\n";
    return out;
}
