/*
 * Reads the --from and --to times and turns them into a half-open range of frame indexes, first up
 * to but not including end. ScanSpanFrame takes the frames one by one in order and counts those
 * before each boundary; SpanFrames, called after the last one, uses the counts if every stamp step
 * was usable and otherwise places the frames at 30 a second. The same span must go to both.
 */
#include "sensor/frame_span.h"

#include "sensor/recording.h"

namespace {

constexpr int64_t kMaxSpanSeconds = 1000000000;
constexpr uint64_t kLongestUsableStepMs = 3600000;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Digits from p, at most maxDigits (0: any, up to the limit); their value in
// *value. Returns the position after them, or null when there are none.
const char* Digits(const char* p, int64_t* value, int exactDigits)
{
    int64_t v = 0;
    int count = 0;
    for (; IsDigit(*p); ++p, ++count) {
        v = v * 10 + (*p - '0');
        // Checked at each digit, so v is at most 1000000000 before it is multiplied and cannot
        // overflow.
        if (v > kMaxSpanSeconds)
            return nullptr;
    }
    if (count == 0 || (exactDigits > 0 && count != exactDigits))
        return nullptr;
    *value = v;
    return p;
}

}  // namespace

bool ParseSpanTime(const char* text, int64_t* ms)
{
    // Up to three fields separated by ':', the first of any length, the
    // others of two digits below 60.
    int64_t fields[3] = {0, 0, 0};
    int count = 0;
    const char* p = text;
    // ".5": a fraction of a second alone.
    if (p[0] == '.' && IsDigit(p[1]))
        count = 1;
    // The first field is always read, unless a leading fraction has already set count to 1.
    // "1:02:03" fills 1, 2, 3 and comes to 3723 seconds; "90" passes, "1:90" does not.
    while (count == 0 || (*p == ':' && count < 3)) {
        if (count > 0)
            ++p;
        p = Digits(p, &fields[count], count == 0 ? 0 : 2);
        if (!p || (count > 0 && fields[count] >= 60))
            return false;
        ++count;
    }
    int64_t seconds = 0;
    for (int i = 0; i < count; ++i)
        seconds = seconds * 60 + fields[i];
    int64_t fraction = 0;  // milliseconds
    bool finer = false;
    if (*p == '.') {
        ++p;
        int place = 100;
        for (; IsDigit(*p); ++p) {
            // Digits past the third only set finer, which rounds up: "1.2345" gives 1235 ms.
            // Stamps are whole milliseconds, so comparing with the rounded time selects the same
            // frames as the exact one.
            if (place > 0)
                fraction += (*p - '0') * place;
            else if (*p != '0')
                finer = true;
            place /= 10;
        }
    }
    // Tested again because minutes and hours multiply fields that each passed the limit.
    if (*p != '\0' || seconds > kMaxSpanSeconds)
        return false;
    *ms = seconds * 1000 + fraction + (finer ? 1 : 0);
    return true;
}

bool SetSpanTime(const std::string& option, const char* value, FrameSpan* span, std::string* error)
{
    int64_t ms = 0;
    if (!ParseSpanTime(value, &ms)) {
        *error = "bad time '" + std::string(value) + "' for " + option + " (seconds, m:ss or h:mm:ss)";
        return false;
    }
    (option == "--from" ? span->fromMs : span->toMs) = ms;
    return true;
}

bool CheckSpan(const FrameSpan& span, std::string* error)
{
    // A negative toMs means no end was set.
    if (span.toMs >= 0 && span.toMs <= span.fromMs) {
        *error = "--to must lie after --from";
        return false;
    }
    return true;
}

uint64_t FrameStamp(const SkeletonFrame& frame)
{
    return FrameHeaderTimestampMs(frame);
}

bool UsableStampStep(uint64_t previous, uint64_t current)
{
    // The order test comes first, as the unsigned difference would wrap for a stamp going back.
    return current > previous && current - previous < kLongestUsableStepMs;
}

int64_t FallbackFrameMs(uint64_t index)
{
    return static_cast<int64_t>(index * 1000 / 30);
}

void ScanSpanFrame(SpanScan* scan, const SkeletonFrame& frame, const FrameSpan& span)
{
    const uint64_t stamp = FrameStamp(frame);
    if (scan->frames == 0)
        scan->firstStamp = stamp;
    else if (scan->usable && !UsableStampStep(scan->lastStamp, stamp))
        scan->usable = false;
    scan->lastStamp = stamp;
    // While the stamps grow, t grows too, and each boundary is the count of
    // frames before it.
    if (scan->usable) {
        // For t of 0, 33 and 66 with from at 50, atFrom ends at 2, the index of the first frame
        // kept.
        const uint64_t t = stamp - scan->firstStamp;
        if (t < static_cast<uint64_t>(span.fromMs))
            scan->atFrom = scan->frames + 1;
        if (span.toMs < 0 || t < static_cast<uint64_t>(span.toMs))
            scan->atTo = scan->frames + 1;
    }
    ++scan->frames;
}

void SpanFrames(const SpanScan& scan, const FrameSpan& span, uint64_t* first, uint64_t* end)
{
    if (scan.usable) {
        *first = scan.atFrom;
        *end = scan.atTo;
    } else {
        // The first index whose t = index * 1000 / 30 reaches a time.
        auto at = [&](int64_t ms) {
            // A rounded-down estimate that the loops correct: 50 ms gives 1, but frame 1 is at 33
            // ms, so the index moves to 2, at 66 ms. Times past the recording give the frame
            // count.
            uint64_t index = static_cast<uint64_t>(ms) * 30 / 1000;
            while (index > 0 && FallbackFrameMs(index - 1) >= ms)
                --index;
            while (FallbackFrameMs(index) < ms)
                ++index;
            return index < scan.frames ? index : scan.frames;
        };
        *first = at(span.fromMs);
        *end = span.toMs < 0 ? scan.frames : at(span.toMs);
    }
    // Keeps end - first from wrapping; the range is then empty.
    if (*end < *first)
        *end = *first;
}

void SpanOfFrames(const std::vector<SkeletonFrame>& frames, const FrameSpan& span, uint64_t* first, uint64_t* end)
{
    SpanScan scan;
    for (const SkeletonFrame& frame : frames)
        ScanSpanFrame(&scan, frame, span);
    SpanFrames(scan, span, first, end);
}
