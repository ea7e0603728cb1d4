#include "pose/motion_stage.h"

#include <cmath>
#include <cstdio>

#include "pose/person_records.h"

namespace {

// The channels the stage works on, by word, and whether they are computed
// in seated mode.
struct StageChannel {
    int word;
    bool seated;
};
const StageChannel kChannels[] = {{12, true},  {15, true},  {18, true},  {16, true},  {17, true},
                                  {19, true},  {20, true},  {11, false}, {1, false},  {6, false}};

constexpr double kTurn = 360.0;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kFramePeriod = 1.0 / 30.0;
constexpr uint64_t kLongestStepUs = 1000000;
constexpr uint64_t kFramePeriodUs = 33333;
constexpr double kGateDegrees = 45.0;
constexpr double kSpikeDegreesPerSecond = 2250.0;  // 75 degrees a frame at 30 frames a second
// An upper arm within 15 degrees of the frontal plane has a pitch that
// depth noise decides. The band's edge is spread from 12 to 18 degrees (by
// their sines), so that an arm crossing it moves from one branch of its
// pitch to the other over a few degrees, not at once.
constexpr double kBandInnerSine = 0.20791169081775934;  // sin 12 degrees
constexpr double kBandOuterSine = 0.30901699437494740;  // sin 18 degrees
constexpr double kFoldDegrees = -15.0;  // below it, the fold of a backward pitch

// Each key's range; values outside keep the default.
struct NumberKey {
    const char* name;
    double low;
    double high;
    bool lowOpen;  // the low bound itself is bad
};
const NumberKey kHysteresisKey = {"GATE_HYSTERESIS", 0.0, 20.0, false};
const NumberKey kMinCutoffKey = {"MIN_CUTOFF", 0.0, 30.0, false};
const NumberKey kBetaKey = {"BETA", 0.0, 10.0, false};
const NumberKey kDCutoffKey = {"D_CUTOFF", 0.0, 30.0, true};
const NumberKey kSpeedKey = {"MAX_SPEED", 0.0, 10000.0, false};

std::string Shown(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

void ReadNumber(const MotionLookup& lookup, const NumberKey& key, const std::string& name, double* value,
                std::vector<std::string>* problems)
{
    std::string text;
    if (!lookup(name, &text) || text.empty())
        return;
    double read = 0.0;
    const bool inRange = ParseMotionNumber(text, &read) && std::isfinite(read) &&
                         (key.lowOpen ? read > key.low : read >= key.low) && read <= key.high;
    if (inRange) {
        *value = read;
        return;
    }
    if (problems)
        problems->push_back("[MOTION] " + name + ": bad value '" + text + "' (a number " +
                            (key.lowOpen ? "above " : "from ") + Shown(key.low) + " to " + Shown(key.high) + "), " +
                            (*value < 0 ? std::string("MAX_SPEED") : Shown(*value)) + " used");
}

// REST_AFTER: 0 (off), or seconds from 0.1 to 60. A bad value leaves it off.
void ReadRestAfter(const MotionLookup& lookup, double* value, std::vector<std::string>* problems)
{
    std::string text;
    if (!lookup("REST_AFTER", &text) || text.empty())
        return;
    double read = 0.0;
    if (ParseMotionNumber(text, &read) && (read == 0.0 || (read >= 0.1 && read <= 60.0))) {
        *value = read;
        return;
    }
    if (problems)
        problems->push_back("[MOTION] REST_AFTER: bad value '" + text + "' (0, or seconds from 0.1 to 60), 0 used");
}

double Clamp(double value, const ServoRange& range)
{
    if (value < range.low)
        return range.low;
    if (value > range.high)
        return range.high;
    return value;
}

double Alpha(double cutoff, double dt)
{
    const double tau = 1.0 / (kTwoPi * cutoff);
    return 1.0 / (1.0 + tau / dt);
}

// One step of the One Euro filter; the first value passes as it is. A step
// faster than any arm moves (and than any hobby servo follows) is the
// sensor's noise, above all with an arm pointing at it: it counts as a step
// of that speed, so that it never slams a servo from one bound to the other.
// topSpeed is that speed and dCutoff the speed's cutoff, of the channel.
double Filter(OneEuroFilter* filter, double value, double dt, double minCutoff, double beta, double dCutoff,
              double topSpeed)
{
    if (!filter->started) {
        filter->started = true;
        filter->value = value;
        filter->speed = 0.0;
        return value;
    }
    const double spike = topSpeed * dt;
    if (value > filter->value + spike)
        value = filter->value + spike;
    else if (value < filter->value - spike)
        value = filter->value - spike;
    const double speed = (value - filter->value) / dt;
    filter->speed += Alpha(dCutoff, dt) * (speed - filter->speed);
    const double cutoff = minCutoff + beta * std::fabs(filter->speed);
    filter->value += Alpha(cutoff, dt) * (value - filter->value);
    return filter->value;
}

// A solved arm word's own smoothing value, or else (below 0) the stage's.
double Given(double own, double stage) { return own >= 0.0 ? own : stage; }

bool GatesSmoothedApart(const MotionSettings& settings)
{
    return settings.gateDCutoff >= 0.0 && settings.minCutoff > 0.0;
}

// The pitch a gate decides on: with a speed cutoff of the gates' own, the
// measured pitch made continuous against the gate's own last value (so that
// the gate sees the same pitch whatever the channel's smoothing) through a
// filter of its own; else the channel's value.
double GatePitch(const MotionSettings& settings, OneEuroFilter* filter, bool held,
                 const std::function<double(double)>& continuous, double channel, double dt)
{
    if (!GatesSmoothedApart(settings))
        return channel;
    if (!held)
        *filter = OneEuroFilter();
    return Filter(filter, continuous(filter->started ? filter->value : channel), dt, settings.minCutoff,
                  settings.beta, settings.gateDCutoff, kSpikeDegreesPerSecond);
}

// The value plus or minus whole turns that lies nearest reference.
double Nearest(double value, double reference)
{
    return value + kTurn * std::floor((reference - value) / kTurn + 0.5);
}

// Words 12 and 11 as the conversion wraps them.
double Wrapped(int word, float t)
{
    if ((word == 11 || word == 12) && t > 180.0f)
        return static_cast<float>(static_cast<double>(t) - 360.0);
    return t;
}

MotionTrack* FindTrack(MotionState* state, uint32_t trackingId)
{
    for (MotionTrack& track : state->tracks)
        if (track.used && track.trackingId == trackingId)
            return &track;
    return nullptr;
}

MotionTrack* NewTrack(MotionState* state, uint32_t trackingId)
{
    return FreshPersonRecord(state->tracks, trackingId);
}

// The record a body's frame goes on from, by its tracking id: the person's
// own when kept from an earlier frame (*known), a new one for an id not
// kept. A second body with an id already measured in this frame (a damaged
// recording; the sensor gives each id once) has none (null): it is taken as
// a first frame and leaves nothing behind, so the first body's state is
// never the other's.
MotionTrack* TrackOfBody(MotionState* state, uint32_t trackingId, bool* known)
{
    MotionTrack* kept = FindTrack(state, trackingId);
    *known = kept && !kept->measured;
    if (kept)
        return *known ? kept : nullptr;
    return NewTrack(state, trackingId);
}

// The pitch of an upper arm near the frontal plane, word 15's way (forward
// positive; word 18 is its negative). Its direction in the side plane is
// there decided by a centimetre of depth, so it takes the forward branch:
// above the horizontal it is mirrored to the front, below it a backward
// pitch is folded from -15 degrees (as far back as a hanging arm in this
// band points) up to the front at the horizontal, where both sides meet.
// No turns are added, so continuity never carries such an arm backward.
double ForwardPitch(double t)
{
    if (t > 180.0)
        return kTurn - t;
    if (t < kFoldDegrees)
        return kFoldDegrees - (t - kFoldDegrees) * (90.0 - kFoldDegrees) / (90.0 + kFoldDegrees);
    return t;
}

// How much of an upper arm's pitch takes the forward branch: all of it
// within 12 degrees of the frontal plane (or in front of it), none beyond
// 18 degrees behind it, in between in proportion to the sine of the angle.
double SidewaysShare(const PoseAngles& angles, int word)
{
    const double behind = angles.armBehind[word == 15 ? 0 : 1];
    if (behind <= kBandInnerSine)
        return 1.0;
    if (behind >= kBandOuterSine)
        return 0.0;
    return (kBandOuterSine - behind) / (kBandOuterSine - kBandInnerSine);
}

bool MeasuredFinite(const PoseAngles& angles, int word, float t)
{
    return !(angles.nonFinite & (1u << (word - 1))) && std::isfinite(t);
}

// A closed gate opens only when this frame and the person's one before it
// both lie past 45 - h: a closed gate holds the servos at rest, and a single
// frame's dip of the pitch (noise, an elbow crossing the frontal plane) must
// not send them to the measured angles and straight back. A gate closes at
// once.
bool NextGate(bool known, bool open, float t, float before, double hysteresis, bool right)
{
    // Right arm: open below 45; left arm: open above -45.
    const double edge = right ? kGateDegrees : -kGateDegrees;
    const double toward = right ? 1.0 : -1.0;  // the way that closes the gate
    if (!known || hysteresis <= 0.0)
        return right ? t < edge : t > edge;
    if (open)
        return toward * (t - (edge + toward * hysteresis)) < 0.0;
    const double opens = edge - toward * hysteresis;
    return toward * (t - opens) < 0.0 && toward * (before - opens) < 0.0;
}

}  // namespace

bool AnySpeedLimit(const MotionSettings& settings)
{
    if (settings.maxSpeed > 0.0)
        return true;
    for (int word = 1; word <= 20; ++word)
        if (settings.channelMaxSpeed[word] > 0.0)
            return true;
    return false;
}

bool ParseMotionNumber(const std::string& text, double* value)
{
    if (text.empty() || text.size() > 64)
        return false;
    size_t i = 0;
    bool negative = false;
    if (text[i] == '+' || text[i] == '-')
        negative = text[i++] == '-';
    // Digits into an exact integer mantissa and a power of ten: the same
    // double on every platform, whatever its C library.
    uint64_t mantissa = 0;
    int digits = 0;
    int scale = 0;
    bool any = false;
    bool point = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9')
            return false;
        any = true;
        if (digits < 18) {
            mantissa = mantissa * 10 + static_cast<uint64_t>(c - '0');
            if (mantissa != 0)
                ++digits;
            if (point)
                ++scale;
        } else if (!point) {
            --scale;  // past 18 digits only the size counts
        }
    }
    if (!any)
        return false;
    double result = static_cast<double>(mantissa);
    for (; scale > 0; --scale)
        result /= 10.0;
    for (; scale < 0; ++scale)
        result *= 10.0;
    *value = negative ? -result : result;
    return true;
}

