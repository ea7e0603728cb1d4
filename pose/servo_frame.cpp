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

// Words 15 and 18 before the conversion: clamped degrees of the upper-arm
// pitches.
float RightPitch(const PoseAngles& angles)
{
    return Clamp(Single(Deg(angles.channel[rightUpperArmPitch]) + 90.0), -90.0f, 90.0f);
}

float LeftPitch(const PoseAngles& angles)
{
    return Clamp(Single(Neg(angles.channel[leftUpperArmPitch]) - 90.0), -90.0f, 90.0f);
}

// An upper arm raised towards the sensor by 45 degrees or more closes its
// gate: its view-plane shoulder and elbow angles are then not used.
ServoArmGates GatesFor(float rightPitch, float leftPitch)
{
    return {rightPitch < 45.0f, leftPitch > -45.0f};
}

}  // namespace

ServoArmGates ServoFrameArmGates(const PoseAngles& angles)
{
    return GatesFor(RightPitch(angles), LeftPitch(angles));
}

ServoFrame MakeServoFrame(const PoseAngles& angles, bool seated, int16_t servoSpeed)
{
    const ServoFrameTemplate& base = seated ? SeatedServoTemplate : StandingServoTemplate;
    ServoFrame frame;
    for (int word = 0; word < kServoFrameWords; ++word)
        SetWord(&frame, word, base.words[word]);

    uint8_t speed = static_cast<uint8_t>(static_cast<uint16_t>(servoSpeed) & 0xFF);
    frame.bytes[0] = speed;
    frame.bytes[1] = speed;

    const float* a = angles.channel;

    float head = Clamp(Wrap(Single(Neg(a[headLean]) + 180.0)), -90.0f, 90.0f);
    SetWord(&frame, 12, Tenths(head));

    float rightPitch = RightPitch(angles);
    SetWord(&frame, 15, Tenths(rightPitch));

    float leftPitch = LeftPitch(angles);
    SetWord(&frame, 18, Tenths(leftPitch));

    ServoArmGates gates = GatesFor(rightPitch, leftPitch);
    if (gates.rightOpen) {
        float shoulderAngle = a[rightShoulderAngle];
        float shoulder = shoulderAngle < -kP / 2.0f ? Single(Deg(shoulderAngle) + 210.0)
                                                    : Single(Deg(shoulderAngle) - 150.0);
        SetWord(&frame, 16, Tenths(Clamp(shoulder, -60.0f, 80.0f)));
        float elbow = Single(180.0 - Deg(a[rightElbowAngle]));
        SetWord(&frame, 17, Tenths(Clamp(elbow, 0.0f, 90.0f)));
    }
    if (gates.leftOpen) {
        float shoulder = Single(Deg(a[leftShoulderAngle]) + 150.0);
        SetWord(&frame, 19, Tenths(Clamp(shoulder, -80.0f, 60.0f)));
        float elbow = Single(Neg(a[leftElbowAngle]));
        SetWord(&frame, 20, Tenths(Clamp(elbow, -90.0f, 0.0f)));
    }

    // Shoulder turn and thighs only in standing mode; words 5 and 10 mirror
    // the thighs for the servos on the other side of each hip.
    if (!seated) {
        float yaw = Clamp(Wrap(Single(Neg(a[shoulderYaw]) + 90.0)), -90.0f, 90.0f);
        SetWord(&frame, 11, Tenths(yaw));
        int16_t rightThigh = Tenths(Clamp(Single(Deg(a[rightThighAngle])), 0.0f, 30.0f));
        SetWord(&frame, 1, rightThigh);
        SetWord(&frame, 5, static_cast<int16_t>(-rightThigh));
        int16_t leftThigh = Tenths(Clamp(Single(Deg(a[leftThighAngle])), -30.0f, 0.0f));
        SetWord(&frame, 6, leftThigh);
        SetWord(&frame, 10, static_cast<int16_t>(-leftThigh));
    }
    return frame;
}

int16_t ServoFrameWord(const ServoFrame& frame, int word)
{
    return static_cast<int16_t>(frame.bytes[2 * word] | (frame.bytes[2 * word + 1] << 8));
}
