#include "output/robot_served.h"

#include "app/status_line.h"
#include "output/delivery_link.h"

uint64_t RobotClockMicroseconds()
{
    LARGE_INTEGER frequency = {};
    LARGE_INTEGER now = {};
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&now);
    if (frequency.QuadPart <= 0)
        return static_cast<uint64_t>(GetTickCount64()) * 1000;
    const uint64_t ticks = static_cast<uint64_t>(now.QuadPart);
    const uint64_t perSecond = static_cast<uint64_t>(frequency.QuadPart);
    return ticks / perSecond * 1000000 + ticks % perSecond * 1000000 / perSecond;
}

void NoteSensorFrameArrival(AppContext& context)
{
    if (context.robotPanel)
        context.frameArrivalUs = RobotClockMicroseconds();
}

void NoteRobotDelivered(AppContext& context)
{
    if (context.robotPanel && !context.link.running)
        NoteRobotDelivery(&context.robotDeliveries, RobotClockMicroseconds(), context.frameArrivalUs);
}

void ShowRobotServed(AppContext& context)
{
    // Nothing to tell before the first sensor frame: "No ready Kinect
    // found!" stays alone.
    if (context.frameArrivalUs == 0)
        return;
    const uint64_t now = RobotClockMicroseconds();
    RobotServed served;
    if (!LinkRobotServed(context, now, &served))
        served = RobotServedLastSecond(context.robotDeliveries, now);
    wchar_t text[kStatusTextLength];
    RobotServedText(served, text, kStatusTextLength);
    ShowRobotStatus(context, text);
}