MotionSettings MotionSettingsFromKeys(const MotionLookup& lookup, std::vector<std::string>* problems)
{
    MotionSettings settings;
    std::string text;
    if (lookup("ENABLED", &text) && !text.empty() && text != "0" && text != "1") {
        // "yes", "true" or a full-width one would silently leave the stage off.
        if (problems)
            problems->push_back("[MOTION] ENABLED: bad value '" + text + "' (0 or 1), 0 used");
        return settings;
    }
    settings.enabled = text == "1";
    if (!settings.enabled)
        return settings;
    if (lookup("CONTINUOUS", &text) && !text.empty()) {
        if (text == "0" || text == "1")
            settings.continuous = text == "1";
        else if (problems)
            problems->push_back("[MOTION] CONTINUOUS: bad value '" + text + "' (0 or 1), 1 used");
    }
    ReadNumber(lookup, kHysteresisKey, kHysteresisKey.name, &settings.gateHysteresis, problems);
    ReadNumber(lookup, kMinCutoffKey, kMinCutoffKey.name, &settings.minCutoff, problems);
    ReadNumber(lookup, kBetaKey, kBetaKey.name, &settings.beta, problems);
    ReadNumber(lookup, kDCutoffKey, kDCutoffKey.name, &settings.dCutoff, problems);
    ReadNumber(lookup, kSpeedKey, kSpeedKey.name, &settings.maxSpeed, problems);
    for (int word = 1; word <= 20; ++word)
        ReadNumber(lookup, kSpeedKey, "MAX_SPEED_" + std::to_string(word), &settings.channelMaxSpeed[word], problems);
    ReadRestAfter(lookup, &settings.restAfter, problems);
    return settings;
}

