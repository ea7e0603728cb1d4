/*
 * Wraps WinInet calls and message lookup without keeping state: functions hand back a handle, a
 * number or a flag, and LastCardFailure must run before another API call replaces the thread's
 * error code.
 */
#include "output/card_http.h"

CardFailure LastCardFailure()
{
    return CardFailure{true, GetLastError()};
}

void SetCardTimeouts(HINTERNET handle)
{
    const DWORD options[] = {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT,
                             INTERNET_OPTION_RECEIVE_TIMEOUT};
    for (DWORD option : options) {
        DWORD value = kCardTimeoutMs;
        InternetSetOptionA(handle, option, &value, sizeof value);
    }
}

HINTERNET OpenCardSession()
{
    HINTERNET session = InternetOpenA(nullptr, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    // A null session skips this call, leaving InternetOpenA's error code for the caller to read.
    if (session != nullptr)
        SetCardTimeouts(session);
    return session;
}

DWORD CardStatusCode(HINTERNET request)
{
    DWORD status = 0;
    DWORD size = sizeof status;
    // The number flag makes WinInet write a DWORD instead of digits as text.
    if (!HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr))
        return 0;
    return status;
}

bool SplitCardUrl(const char* cardUrl, CardAddress* address)
{
    URL_COMPONENTSA parts = {};
    parts.dwStructSize = sizeof parts;
    parts.lpszHostName = address->host;
    parts.dwHostNameLength = sizeof address->host;
    parts.lpszUrlPath = address->path;
    parts.dwUrlPathLength = sizeof address->path;
    if (!InternetCrackUrlA(cardUrl, 0, 0, &parts))
        return false;
    address->port = parts.nPort;
    return true;
}

void TakeCardErrorText(DWORD code, wchar_t (&text)[kErrorTextCapacity])
{
    DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    HMODULE wininet = nullptr;
    // Code 12002 searches wininet.dll first, then the system table; code 5 searches only the
    // latter.
    if (code >= INTERNET_ERROR_BASE && code <= INTERNET_ERROR_LAST) {
        wininet = GetModuleHandleW(L"wininet.dll");
        if (wininet != nullptr)
            flags |= FORMAT_MESSAGE_FROM_HMODULE;
    }
    // Stays null if no text is found; otherwise the system allocates the buffer, hence LocalFree.
    wchar_t* message = nullptr;
    FormatMessageW(flags, wininet, code, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
    TrimErrorText(text, kErrorTextCapacity, message);
    if (message != nullptr)
        LocalFree(message);
}
