// The 20 servo channels as the mapping sets them: what each follows, when
// it is set and its range. Shared by the tools that show servo frames.
//
// Portable: no Windows include.
#pragma once

#include <cstdint>

#include "pose/servo_frame.h"

enum ServoChannelUse {
    ChannelTemplate,  // always the template's value
    ChannelAlways,    // set in both modes
    ChannelStanding,  // set in standing mode; the template's value when seated
    ChannelRightArm,  // set while the right-arm gate is open
    ChannelLeftArm,   // set while the left-arm gate is open
};

struct ServoChannel {
    int number;           // 1..20, also its word in the frame
    const char* follows;  // what the channel follows, for people
    ServoChannelUse use;
    int16_t lowest;       // range in tenths of a degree when set (0, 0 for template channels)
    int16_t highest;
};

// Channel 1..20.
const ServoChannel& ServoChannelInfo(int number);

// Whether the mapping sets the channel in this mode (arm channels count as
// set: their gates open and close within a run).
bool ServoChannelDriven(const ServoChannel& channel, bool seated);

// Which of Dantrel's frames this is, told by the template's fixed words
// (channels 2, 3, 4, 7, 8, 9, 13, 14 and words 21..63, which the mapping
// never sets).
enum ServoFrameKind {
    FrameStanding,
    FrameSeated,
    FrameAllZero,  // what a finished run leaves in SERVO.LOG
    FrameOther,    // not one of the two templates
};
ServoFrameKind ServoFrameKindOf(const ServoFrame& frame);

// The arm gates as a frame shows them: word 15 below 450 (the clamped
// degrees below 45) opens the right one, word 18 above -450 the left one.
ServoArmGates ServoFrameGatesFromWords(const ServoFrame& frame);
