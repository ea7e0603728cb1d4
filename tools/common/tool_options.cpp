#include "tools/common/tool_options.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A side of the view: 1 .. kMaxViewSide pixels, plain digits. Returns the
// position after the digits, or null.
const char* ParseViewSide(const char* p, int32_t* side)
{
    if (!IsDigit(*p))
        return nullptr;
    int64_t value = 0;
    for (; IsDigit(*p); ++p) {
        value = value * 10 + (*p - '0');
        if (value > kMaxViewSide)
            return nullptr;
    }
    if (value < 1)
        return nullptr;
    *side = static_cast<int32_t>(value);
    return p;
}

// A rate below this would put the frames hours apart (a subnormal rate puts
// them at infinity, and nothing is ever delivered).
constexpr double kMinRate = 0.01;
constexpr double kMaxRate = 100.0;
constexpr double kMaxSeconds = 1e9;

// A plain decimal number (the rate): digits with an optional fraction, no sign, no
// exponent, nothing after it.
bool ParseSeconds(const char* text, double* value)
{
    const char* p = text;
    bool digits = false;
    while (*p >= '0' && *p <= '9') {
        ++p;
        digits = true;
    }
    if (*p == '.') {
        ++p;
        while (*p >= '0' && *p <= '9') {
            ++p;
            digits = true;
        }
    }
    if (!digits || *p != '\0')
        return false;
    *value = std::strtod(text, nullptr);
    return std::isfinite(*value) && *value <= kMaxSeconds;
}

}  // namespace

bool ParseView(const char* text, int32_t* width, int32_t* height)
{
    const char* p = ParseViewSide(text, width);
    if (!p || *p != 'x')
        return false;
    p = ParseViewSide(p + 1, height);
    return p && *p == '\0';
}

bool ParsePlayRate(const char* text, double* rate)
{
    double value = 0.0;
    if (!ParseSeconds(text, &value) || value < kMinRate || value > kMaxRate)
        return false;
    *rate = value;
    return true;
}

bool ParseViewOption(const char* value, int32_t* width, int32_t* height, std::string* error)
{
    if (ParseView(value, width, height))
        return true;
    *error = std::string("bad view size '") + value + "' for --view (WIDTHxHEIGHT, 1 to " +
             std::to_string(kMaxViewSide) + " pixels each)";
    return false;
}

bool ParseRateOption(const char* value, double* rate, std::string* error)
{
    if (ParsePlayRate(value, rate))
        return true;
    *error = std::string("bad rate '") + value + "' for --rate (a number from 0.01 to 100)";
    return false;
}
