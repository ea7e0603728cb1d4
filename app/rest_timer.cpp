// Ticks at the frame period. A tick finds out whether sensor frames came
// since the last one (the motion stage counts every frame begun); while
// they come it does nothing, so that the live frames are those of the
// recording replayed. Once none has come for REST_AFTER or half a second,
// whichever is shorter, each tick is a frame of its own, its time the real
// time elapsed, until sensor frames come again.
#include "app/rest_timer.h"

#include "output/robot_served.h"
#include "pose/pose_context.h"
#include "view/robot_panel.h"

namespace {

constexpr UINT kRestTimerPeriodMs = 33;  // the sensor's frame period, 30 frames a second
constexpr uint64_t kLongestQuietUs = 500000;

uint64_t QuietMicros(const MotionSettings& motion)
{
    const uint64_t restAfter = static_cast<uint64_t>(motion.restAfter * 1e6);
    return restAfter < kLongestQuietUs ? restAfter : kLongestQuietUs;
}

}  // namespace

void StartRestTimer(AppContext& context)
{
    RestTimerRecord& timer = context.restTimer;
    if (!context.motion.enabled || context.motion.restAfter <= 0.0 || timer.running || !context.window)
        return;
    timer.running = SetTimer(context.window, kRestTimerId, kRestTimerPeriodMs, nullptr) != 0;
    timer.framesSeen = context.motionState.frames;
    timer.lastFrameUs = RobotClockMicroseconds();
    timer.covering = false;
}

void OnRestTimer(AppContext& context)
{
    RestTimerRecord& timer = context.restTimer;
    // Not inside a frame's cycle (a failed upload's message box dispatches
    // timer messages): its frame comes first, and a frame with nobody in it
    // brings the rest frame itself.
    if (!timer.running || context.frameUnderWay)
        return;
    const FrameCycleMark underWay(context);
    const uint64_t now = RobotClockMicroseconds();
    if (context.motionState.frames != timer.framesSeen) {
        // Sensor frames came: they bring the rest frames themselves.
        timer.framesSeen = context.motionState.frames;
        timer.lastFrameUs = now;
        timer.covering = false;
        return;
    }
    const uint64_t elapsed = now > timer.lastFrameUs ? now - timer.lastFrameUs : 0;
    if (!timer.covering && elapsed < QuietMicros(context.motion))
        return;
    timer.covering = true;
    // With the robot panel, a timer frame's delay to the robot counts from
    // its tick (once the robot was given a frame: before, nothing is told).
    if (context.robotPanelState.given)
        NoteSensorFrameArrival(context);
    if (PoseTimerFrame(context, elapsed) == RestDelivery::Delivered)
        RedrawRobotPanel(context);
    timer.framesSeen = context.motionState.frames;
    timer.lastFrameUs = now;
}

void StopRestTimer(AppContext& context)
{
    RestTimerRecord& timer = context.restTimer;
    if (!timer.running)
        return;
    KillTimer(context.window, kRestTimerId);
    timer.running = false;
}
