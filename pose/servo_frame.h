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

// The frame for one body: template of the mode, speed bytes from the low 8
// bits of servoSpeed, and the converted, clamped and gated channels.
ServoFrame MakeServoFrame(const PoseAngles& angles, bool seated, int16_t servoSpeed);

// The arm gates of MakeServoFrame for these angles: a closed gate holds
// that arm's shoulder and elbow words at the template's values. The same in
// both modes.
struct ServoArmGates {
    bool rightOpen;  // words 16 and 17 follow the right arm
    bool leftOpen;   // words 19 and 20 follow the left arm
};
ServoArmGates ServoFrameArmGates(const PoseAngles& angles);

// Word n of a frame as a signed 16-bit value.
int16_t ServoFrameWord(const ServoFrame& frame, int word);
