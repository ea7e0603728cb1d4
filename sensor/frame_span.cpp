#include "sensor/frame_span.h"


namespace {

constexpr int64_t kMaxSpanSeconds = 1000000000;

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

bool ParseSpanTime(const char* text, int64_t* us)
{
    // Up to three fields separated by ':', the first of any length, the
    // others of two digits below 60.
    int64_t fields[3] = {0, 0, 0};
    int count = 0;
    const char* p = text;
    // ".5": a fraction of a second alone.
    if (p[0] == '.' && IsDigit(p[1]))
        count = 1;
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
    int64_t fraction = 0;  // microseconds
    bool finer = false;
    if (*p == '.') {
        ++p;
        int place = 100000;
        for (; IsDigit(*p); ++p) {
            if (place > 0)
                fraction += (*p - '0') * place;
            else if (*p != '0')
                finer = true;
            place /= 10;
        }
    }
    if (*p != '\0' || seconds > kMaxSpanSeconds)
        return false;
    *us = seconds * 1000000 + fraction + (finer ? 1 : 0);
    return true;
}

bool SetSpanTime(const std::string& option, const char* value, FrameSpan* span, std::string* error)
{
    int64_t us = 0;
    if (!ParseSpanTime(value, &us)) {
        *error = "bad time '" + std::string(value) + "' for " + option + " (seconds, m:ss or h:mm:ss)";
        return false;
    }
    (option == "--from" ? span->fromUs : span->toUs) = us;
    return true;
}

bool CheckSpan(const FrameSpan& span, std::string* error)
{
    if (span.toUs >= 0 && span.toUs <= span.fromUs) {
        *error = "--to must lie after --from";
        return false;
    }
    return true;
}

void ScanSpanFrame(SpanScan* scan, const SkeletonFrame& frame, const FrameSpan& span)
{
    // The clock never goes back, so each boundary is the count of frames
    // before it.
    const int64_t t = FrameTimeMicros(NextFrameTime(&scan->clock, frame));
    if (t < span.fromUs)
        scan->atFrom = scan->frames + 1;
    if (span.toUs < 0 || t < span.toUs)
        scan->atTo = scan->frames + 1;
    ++scan->frames;
}

void SpanFrames(const SpanScan& scan, uint64_t* first, uint64_t* end)
{
    *first = scan.atFrom;
    *end = scan.atTo < scan.atFrom ? scan.atFrom : scan.atTo;
}

void SpanOfFrames(const std::vector<SkeletonFrame>& frames, const FrameSpan& span, uint64_t* first, uint64_t* end)
{
    SpanScan scan;
    for (const SkeletonFrame& frame : frames)
        ScanSpanFrame(&scan, frame, span);
    SpanFrames(scan, first, end);
}
