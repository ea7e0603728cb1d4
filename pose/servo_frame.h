// The 128-byte servo frame ("SERVO.LOG") built from the pose angles.
//
// Portable: no Windows include.
#pragma once

#include <cstdint>

#include "pose/pose_angles.h"

constexpr int kServoFrameBytes = 128;
constexpr int kServoFrameWords = 64;

// 64 little-endian signed 16-bit words; word 0 is used as two speed bytes.
struct ServoFrame {
    uint8_t bytes[kServoFrameBytes];
};

// A starting frame: 64 words as signed 16-bit values.
struct ServoFrameTemplate {
    int16_t words[kServoFrameWords];
};

extern const ServoFrameTemplate SeatedServoTemplate;
extern const ServoFrameTemplate StandingServoTemplate;

// The template of the mode with the speed bytes from the low 8 bits of
// servoSpeed: where every frame starts, and the robot's rest posture.
ServoFrame ServoTemplateFrame(bool seated, int16_t servoSpeed);

// The frame for one body: template of the mode, speed bytes from the low 8
// bits of servoSpeed, and the converted, clamped and gated channels.
ServoFrame MakeServoFrame(const PoseAngles& angles, bool seated, int16_t servoSpeed);

// The conversion in two halves, for a stage that works on degrees between
// them (pose/motion_stage.h). First each computed channel's t before its
// wrap and clamp: the single-precision value of its degree expression,
// indexed by word (words the mapping does not compute hold 0; in seated
// mode words 1, 6 and 11 too).
struct ServoDegrees {
    float t[21];
};
ServoDegrees ServoChannelDegrees(const PoseAngles& angles, bool seated);

// The arm gates of MakeServoFrame for these angles: a closed gate holds
// that arm's shoulder and elbow words at the template's values. The same in
// both modes; solved arms (PoseAngles::armsSolved) are never gated.
struct ServoArmGates {
    bool rightOpen;  // words 16 and 17 follow the right arm
    bool leftOpen;   // words 19 and 20 follow the left arm
};
ServoArmGates ServoFrameArmGates(const PoseAngles& angles);

// Then the frame from such values: words 12 and 11 wrapped when wrap is
// true, every channel clamped, the arms gated by gates (or, when null, by
// the clamped words 15 and 18 as MakeServoFrame gates them) and converted.
// MakeServoFrame(a, s, v) is ServoFrameFromDegrees(ServoChannelDegrees(a,
// s), s, v, true, nullptr).
ServoFrame ServoFrameFromDegrees(const ServoDegrees& degrees, bool seated, int16_t servoSpeed, bool wrap,
                                 const ServoArmGates* gates);

// A channel's range in degrees as the conversion clamps it (words 1 to 20
// the mapping computes; 0 .. 0 for the others).
struct ServoRange {
    float low;
    float high;
};
ServoRange ServoChannelRange(int word);

// The gates of clamped words 15 and 18 (t in degrees) by today's rule.
ServoArmGates ServoGatesFor(float rightPitch, float leftPitch);

// Word n of a frame as a signed 16-bit value, and setting it.
int16_t ServoFrameWord(const ServoFrame& frame, int word);
void SetServoFrameWord(ServoFrame* frame, int word, int16_t value);
