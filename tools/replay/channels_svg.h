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

#include <cstdint>
#include <string>
#include <vector>

#include "pose/servo_frame.h"
#include "sensor/frame_clock.h"
#include "sensor/skeleton.h"
#include "tools/replay/replay.h"

// The picture's width: --svg's, and the page's, which a laptop shows near
// its own size so that its labels stay readable.
constexpr int kChannelsSvgWidth = 1200;
constexpr int kChannelsPageWidth = 700;

// The picture as SVG text. servos is ReplayRecording's result for frames
// with these options (their mode and --follow); the title names
// options.recording, cut to its file name. unstaged, when given, holds the
// frames without the motion stage, drawn in a light tone behind each line.
// startSeconds: the first frame's time in the recording (a span's), which
// the axis's labels count from.
std::string ChannelsSvg(const std::vector<SkeletonFrame>& frames, const std::vector<ReplayedFrame>& servos,
                        const ReplayOptions& options, const std::vector<ReplayedFrame>* unstaged = nullptr,
                        double startSeconds = 0, int width = kChannelsSvgWidth);

// The same picture built one frame at a time, for a recording of any
// length. Up to one frame per pixel column of the plot it is ChannelsSvg's
// picture byte for byte; a longer one draws per column the range each
// channel covered there (lowest to highest value), so that a single frame's
// spike still shows, the closed gates and tracked bodies of any frame in the
// column, and stays the same size however long the recording is.
struct ColumnRange {
    int16_t low = 0;
    int16_t high = 0;
    bool any = false;

    void Take(int value)
    {
        if (!any || value < low)
            low = static_cast<int16_t>(value);
        if (!any || value > high)
            high = static_cast<int16_t>(value);
        any = true;
    }
};

struct PictureColumn {
    ColumnRange shown[kServoChannelCount + 1];     // the line: the last body of each frame
    ColumnRange unstaged[kServoChannelCount + 1];  // the same without the motion stage
    ColumnRange others[kServoChannelCount + 1];    // the other bodies
    bool rightClosed = false;
    bool leftClosed = false;
    bool oneBody = false;
    bool severalBodies = false;
};

// What the page says of the whole picture, whichever way its lines are drawn.
struct PictureSheet {
    size_t frames = 0;
    double duration = 0;
    double start = 0;  // where the first frame lies in the recording, for the axis's labels
    int width = kChannelsSvgWidth;
    bool anySeated = false;
    bool anyStanding = false;
    int low[kServoChannelCount + 1] = {};  // the lowest and highest value of each word
    int high[kServoChannelCount + 1] = {};
    bool anyValue[kServoChannelCount + 1] = {};
};

struct ChannelsPicture {
    ReplayOptions options;
    uint64_t frameCount = 0;
    double seconds = 0;  // the time axis: where the last frame ends
    double startSeconds = 0;  // the first frame's time in the recording (a span's)
    int width = kChannelsSvgWidth;
    bool carriesMode = false;
    bool withUnstaged = false;
    std::vector<SkeletonFrame> frames;  // up to one frame per column: kept as they are
    std::vector<ReplayedFrame> servos;
    std::vector<ReplayedFrame> unstaged;
    std::vector<PictureColumn> columns;  // more: one per pixel column
    PictureSheet sheet;
    FrameClock clock;
    uint64_t added = 0;
    double lastStart = 0;
    double lastStep = 1.0 / 30.0;
};

// frameCount frames will follow, the last ending seconds after the first
// begins (times as RecordingFrameTimes gives them); carriesMode as for
// ReplaySeated; unstaged: the lines without the motion stage are drawn too.
// startSeconds: where the first frame lies in the recording, so that the
// picture of a span labels its axis with the recording's times, as --from
// and --to take them.
void BeginChannelsPicture(ChannelsPicture* picture, const ReplayOptions& options, uint64_t frameCount,
                          double seconds, bool carriesMode, bool unstaged, double startSeconds = 0,
                          int width = kChannelsSvgWidth);

// The next frame with its servo frames (ReplayOneFrame's) and, when drawn,
// the same without the motion stage.
void AddPictureFrame(ChannelsPicture* picture, const SkeletonFrame& frame, const std::vector<ReplayedFrame>& servos,
                     const std::vector<ReplayedFrame>& unstaged);

std::string FinishChannelsPicture(ChannelsPicture* picture);
