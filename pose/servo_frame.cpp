// The servo frame: a fresh copy of the mode's template, the speed bytes, and
// up to 13 channels converted from the pose angles.
//
// Degrees are formed with P = single(3.14159), not with pi, so an angle of
// pi radians is 180.000145... degrees. Each channel's degree expression runs
// in double on the single angle and is rounded to single (t); t is wrapped
// (words 12 and 11) and clamped as a single, and the word is 10 * t formed in
// double from that single and truncated toward zero. Rounding 10 * t to
// single first would carry values just below a whole number up to it.
#include "pose/servo_frame.h"

// Columns: words 0..63 as signed 16-bit values. Word 0 is the speed (two
// bytes), words 1..20 channels 1..20 in tenths of a degree, words 32..36
// fixed values the robot side expects, everything else 0.
const ServoFrameTemplate SeatedServoTemplate = {{
    30,                                                    // 0: speed
    0, -830, -150, -65, -35, 0, 830, 110, 35, 20,          // 1..10
    0, 0, 71, -120, -30, 585, 435, 50, -565, -415,         // 11..20
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                       // 21..31
    175, 100, 0, 175, 100,                                 // 32..36
}};

const ServoFrameTemplate StandingServoTemplate = {{
    30,                                                    // 0: speed
    25, 120, -300, 115, -20, -15, -120, 260, -145, 35,     // 1..10
    0, 0, 71, -120, -30, 610, 435, 50, -590, -415,         // 11..20
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                       // 21..31
    175, 100, 0, 175, 100,                                 // 32..36
}};

namespace {

constexpr float kP = 3.14159f;  // exactly 3.141590118408203125
constexpr double kPd = static_cast<double>(kP);

// deg(a) and neg(a): degrees of a single angle, in double, product first.
double Deg(float a) { return (static_cast<double>(a) * 180.0) / kPd; }
double Neg(float a) { return (static_cast<double>(a) * -180.0) / kPd; }

float Single(double value) { return static_cast<float>(value); }

// Words 12 and 11 only: a t above 180 comes back by one turn.
float Wrap(float t) { return t > 180.0f ? Single(static_cast<double>(t) - 360.0) : t; }

float Clamp(float t, float low, float high)
{
    if (t < low)
        return low;
    if (t > high)
        return high;
    return t;
}

// Tenths of a degree: 10 * t in double from the single t, truncated toward
// zero. Clamped values stay within -900 .. 900. A NaN (only a corrupt
// recording has one; the sensor's positions are finite) passes the clamp and
// gives 0 instead of an undefined conversion.
int16_t Tenths(float t)
{
    if (t != t)
        return 0;
    return static_cast<int16_t>(static_cast<int>(10.0 * static_cast<double>(t)));
}

void SetWord(ServoFrame* frame, int word, int16_t value)
{
    uint16_t bits = static_cast<uint16_t>(value);
    frame->bytes[2 * word] = static_cast<uint8_t>(bits & 0xFF);
    frame->bytes[2 * word + 1] = static_cast<uint8_t>(bits >> 8);
}

// An upper arm raised towards the sensor by 45 degrees or more closes its
// gate: its view-plane shoulder and elbow angles are then not used.
ServoArmGates GatesFor(float rightPitch, float leftPitch)
{
    return {rightPitch < 45.0f, leftPitch > -45.0f};
}

}  // namespace

ServoArmGates ServoGatesFor(float rightPitch, float leftPitch)
{
    return GatesFor(rightPitch, leftPitch);
}

ServoRange ServoChannelRange(int word)
{
    switch (word) {
    case 1: return {0.0f, 30.0f};
    case 6: return {-30.0f, 0.0f};
    case 11:
    case 12:
    case 15:
    case 18: return {-90.0f, 90.0f};
    case 16: return {-60.0f, 80.0f};
    case 17: return {0.0f, 90.0f};
    case 19: return {-80.0f, 60.0f};
    case 20: return {-90.0f, 0.0f};
    default: return {0.0f, 0.0f};
    }
}

