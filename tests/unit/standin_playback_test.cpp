// The stand-in's playback bookkeeping (newest-frame mailbox, the summary's
// counts, looping) and its joint filter.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "standin/standin_playback.h"

namespace {

// Exercises the playback bookkeeping and the joint filter without a sensor or a clock. Play
// collects the frame indexes a cursor hands out, the mailbox test posts and takes frames by hand,
// and the filter tests send frames one after another through one SmoothingState. Order matters
// there, since each result depends on the frames before it. The step limit in Play is needed
// because a looping cursor with frames does not end by itself.
std::vector<size_t> Play(size_t frameCount, bool loop, int steps)
{
    PlaybackCursor cursor;
    cursor.frameCount = frameCount;
    cursor.loop = loop;
    std::vector<size_t> order;
    size_t index = 0;
    for (int i = 0; i < steps && AdvancePlayback(&cursor, &index); ++i)
        order.push_back(index);
    return order;
}

TEST(StandinPlayback, LoopsOrStopsAfterTheLastFrame)
{
    EXPECT_EQ(Play(3, true, 7), (std::vector<size_t>{0, 1, 2, 0, 1, 2, 0}));
    EXPECT_EQ(Play(3, false, 7), (std::vector<size_t>{0, 1, 2}));
    EXPECT_EQ(Play(1, true, 3), (std::vector<size_t>{0, 0, 0}));
    EXPECT_TRUE(Play(0, true, 3).empty());
}

TEST(StandinPlayback, MailboxKeepsTheNewestAndCountsWhatWasReplaced)
{
    FrameMailbox box;
    size_t index = 99;
    EXPECT_FALSE(TakeFrame(&box, &index)) << "nothing posted yet";

    PostFrame(&box, 0);
    ASSERT_TRUE(TakeFrame(&box, &index));
    EXPECT_EQ(index, 0u);
    EXPECT_FALSE(TakeFrame(&box, &index)) << "a frame is fetched once";

    PostFrame(&box, 1);
    PostFrame(&box, 2);
    PostFrame(&box, 3);  // 1 and 2 are replaced before the program looks
    ASSERT_TRUE(TakeFrame(&box, &index));
    EXPECT_EQ(index, 3u);

    // This last frame is neither fetched nor replaced, so it counts only as signalled: 5 = 2
    // fetched + 2 missed + 1 still waiting.
    PostFrame(&box, 4);  // signalled while the program shuts down
    EXPECT_EQ(box.counts.signalled, 5u);
    EXPECT_EQ(box.counts.fetched, 2u);
    EXPECT_EQ(box.counts.missed, 2u);
    EXPECT_EQ(FormatPlaybackSummary(box.counts), "summary signalled=5 fetched=2 missed=2");
}

SkeletonFrame FrameWithBody(int slot, int32_t state, float x)
{
    SkeletonFrame frame;
    // Clearing everything leaves the other slots untracked, so exactly one body can take part in
    // the filtering.
    std::memset(&frame, 0, sizeof frame);
    SkeletonData& body = frame.skeletons[slot];
    body.trackingState = state;
    body.position = {x, 0.5f, 2.0f, 1.0f};
    for (int j = 0; j < JointCount; ++j) {
        body.jointPositions[j] = {x, 0.1f * j, 2.0f, 1.0f};
        body.jointStates[j] = JointTracked;
    }
    return frame;
}

TEST(StandinSmoothing, MovesJointsHalfWayFromThePreviousFrame)
{
    SmoothingState state;
    SkeletonFrame first = FrameWithBody(1, SkeletonTracked, 0.0f);
    SmoothSkeletonFrameInPlace(&state, &first);
    EXPECT_EQ(first.skeletons[1].jointPositions[Head].x, 0.0f) << "the first frame of a body is kept";

    SkeletonFrame second = FrameWithBody(1, SkeletonTracked, 0.2f);
    SmoothSkeletonFrameInPlace(&state, &second);
    EXPECT_EQ(second.skeletons[1].jointPositions[Head].x, 0.1f);
    EXPECT_EQ(second.skeletons[1].jointPositions[Head].y, 0.3f) << "unchanged axes stay";
    EXPECT_EQ(second.skeletons[1].position.x, 0.2f) << "the body position is not filtered";
    EXPECT_EQ(second.skeletons[1].jointPositions[Head].w, 1.0f);

    SkeletonFrame third = FrameWithBody(1, SkeletonTracked, 0.2f);
    SmoothSkeletonFrameInPlace(&state, &third);
    // Half way from the filtered 0.1 to 0.2 is 0.15. Had the filter remembered the raw 0.2 instead
    // of its own output, the result would be 0.2.
    EXPECT_EQ(third.skeletons[1].jointPositions[Head].x, 0.15f);
}

TEST(StandinSmoothing, StartsAfreshAfterAGapOrAJump)
{
    SmoothingState state;
    SkeletonFrame frame = FrameWithBody(0, SkeletonTracked, 0.0f);
    SmoothSkeletonFrameInPlace(&state, &frame);

    SkeletonFrame jump = FrameWithBody(0, SkeletonTracked, 0.5f);  // more than 0.3 m
    SmoothSkeletonFrameInPlace(&state, &jump);
    EXPECT_EQ(jump.skeletons[0].jointPositions[Head].x, 0.5f);

    SkeletonFrame gone = FrameWithBody(0, PositionOnly, 0.0f);
    SmoothSkeletonFrameInPlace(&state, &gone);
    EXPECT_EQ(gone.skeletons[0].jointPositions[Head].x, 0.0f) << "only Tracked bodies are filtered";

    // The value 0.6 is close enough to the earlier 0.5 not to count as a jump, so only the gap can
    // explain why it is kept; with the old history it would become 0.55.
    SkeletonFrame back = FrameWithBody(0, SkeletonTracked, 0.6f);
    SmoothSkeletonFrameInPlace(&state, &back);
    EXPECT_EQ(back.skeletons[0].jointPositions[Head].x, 0.6f) << "a body that comes back starts afresh";

    SkeletonFrame other = FrameWithBody(3, SkeletonTracked, 0.0f);  // slot 0 empty now
    SmoothSkeletonFrameInPlace(&state, &other);
    // Again 0.4 lies within 0.3 of the last 0.6, so an unfiltered result shows that a frame with
    // an empty slot clears that slot's history.
    SkeletonFrame again = FrameWithBody(0, SkeletonTracked, 0.4f);
    SmoothSkeletonFrameInPlace(&state, &again);
    EXPECT_EQ(again.skeletons[0].jointPositions[Head].x, 0.4f);
}

}  // namespace
