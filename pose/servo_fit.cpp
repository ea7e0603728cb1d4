// The per-channel fit of the servo frame. Keys are read one channel at a
// time so that a bad value voids only its own channel: a robot with one
// typo in its settings keeps every other channel fitted, and the faulty
// channel runs as the frame gives it rather than half-fitted (an inversion
// without its trim, say, would drive that servo far off).
#include "pose/servo_fit.h"

namespace {

int16_t Saturate(int32_t value)
{
    if (value < INT16_MIN)
        return INT16_MIN;
    if (value > INT16_MAX)
        return INT16_MAX;
    return static_cast<int16_t>(value);
}

// One key: true when missing, empty or a good value (stored in *value);
// false when present but bad.
bool ReadKey(const ServoFitLookup& lookup, const char* name, int channel, bool* present, int* value)
{
    std::string text;
    *present = lookup(std::string(name) + "_" + std::to_string(channel), &text) && !text.empty();
    if (!*present)
        return true;
    return ParseServoFitValue(text, value) && *value >= -kServoFitBound && *value <= kServoFitBound;
}

// The entry of one channel, or its default when any of its keys is bad;
// then *bad names what was wrong.
ServoChannelFit ReadChannel(const ServoFitLookup& lookup, int channel, std::string* bad)
{
    const ServoChannelFit unfitted;
    ServoChannelFit fit;
    bool present = false;
    int value = 0;
    const std::string n = std::to_string(channel);
    if (!ReadKey(lookup, "INVERT", channel, &present, &value) || (present && value != 0 && value != 1)) {
        *bad = "INVERT_" + n;
        return unfitted;
    }
    fit.invert = present && value == 1;
    if (!ReadKey(lookup, "TRIM", channel, &present, &value)) {
        *bad = "TRIM_" + n;
        return unfitted;
    }
    if (present)
        fit.trim = static_cast<int16_t>(value);
    if (!ReadKey(lookup, "MIN", channel, &present, &value)) {
        *bad = "MIN_" + n;
        return unfitted;
    }
    if (present)
        fit.min = static_cast<int16_t>(value);
    if (!ReadKey(lookup, "MAX", channel, &present, &value)) {
        *bad = "MAX_" + n;
        return unfitted;
    }
    if (present)
        fit.max = static_cast<int16_t>(value);
    if (fit.min > fit.max) {
        *bad = "MIN_" + n + " above MAX_" + n;
        return unfitted;
    }
    return fit;
}

}  // namespace

bool ParseServoFitValue(const std::string& text, int* value)
{
    if (text.size() > static_cast<size_t>(kServoFitMaxText))
        return false;
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    if (i == text.size())
        return false;
    // Past the bound the exact value no longer matters: stop growing there.
    int magnitude = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        if (magnitude <= kServoFitBound)
            magnitude = magnitude * 10 + (text[i] - '0');
    }
    *value = negative ? -magnitude : magnitude;
    return true;
}

ServoFit ServoFitFromKeys(const ServoFitLookup& lookup, std::vector<std::string>* problems)
{
    ServoFit fit;
    for (int channel = 1; channel <= kServoFitChannels; ++channel) {
        std::string bad;
        fit.channels[channel - 1] = ReadChannel(lookup, channel, &bad);
        if (!bad.empty() && problems)
            problems->push_back("[SERVO] " + bad + ": bad value, channel " + std::to_string(channel) + " left unfitted");
    }
    return fit;
}

void ApplyServoFit(const ServoFit& fit, ServoFrame* frame)
{
    for (int channel = 1; channel <= kServoFitChannels; ++channel) {
        const ServoChannelFit& c = fit.channels[channel - 1];
        int32_t value = ServoFrameWord(*frame, channel);
        if (c.invert)
            value = -value;
        int16_t word = Saturate(value + c.trim);
        if (word < c.min)
            word = c.min;
        else if (word > c.max)
            word = c.max;
        SetServoFrameWord(frame, channel, word);
    }
}
