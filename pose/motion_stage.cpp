#include "pose/motion_stage.h"

#include <cmath>
#include <cstdio>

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
constexpr int kLongestAbsenceFrames = 30;
constexpr double kGateDegrees = 45.0;
constexpr double kSpikeDegreesPerSecond = 2250.0;  // 75 degrees a frame at 30 frames a second
// An upper arm within this angle of the frontal plane (sin 15 degrees) has
// a pitch that depth noise decides; below it, the fold of a backward pitch.
constexpr double kFrontalSine = 0.25881904510252074;
constexpr double kFoldDegrees = -15.0;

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
double Filter(OneEuroFilter* filter, double value, double dt, const MotionSettings& settings)
{
    if (!filter->started) {
        filter->started = true;
        filter->value = value;
        filter->speed = 0.0;
        return value;
    }
    const double spike = kSpikeDegreesPerSecond * dt;
    if (value > filter->value + spike)
        value = filter->value + spike;
    else if (value < filter->value - spike)
        value = filter->value - spike;
    const double speed = (value - filter->value) / dt;
    filter->speed += Alpha(settings.dCutoff, dt) * (speed - filter->speed);
    const double cutoff = settings.minCutoff + settings.beta * std::fabs(filter->speed);
    filter->value += Alpha(cutoff, dt) * (value - filter->value);
    return filter->value;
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

// A free record, or else that of the person absent longest (nobody
// measured in this frame).
MotionTrack* NewTrack(MotionState* state, uint32_t trackingId)
{
    MotionTrack* chosen = nullptr;
    for (MotionTrack& track : state->tracks) {
        if (!track.used) {
            chosen = &track;
            break;
        }
        if (!track.measured && (!chosen || track.missed > chosen->missed))
            chosen = &track;
    }
    if (!chosen)
        return nullptr;
    *chosen = MotionTrack();
    chosen->used = true;
    chosen->trackingId = trackingId;
    return chosen;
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

bool NearFrontalPlane(const PoseAngles& angles, int word)
{
    return angles.armBehind[word == 15 ? 0 : 1] < kFrontalSine;
}

bool MeasuredFinite(const PoseAngles& angles, int word, float t)
{
    return !(angles.nonFinite & (1u << (word - 1))) && std::isfinite(t);
}

bool NextGate(bool known, bool open, float t, double hysteresis, bool right)
{
    // Right arm: open below 45; left arm: open above -45.
    const double edge = right ? kGateDegrees : -kGateDegrees;
    const double toward = right ? 1.0 : -1.0;  // the way that closes the gate
    if (!known || hysteresis <= 0.0)
        return right ? t < edge : t > edge;
    if (open)
        return toward * (t - (edge + toward * hysteresis)) < 0.0;
    return toward * (t - (edge - toward * hysteresis)) < 0.0;
}

bool AnySpeedLimit(const MotionSettings& settings)
{
    if (settings.maxSpeed > 0.0)
        return true;
    for (int word = 1; word <= 20; ++word)
        if (settings.channelMaxSpeed[word] > 0.0)
            return true;
    return false;
}

}  // namespace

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

double MotionStepSeconds(uint64_t fromMs, uint64_t toMs)
{
    if (toMs <= fromMs)
        return kFramePeriod;
    return static_cast<double>(toMs - fromMs < 1000 ? toMs - fromMs : 1000) / 1000.0;
}

void BeginMotionFrame(MotionState* state, uint64_t stampMs, double rate)
{
    // The time as dantrel-play delivers the frame: the frame clock's, so that
    // a step of a second or more (a pause of the recorder, stamps of another
    // layout) is one frame period for the limit as it is for the schedule.
    NextStampTime(&state->clock, stampMs);
    const double us = static_cast<double>(state->clock.trustedMs) * 1000.0 +
                      static_cast<double>(state->clock.fallbackSteps) * (1e6 / 30.0);
    const double scaled = std::floor((rate > 0.0 ? us / rate : us) + 0.5);
    state->frameStampUs = scaled < 1.8e19 ? static_cast<uint64_t>(scaled) : UINT64_MAX;
}

ServoFrame MotionServoFrame(const MotionSettings& settings, MotionState* state, uint32_t trackingId,
                            const PoseAngles& angles, bool seated, int16_t servoSpeed, ServoArmGates* usedGates)
{
    // A second body with the same id in one frame is taken as it is, with
    // no state of its own.
    MotionTrack* found = FindTrack(state, trackingId);
    MotionTrack scratch;
    MotionTrack* track = found && found->measured ? &scratch : found ? found : NewTrack(state, trackingId);
    if (!track)
        track = &scratch;
    // A person seen within the last second: their values go on from there.
    const bool known = found && !found->measured;
    const double dt = known ? StepSeconds(track->stampUs, state->frameStampUs) : kFramePeriod;

    const ServoDegrees raw = ServoChannelDegrees(angles, seated);
    ServoDegrees out = raw;
    for (const StageChannel& channel : kChannels) {
        const int word = channel.word;
        if (seated && !channel.seated) {
            track->held[word] = false;  // stale when standing resumes
            continue;
        }
        const ServoRange range = ServoChannelRange(word);
        const bool held = known && track->held[word];
        const double middle = (range.low + range.high) / 2.0;
        if (!MeasuredFinite(angles, word, raw.t[word])) {
            out.t[word] = static_cast<float>(held ? track->shown[word] : middle);
            continue;
        }
        // Solved arm words keep the solver's own continuity.
        const bool solvedArm = angles.armsSolved && word >= 15 && word <= 20;
        double value;
        if (solvedArm) {
            value = raw.t[word];
        } else if (settings.continuous && (word == 15 || word == 18) && NearFrontalPlane(angles, word)) {
            const double sign = word == 15 ? 1.0 : -1.0;
            value = sign * ForwardPitch(sign * raw.t[word]);
        } else if (settings.continuous) {
            value = Nearest(raw.t[word], held ? Clamp(track->shown[word], range) : middle);
        } else {
            value = Wrapped(word, raw.t[word]);
        }
        if (settings.minCutoff > 0.0) {
            if (!held)
                track->filters[word] = OneEuroFilter();
            value = Filter(&track->filters[word], value, dt, settings);
        }
        track->held[word] = true;
        track->shown[word] = value;
        out.t[word] = static_cast<float>(value);
    }

    const float right = static_cast<float>(Clamp(out.t[15], ServoChannelRange(15)));
    const float left = static_cast<float>(Clamp(out.t[18], ServoChannelRange(18)));
    ServoArmGates gates;
    gates.rightOpen = NextGate(known, track->gates.rightOpen, right, settings.gateHysteresis, true);
    gates.leftOpen = NextGate(known, track->gates.leftOpen, left, settings.gateHysteresis, false);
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

// One channel from the stream's last value towards the frame's word, by at
// most step tenths; the fraction is carried in *tenths. The word delivered
// lies on the side of the last value, so it never runs ahead of the limit.
int16_t StepTowards(double* tenths, int32_t to, double step)
{
    const double from = *tenths;
    if (std::fabs(static_cast<double>(to) - from) <= step) {
        *tenths = to;
        return static_cast<int16_t>(to);
    }
    if (to > from) {
        *tenths = from + step;
        return static_cast<int16_t>(std::floor(*tenths));
    }
    *tenths = from - step;
    return static_cast<int16_t>(std::ceil(*tenths));
}

}  // namespace

void LimitMotionSpeed(const MotionSettings& settings, MotionState* state, uint32_t trackingId, bool follow,
                      ServoFrame* frame)
{
    if (!AnySpeedLimit(settings))
        return;
    MotionTrack* track = FindTrack(state, trackingId);
    SpeedLimitState* limit = follow ? &state->robot : track ? &track->limit : nullptr;
    if (!limit)
        return;
    // A person who starts afresh takes the limit up where the robot is.
    if (!limit->held && state->robot.held)
        *limit = state->robot;
    if (limit->held) {
        const double dt = StepSeconds(limit->stampUs, state->frameStampUs);
        for (int word = 1; word <= 20; ++word) {
            const double perSecond =
                settings.channelMaxSpeed[word] >= 0.0 ? settings.channelMaxSpeed[word] : settings.maxSpeed;
            const int32_t to = ServoFrameWord(*frame, word);
            if (perSecond <= 0.0) {
                limit->tenths[word] = to;
                continue;
            }
            SetServoFrameWord(frame, word, StepTowards(&limit->tenths[word], to, 10.0 * perSecond * dt));
        }
    } else {
        for (int word = 1; word <= 20; ++word)
            limit->tenths[word] = ServoFrameWord(*frame, word);
    }
    limit->held = true;
    limit->stampUs = state->frameStampUs;
    if (limit != &state->robot)
        state->robot = *limit;
}

ServoFrame RobotServoFrame(const MotionSettings& settings, MotionState* state, const ServoFit& fit,
                           uint32_t trackingId, const PoseAngles& angles, bool seated, int16_t servoSpeed, bool follow,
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
    LimitMotionSpeed(settings, state, trackingId, follow, &frame);
    return frame;
}

void EndMotionFrame(MotionState* state)
{
    for (MotionTrack& track : state->tracks) {
        if (track.used && !track.measured) {
            ++track.missed;
            const bool stale = state->frameStampUs < track.stampUs ||
                               state->frameStampUs - track.stampUs > kLongestStepUs ||
                               track.missed > kLongestAbsenceFrames;
            if (stale)
                track = MotionTrack();
        }
        track.measured = false;
    }
}
