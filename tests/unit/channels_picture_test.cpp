// The picture built one frame at a time: a short recording draws exactly
// as the whole picture does; a long one draws a range per pixel column,
// stays small however long, and still shows a single frame's spike.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sensor/frame_clock.h"
#include "sensor/recording.h"
#include "tools/genrec/genrec.h"
#include "tools/replay/channels_svg.h"
#include "tools/replay/replay.h"

namespace {

// The picture of frames as dantrel-replay builds it: each frame replayed
// and handed over at once; with the motion stage, the line without it too.
std::string Streamed(const std::vector<SkeletonFrame>& frames, const ReplayOptions& options)
{
    const std::vector<double> times = RecordingFrameTimes(frames);
    const double seconds =
        times.empty() ? 0 : times.back() + (times.size() > 1 ? times.back() - times[times.size() - 2] : 1.0 / 30);
    ReplayState state;
    state.carriesMode = RecordingCarriesMode(frames);
    ReplayState plainState = state;
    ReplayOptions plain = options;
    plain.motion = MotionSettings();
    ChannelsPicture picture;
    BeginChannelsPicture(&picture, options, frames.size(), seconds, state.carriesMode, options.motion.enabled);
    for (size_t i = 0; i < frames.size(); ++i) {
        const std::vector<ReplayedFrame> servos = ReplayOneFrame(&state, frames[i], i, options);
        const std::vector<ReplayedFrame> unstaged = options.motion.enabled
                                                        ? ReplayOneFrame(&plainState, frames[i], i, plain)
                                                        : std::vector<ReplayedFrame>();
        AddPictureFrame(&picture, frames[i], servos, unstaged);
    }
    return FinishChannelsPicture(&picture);
}

std::vector<SkeletonFrame> Routine(double seconds, bool seated)
{
    GenrecOptions options;
    options.seconds = seconds;
    options.seated = seated;
    options.fps = 30;
    return GenerateFrames(options);
}

TEST(ChannelsPicture, ShortRecordingsDrawAsTheWholePicture)
{
    // Up to one frame per pixel column (920): 30 s at 30 frames a second.
    for (bool motion : {false, true}) {
        for (bool seated : {false, true}) {
            ReplayOptions options;
            options.recording = "walk.rec";
            options.motion.enabled = motion;
            const std::vector<SkeletonFrame> frames = Routine(30, seated);
            ASSERT_LE(frames.size(), 920u);
            const std::vector<ReplayedFrame> servos = ReplayRecording(frames, options);
            ReplayOptions plain = options;
            plain.motion = MotionSettings();
            const std::vector<ReplayedFrame> unstaged = ReplayRecording(frames, plain);
            EXPECT_EQ(Streamed(frames, options), ChannelsSvg(frames, servos, options, motion ? &unstaged : nullptr))
                << "motion " << motion << ", seated " << seated;
        }
    }
    ReplayOptions options;
    EXPECT_EQ(Streamed({}, options), ChannelsSvg({}, {}, options));
}

size_t Count(const std::string& text, const std::string& what)
{
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

// The d of lane channel's path of class cls, split at each column's "M".
std::vector<std::string> Columns(const std::string& svg, int channel, const std::string& cls)
{
    const size_t lane = svg.find("<g class=\"lane\" data-channel=\"" + std::to_string(channel) + "\"");
    const size_t path = svg.find("<path class=\"" + cls + "\"", lane);
    if (lane == std::string::npos || path == std::string::npos || path > svg.find("</g>", lane))
        return {};
    const size_t d = svg.find(" d=\"", path) + 4;
    const std::string all = svg.substr(d, svg.find('"', d) - d);
    std::vector<std::string> out;
    for (size_t at = 0; at < all.size();) {
        size_t next = all.find('M', at + 1);
        out.push_back(all.substr(at, next == std::string::npos ? std::string::npos : next - at));
        at = next == std::string::npos ? all.size() : next;
    }
    return out;
}

TEST(ChannelsPicture, LongRecordingsShowEveryFramesRangeInBoundedSize)
{
    // Four hours at 30 frames a second would be 432 000 frames; 60 000 show
    // the same: one body, level but for one frame whose right elbow (word
    // 16) jumps, and a second body now and then.
    const size_t count = 60000;
    const size_t spikeAt = 41234;
    for (bool spike : {false, true}) {
        ReplayOptions options;
        options.recording = "day.rec";
        ChannelsPicture picture;
        const double seconds = count / 30.0;
        BeginChannelsPicture(&picture, options, count, seconds, false, false);
        SkeletonFrame frame = {};
        frame.skeletons[0].trackingState = SkeletonTracked;
        for (size_t i = 0; i < count; ++i) {
            StampFrameHeader(&frame, static_cast<uint32_t>(i), i * 1000 / 30);
            ReplayedFrame servo = {i, 0, MakeServoFrame(PoseAngles{}, false, 30)};
            if (spike && i == spikeAt)
                SetServoFrameWord(&servo.servo, 16, 900);
            std::vector<ReplayedFrame> servos = {servo};
            const bool two = i % 5000 == 0;
            frame.skeletons[3].trackingState = two ? SkeletonTracked : SkeletonNotTracked;
            if (two)
                servos.insert(servos.begin(), ReplayedFrame{i, 3, MakeServoFrame(PoseAngles{}, false, 30)});
            AddPictureFrame(&picture, frame, servos, {});
        }
        const std::string svg = FinishChannelsPicture(&picture);
        EXPECT_LT(svg.size(), 4u << 20);
        EXPECT_NE(svg.find("<title>day.rec: 60000 frames, 2000.0 s, standing mode</title>"), std::string::npos);
        const std::vector<std::string> columns = Columns(svg, 16, "servo");
        ASSERT_EQ(columns.size(), 920u);
        // Column of the spike: 41234 / 60000 of 920 pixels, from x = 250.
        const std::string x = "M" + std::to_string(250 + spikeAt * 920 / count) + ".5,";
        size_t tall = 0;
        for (const std::string& column : columns) {
            const size_t v = column.find('V');
            const bool level = column.substr(column.find(',') + 1, v - column.find(',') - 1) == column.substr(v + 1);
            if (!level) {
                ++tall;
                EXPECT_EQ(column.compare(0, x.size(), x), 0) << column;
            }
        }
        EXPECT_EQ(tall, spike ? 1u : 0u);
        EXPECT_EQ(Columns(svg, 16, "other-body").size(), 12u);  // every 5000th frame, its column
    }
}

TEST(ChannelsPicture, AnyLongRecordingStaysUnderFourMegabytes)
{
    // The worst a picture can be: every channel moving in every column, the
    // gates and the number of bodies turning from column to column, the
    // other body and the line without the motion stage drawn too.
    ReplayOptions options;
    options.recording = "wild.rec";
    options.motion.enabled = true;
    const size_t count = 20000;
    ChannelsPicture picture;
    BeginChannelsPicture(&picture, options, count, count / 30.0, false, true);
    SkeletonFrame frame = {};
    frame.skeletons[0].trackingState = SkeletonTracked;
    for (size_t i = 0; i < count; ++i) {
        StampFrameHeader(&frame, static_cast<uint32_t>(i), i * 1000 / 30);
        const bool odd = i * 920 / count % 2 == 1;
        frame.skeletons[1].trackingState = odd ? SkeletonTracked : SkeletonNotTracked;
        std::vector<ReplayedFrame> servos;
        for (int slot = 0; slot < (odd ? 2 : 1); ++slot) {
            ReplayedFrame servo = {i, slot, MakeServoFrame(PoseAngles{}, false, 30)};
            for (int word = 1; word <= kServoChannelCount; ++word)
                SetServoFrameWord(&servo.servo, word, static_cast<int16_t>((i * 7919 + word * 104729) % 1800 - 900));
            servo.gates = {odd, !odd};
            servos.push_back(servo);
        }
        AddPictureFrame(&picture, frame, servos, servos);
    }
    const std::string svg = FinishChannelsPicture(&picture);
    EXPECT_LT(svg.size(), 4u << 20);
    EXPECT_NE(svg.find("</svg>\n"), std::string::npos);
    EXPECT_GT(Count(svg, "class=\"several-bodies\""), 400u);  // about every other column
}

}  // namespace
