/*
 * Describes the 20 servo channels in one table and reads finished frames back against it. The
 * table's template rows also decide which words identify a frame, so changing a row's use changes
 * how frames are classified. Rows must stay in channel order, because lookups index by number - 1.
 */
#include "pose/servo_channels.h"

namespace {

// Columns: channel, what it follows, when the mapping sets it, range in
// tenths of a degree. Channels 5 and 10 mirror 1 and 6.
const ServoChannel kChannels[kServoChannelCount] = {
    {1, "right thigh", ChannelStanding, 0, 300},
    {2, "template", ChannelTemplate, 0, 0},
    {3, "template", ChannelTemplate, 0, 0},
    {4, "template", ChannelTemplate, 0, 0},
    {5, "right thigh mirrored", ChannelStanding, -300, 0},
    {6, "left thigh", ChannelStanding, -300, 0},
    {7, "template", ChannelTemplate, 0, 0},
    {8, "template", ChannelTemplate, 0, 0},
    {9, "template", ChannelTemplate, 0, 0},
    {10, "left thigh mirrored", ChannelStanding, 0, 300},
    {11, "shoulder turn", ChannelStanding, -900, 900},
    {12, "head lean", ChannelAlways, -900, 900},
    {13, "template", ChannelTemplate, 0, 0},
    {14, "template", ChannelTemplate, 0, 0},
    {15, "right upper arm pitch", ChannelAlways, -900, 900},
    {16, "right shoulder", ChannelRightArm, -600, 800},
    {17, "right elbow", ChannelRightArm, 0, 900},
    {18, "left upper arm pitch", ChannelAlways, -900, 900},
    {19, "left shoulder", ChannelLeftArm, -800, 600},
    {20, "left elbow", ChannelLeftArm, -900, 0},
};

bool IsFixedWord(int word)
{
    if (word >= 21)
        return true;
    return word >= 1 && word <= kServoChannelCount && kChannels[word - 1].use == ChannelTemplate;
}

bool FixedWordsMatch(const ServoFrame& frame, const ServoFrameTemplate& base)
{
    // Starts at 1 because word 0 holds the speed bytes, which vary from frame to frame.
    for (int word = 1; word < kServoFrameWords; ++word) {
        if (IsFixedWord(word) && ServoFrameWord(frame, word) != base.words[word])
            return false;
    }
    return true;
}

}  // namespace

const ServoChannel& ServoChannelInfo(int number)
{
    // No range check: number must be 1..20.
    return kChannels[number - 1];
}

bool ServoChannelDriven(const ServoChannel& channel, bool seated)
{
    switch (channel.use) {
    case ChannelTemplate:
        return false;
    case ChannelStanding:
        return !seated;
    default:
        return true;
    }
}

ServoFrameKind ServoFrameKindOf(const ServoFrame& frame)
{
    // The templates differ in fixed words such as word 2 (120 standing, -830 seated), so at most
    // one can match.
    if (FixedWordsMatch(frame, StandingServoTemplate))
        return FrameStanding;
    if (FixedWordsMatch(frame, SeatedServoTemplate))
        return FrameSeated;
    // Speed bytes count here too: zero words with a nonzero speed give FrameOther.
    for (uint8_t byte : frame.bytes) {
        if (byte != 0)
            return FrameOther;
    }
    return FrameAllZero;
}

ServoArmGates ServoFrameGatesFromWords(const ServoFrame& frame)
{
    // Tenths are truncated toward zero, so 44.99 degrees reads 449 (open) and 45 reads 450
    // (closed).
    return {ServoFrameWord(frame, 15) < 450, ServoFrameWord(frame, 18) > -450};
}
