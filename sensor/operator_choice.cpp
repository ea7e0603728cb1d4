#include "sensor/operator_choice.h"

namespace {

bool IsTracked(const SkeletonData& body)
{
    return body.trackingState == SkeletonTracked;
}

// The lowest slot holding a Tracked body with this id, or -1.
int SlotWithId(const SkeletonFrame& frame, uint32_t trackingId)
{
    for (int slot = 0; slot < SkeletonSlotCount; ++slot) {
        const SkeletonData& body = frame.skeletons[slot];
        if (IsTracked(body) && body.trackingId == trackingId)
            return slot;
    }
    return -1;
}

// The nearest Tracked body: the smallest positive z, the lower slot on a tie;
// without any positive z the lowest tracked slot; -1 when none is tracked.
int NearestTrackedSlot(const SkeletonFrame& frame)
{
    int nearest = -1;
    int firstTracked = -1;
    for (int slot = 0; slot < SkeletonSlotCount; ++slot) {
        const SkeletonData& body = frame.skeletons[slot];
        if (!IsTracked(body))
            continue;
        if (firstTracked < 0)
            firstTracked = slot;
        float z = body.position.z;
        // A NaN fails the first comparison; strictly smaller keeps the lower slot on a tie.
        if (z > 0.0f && (nearest < 0 || z < frame.skeletons[nearest].position.z))
            nearest = slot;
    }
    return nearest >= 0 ? nearest : firstTracked;
}

}  // namespace

int ChooseOperatorSlot(const SkeletonFrame& frame, OperatorState* state)
{
    int slot = state->held ? SlotWithId(frame, state->trackingId) : -1;
    if (slot < 0)
        slot = NearestTrackedSlot(frame);
    state->held = slot >= 0;
    state->trackingId = slot >= 0 ? frame.skeletons[slot].trackingId : 0;
    return slot;
}
