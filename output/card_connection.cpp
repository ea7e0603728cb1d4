#include "output/card_connection.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "output/card_http.h"
#include "output/upload_body.h"

namespace {

constexpr size_t kReplyCapacity = 16;
constexpr DWORD kDrainChunk = 256;
// A reply longer than this is not read to its end; the connection is given
// up instead of being kept.
constexpr size_t kDrainLimit = 64 * 1024;

// Stores a handle the owner opened; when a cancel came first, closes it at
// once and returns false.
bool Keep(CardConnection& card, HINTERNET* field, HINTERNET handle)
{
    EnterCriticalSection(&card.guard);
    const bool cancelled = card.cancelled;
    if (!cancelled)
        *field = handle;
    LeaveCriticalSection(&card.guard);
    if (cancelled && handle != nullptr)
        InternetCloseHandle(handle);
    return !cancelled && handle != nullptr;
}

// Closes a handle of the owner's, unless a cancel has closed it already.
void Drop(CardConnection& card, HINTERNET* field)
{
    EnterCriticalSection(&card.guard);
    HINTERNET handle = *field;
    *field = nullptr;
    LeaveCriticalSection(&card.guard);
    if (handle != nullptr)
        InternetCloseHandle(handle);
}

void DropAll(CardConnection& card)
{
    Drop(card, &card.request);
    Drop(card, &card.connection);
    Drop(card, &card.session);
    card.folderSet = false;
}

// A handle as it stands now: null once a cancel has closed it.
HINTERNET Current(CardConnection& card, HINTERNET* field)
{
    EnterCriticalSection(&card.guard);
    HINTERNET handle = *field;
    LeaveCriticalSection(&card.guard);
    return handle;
}

bool Cancelled(CardConnection& card)
{
    EnterCriticalSection(&card.guard);
    const bool cancelled = card.cancelled;
    LeaveCriticalSection(&card.guard);
    return cancelled;
}

CardResult Fail(CardConnection& card, DWORD code)
{
    DropAll(card);
    CardResult result;
    result.outcome = Cancelled(card) ? CardOutcome::Cancelled : CardOutcome::Failed;
    result.errorCode = code;
    return result;
}

CardResult FailWithLastError(CardConnection& card)
{
    return Fail(card, GetLastError());
}

// Opens a request on the kept connection, with the time-outs set.
bool OpenRequest(CardConnection& card, const char* verb, const char* object, DWORD flags)
{
    HINTERNET request = HttpOpenRequestA(Current(card, &card.connection), verb, object, "HTTP/1.1", nullptr, nullptr,
                                         flags | INTERNET_FLAG_KEEP_CONNECTION, kCardContext);
    if (!Keep(card, &card.request, request))
        return false;
    SetCardTimeouts(request);
    return true;
}

// Reads the reply body to its end, so the connection can carry the next
// request; false when it is longer than the limit. Either way *count tells
// how much of its beginning is in buffer.
bool ReadToEnd(HINTERNET request, char* buffer, size_t capacity, size_t* count, bool* failed)
{
    size_t total = 0;
    *failed = false;
    if (count)
        *count = 0;
    for (;;) {
        char chunk[kDrainChunk];
        DWORD read = 0;
        if (!InternetReadFile(request, chunk, sizeof chunk, &read)) {
            *failed = true;
            return false;
        }
        if (read == 0)
            break;
        if (total < capacity) {
            const size_t room = capacity - total;
            std::memcpy(buffer + total, chunk, read < room ? read : room);
        }
        total += read;
        if (total > kDrainLimit) {
            if (count)
                *count = capacity;
            return false;
        }
    }
    if (count)
        *count = total < capacity ? total : capacity;
    return true;
}

CardResult Connect(CardConnection& card, const CardAddress& address)
{
    if (!Keep(card, &card.session, OpenCardSession()))
        return FailWithLastError(card);
    HINTERNET connection = InternetConnectA(Current(card, &card.session), address.host, address.port, nullptr, nullptr,
                                            INTERNET_SERVICE_HTTP, 0, kCardContext);
    if (!Keep(card, &card.connection, connection))
        return FailWithLastError(card);
    SetCardTimeouts(connection);
    EnterCriticalSection(&card.guard);
    ++card.connectionsMade;
    LeaveCriticalSection(&card.guard);
    return CardResult{CardOutcome::Delivered, 0};
}

CardResult SetUploadFolder(CardConnection& card, const CardAddress& address)
{
    char object[INTERNET_MAX_PATH_LENGTH + 32];
    const int written = std::snprintf(object, sizeof object, "%s?WRITEPROTECT=OFF&UPDIR=/ADDON",
                                      address.path[0] != '\0' ? address.path : "/");
    if (written < 0 || static_cast<size_t>(written) >= sizeof object)
        return Fail(card, ERROR_INSUFFICIENT_BUFFER);
    // Every directory request must reach the card, never a cached reply.
    if (!OpenRequest(card, "GET", object, INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE))
        return FailWithLastError(card);
    if (!HttpSendRequestA(Current(card, &card.request), nullptr, 0, nullptr, 0))
        return FailWithLastError(card);
    if (CardStatusCode(Current(card, &card.request)) == 0)
        return Fail(card, ERROR_INTERNET_CONNECTION_ABORTED);
    char reply[kReplyCapacity] = {};
    size_t count = 0;
    bool failed = false;
    const bool whole = ReadToEnd(Current(card, &card.request), reply, sizeof reply, &count, &failed);
    if (failed)
        return FailWithLastError(card);
    Drop(card, &card.request);
    if (!IsSuccessReply(reply, count)) {
        DropAll(card);
        return CardResult{CardOutcome::Refused, 0};
    }
    // A reply too long to read on: the next file starts afresh.
    if (!whole)
        DropAll(card);
    else
        card.folderSet = true;
    return CardResult{CardOutcome::Delivered, 0};
}

CardResult Post(CardConnection& card, const CardAddress& address, const char* name, const void* content,
                size_t length)
{
    const size_t capacity = UploadBodyCapacity(std::strlen(name), length);
    std::unique_ptr<char[]> body(new (std::nothrow) char[capacity]);
    if (!body)
        return Fail(card, ERROR_NOT_ENOUGH_MEMORY);
    const size_t bodyLength = AssembleUploadBody(body.get(), capacity, name, content, length);
    if (bodyLength == 0)
        return Fail(card, ERROR_INSUFFICIENT_BUFFER);

    if (!OpenRequest(card, "POST", address.path[0] != '\0' ? address.path : "/", 0))
        return FailWithLastError(card);
    if (!HttpSendRequestA(Current(card, &card.request), kUploadHeader, static_cast<DWORD>(kUploadHeaderLength), body.get(),
                          static_cast<DWORD>(bodyLength)))
        return FailWithLastError(card);
    // Any status counts as uploaded once the reply is read; none at all
    // means the card dropped the request.
    if (CardStatusCode(Current(card, &card.request)) == 0)
        return Fail(card, ERROR_INTERNET_CONNECTION_ABORTED);
    bool failed = false;
    const bool whole = ReadToEnd(Current(card, &card.request), nullptr, 0, nullptr, &failed);
    if (failed)
        return FailWithLastError(card);
    Drop(card, &card.request);
    if (!whole)
        DropAll(card);
    return CardResult{CardOutcome::Delivered, 0};
}

}  // namespace

