// The card as the delivery thread talks to it: one internet session and one
// connection kept for the run. The directory request (write protection off,
// upload folder /ADDON, answered "SUCCESS") is made when the connection is
// made and again after any failure, not before every file. Uploads are
// HTTP/1.1 POSTs with the body and header of today, so that a card that
// keeps connections alive is asked over the same one; a card that closes
// it costs a new connection and nothing more. Every handle has the 5 s
// connect, send and receive time-outs.
//
// The thread that sends owns the connection. Another thread may only call
// CancelCardConnection, which closes the handles to end a call that blocks;
// the owner then fails its call and must not send again.
#pragma once

#include <windows.h>
#include <wininet.h>

#include <cstddef>

struct CardConnection {
    CRITICAL_SECTION guard;         // for the handles and cancelled
    HINTERNET session = nullptr;
    HINTERNET connection = nullptr;
    HINTERNET request = nullptr;    // the request under way
    bool cancelled = false;
    bool folderSet = false;         // the directory request succeeded on this connection
    unsigned long connectionsMade = 0;
};

enum class CardOutcome {
    Delivered,  // the upload was sent and its reply read, whatever its status
    Refused,    // the directory request was not answered "SUCCESS"
    Failed,     // a request failed; errorCode tells why
    Cancelled,  // CancelCardConnection ended it
};

struct CardResult {
    CardOutcome outcome = CardOutcome::Failed;
    DWORD errorCode = 0;
};

void InitCardConnection(CardConnection& card);
// Closes what is still open and deletes the guard; the owner's last call.
void DestroyCardConnection(CardConnection& card);

// Uploads one file, first making the connection and the directory request
// when there is none. After a failure or refusal the connection is closed,
// so that the next call starts afresh.
CardResult SendFileToCard(CardConnection& card, const char* cardUrl, const char* name, const void* content,
                          size_t length);

// From another thread: closes every handle, so a call under way returns, and
// keeps the owner from opening new ones.
void CancelCardConnection(CardConnection& card);
