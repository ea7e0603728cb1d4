/*
 * Keeps the newest bytes for each file name and gives files out by order number; both directions
 * search the table linearly, and an emptied slot stays for the next file of its name.
 */
#include "output/delivery_slots.h"


bool HandOverFile(DeliverySlots& table, const char* name, const void* content, size_t length)
{
    DeliverySlot* slot = nullptr;
    for (DeliverySlot& candidate : table.slots) {
        if (candidate.name == name) {
            slot = &candidate;
            break;
        }
    }
    if (!slot) {
        table.slots.emplace_back();
        slot = &table.slots.back();
        slot->name = name;
    }
    // Must be read before waiting is set below. Handing over A, B, A leaves A at order 0 and B at
    // 1, with one replaced; an A handed over after the first was taken gets 2, behind B.
    const bool replaced = slot->waiting;
    // A replaced file keeps its place in the queue: only its bytes change.
    if (!replaced)
        slot->order = table.nextOrder++;
    const uint8_t* bytes = static_cast<const uint8_t*>(content);
    slot->content.assign(bytes, bytes + length);
    slot->waiting = true;
    ++table.handedOver;
    if (replaced)
        ++table.replaced;
    return replaced;
}

bool TakeNextFile(DeliverySlots& table, DeliverySlot* out)
{
    DeliverySlot* first = nullptr;
    for (DeliverySlot& slot : table.slots) {
        if (slot.waiting && (!first || slot.order < first->order))
            first = &slot;
    }
    if (!first)
        return false;
    out->name = first->name;
    out->content.swap(first->content);
    out->order = first->order;
    out->waiting = false;
    first->waiting = false;
    // The swap left the caller's previous bytes here; clearing drops them but keeps their buffer
    // for the next hand-over.
    first->content.clear();
    return true;
}

bool AnyFileWaiting(const DeliverySlots& table)
{
    for (const DeliverySlot& slot : table.slots) {
        if (slot.waiting)
            return true;
    }
    return false;
}
