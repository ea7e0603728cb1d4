// Upload of an output file to the FlashAir card's CGI over WinInet.
//
// Each file costs two HTTP exchanges, each in an internet session of its own:
// a GET of "<card URL>?WRITEPROTECT=OFF&UPDIR=/ADDON" that must answer
// "SUCCESS", then a multipart/form-data POST of the file to the card URL.
// Everything runs synchronously on the program's one thread, so every request
// gets connect, send and receive time-outs: a card that accepts a connection
// and then never answers holds the program up for one time-out per request.
// Windows passes the time-outs of a session on to its connections and
// requests; Wine keeps only the connect time-out there, so they are set on
// every handle as well: the ones we open, and the ones InternetOpenUrlA opens
// for us, from the status callback that announces them.
//
// A reply that never came (the card closed the connection without a status
// line) is a failed request: Windows reports it as one, Wine hands back a
// request of status 0, so that status is taken as the same failure.
//
// A failure is shown in a message box: "FlashAir<...>[<error text>]". The
// format is kept as code page 932 text and converted alone to UTF-16, and the
// box is the wide one, so the Japanese reads correctly whatever the system's
// code page is.
#include "output/flashair.h"

#include <windows.h>
#include <wininet.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "output/card_http.h"
#include "output/upload_body.h"

namespace {

constexpr size_t kReplyCapacity = 16;
constexpr DWORD kDrainChunk = 256;
constexpr UINT kJapaneseCodePage = 932;

// "FlashAirとの通信に失敗しました[%s]" as code page 932 bytes.
const char kFailureFormat932[] =
    "FlashAir\x82\xc6\x82\xcc\x92\xca\x90M\x82\xc9\x8e\xb8\x94s\x82\xb5\x82\xdc\x82\xb5\x82\xbd[%s]";

// Owns one WinInet handle; closes it once.
class InternetHandle {
public:
    explicit InternetHandle(HINTERNET handle) : handle_(handle) {}
    ~InternetHandle()
    {
        if (handle_ != nullptr)
            InternetCloseHandle(handle_);
        handle_ = nullptr;
    }
    InternetHandle(const InternetHandle&) = delete;
    InternetHandle& operator=(const InternetHandle&) = delete;
    HINTERNET get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }

private:
    HINTERNET handle_;
};

// Called synchronously, with our context, as InternetOpenUrlA creates its
// connection and request: before the request is sent.
void CALLBACK OnCardStatus(HINTERNET, DWORD_PTR, DWORD status, void* information, DWORD length)
{
    // The new handle is the first field of an INTERNET_ASYNC_RESULT; Wine
    // gives only that field's length.
    if (status != INTERNET_STATUS_HANDLE_CREATED || information == nullptr || length < sizeof(DWORD_PTR))
        return;
    const auto* created = static_cast<const INTERNET_ASYNC_RESULT*>(information);
    SetCardTimeouts(reinterpret_cast<HINTERNET>(created->dwResult));
}

CardFailureReporter g_failureReporter = nullptr;

void ShowCardFailure(DWORD code)
{
    wchar_t errorText[kErrorTextCapacity];
    TakeCardErrorText(code, errorText);
    if (g_failureReporter) {
        g_failureReporter(errorText);
        return;
    }

    wchar_t format[64];
    if (MultiByteToWideChar(kJapaneseCodePage, MB_ERR_INVALID_CHARS, kFailureFormat932, -1, format, 64) == 0)
        lstrcpyW(format, L"FlashAir[%s]");  // no code page 932 on this system: the brackets still tell
    wchar_t message[1024];  // wsprintfW writes at most 1024 characters
    wsprintfW(message, format, errorText);

    wchar_t caption[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, caption, MAX_PATH);
    caption[MAX_PATH - 1] = L'\0';

    // Owned by the active window (the dialog while it is shown), so the
    // dialog waits for the box as it would for any modal box of its own.
    MessageBoxW(GetActiveWindow(), message, caption, MB_OK | MB_ICONWARNING);
}

CardFailure ReadReply(HINTERNET request, char* buffer, size_t capacity)
{
    size_t count = 0;
    while (count < capacity) {
        DWORD read = 0;
        if (!InternetReadFile(request, buffer + count, static_cast<DWORD>(capacity - count), &read))
            return LastCardFailure();
        if (read == 0)
            break;
        count += read;
    }
    if (count < capacity)
        buffer[count] = '\0';
    return CardFailure{};
}