namespace {

double StepSeconds(uint64_t fromUs, uint64_t toUs)
{
    if (toUs <= fromUs)
        return kFramePeriod;
    return static_cast<double>(toUs - fromUs < kLongestStepUs ? toUs - fromUs : kLongestStepUs) / 1e6;
}

}  // namespace

void BeginMotionFrame(MotionState* state, uint64_t stampMs, double rate)
{
    // The time as dantrel-play delivers the frame, so that a step of a second
    // or more is one frame period for the limit as it is for the schedule.
    uint64_t us = NextDeliveryMicros(&state->clock, stampMs, rate) + state->rest.timerOffsetUs;
    RestState& rest = state->rest;
    if (rest.timerAhead) {
        // The rest timer moved the time on while no sensor frame came: the
        // stage's time goes on from its last frame, a frame period later at
        // least.
        rest.timerAhead = false;
        const uint64_t next = state->frameStampUs + kFramePeriodUs;
        if (us < next) {
            rest.timerOffsetUs += next - us;
            us = next;
        }
    }
    state->previousFrameUs = state->frameStampUs;
    state->frameStampUs = us;
    ++state->frames;
}

ServoFrame MotionServoFrame(const MotionSettings& settings, MotionState* state, uint32_t trackingId,
                            const PoseAngles& angles, bool seated, int16_t servoSpeed, ServoArmGates* usedGates)
{
    bool known = false;
    MotionTrack scratch;
    MotionTrack* own = TrackOfBody(state, trackingId, &known);
    MotionTrack* track = own ? own : &scratch;
    const double dt = known ? StepSeconds(track->stampUs, state->frameStampUs) : kFramePeriod;

    const ServoDegrees raw = ServoChannelDegrees(angles, seated);
    ServoDegrees out = raw;
    double gateSees[2] = {};  // words 15 and 18 as the gates see them
    for (const StageChannel& channel : kChannels) {
        const int word = channel.word;
        if (seated && !channel.seated) {
            track->held[word] = false;  // stale when standing resumes
            continue;
        }
        const ServoRange range = ServoChannelRange(word);
        const bool held = known && track->held[word];
        const double middle = (range.low + range.high) / 2.0;
        const bool gated = word == 15 || word == 18;
        OneEuroFilter* gateFilter = &track->gateFilters[word == 15 ? 0 : 1];
        if (!MeasuredFinite(angles, word, raw.t[word])) {
            out.t[word] = static_cast<float>(held ? track->shown[word] : middle);
            if (gated)
                gateSees[word == 15 ? 0 : 1] =
                    held && GatesSmoothedApart(settings) && gateFilter->started ? gateFilter->value : out.t[word];
            continue;
        }
        // Solved arm words keep the solver's own continuity.
        const bool solvedArm = angles.armsSolved && word >= 15 && word <= 20;
        const double sideways = settings.continuous && (word == 15 || word == 18) ? SidewaysShare(angles, word) : 0.0;
        // The measured degrees made continuous against a last value (part 1).
        const auto continuous = [&](double last) {
            if (!settings.continuous)
                return static_cast<double>(Wrapped(word, raw.t[word]));
            const double sign = word == 15 ? 1.0 : -1.0;
            const double forward = sideways > 0.0 ? sign * ForwardPitch(sign * raw.t[word]) : 0.0;
            if (sideways >= 1.0)
                return forward;
            const double value = Nearest(raw.t[word], held ? Clamp(last, range) : middle);
            return sideways > 0.0 ? forward + (1.0 - sideways) * (value - forward) : value;
        };
        double value = solvedArm ? raw.t[word] : continuous(track->shown[word]);
        if (settings.minCutoff > 0.0) {
            if (!held)
                track->filters[word] = OneEuroFilter();
            if (solvedArm)
                value = Filter(&track->filters[word], value, dt, Given(settings.solvedArmMinCutoff, settings.minCutoff),
                               Given(settings.solvedArmBeta, settings.beta),
                               Given(settings.solvedArmDCutoff, settings.dCutoff), kSlamFreeDegreesPerSecond);
            else
                value = Filter(&track->filters[word], value, dt, settings.minCutoff, settings.beta, settings.dCutoff,
                               Given(settings.topSpeed, kSpikeDegreesPerSecond));
        }
        if (gated)
            gateSees[word == 15 ? 0 : 1] = solvedArm ? value : GatePitch(settings, gateFilter, held, continuous, value, dt);
        track->held[word] = true;
        track->shown[word] = value;
        out.t[word] = static_cast<float>(value);
    }

    const float right = static_cast<float>(Clamp(static_cast<float>(gateSees[0]), ServoChannelRange(15)));
    const float left = static_cast<float>(Clamp(static_cast<float>(gateSees[1]), ServoChannelRange(18)));
    ServoArmGates gates;
    gates.rightOpen = NextGate(known, track->gates.rightOpen, right, track->gatePitch[0], settings.gateHysteresis, true);
    gates.leftOpen = NextGate(known, track->gates.leftOpen, left, track->gatePitch[1], settings.gateHysteresis, false);
    track->gatePitch[0] = right;
    track->gatePitch[1] = left;
    if (angles.armsSolved)
        gates = {true, true};  // solved arms have no gates
    track->gates = gates;
    if (usedGates)
        *usedGates = gates;
    track->stampUs = state->frameStampUs;
    track->measured = true;
    track->missed = 0;
    return ServoFrameFromDegrees(out, seated, servoSpeed, false, &gates);
}

