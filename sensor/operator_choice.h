// Following one operator: of the tracked bodies of a frame, the one whose
// posture drives the robot ("[KINECT] FOLLOW=1").
//
// The operator is followed by the sensor's tracking id, not by its slot:
// the sensor may move a person to another slot between frames. It is kept
// for as long as a Tracked body with its id is in the frame (the lowest such
// slot, should a corrupt frame carry the id twice); when there is none, the
// nearest tracked body becomes the operator: the smallest positive
// position.z, the lower slot on a tie. A tracked body whose z is not
// positive (zero, negative or NaN: no place a sensor reports a person at)
// is taken only when no tracked body has a positive z, then the lowest such
// slot, so that a frame with a tracked body always has an operator.
//
// Portable: no Windows include. The program, dantrel-replay --follow and the
// tests share this one rule.
#pragma once

#include <cstdint>

#include "sensor/skeleton.h"

// Who the operator is, carried from frame to frame. Starts with nobody.
struct OperatorState {
    bool held = false;        // an operator was chosen in the last frame
    uint32_t trackingId = 0;  // its tracking id, while held
};

// The slot of this frame's operator, 0 to 5, or -1 when no body is Tracked
// (the state then holds nobody, and the next tracked body is chosen anew).
// Updates *state for the next frame.
int ChooseOperatorSlot(const SkeletonFrame& frame, OperatorState* state);
