/*
 * Keeps playback and smoothing state in structs the caller owns. AdvancePlayback yields an index,
 * PostFrame puts it into a one-place mailbox and TakeFrame empties that place, so a slow reader
 * skips frames instead of queueing them. Smoothing is separate and blends each joint with its own
 * earlier output. No function here takes a lock, so threads sharing a mailbox must serialise their
 * calls.
 */
#include "standin/standin_playback.h"

namespace {

constexpr double kSmoothingWeight = 0.5;  // share of the new position
constexpr double kJumpLimit = 0.3;        // metres on one axis

float Blend(float previous, float current)
{
    double p = static_cast<double>(previous);
    double c = static_cast<double>(current);
    return static_cast<float>(p + kSmoothingWeight * (c - p));
}

bool Jumps(const Vector4& previous, const Vector4& current)
{
    const float a[3] = {previous.x, previous.y, previous.z};
    const float b[3] = {current.x, current.y, current.z};
    for (int i = 0; i < 3; ++i) {
        double d = static_cast<double>(b[i]) - static_cast<double>(a[i]);
        if (d > kJumpLimit || d < -kJumpLimit)
            return true;
    }
    return false;
}

}  // namespace

bool AdvancePlayback(PlaybackCursor* cursor, size_t* frameIndex)
{
    if (cursor->frameCount == 0)
        return false;
    // With 3 frames next is 3 after index 2; without looping it stays there, so later calls return
    // false too.
    if (cursor->next >= cursor->frameCount) {
        if (!cursor->loop)
            return false;
        cursor->next = 0;
    }
    *frameIndex = cursor->next++;
    return true;
}

void PostFrame(FrameMailbox* mailbox, size_t frameIndex)
{
    // Tested before the flag is set again, which keeps signalled equal to fetched plus missed,
    // plus one while a frame waits.
    if (mailbox->unfetched)
        ++mailbox->counts.missed;
    mailbox->unfetched = true;
    mailbox->frameIndex = frameIndex;
    ++mailbox->counts.signalled;
}

bool TakeFrame(FrameMailbox* mailbox, size_t* frameIndex)
{
    if (!mailbox->unfetched)
        return false;
    mailbox->unfetched = false;
    *frameIndex = mailbox->frameIndex;
    ++mailbox->counts.fetched;
    return true;
}

std::string FormatPlaybackSummary(const PlaybackCounts& counts)
{
    return "summary signalled=" + std::to_string(counts.signalled) + " fetched=" + std::to_string(counts.fetched) +
           " missed=" + std::to_string(counts.missed);
}

void SmoothSkeletonFrameInPlace(SmoothingState* state, SkeletonFrame* frame)
{
    for (int slot = 0; slot < SkeletonSlotCount; ++slot) {
        SkeletonData& body = frame->skeletons[slot];
        if (body.trackingState != SkeletonTracked) {
            state->slotHeld[slot] = false;
            continue;
        }
        for (int joint = 0; joint < JointCount; ++joint) {
            Vector4& current = body.jointPositions[joint];
            Vector4& previous = state->joints[slot][joint];
            if (state->slotHeld[slot] && !Jumps(previous, current)) {
                current.x = Blend(previous.x, current.x);
                current.y = Blend(previous.y, current.y);
                current.z = Blend(previous.z, current.z);
            }
            // Stores the blended position: raw x of 1.0, 1.2, 1.2 comes out as 1.0, 1.1, 1.15.
            previous = current;
        }
        // Set after the joint loop, which reads it; set earlier, a fresh body would blend with
        // stale positions.
        state->slotHeld[slot] = true;
    }
}
