#include "output/robot_rate.h"

#include <algorithm>
#include <cmath>
#include <cwchar>

namespace {

constexpr uint64_t kSecondUs = 1000000;

}  // namespace

void NoteRobotDelivery(RobotDeliveries* deliveries, uint64_t deliveredUs, uint64_t arrivedUs)
{
    deliveries->deliveredUs[deliveries->next] = deliveredUs;
    deliveries->delayUs[deliveries->next] = deliveredUs > arrivedUs ? deliveredUs - arrivedUs : 0;
    deliveries->next = (deliveries->next + 1) % kRobotDeliveriesKept;
    deliveries->count = std::min(deliveries->count + 1, kRobotDeliveriesKept);
}

RobotServed RobotServedLastSecond(const RobotDeliveries& deliveries, uint64_t nowUs)
{
    uint64_t delays[kRobotDeliveriesKept];
    int n = 0;
    for (int k = 0; k < deliveries.count; ++k) {
        const uint64_t when = deliveries.deliveredUs[k];
        if (when <= nowUs && nowUs - when < kSecondUs)
            delays[n++] = deliveries.delayUs[k];
    }
    RobotServed served;
    served.frames = n;
    if (n == 0)
        return served;
    std::sort(delays, delays + n);
    const double middle = n % 2 ? static_cast<double>(delays[n / 2])
                                : (static_cast<double>(delays[n / 2 - 1]) + static_cast<double>(delays[n / 2])) / 2.0;
    served.medianDelayMs = middle / 1000.0;
    return served;
}

void RobotServedText(const RobotServed& served, wchar_t* text, int capacity)
{
    if (capacity <= 0)
        return;
    const wchar_t* unit = served.frames == 1 ? L"frame" : L"frames";
    if (served.frames == 0)
        std::swprintf(text, static_cast<size_t>(capacity), L"Robot: 0 frames/s");
    else
        std::swprintf(text, static_cast<size_t>(capacity), L"Robot: %d %ls/s, %.0f ms after the sensor", served.frames,
                      unit, std::floor(served.medianDelayMs + 0.5));
}
