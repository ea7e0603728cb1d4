/*
 * Decides whether a frame without a measured body brings the robot a rest frame, and how far that
 * frame moves it. The target is the mode's template after the servo fit; the speed limit then
 * holds back the step towards it. The frame count and stamp in MotionState must be advanced first,
 * since both tests for being due read them.
 */
#include "pose/rest_posture.h"

#include <cmath>

namespace {

bool RestEnabled(const MotionSettings& settings)
{
    return settings.enabled && settings.restAfter > 0.0;
}

bool AtPosture(const SpeedLimitState& robot, const ServoFrame& target)
{
    for (int word = 1; word <= 20; ++word)
        if (robot.words[word] != ServoFrameWord(target, word))
            return false;
    return true;
}

}  // namespace

bool RestServoFrame(const MotionSettings& settings, MotionState* state, const ServoFit& fit, bool seated,
                    int16_t servoSpeed, ServoFrame* frame)
{
    RestState& rest = state->rest;
    if (!RestEnabled(settings) || rest.measuredFrame == state->frames)
        return false;
    if (rest.phase == RestPhase::Driven)
        rest.phase = RestPhase::Unattended;
    // Nothing delivered yet: the robot's posture is unknown.
    if (!state->robot.held)
        return false;
    const uint64_t restAfterUs = static_cast<uint64_t>(std::floor(settings.restAfter * 1e6 + 0.5));
    // Stamps are unsigned: without the first test, one earlier than the last measurement would
    // wrap to a huge wait. With restAfter 2.5, rest is due from 2500000 us.
    if (state->frameStampUs < rest.measuredUs || state->frameStampUs - rest.measuredUs < restAfterUs)
        return false;
    ServoFrame target = ServoTemplateFrame(seated, servoSpeed);
    ApplyServoFit(fit, &target);
    // Checked afresh each frame: a click on "Seated" while at rest moves the
    // robot to the other template.
    if (AtPosture(state->robot, target)) {
        rest.phase = RestPhase::AtRest;
        return false;
    }
    double perSecond[21] = {};
    for (int word = 1; word <= 20; ++word) {
        const double limit = ChannelSpeedLimit(settings, word);
        perSecond[word] = limit > 0.0 ? limit : kRestDegreesPerSecond;
    }
    // The robot stood still until now: each rest frame moves for one frame's time.
    *frame = target;
    // Must come before the phase is chosen, which compares state->robot with the unlimited target.
    LimitRobotSpeed(perSecond, state, frame, true);
    rest.phase = AtPosture(state->robot, target) ? RestPhase::AtRest : RestPhase::Returning;
    return true;
}

void BeginRestTimerFrame(MotionState* state, uint64_t elapsedUs)
{
    state->previousFrameUs = state->frameStampUs;
    // Zero elapsed time counts as 1 us, so the stamp still advances.
    state->frameStampUs += elapsedUs > 0 ? elapsedUs : 1;
    ++state->frames;
    state->rest.timerAhead = true;
}

RestPhase CurrentRestPhase(const MotionState& state)
{
    if (state.frames > 0 && state.rest.measuredFrame == state.frames)
        return RestPhase::Driven;
    // A stored Driven is stale once the counts differ.
    return state.rest.phase == RestPhase::Driven ? RestPhase::Unattended : state.rest.phase;
}
