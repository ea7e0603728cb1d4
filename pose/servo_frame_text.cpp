/*
 * Turns a servo frame into text, either as an aligned table for reading or as one CSV row. Both
 * forms first classify the whole frame with ServoFrameKindOf, then walk words 1 to
 * kServoChannelCount in order; word 0 holds the speed bytes and is printed apart. In the table the
 * kind also picks the template that a channel is compared with, which decides whether its note
 * says that it follows an angle or is held. Nothing is kept between calls, so the caller numbers
 * the frames and writes the CSV header before the rows.
 */
#include "pose/servo_frame_text.h"

#include <cstdio>

#include "pose/servo_channels.h"

namespace {

const char* KindName(ServoFrameKind kind)
{
    switch (kind) {
    case FrameStanding:
        return "standing";
    case FrameSeated:
        return "seated";
    case FrameAllZero:
        return "zero";
    default:
        return "other";
    }
}

std::string Describe(ServoFrameKind kind)
{
    switch (kind) {
    case FrameStanding:
        return "standing template";
    case FrameSeated:
        return "seated template";
    case FrameAllZero:
        return "all zero, as a finished run leaves it";
    default:
        return "fixed channels as in neither template (fitted by [SERVO], or not Dantrel's)";
    }
}

std::string SpeedText(const ServoFrame& frame)
{
    // std::to_string takes the byte as an int, so 65 prints as "65" and not as the letter A.
    if (frame.bytes[0] == frame.bytes[1])
        return "speed byte " + std::to_string(frame.bytes[0]);
    return "speed bytes " + std::to_string(frame.bytes[0]) + " and " + std::to_string(frame.bytes[1]) +
           " (they should be equal)";
}

// Whether a closed gate holds an arm's two words: the pitch word says the
// gate is closed and both words carry the template's values (a [SERVO] fit
// of the pitch alone could make the first true of an open gate).
bool HeldAtRest(const ServoFrame& frame, const ServoFrameTemplate& base, bool gateOpen, int shoulderWord)
{
    return !gateOpen && ServoFrameWord(frame, shoulderWord) == base.words[shoulderWord] &&
           ServoFrameWord(frame, shoulderWord + 1) == base.words[shoulderWord + 1];
}

// What the channel follows in a frame of this kind: in a frame of one of the
// templates, whether its value is the template's; otherwise when it is set.
std::string FollowsText(const ServoFrame& frame, const ServoChannel& channel, ServoFrameKind kind)
{
    std::string text = channel.follows;
    // Only a known kind has a template to compare with. For the other kinds base still points at
    // the standing one, but each use of it below is behind a test of known.
    bool known = kind == FrameStanding || kind == FrameSeated;
    const ServoFrameTemplate& base = kind == FrameSeated ? SeatedServoTemplate : StandingServoTemplate;
    ServoArmGates gates = ServoFrameGatesFromWords(frame);
    switch (channel.use) {
    case ChannelTemplate:
        break;
    case ChannelStanding:
        // With follows "X", a standing frame keeps "X", a seated one gives "template (X when
        // standing)", and a frame of unknown kind gives "X (standing)".
        if (!known)
            text += " (standing)";
        else if (kind == FrameSeated)
            text = "template (" + text + " when standing)";
        break;
    case ChannelRightArm:
        if (known && HeldAtRest(frame, base, gates.rightOpen, 16))
            text += ", held at rest: right-arm gate closed";
        break;
    case ChannelLeftArm:
        if (known && HeldAtRest(frame, base, gates.leftOpen, 19))
            text += ", held at rest: left-arm gate closed";
        break;
    case ChannelAlways:
        break;
    }
    return text;
}

std::string Padded(const std::string& text, size_t width)
{
    // The size test has to come first: width - text.size() is unsigned and would wrap to a huge
    // count for a longer text.
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

}  // namespace

std::string TenthsAsDegrees(int tenths)
{
    // The sign is taken off first because -5 / 10 is 0 and would lose the minus; -5 becomes "-",
    // "0" and "5".
    int magnitude = tenths < 0 ? -tenths : tenths;
    return std::string(tenths < 0 ? "-" : "") + std::to_string(magnitude / 10) + "." +
           std::to_string(magnitude % 10);
}

std::string ServoFrameTable(const ServoFrame& frame, size_t number, size_t count)
{
    ServoFrameKind kind = ServoFrameKindOf(frame);
    std::string text = "servo frame " + std::to_string(number) + " of " + std::to_string(count) + ": " +
                       Describe(kind) + ", " + SpeedText(frame) + "\n";
    text += "channel  degrees  follows\n";
    for (int word = 1; word <= kServoChannelCount; ++word) {
        const ServoChannel& channel = ServoChannelInfo(word);
        // Width 7 is the length of both headings, "channel" and "degrees", so the numbers end
        // under them.
        text += Padded(std::to_string(word), 7) + "  " + Padded(TenthsAsDegrees(ServoFrameWord(frame, word)), 7) +
                "  " +
                FollowsText(frame, channel, kind) + "\n";
    }
    return text;
}

std::string ServoFrameCsvHeader()
{
    std::string line = "frame,template,speed";
    for (int number = 1; number <= kServoChannelCount; ++number)
        line += ",ch" + std::to_string(number);
    return line + "\n";
}

std::string ServoFrameCsvLine(const ServoFrame& frame, size_t number)
{
    // The columns must keep the header's order. Only the first speed byte is written, so differing
    // bytes show up in the table alone.
    std::string line = std::to_string(number) + "," + KindName(ServoFrameKindOf(frame)) + "," +
                       std::to_string(frame.bytes[0]);
    for (int channel = 1; channel <= kServoChannelCount; ++channel)
        line += "," + TenthsAsDegrees(ServoFrameWord(frame, channel));
    return line + "\n";
}
