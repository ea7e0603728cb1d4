// Recordings read as a stream, spans by time (--from, --to) and the summary
// of --info: the same frames and reasons as the whole read, exact
// boundaries, and a read that fails part way.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sensor/frame_span.h"
#include "sensor/recording.h"
#include "sensor/recording_stream.h"
#include "tools/genrec/genrec.h"
#include "tools/replay/recording_info.h"

namespace {

namespace fs = std::filesystem;

// A file of the test's own: the sanitizer tree runs cases side by side.
fs::path TestFile(const char* name)
{
    // This is null unless a test is running, so TestFile may be called just from within one.
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    // The folder carries the test's name without its suite, so tests that may run at the same time
    // need different names.
    const fs::path folder = fs::temp_directory_path() / ("dantrel-" + std::string(info->name()));
    // An existing folder is no error, so a test can ask for several files one after another.
    fs::create_directories(folder);
    return folder / name;
}

std::vector<SkeletonFrame> Routine(double seconds)
{
    GenrecOptions options;
    // The length is the one option set here; the others keep their defaults. The shrinking-file
    // test needs Routine(1) to give more than 25 frames.
    options.seconds = seconds;
    return GenerateFrames(options);
}

std::vector<SkeletonFrame> Streamed(const std::string& path, std::string* error)
{
    RecordingStream stream;
    std::vector<SkeletonFrame> frames;
    // A failed open looks like an empty recording in the return value, so callers have to look at
    // the error text as well.
    if (!OpenRecordingStream(path, &stream, error))
        return frames;
    SkeletonFrame frame;
    // The loop ends the same way at the end of the file and on a failed read. Frames read before a
    // failure are still returned, and the error text is what tells the two apart.
    while (ReadRecordingFrame(&stream, &frame, error))
        frames.push_back(frame);
    CloseRecordingStream(&stream);
    return frames;
}

bool SameFrames(const std::vector<SkeletonFrame>& a, const std::vector<SkeletonFrame>& b)
{
    // Comparing bytes covers the whole frame, header included, and treats a NaN as equal to
    // itself. The empty case is settled first because data() of an empty vector may be null, which
    // memcmp does not accept.
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0);
}

TEST(RecordingStream, GivesTheWholeReadsFramesAndReasons)
{
    const std::vector<SkeletonFrame> frames = Routine(3);
    const fs::path path = TestFile("routine.rec");
    std::string error;
    ASSERT_TRUE(WriteRecording(path.string(), frames, &error)) << error;
    EXPECT_TRUE(SameFrames(Streamed(path.string(), &error), frames));
    // Reaching the end of the file must not leave an error behind.
    EXPECT_EQ(error, "");

    // Refused at once, for the reason the whole read gives.
    const fs::path odd = TestFile("odd.rec");
    const fs::path missing = TestFile("missing.rec");
    // One byte more than a frame, so the size is not a whole number of frames.
    std::ofstream(odd, std::ios::binary) << std::string(sizeof(SkeletonFrame) + 1, 'x');
    for (const fs::path& bad : {odd, missing}) {
        std::vector<SkeletonFrame> whole;
        std::string wholeError;
        EXPECT_FALSE(ReadRecording(bad.string(), &whole, &wholeError));
        RecordingStream stream;
        EXPECT_FALSE(OpenRecordingStream(bad.string(), &stream, &error));
        // The two readers must word the reason alike, so the stream is held to the whole read's
        // text and not to a copy of it here.
        EXPECT_EQ(error, wholeError);
    }
    fs::remove_all(path.parent_path());
}