CardFailure GetUrl(const char* url, char* buffer, size_t capacity)
{
    InternetHandle session(OpenCardSession());
    if (!session)
        return LastCardFailure();
    InternetSetStatusCallbackA(session.get(), OnCardStatus);
    InternetHandle request(InternetOpenUrlA(session.get(), url, nullptr, 0, INTERNET_FLAG_TRANSFER_ASCII, kCardContext));
    if (!request)
        return LastCardFailure();
    // Only whether a reply came counts here, not its status.
    if (CardStatusCode(request.get()) == 0)
        return CardFailure{true, ERROR_INTERNET_CONNECTION_ABORTED};
    return ReadReply(request.get(), buffer, capacity);
}

CardFailure Drain(HINTERNET request, char* buffer)
{
    for (;;) {
        DWORD read = 0;
        if (!InternetReadFile(request, buffer, kDrainChunk, &read))
            return LastCardFailure();
        if (read < kDrainChunk)
            return CardFailure{};
    }
}

CardFailure PostFile(const char* cardUrl, const char* name, const void* content, size_t length)
{
    InternetHandle session(OpenCardSession());
    if (!session)
        return LastCardFailure();

    CardAddress address;
    if (!SplitCardUrl(cardUrl, &address))
        return LastCardFailure();

    InternetHandle connection(InternetConnectA(session.get(), address.host, address.port, nullptr, nullptr,
                                               INTERNET_SERVICE_HTTP, 0, kCardContext));
    if (!connection)
        return LastCardFailure();
    SetCardTimeouts(connection.get());
    InternetHandle request(HttpOpenRequestA(connection.get(), "POST", address.path[0] != '\0' ? address.path : "/",
                                            "HTTP/1.0", nullptr, nullptr, INTERNET_FLAG_EXISTING_CONNECT,
                                            kCardContext));
    if (!request)
        return LastCardFailure();
    SetCardTimeouts(request.get());

    const size_t capacity = UploadBodyCapacity(std::strlen(name), length);
    std::unique_ptr<char[]> body(new (std::nothrow) char[capacity]);
    if (!body)
        return CardFailure{true, ERROR_NOT_ENOUGH_MEMORY};
    const size_t bodyLength = AssembleUploadBody(body.get(), capacity, name, content, length);
    if (bodyLength == 0)
        return CardFailure{true, ERROR_INSUFFICIENT_BUFFER};

    if (!HttpSendRequestA(request.get(), kUploadHeader, static_cast<DWORD>(kUploadHeaderLength), body.get(),
                          static_cast<DWORD>(bodyLength)))
        return LastCardFailure();

    // Any status counts as uploaded once the reply is drained; none at all
    // means the card dropped the request.
    if (CardStatusCode(request.get()) == 0)
        return CardFailure{true, ERROR_INTERNET_CONNECTION_ABORTED};
    return Drain(request.get(), body.get());
}

}  // namespace

bool UploadToCard(const char* cardUrl, const char* name, const void* content, size_t length, bool intoAddon,
                  bool showErrors)
{
    // The card URL holds at most 1023 characters (the settings buffer).
    char url[INTERNET_MAX_URL_LENGTH + 32];
    const int written = std::snprintf(url, sizeof url, "%s?WRITEPROTECT=OFF&UPDIR=/%s", cardUrl,
                                      intoAddon ? "ADDON" : "");
    if (written < 0 || static_cast<size_t>(written) >= sizeof url)
        return false;

    char reply[kReplyCapacity] = {};
    if (!GetUrlIntoBuffer(url, reply, sizeof reply, showErrors))
        return false;
    // Another reply is the card's refusal; the user is not told.
    if (!IsSuccessReply(reply, sizeof reply))
        return false;
    return PostMultipartFile(cardUrl, name, content, length);
}

bool GetUrlIntoBuffer(const char* url, char* buffer, size_t capacity, bool showErrors)
{
    // The handles are closed before a message box can hold the thread.
    const CardFailure failure = GetUrl(url, buffer, capacity);
    if (!failure.failed)
        return true;
    if (showErrors)
        ShowCardFailure(failure.code);
    return false;
}

bool PostMultipartFile(const char* cardUrl, const char* name, const void* content, size_t length)
{
    const CardFailure failure = PostFile(cardUrl, name, content, length);
    if (!failure.failed)
        return true;
    ShowCardFailure(failure.code);  // always: the card answered the directory request
    return false;
}

void SetCardFailureReporter(CardFailureReporter reporter)
{
    g_failureReporter = reporter;
}
