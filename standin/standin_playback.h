// The stand-in's playback bookkeeping and its joint filter, apart from the
// threads and events that drive them, so that both are unit-tested natively.
//
// Playback: a thread posts the recording's frames one by one into a
// mailbox that holds only the newest; the program takes it. A frame that is
// replaced before the program took it counts as missed.
//
// Smoothing (`smoothing = on`): per body slot, every joint moves half-way
// from its previous smoothed position to the new one; a slot starts afresh
// when it was not Tracked in the previous smoothed frame, and a joint that
// jumps by more than 0.3 m on any axis takes the new position as it is.
//
// Portable: no Windows include.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "sensor/skeleton.h"

struct PlaybackCounts {
    uint64_t signalled = 0;  // frames posted (each one signals the program's event)
    uint64_t fetched = 0;    // frames the program took
    uint64_t missed = 0;     // frames replaced by a newer one before the program took them
};

struct FrameMailbox {
    bool unfetched = false;  // the newest posted frame has not been taken yet
    size_t frameIndex = 0;   // its index in the recording
    PlaybackCounts counts;
};

// Which frame comes next: frames 0 .. frameCount-1, then again from 0 when
// looping, else the end.
struct PlaybackCursor {
    size_t next = 0;
    size_t frameCount = 0;
    bool loop = true;
};

// The index of the next frame to post, or false after the last one of a
// recording that does not loop.
bool AdvancePlayback(PlaybackCursor* cursor, size_t* frameIndex);

void PostFrame(FrameMailbox* mailbox, size_t frameIndex);

// Takes the newest unfetched frame; false when there is none.
bool TakeFrame(FrameMailbox* mailbox, size_t* frameIndex);

// "summary signalled=N fetched=M missed=K"
std::string FormatPlaybackSummary(const PlaybackCounts& counts);

struct SmoothingState {
    bool slotHeld[SkeletonSlotCount] = {};
    Vector4 joints[SkeletonSlotCount][JointCount] = {};
};

// Smooths the Tracked bodies of a frame in place and remembers the result.
// Body positions, joint states and the w components are left as they are.
void SmoothSkeletonFrameInPlace(SmoothingState* state, SkeletonFrame* frame);