TEST(RecordingStream, SeeksAndReportsAReadThatFailsPartWay)
{
    const std::vector<SkeletonFrame> frames = Routine(1);
    const fs::path path = TestFile("shrinks.rec");
    std::string error;
    ASSERT_TRUE(WriteRecording(path.string(), frames, &error)) << error;
    RecordingStream stream;
    ASSERT_TRUE(OpenRecordingStream(path.string(), &stream, &error)) << error;
    // The count is known as soon as the stream is open, before a frame has been read.
    ASSERT_EQ(stream.frameCount, frames.size());
    SkeletonFrame frame;
    // Indexes count from zero: the read after this seek must return frames[20].
    ASSERT_TRUE(SeekRecordingFrame(&stream, 20, &error));
    ASSERT_TRUE(ReadRecordingFrame(&stream, &frame, &error));
    EXPECT_EQ(std::memcmp(&frame, &frames[20], sizeof frame), 0);
    // A seek more than one past the last frame is refused.
    EXPECT_FALSE(SeekRecordingFrame(&stream, frames.size() + 1, &error));

    // The file shrinks under the reader to half a frame past frame 25: frame
    // 25 still comes whole from what was read, and a read that finds less
    // than a frame is a failure, never a frame.
    ASSERT_TRUE(SeekRecordingFrame(&stream, 0, &error));
    // The stream stays open while the file is cut to 25 whole frames and half of another, so the
    // frame count taken at opening no longer matches the file.
    fs::resize_file(path, sizeof(SkeletonFrame) * 25 + sizeof(SkeletonFrame) / 2);
    size_t read = 0;
    while (ReadRecordingFrame(&stream, &frame, &error))
        ++read;
    // The exact number is left open, since bytes the stream took in before the cut can still be
    // handed out as frames.
    EXPECT_LT(read, frames.size());
    // The message is what separates this from a normal end, as the loop stops on false either way.
    EXPECT_EQ(error, "cannot read recording '" + path.string() + "'");
    CloseRecordingStream(&stream);
    fs::remove_all(path.parent_path());
}

TEST(FrameSpan, TimesInSecondsMinutesAndHours)
{
    const struct {
        const char* text;
        int64_t us;  // -1: refused
    } cases[] = {
        {"90", 90000000},       {"90.5", 90500000},       {"1:30", 90000000},      {"0:01:30", 90000000},
        {"4:00:00", 14400000000}, {"1:30.25", 90250000},  {"0", 0},                {"1.", 1000000},
        {"0.0001", 100},        {"0.0010", 1000},   {".5", 500000},  {".", -1},   {"12:05:09.5", 43509500000},
        {"0.000001", 1},        {"0.0000001", 1},   {"0.0333331", 33334},  {"0.033333", 33333},
        {"abc", -1},            {"", -1},                 {"..5", -1},               {"-1", -1},
        {"1:3", -1},            {"1:60", -1},             {"1:00:60", -1},         {"1:00:00:00", -1},
        {"1e3", -1},            {"nan", -1},              {" 1", -1},              {"1 ", -1},
        {"1:", -1},             {":30", -1},              {"1000000001", -1},      {"1.5:00", -1},
    };
    for (const auto& c : cases) {
        int64_t us = -7;
        EXPECT_EQ(ParseSpanTime(c.text, &us), c.us >= 0) << c.text;
        if (c.us >= 0) {
            EXPECT_EQ(us, c.us) << c.text;
        }
    }
    FrameSpan span;
    std::string error;
    EXPECT_FALSE(SetSpanTime("--from", "abc", &span, &error));
    EXPECT_EQ(error, "bad time 'abc' for --from (seconds, m:ss or h:mm:ss)");
    ASSERT_TRUE(SetSpanTime("--from", "1:30", &span, &error));
    ASSERT_TRUE(SetSpanTime("--to", "60", &span, &error));
    EXPECT_FALSE(CheckSpan(span, &error));
    EXPECT_EQ(error, "--to must lie after --from");
    ASSERT_TRUE(SetSpanTime("--to", "0:01:30", &span, &error));
    EXPECT_FALSE(CheckSpan(span, &error)) << "an empty span";
    ASSERT_TRUE(SetSpanTime("--to", "90.001", &span, &error));
    EXPECT_TRUE(CheckSpan(span, &error));
}

std::vector<SkeletonFrame> Stamped(const std::vector<uint64_t>& stamps)
{
    std::vector<SkeletonFrame> frames(stamps.size());
    // The rest of the frame stays zero, so these frames hold no tracked body, seated flag or floor
    // plane until a test sets one.
    for (size_t i = 0; i < stamps.size(); ++i)
        StampFrameHeader(&frames[i], static_cast<uint32_t>(i), stamps[i]);
    return frames;
}

