#include "sensor/skeleton.h"

namespace {

// Single-precision constant, widened: exactly 285.6300048828125.
constexpr float kDepthScale = 285.63f;
constexpr float kMinDepth = 1.1920929e-7f;  // 2^-23

// Truncation toward zero. Values outside the 32-bit range (only absurdly
// small depths or NaN coordinates give them) saturate, and NaN gives 0, so
// the conversion is always defined.
int32_t TruncateToInt32(double value)
{
    if (!(value == value))
        return 0;
    if (value >= 2147483647.0)
        return 2147483647;
    if (value <= -2147483648.0)
        return -2147483647 - 1;
    return static_cast<int32_t>(value);
}

}  // namespace

DepthImagePoint SkeletonToDepthImage(const Vector4& point)
{
    // A NaN depth fails the comparison as well.
    if (!(point.z > kMinDepth))
        return {0, 0};
    double f = static_cast<double>(kDepthScale);
    double x = static_cast<double>(point.x);
    double y = static_cast<double>(point.y);
    double z = static_cast<double>(point.z);
    double column = (x * f) / z + 160.0 + 0.5;
    double row = 120.0 - (y * f) / z + 0.5;
    return {TruncateToInt32(column), TruncateToInt32(row)};
}

ScreenPoint SkeletonToScreen(const Vector4& point, int32_t viewWidth, int32_t viewHeight)
{
    DepthImagePoint grid = SkeletonToDepthImage(point);
    // The integer products wrap like the 32-bit products they are; only
    // absurd depths get near that (see the header).
    int32_t sx = static_cast<int32_t>(static_cast<uint32_t>(grid.column) * static_cast<uint32_t>(viewWidth));
    int32_t sy = static_cast<int32_t>(static_cast<uint32_t>(grid.row) * static_cast<uint32_t>(viewHeight));
    ScreenPoint result;
    result.x = static_cast<float>(static_cast<double>(sx) / 320.0);
    result.y = static_cast<float>(static_cast<double>(sy) / 240.0);
    return result;
}
