// Recordings in memory (the stand-in's bundled demo, files read through a
// wide path) and the recorder's header fields.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sensor/recording.h"

namespace {

TEST(SensorRecording, FromBytesTakesWholeFramesOnly)
{
    std::vector<unsigned char> bytes(2 * sizeof(SkeletonFrame), 0);
    bytes[sizeof(SkeletonFrame) + 48] = SkeletonTracked;  // frame 1, slot 0
    std::vector<SkeletonFrame> frames;
    std::string error;
    ASSERT_TRUE(RecordingFromBytes(bytes.data(), bytes.size(), "two", &frames, &error)) << error;
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].skeletons[0].trackingState, SkeletonNotTracked);
    EXPECT_EQ(frames[1].skeletons[0].trackingState, SkeletonTracked);

    EXPECT_TRUE(RecordingFromBytes(bytes.data(), 0, "empty", &frames, &error));
    EXPECT_TRUE(frames.empty());

    EXPECT_FALSE(RecordingFromBytes(bytes.data(), bytes.size() - 1, "short", &frames, &error));
    EXPECT_EQ(error, "recording 'short' is 5327 bytes, not a whole number of 2664-byte frames");
    EXPECT_TRUE(frames.empty());
}

TEST(SensorRecording, HeaderFieldsRoundTrip)
{
    SkeletonFrame frame;
    std::memset(&frame, 0xAB, sizeof frame);
    StampFrameHeader(&frame, 123456u, 0x1FFFFFFFEull);
    EXPECT_EQ(FrameHeaderNumber(frame), 123456u);
    EXPECT_EQ(FrameHeaderTimestampMs(frame), 0x1FFFFFFFEull);
    EXPECT_EQ(frame.header[0], 0xFE);  // little-endian, 64 bits
    EXPECT_EQ(frame.header[4], 0x01);
    EXPECT_EQ(frame.header[8], 0x40);
    EXPECT_EQ(frame.header[12], 0xAB) << "only the two fields are written";
}

TEST(SensorRecording, AFolderIsNoRecording)
{
    // A folder opens for reading on some systems and then tells a huge size.
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / "dantrel-folder.rec";
    fs::create_directories(folder);
    std::vector<SkeletonFrame> frames(1);
    std::string error;
    EXPECT_FALSE(ReadRecording(folder.string(), &frames, &error));
    fs::remove(folder);
    EXPECT_TRUE(frames.empty());
    EXPECT_TRUE(error == "cannot open recording '" + folder.string() + "'" ||
                error == "cannot read recording '" + folder.string() + "'")
        << error;
}

TEST(SensorRecording, ARecordingTooLargeToHoldIsRefused)
{
    // 1 300 000 whole frames, 3.4 GB, as a sparse file: more than a 32-bit
    // process can hold. Reading it used to throw std::bad_alloc out of the
    // reader and end the program.
    const uint64_t size = 2664ull * 1300000;
    if (size / sizeof(SkeletonFrame) <= std::vector<SkeletonFrame>().max_size())
        GTEST_SKIP() << "this process can hold the recording";
    namespace fs = std::filesystem;
    const fs::path path = fs::temp_directory_path() / "dantrel-too-large.rec";
    { std::ofstream create(path, std::ios::binary); }
    fs::resize_file(path, size);
    std::vector<SkeletonFrame> frames(1);
    std::string error;
    EXPECT_FALSE(ReadRecording(path.string(), &frames, &error));
    fs::remove(path);
    EXPECT_TRUE(frames.empty());
    EXPECT_EQ(error, "recording '" + path.string() + "' is 3463200000 bytes, too large to hold in memory");
}

}  // namespace