ServoDegrees ServoChannelDegrees(const PoseAngles& angles, bool seated)
{
    const float* a = angles.channel;
    ServoDegrees d = {};
    d.t[12] = Single(Neg(a[headLean]) + 180.0);
    d.t[15] = Single(Deg(a[rightUpperArmPitch]) + 90.0);
    d.t[18] = Single(Neg(a[leftUpperArmPitch]) - 90.0);
    const float shoulderAngle = a[rightShoulderAngle];
    d.t[16] = shoulderAngle < -kP / 2.0f ? Single(Deg(shoulderAngle) + 210.0) : Single(Deg(shoulderAngle) - 150.0);
    d.t[17] = Single(180.0 - Deg(a[rightElbowAngle]));
    d.t[19] = Single(Deg(a[leftShoulderAngle]) + 150.0);
    d.t[20] = Single(Neg(a[leftElbowAngle]));
    // Solved arms (SOLVE_ARMS) come in degrees already.
    if (angles.armsSolved)
        for (int word = 15; word <= 20; ++word)
            d.t[word] = angles.armDegrees[word - 15];
    // Shoulder turn and thighs only in standing mode.
    if (!seated) {
        d.t[11] = Single(Neg(a[shoulderYaw]) + 90.0);
        d.t[1] = Single(Deg(a[rightThighAngle]));
        d.t[6] = Single(Deg(a[leftThighAngle]));
    }
    return d;
}

ServoArmGates ServoFrameArmGates(const PoseAngles& angles)
{
    if (angles.armsSolved)
        return {true, true};
    const ServoDegrees d = ServoChannelDegrees(angles, true);
    return GatesFor(Clamp(d.t[15], -90.0f, 90.0f), Clamp(d.t[18], -90.0f, 90.0f));
}

ServoFrame ServoTemplateFrame(bool seated, int16_t servoSpeed)
{
    const ServoFrameTemplate& base = seated ? SeatedServoTemplate : StandingServoTemplate;
    ServoFrame frame;
    for (int word = 0; word < kServoFrameWords; ++word)
        SetWord(&frame, word, base.words[word]);
    const uint8_t speed = static_cast<uint8_t>(static_cast<uint16_t>(servoSpeed) & 0xFF);
    frame.bytes[0] = speed;
    frame.bytes[1] = speed;
    return frame;
}

ServoFrame ServoFrameFromDegrees(const ServoDegrees& degrees, bool seated, int16_t servoSpeed, bool wrap,
                                 const ServoArmGates* gates)
{
    ServoFrame frame = ServoTemplateFrame(seated, servoSpeed);

    const float* t = degrees.t;
    const auto clamped = [&t](int word) {
        const ServoRange range = ServoChannelRange(word);
        return Clamp(t[word], range.low, range.high);
    };

    SetWord(&frame, 12, Tenths(Clamp(wrap ? Wrap(t[12]) : t[12], -90.0f, 90.0f)));
    const float rightPitch = clamped(15);
    SetWord(&frame, 15, Tenths(rightPitch));
    const float leftPitch = clamped(18);
    SetWord(&frame, 18, Tenths(leftPitch));

    const ServoArmGates open = gates ? *gates : GatesFor(rightPitch, leftPitch);
    if (open.rightOpen) {
        SetWord(&frame, 16, Tenths(clamped(16)));
        SetWord(&frame, 17, Tenths(clamped(17)));
    }
    if (open.leftOpen) {
        SetWord(&frame, 19, Tenths(clamped(19)));
        SetWord(&frame, 20, Tenths(clamped(20)));
    }

    // Words 5 and 10 mirror the thighs for the servos on the other side of
    // each hip.
    if (!seated) {
        SetWord(&frame, 11, Tenths(Clamp(wrap ? Wrap(t[11]) : t[11], -90.0f, 90.0f)));
        const int16_t rightThigh = Tenths(clamped(1));
        SetWord(&frame, 1, rightThigh);
        SetWord(&frame, 5, static_cast<int16_t>(-rightThigh));
        const int16_t leftThigh = Tenths(clamped(6));
        SetWord(&frame, 6, leftThigh);
        SetWord(&frame, 10, static_cast<int16_t>(-leftThigh));
    }
    return frame;
}

ServoFrame MakeServoFrame(const PoseAngles& angles, bool seated, int16_t servoSpeed)
{
    const ServoArmGates open = {true, true};  // solved arms have no gates
    return ServoFrameFromDegrees(ServoChannelDegrees(angles, seated), seated, servoSpeed, true,
                                 angles.armsSolved ? &open : nullptr);
}

int16_t ServoFrameWord(const ServoFrame& frame, int word)
{
    return static_cast<int16_t>(frame.bytes[2 * word] | (frame.bytes[2 * word + 1] << 8));
}

void SetServoFrameWord(ServoFrame* frame, int word, int16_t value)
{
    SetWord(frame, word, value);
}