TEST(FrameSpan, FramesFromUpToButNotTo)
{
    const uint64_t big = 1ull << 32;
    const struct {
        const char* what;
        std::vector<uint64_t> stamps;
        const char* from;
        const char* to;
        uint64_t first, end;
    } cases[] = {
        // t by the frame clock: a frame exactly at from is in, at to out.
        {"at both ends", {5000, 5100, 5200, 5300, 5400}, "0.1", "0.3", 1, 3},
        {"between frames", {5000, 5100, 5200, 5300, 5400}, "0.05", "0.301", 1, 4},
        {"a millisecond before to", {5000, 5100, 5200, 5300, 5400}, "0", "0.299", 0, 3},
        {"to past the end", {5000, 5100, 5200}, "0.2", "9", 2, 3},
        {"from past the end", {5000, 5100, 5200}, "1", nullptr, 3, 3},
        // A step of a second or more is one frame period: the third frame is
        // at 33 ms + 1/30 s (66.333 ms), the fourth 33 ms later.
        {"a long gap counts one frame", {0, 33, 600000, 600033}, "0.066", nullptr, 2, 4},
        {"a long gap, to before the frame after it", {0, 33, 600000, 600033}, "0", "0.066334", 0, 3},
        {"a long gap, not the stamps' time", {0, 33, 600000, 600033}, "10:00", nullptr, 4, 4},
        // Stamps that do not grow: one frame period each (0, 33.333, 66.667,
        // 100, 133.333 ms).
        {"stamps all zero", {0, 0, 0, 0, 0}, "0.066", "0.134", 2, 5},
        {"to at a frame's microsecond leaves it out", {0, 0, 0, 0, 0}, "0", "0.066667", 0, 2},
        {"to a microsecond after it takes it in", {0, 0, 0, 0, 0}, "0", "0.066668", 0, 3},
        {"a stamp going back", {900, 933, 10, 1000, 1033}, "0.1", nullptr, 3, 5},
        {"the old header layout", {0, big, 2 * big, 3 * big}, "0.034", "0.1", 2, 3},
    };
    for (const auto& c : cases) {
        FrameSpan span;
        std::string error;
        ASSERT_TRUE(SetSpanTime("--from", c.from, &span, &error)) << c.what;
        if (c.to) {
            ASSERT_TRUE(SetSpanTime("--to", c.to, &span, &error)) << c.what;
        }
        SpanScan scan;
        for (const SkeletonFrame& frame : Stamped(c.stamps))
            ScanSpanFrame(&scan, frame, span);
        uint64_t first = 99;
        uint64_t end = 99;
        SpanFrames(scan, &first, &end);
        EXPECT_EQ(first, c.first) << c.what;
        EXPECT_EQ(end, c.end) << c.what;
    }
}