void InitCardConnection(CardConnection& card)
{
    InitializeCriticalSection(&card.guard);
}

void DestroyCardConnection(CardConnection& card)
{
    DropAll(card);
    DeleteCriticalSection(&card.guard);
}

CardResult SendFileToCard(CardConnection& card, const char* cardUrl, const char* name, const void* content,
                          size_t length)
{
    if (Cancelled(card))
        return CardResult{CardOutcome::Cancelled, 0};
    CardAddress address;
    if (!SplitCardUrl(cardUrl, &address))
        return FailWithLastError(card);
    if (Current(card, &card.connection) == nullptr) {
        const CardResult connected = Connect(card, address);
        if (connected.outcome != CardOutcome::Delivered)
            return connected;
    }
    if (!card.folderSet) {
        const CardResult folder = SetUploadFolder(card, address);
        if (folder.outcome != CardOutcome::Delivered)
            return folder;
        if (Current(card, &card.connection) == nullptr) {
            // Given up after a reply too long to keep: the folder stays set
            // on the card, the upload goes over a new connection.
            const CardResult connected = Connect(card, address);
            if (connected.outcome != CardOutcome::Delivered)
                return connected;
        }
    }
    return Post(card, address, name, content, length);
}

void CancelCardConnection(CardConnection& card)
{
    EnterCriticalSection(&card.guard);
    card.cancelled = true;
    HINTERNET handles[] = {card.request, card.connection, card.session};
    card.request = card.connection = card.session = nullptr;
    LeaveCriticalSection(&card.guard);
    for (HINTERNET handle : handles) {
        if (handle != nullptr)
            InternetCloseHandle(handle);
    }
}