namespace {

// One channel of the robot from its last word towards the frame's word, by
// at most step tenths. The position at the limit is carried with its
// fraction in *tenths, so that a slow limit moves at its speed; the word
// delivered is that position rounded towards the last word, so it never
// runs ahead of the limit. When the target is the last word or turns to
// its other side, the carried position starts again from that word: the
// fraction gained the other way would otherwise round the word away from
// its target.
int16_t StepTowards(double* tenths, int32_t* word, int32_t to, double step)
{
    const double last = *word;
    double from = *tenths;
    if ((from - last) * (static_cast<double>(to) - last) <= 0.0)
        from = last;
    if (std::fabs(static_cast<double>(to) - from) <= step) {
        *tenths = to;
        *word = to;
    } else if (to > from) {
        *tenths = from + step;
        *word = static_cast<int32_t>(std::floor(*tenths));
    } else {
        *tenths = from - step;
        *word = static_cast<int32_t>(std::ceil(*tenths));
    }
    return static_cast<int16_t>(*word);
}

}  // namespace

double ChannelSpeedLimit(const MotionSettings& settings, int word)
{
    return settings.channelMaxSpeed[word] >= 0.0 ? settings.channelMaxSpeed[word] : settings.maxSpeed;
}

void LimitMotionSpeed(const MotionSettings& settings, MotionState* state, ServoFrame* frame)
{
    // With REST_AFTER the last frame delivered is kept without a limit too:
    // the rest frames start from it.
    if (!AnySpeedLimit(settings) && settings.restAfter <= 0.0)
        return;
    double perSecond[21] = {};
    for (int word = 1; word <= 20; ++word)
        perSecond[word] = ChannelSpeedLimit(settings, word);
    // A person after the robot came to rest: it sets out from there now.
    LimitRobotSpeed(perSecond, state, frame, state->rest.phase == RestPhase::AtRest);
}

