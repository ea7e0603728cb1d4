// Recordings in memory (the stand-in's bundled demo, files read through a
// wide path) and the recorder's header fields.
#include <cstring>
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

}  // namespace
