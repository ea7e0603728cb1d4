// The delivery link ([REMOTE] LINK=1): the output files are delivered on a
// thread of their own, so that the frame cycle only hands each file over
// under a short lock and never waits for the card.
//
//   - One slot per file name (output/delivery_slots.h): a newer SERVO.LOG
//     replaces one not yet sent, and files leave in the order of their
//     first hand-over, so the start marker goes before the first frame.
//   - TYPE 2: one kept connection to the card (output/card_connection.h).
//     A failure shows no box: the thread keeps a status text ("Card not
//     answering, trying again [<platform's text>]", then "Card: 30 frames/s"
//     once a second when files go through) and tells the hook, which must
//     not wait for another thread; by default it posts kLinkStatusMessage
//     to the dialog, whose thread puts the text in the status line.
//   - TYPE 0 and 1: the thread writes the local files, byte for byte as
//     WriteOutputFile does without the link.
//
// StopDeliveryLink gives the thread about 2 s to send what it holds, then
// cancels a request under way by closing its handles, and releases the
// thread, its event and its handles. After the cancel the thread opens no
// new request and writes no local file. One thing is beyond its reach: a
// request whose send had begun before the cancel. On Windows closing its
// handle ends it; Wine's internet layer goes on with it until its time-out,
// so a request still connecting to a card that comes back within those 5 s
// may yet reach it, before or after the reset.
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/app_context.h"
#include "output/robot_rate.h"

// Starts the thread for the output type and addresses in the context.
// False when it cannot be started: the files then go out as without the link.
bool StartDeliveryLink(AppContext& context);

// Hands a copy of the file to the thread. False when no link runs.
bool HandOverToLink(AppContext& context, const char* name, size_t length, const void* content);


// Takes the newest status text into text (at most capacity characters,
// zero included). False when none came since the last take.
bool TakeLinkStatus(AppContext& context, wchar_t* text, size_t capacity);

struct DeliveryLinkCounts {
    uint64_t handedOver = 0;
    uint64_t replaced = 0;   // replaced before they were sent
    uint64_t delivered = 0;
    uint64_t failed = 0;     // failed or refused deliveries
    unsigned long connections = 0;  // card connections made
};
DeliveryLinkCounts LinkCounts(AppContext& context);

// Sends what the thread holds for at most about 2 s, then stops it; the
// counts as they stand when it has stopped (or is given up) go to
// finalCounts. Once it returns, nothing of the thread's reaches the folder,
// and no new request of its own reaches the card (see the file's comment).
// Safe to call when no link runs.
void StopDeliveryLink(AppContext& context, DeliveryLinkCounts* finalCounts = nullptr);

// With [VIEW] ROBOT=1, the servo frames the thread delivered in the second
// up to nowUs and their median delay after their sensor frames' arrival
// (output/robot_served.h). False when no link runs.
bool LinkRobotServed(AppContext& context, uint64_t nowUs, RobotServed* served);

// How long StopDeliveryLink lets the thread send what it holds.
constexpr unsigned long kLinkDrainMs = 2000;
