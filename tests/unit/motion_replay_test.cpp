// The speed limit on recordings, through dantrel-replay's core (as
// --settings with "[MOTION] ENABLED=1, MAX_SPEED=60" gives them, natively
// and under Wine): one person in view at a time, whoever it is and however
// often the ids change, never moves a channel of the frames the robot gets
// faster than the limit, in the time of delivery.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sensor/recording.h"
#include "tools/replay/replay.h"

namespace {

// A person 2.2 m away, arms hanging or raised above the head (the elbows
// bent, a little forward), in slot 0 with the given tracking id.
SkeletonFrame Person(uint32_t frameNumber, uint32_t id, bool raised)
{
    SkeletonFrame frame = {};
    StampFrameHeader(&frame, frameNumber, 5000 + 33ull * frameNumber);
    SkeletonData& body = frame.skeletons[0];
    body.trackingState = SkeletonTracked;
    body.trackingId = id;
    for (int j = 0; j < JointCount; ++j)
        body.jointPositions[j] = {0.0f, 0.0f, 2.2f, 1.0f};
    Vector4* p = body.jointPositions;
    p[HipCenter] = {0.0f, -0.1f, 2.2f, 1.0f};
    p[Spine] = {0.0f, 0.15f, 2.2f, 1.0f};
    p[ShoulderCenter] = {0.0f, 0.45f, 2.2f, 1.0f};
    p[Head] = {raised ? 0.08f : 0.0f, 0.65f, 2.2f, 1.0f};
    for (int side : {1, -1}) {
        const float x = 0.18f * static_cast<float>(side);
        p[side > 0 ? ShoulderRight : ShoulderLeft] = {x, 0.42f, 2.2f, 1.0f};
        p[side > 0 ? ElbowRight : ElbowLeft] = raised ? Vector4{x * 1.6f, 0.65f, 2.1f, 1.0f}
                                                      : Vector4{x, 0.14f, 2.2f, 1.0f};
        p[side > 0 ? WristRight : WristLeft] = raised ? Vector4{x * 0.9f, 0.85f, 2.05f, 1.0f}
                                                      : Vector4{x, -0.11f, 2.2f, 1.0f};
        p[side > 0 ? HandRight : HandLeft] = p[side > 0 ? WristRight : WristLeft];
        p[side > 0 ? HipRight : HipLeft] = {x * 0.55f, -0.15f, 2.2f, 1.0f};
        p[side > 0 ? KneeRight : KneeLeft] = {x * 0.55f, -0.6f, 2.2f, 1.0f};
        p[side > 0 ? AnkleRight : AnkleLeft] = {x * 0.55f, -1.0f, 2.2f, 1.0f};
        p[side > 0 ? FootRight : FootLeft] = {x * 0.55f, -1.05f, 2.1f, 1.0f};
    }
    return frame;
}

TEST(MotionReplay, OnePersonAtATimeNeverPassesTheLimit)
{
    // Id 1 with arms down (frames 0 to 29), id 2 with arms raised (30 to
    // 44), id 1 again with arms down; and ids 1, 2, 3 one a frame.
    std::vector<SkeletonFrame> back;
    for (uint32_t i = 0; i < 75; ++i) {
        const bool second = i >= 30 && i < 45;
        back.push_back(Person(i, second ? 2 : 1, second));
    }
    std::vector<SkeletonFrame> cycling;
    for (uint32_t i = 0; i < 90; ++i)
        cycling.push_back(Person(i, 1 + i % 3, i % 3 == 1));
    struct Case {
        const char* what;
        const std::vector<SkeletonFrame>* frames;
        double rate;
    } const cases[] = {
        {"id 1 back after id 2", &back, 1.0},
        {"ids cycling 1, 2, 3", &cycling, 1.0},
        {"ids cycling 1, 2, 3 at rate 3", &cycling, 3.0},
    };
    for (const Case& c : cases) {
        for (bool follow : {false, true}) {
            ReplayOptions options;
            options.motion.enabled = true;
            options.motion.maxSpeed = 60.0;  // 2 degrees a frame at 30 frames a second
            options.follow = follow;
            options.rate = c.rate;
            const std::vector<ReplayedFrame> out = ReplayRecording(*c.frames, options);
            ASSERT_EQ(out.size(), c.frames->size()) << c.what;
            int over = 0;
            int largest = 0;
            for (size_t i = 1; i < out.size(); ++i) {
                for (int word = 1; word <= 20; ++word) {
                    const int step = std::abs(ServoFrameWord(out[i].servo, word) - ServoFrameWord(out[i - 1].servo, word));
                    largest = std::max(largest, step);
                    if (step > 600.0 * 0.033 / c.rate + 1.0)
                        ++over;
                }
            }
            EXPECT_EQ(over, 0) << c.what << ", follow " << follow << ": channel steps over the limit";
            EXPECT_GE(largest, static_cast<int>(600.0 * 0.033 / c.rate) - 1) << c.what << ": the limit is reached";
        }
    }
}

// The frame with nobody in it, its stamp in turn.
SkeletonFrame Empty(uint32_t frameNumber)
{
    SkeletonFrame frame = {};
    StampFrameHeader(&frame, frameNumber, 5000 + 33ull * frameNumber);
    return frame;
}

TEST(MotionReplay, FramesWithoutABodyBringTheRobotToRest)
{
    // Arms raised for 2 s, nobody for 4 s, arms raised again: with
    // REST_AFTER=1 each frame without a body from 1 s on gives one rest
    // frame (slot kRestSlot) until the robot is at the template, and the
    // person's frames start from it under the limit; without it, nothing.
    std::vector<SkeletonFrame> frames;
    for (uint32_t i = 0; i < 300; ++i)
        frames.push_back(i >= 60 && i < 180 ? Empty(i) : Person(i, i < 60 ? 1 : 2, true));
    for (bool follow : {false, true}) {
        ReplayOptions options;
        options.motion.enabled = true;
        options.motion.maxSpeed = 60.0;
        options.motion.restAfter = 1.0;
        options.follow = follow;
        const std::vector<ReplayedFrame> out = ReplayRecording(frames, options);
        std::vector<ReplayedFrame> rests;
        for (const ReplayedFrame& f : out)
            if (f.slot == kRestSlot)
                rests.push_back(f);
        ASSERT_FALSE(rests.empty());
        // The first 1.0 s after the person's last frame: 33 ms a frame, so frame 59 + 31.
        EXPECT_EQ(rests.front().frameIndex, 90u);
        for (size_t i = 1; i < rests.size(); ++i)
            EXPECT_EQ(rests[i].frameIndex, rests[i - 1].frameIndex + 1);
        EXPECT_LT(rests.back().frameIndex, 180u) << "at rest before the person is back";
        const ServoFrame rest = ServoTemplateFrame(false, options.servoSpeed);
        EXPECT_TRUE(std::equal(rest.bytes, rest.bytes + kServoFrameBytes, rests.back().servo.bytes));
        EXPECT_EQ(out.size(), 180u + rests.size());
        for (size_t i = 1; i < out.size(); ++i)
            for (int word = 1; word <= 20; ++word)
                EXPECT_LE(std::abs(ServoFrameWord(out[i].servo, word) - ServoFrameWord(out[i - 1].servo, word)), 21)
                    << "follow " << follow << ", servo frame " << i << ", word " << word;

        options.motion.restAfter = 0.0;
        EXPECT_EQ(ReplayRecording(frames, options).size(), 180u);
    }
}

}  // namespace