void LimitRobotSpeed(const double (&limits)[21], MotionState* state, ServoFrame* frame, bool startsNow)
{
    SpeedLimitState* robot = &state->robot;
    robot->heldBack = 0;
    if (robot->held) {
        // Frames of one sensor frame reach the robot at the same moment:
        // after the first, no channel may move.
        uint64_t fromUs = robot->stampUs;
        if (startsNow) {
            // It stood still until the frame before, and moves for one
            // frame's time at the most: after a pause without frames (the
            // rest timer taking over) it sets out at its speed, not with the
            // pause's worth in one step.
            if (state->previousFrameUs > fromUs)
                fromUs = state->previousFrameUs;
            if (state->frameStampUs > kFramePeriodUs && state->frameStampUs - kFramePeriodUs > fromUs)
                fromUs = state->frameStampUs - kFramePeriodUs;
        }
        const double dt = robot->frame == state->frames ? 0.0 : StepSeconds(fromUs, state->frameStampUs);
        for (int word = 1; word <= 20; ++word) {
            const double perSecond = limits[word];
            const int32_t to = ServoFrameWord(*frame, word);
            if (perSecond <= 0.0) {
                robot->tenths[word] = to;
                robot->words[word] = to;
                continue;
            }
            SetServoFrameWord(frame, word, StepTowards(&robot->tenths[word], &robot->words[word], to,
                                                       10.0 * perSecond * dt));
            if (ServoFrameWord(*frame, word) != to)
                robot->heldBack |= 1u << word;
        }
    } else {
        for (int word = 1; word <= 20; ++word) {
            robot->words[word] = ServoFrameWord(*frame, word);
            robot->tenths[word] = robot->words[word];
        }
    }
    robot->held = true;
    robot->stampUs = state->frameStampUs;
    robot->frame = state->frames;
}

ServoFrame RobotServoFrame(const MotionSettings& settings, MotionState* state, const ServoFit& fit,
                           uint32_t trackingId, const PoseAngles& angles, bool seated, int16_t servoSpeed,
                           ServoArmGates* gates)
{
    if (!settings.enabled) {
        if (gates)
            *gates = ServoFrameArmGates(angles);
        ServoFrame frame = MakeServoFrame(angles, seated, servoSpeed);
        ApplyServoFit(fit, &frame);
        return frame;
    }
    ServoFrame frame = MotionServoFrame(settings, state, trackingId, angles, seated, servoSpeed, gates);
    ApplyServoFit(fit, &frame);
    LimitMotionSpeed(settings, state, &frame);
    // Someone drives the robot: the time without a measured body starts again.
    state->rest.measuredFrame = state->frames;
    state->rest.measuredUs = state->frameStampUs;
    state->rest.phase = RestPhase::Driven;
    return frame;
}

void EndMotionFrame(MotionState* state)
{
    ForgetAbsentPersons(state->tracks, state->frameStampUs);
}
