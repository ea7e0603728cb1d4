// dantrel-replay --svg: a picture of a recording's servo channels over time.
//
// One lane per channel the mapping sets in the mode, with the channel's
// range as its axis; time in seconds along the bottom, from the frames'
// stamps (RecordingFrameTimes). Grey spans mark where an arm gate holds
// that arm's channels at the template's value, orange where more than one
// body is tracked: the line follows the last body of each frame (what
// SERVO.LOG holds once the frame is done), dots show the others; with
// --follow it follows the operator. Frames
// without a tracked body leave a gap.
//
// Elements carry classes and data- attributes (lane channel and range,
// plot rectangles, the time span) so that tests can find what they check.
// Numbers are formatted by hand, so both builds write the same bytes.
//
// Portable: no Windows include.
#pragma once

#include <string>
#include <vector>

#include "sensor/skeleton.h"
#include "tools/replay/replay.h"

// The picture as SVG text. servos is ReplayRecording's result for frames
// with these options (their mode and --follow); the title names
// options.recording, cut to its file name. unstaged, when given, holds the
// frames without the motion stage, drawn in a light tone behind each line.
std::string ChannelsSvg(const std::vector<SkeletonFrame>& frames, const std::vector<ReplayedFrame>& servos,
                        const ReplayOptions& options, const std::vector<ReplayedFrame>* unstaged = nullptr);
