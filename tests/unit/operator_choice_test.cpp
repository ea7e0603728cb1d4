// Following one operator through sequences of frames: each case is a run of
// frames, each frame a few bodies, and the slot expected for every frame.
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sensor/operator_choice.h"

namespace {

// Checks ChooseOperatorSlot with a table of frame sequences and then with one record written byte
// by byte. MakeFrame turns a list of BodySpec rows into a SkeletonFrame, and one OperatorState is
// handed from frame to frame, so the order of the frames within a sequence is part of the case.
// After each call the returned slot, the held flag and the stored id are compared, which ties what
// the caller sees to what the next call will start from. The byte-level test builds its frame
// without the struct's members, so it pins the record layout itself.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// A row reads {slot, state, id, z}. The state is a plain int32_t so that cases can also hold
// values such as 7, 3 and -1.
struct BodySpec {
    int slot;
    int32_t state;
    uint32_t id;
    float z;
};

// Both vectors must have the same length. An empty inner list is a frame with nobody in it, not a
// skipped frame.
struct Sequence {
    const char* what;
    std::vector<std::vector<BodySpec>> frames;
    std::vector<int> expected;  // the operator's slot per frame, -1 for none
};

SkeletonFrame MakeFrame(const std::vector<BodySpec>& bodies)
{
    SkeletonFrame frame;
    // Slots without a row stay all zero, which must count as not tracked: the empty frames in the
    // table expect -1.
    std::memset(&frame, 0, sizeof frame);
    for (const BodySpec& spec : bodies) {
        // The slot is used as an index unchecked, so a new row must keep it within the skeleton
        // array; the table uses 0 to 5.
        SkeletonData& body = frame.skeletons[spec.slot];
        body.trackingState = spec.state;
        body.trackingId = spec.id;
        // The joints set below run against the body's depth: bodies at z 2.0 and 3.0 get joints at
        // 7.0 and 6.0, so a choice made by joints would pick the other body.
        body.position = {0.1f * spec.slot, 0.0f, spec.z, 1.0f};
        // The joints say nothing about nearness: only position.z counts.
        for (Vector4& joint : body.jointPositions)
            joint = {0.0f, 0.0f, 9.0f - spec.z, 1.0f};
    }
    return frame;
}

constexpr int32_t T = SkeletonTracked;
constexpr int32_t P = PositionOnly;

TEST(ChooseOperatorSlot, FollowsTheOperatorByIdThroughSequences)
{
    // In "the operator leaves", id 1 is held first. Frame 1 lacks it, so 2.5 beats 3.0 and slot 5
    // with id 3 takes over; when id 1 returns at 1.0, id 3 is still present and keeps the role.
    // With duplicate ids at the start, 2.0 beats 3.0 and slot 4 wins, but the state carries the id
    // and not the slot, so the next frame finds id 5 first in slot 1.
    const Sequence cases[] = {
        {"nobody", {{}, {{1, P, 5, 1.0f}}, {{2, 7, 5, 1.0f}}}, {-1, -1, -1}},
        {"one person", {{{3, T, 9, 2.0f}}, {{3, T, 9, 2.5f}}}, {3, 3}},
        {"the nearest starts", {{{0, T, 1, 2.6f}, {2, T, 2, 2.1f}, {4, T, 3, 3.0f}}}, {2}},
        {"the operator stays while the other comes nearer",
         {{{0, T, 1, 2.0f}, {1, T, 2, 3.0f}}, {{0, T, 1, 2.0f}, {1, T, 2, 1.5f}}, {{0, T, 1, 2.4f}, {1, T, 2, 0.9f}}},
         {0, 0, 0}},
        {"the operator changes slot",
         {{{1, T, 7, 2.0f}, {2, T, 8, 3.0f}}, {{4, T, 7, 2.0f}, {2, T, 8, 1.0f}}, {{0, T, 7, 2.0f}, {2, T, 8, 1.0f}}},
         {1, 4, 0}},
        {"the operator and the other swap slots",
         {{{0, T, 7, 2.0f}, {3, T, 8, 2.5f}}, {{0, T, 8, 2.5f}, {3, T, 7, 2.0f}}}, {0, 3}},
        {"the operator leaves: the nearest of the rest, who then stays",
         {{{0, T, 1, 2.0f}, {2, T, 2, 3.0f}, {5, T, 3, 2.5f}},
          {{2, T, 2, 3.0f}, {5, T, 3, 2.5f}},
          {{0, T, 1, 1.0f}, {2, T, 2, 3.0f}, {5, T, 3, 2.5f}}},
         {0, 5, 5}},
        {"the operator loses tracking (position only)",
         {{{0, T, 1, 2.0f}, {1, T, 2, 3.0f}}, {{0, P, 1, 2.0f}, {1, T, 2, 3.0f}}, {{0, T, 1, 2.0f}, {1, T, 2, 3.0f}}},
         {0, 1, 1}},
        {"a state other than Tracked does not keep the operator",
         {{{2, T, 4, 2.0f}, {3, T, 5, 3.0f}}, {{2, 7, 4, 2.0f}, {3, T, 5, 3.0f}}}, {2, 3}},
        {"everyone leaves, then a new operator: the nearest, not the old one",
         {{{0, T, 1, 2.0f}, {1, T, 2, 3.0f}}, {}, {{0, T, 1, 2.0f}, {1, T, 2, 1.5f}}}, {0, -1, 1}},
        {"a new person with the old id after a gap is chosen by nearness",
         {{{0, T, 1, 2.0f}}, {}, {{1, T, 1, 3.0f}, {4, T, 6, 2.0f}}}, {0, -1, 4}},
        {"duplicate ids: the lowest slot",
         {{{3, T, 5, 2.0f}}, {{1, T, 9, 1.0f}, {4, T, 5, 3.0f}, {2, T, 5, 2.5f}}}, {3, 2}},
        {"duplicate ids at the start: nearness decides, then the lowest slot with the id",
         {{{1, T, 5, 3.0f}, {4, T, 5, 2.0f}}, {{1, T, 5, 3.0f}, {4, T, 5, 2.0f}}}, {4, 1}},
        {"a tie in z: the lower slot", {{{4, T, 1, 2.0f}, {2, T, 2, 2.0f}}}, {2}},
        {"id 0 is an id like any other",
         {{{0, T, 0, 2.0f}, {1, T, 3, 1.0f}}, {{0, T, 0, 2.0f}, {1, T, 3, 1.0f}}}, {1, 1}},
        {"id 0 held: a body with id 0 keeps it",
         {{{2, T, 0, 1.0f}, {3, T, 3, 2.0f}}, {{2, T, 3, 2.0f}, {3, T, 0, 3.0f}}}, {2, 3}},
        {"position only and other states are never chosen",
         {{{0, P, 1, 0.5f}, {1, 3, 2, 0.5f}, {2, -1, 3, 0.5f}, {5, T, 4, 3.5f}}}, {5}},
        {"z zero, negative or NaN loses to any positive z",
         {{{0, T, 1, 0.0f}, {1, T, 2, -1.0f}, {2, T, 3, kNaN}, {3, T, 4, 4.0f}}}, {3}},
        {"without any positive z the lowest tracked slot",
         {{{1, P, 9, 1.0f}, {2, T, 1, kNaN}, {4, T, 2, -0.5f}}, {{2, T, 1, kNaN}, {4, T, 2, -0.5f}}}, {2, 2}},
        {"a tiny positive z is nearest", {{{0, T, 1, 2.0f}, {1, T, 2, 1e-30f}}}, {1}},
    };
    for (const Sequence& c : cases) {
        // ASSERT leaves the test here, before expected[k] could be read past its end.
        ASSERT_EQ(c.frames.size(), c.expected.size()) << c.what;
        // Declared inside the loop so that no operator carries over from one sequence into the
        // next.
        OperatorState state;
        for (size_t k = 0; k < c.frames.size(); ++k) {
            SkeletonFrame frame = MakeFrame(c.frames[k]);
            int slot = ChooseOperatorSlot(frame, &state);
            EXPECT_EQ(slot, c.expected[k]) << c.what << ", frame " << k;
            // The flag has to drop when nobody is found. If it stayed set through an empty frame,
            // the old id would win again on return, where the gap cases expect the nearest body
            // instead.
            EXPECT_EQ(state.held, slot >= 0) << c.what << ", frame " << k;
            // With -1 there is no skeleton to compare with, and the index would fall before the
            // array.
            if (slot >= 0) {
                EXPECT_EQ(state.trackingId, frame.skeletons[slot].trackingId) << c.what << ", frame " << k;
            }
        }
    }
}

TEST(ChooseOperatorSlot, ReadsTheIdAtByteOffsetFour)
{
    // The sensor's record: the id is the word right after the tracking state.
    SkeletonFrame frame;
    std::memset(&frame, 0, sizeof frame);
    for (int slot : {1, 3}) {
        unsigned char* record = reinterpret_cast<unsigned char*>(&frame.skeletons[slot]);
        const int32_t tracked = SkeletonTracked;
        // The ids become 0x01020301 and 0x01020303. They differ in the lowest byte, so the check
        // on the stored id also tells which record it came from.
        const uint32_t id = 0x01020300u + static_cast<uint32_t>(slot);
        // Slot 3 is the nearer one, so the expected answer differs from the first tracked slot.
        const float z = slot == 1 ? 3.0f : 2.0f;
        std::memcpy(record, &tracked, 4);
        std::memcpy(record + 4, &id, 4);
        // The position starts at byte 16 and z is its third float, 8 bytes further on, at byte 24.
        std::memcpy(record + 16 + 8, &z, 4);  // position.z
    }
    OperatorState state;
    EXPECT_EQ(ChooseOperatorSlot(frame, &state), 3);
    EXPECT_EQ(state.trackingId, 0x01020303u);
    // Slot 3 goes; slot 1 takes the id of the one who left: it is followed.
    std::memset(&frame.skeletons[3], 0, sizeof frame.skeletons[3]);
    // This is the id the state still holds from the call above, now written into slot 1 while slot
    // 3 is all zero.
    const uint32_t id = 0x01020303u;
    std::memcpy(reinterpret_cast<unsigned char*>(&frame.skeletons[1]) + 4, &id, 4);
    EXPECT_EQ(ChooseOperatorSlot(frame, &state), 1);
}

}  // namespace
