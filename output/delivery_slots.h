// The hand-over table of the delivery thread: one slot per output file
// name. A newer file replaces one of the same name that is still waiting
// (the robot wants the freshest posture, not a backlog), and waiting files
// leave in the order in which they were first handed over, so the start
// marker always goes before the first servo frame.
//
// Portable: no Windows include. Not locked: the delivery link holds its
// lock around every call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct DeliverySlot {
    std::string name;
    std::vector<uint8_t> content;
    bool waiting = false;
    uint64_t order = 0;  // when it was first handed over while waiting
};

struct DeliverySlots {
    std::vector<DeliverySlot> slots;  // in order of the first use of each name
    uint64_t nextOrder = 0;
    uint64_t handedOver = 0;
    uint64_t replaced = 0;  // handed over while one of the same name waited
};

// Puts a copy of the file into its slot. Returns true when it replaced a
// waiting one (which is then counted in replaced and never sent).
bool HandOverFile(DeliverySlots& table, const char* name, const void* content, size_t length);

// Takes the file that has waited longest out of its slot into *out (name and
// content swapped in, so no copy is made). Returns false when none waits.
bool TakeNextFile(DeliverySlots& table, DeliverySlot* out);

// Whether any file waits.
bool AnyFileWaiting(const DeliverySlots& table);