TEST(RecordingInfo, TellsFramesTimesGapsIdsModeAndFloor)
{
    // 5 frames: a gap of 2.5 s before the fourth (one frame period on the
    // frame clock, as on the page), the person with id 7 in
    // the first three (twice in the third), id 9 in the last two, two frames
    // seated, a floor plane from the second frame on.
    std::vector<SkeletonFrame> frames = Stamped({1000, 1033, 1066, 3566, 3599});
    frames[0].skeletons[0].trackingState = SkeletonTracked;
    frames[0].skeletons[0].trackingId = 7;
    frames[1].skeletons[2] = frames[0].skeletons[0];
    frames[2].skeletons[0] = frames[0].skeletons[0];
    frames[2].skeletons[1] = frames[0].skeletons[0];
    frames[3].skeletons[4].trackingState = SkeletonTracked;
    frames[3].skeletons[4].trackingId = 9;
    frames[4].skeletons[4] = frames[3].skeletons[4];
    frames[4].skeletons[5].trackingState = PositionOnly;
    frames[4].skeletons[5].trackingId = 11;
    FlagFrameSeated(&frames[3], true);
    FlagFrameSeated(&frames[4], true);
    for (size_t i = 1; i < frames.size(); ++i) {
        FrameHeader header = ReadFrameHeader(frames[i]);
        header.floorClipPlane = {0.0f, 0.985f, -0.17f, 0.85f};
        WriteFrameHeader(&frames[i], header);
    }
    RecordingInfo info;
    for (const SkeletonFrame& frame : frames)
        TakeInfoFrame(&info, frame);
    EXPECT_EQ(RecordingInfoText(info, "day.rec"),
              "recording: day.rec\n"
              "frames: 5\n"
              "duration: 0:00:00\n"
              "stamps: 1000 to 3599 ms, 0:00:02.599 from the first frame to the last\n"
              "gaps longer than 0.1 s: 1, the longest 0:00:02.500 before 0:00:00.099 (times count a step of a "
              "second or more as 1/30 s)\n"
              "tracking ids: 2\n"
              "  id 7: 3 frames, 0:00:00.000 to 0:00:00.066\n"
              "  id 9: 2 frames, 0:00:00.099 to 0:00:00.132\n"
              "seated frames: 2, standing frames: 3\n"
              "floor plane: yes (0.000, 0.985, -0.170, 0.850)\n");

    // Stamps that do not grow: times by frame index, no gaps known.
    RecordingInfo flat;
    for (const SkeletonFrame& frame : Stamped({0, 0, 0}))
        TakeInfoFrame(&flat, frame);
    const std::string text = RecordingInfoText(flat, "old.rec");
    EXPECT_NE(text.find("frames: 3\nduration: 0:00:00\n"), std::string::npos) << text;
    EXPECT_NE(text.find("gaps longer than 0.1 s: not known\n"), std::string::npos) << text;
    EXPECT_NE(text.find("floor plane: no\n"), std::string::npos) << text;

    // A header of any bytes: any float in the floor plane is told.
    SkeletonFrame odd = {};
    FrameHeader header = ReadFrameHeader(odd);
    header.floorClipPlane = {std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity(),
                             -3.0e38f, 2.5e9f};
    WriteFrameHeader(&odd, header);
    RecordingInfo oddInfo;
    TakeInfoFrame(&oddInfo, odd);
    EXPECT_NE(RecordingInfoText(oddInfo, "odd.rec").find("floor plane: yes (nan, -inf, -3.000e38, 2.500e9)\n"),
              std::string::npos)
        << RecordingInfoText(oddInfo, "odd.rec");
    EXPECT_EQ(ClockText(4 * 3600000 + 9 * 60000 + 59999, false), "4:09:59");
}

// Past the listed ids the others are counted, ids and bodies; a floor
// value that rounds up to the next power of ten gets that exponent.
TEST(RecordingInfo, CountsTheIdsNotListedAndRoundsExponents)
{
    // 100 ids, one after the other, 10 frames each.
    std::vector<uint64_t> stamps;
    for (uint64_t k = 0; k < 1000; ++k)
        stamps.push_back(k * 33);
    std::vector<SkeletonFrame> frames = Stamped(stamps);
    for (size_t k = 0; k < frames.size(); ++k) {
        frames[k].skeletons[k % 2].trackingState = SkeletonTracked;
        frames[k].skeletons[k % 2].trackingId = static_cast<uint32_t>(1 + k / 10);
    }
    FrameHeader header = ReadFrameHeader(frames[0]);
    header.floorClipPlane = {9.9996e9f, -9.9994e9f, 1.0e9f, 0.0f};
    WriteFrameHeader(&frames[0], header);
    RecordingInfo info;
    for (const SkeletonFrame& frame : frames)
        TakeInfoFrame(&info, frame);
    const std::string text = RecordingInfoText(info, "day.rec");
    EXPECT_NE(text.find("tracking ids: 100, 64 listed, 36 more in 360 tracked bodies not listed\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("  id 64: 10 frames, 0:00:20.790 to 0:00:21.087\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("  id 65:"), std::string::npos) << text;
    EXPECT_NE(text.find("floor plane: yes (1.000e10, -9.999e9, 1.000e9, 0.000)\n"), std::string::npos) << text;
}

}  // namespace
