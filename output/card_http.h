// WinInet pieces shared by the two ways of talking to the card: the upload
// of today (output/flashair.cpp, two fresh exchanges per file) and the kept
// connection of the delivery thread (output/card_connection.cpp).
#pragma once

#include <windows.h>
#include <wininet.h>

#include <cstddef>

#include "output/upload_body.h"

constexpr DWORD_PTR kCardContext = 1;
constexpr DWORD kCardTimeoutMs = 5000;  // connect, send and receive, per request

// Outcome of one request: failed, with the platform's error code.
struct CardFailure {
    bool failed = false;
    DWORD code = 0;
};

CardFailure LastCardFailure();

// Sets the connect, send and receive time-outs on a handle; a time-out that
// cannot be set is no failure.
void SetCardTimeouts(HINTERNET handle);

// A session with no agent name of ours, the system's configured access and
// synchronous operation, with the time-outs set; null on failure.
HINTERNET OpenCardSession();

// 0 when the request has no status line: no reply arrived.
DWORD CardStatusCode(HINTERNET request);

// Server, port and path of the card URL. False when it cannot be split.
struct CardAddress {
    char host[INTERNET_MAX_HOST_NAME_LENGTH] = {};
    char path[INTERNET_MAX_PATH_LENGTH] = {};
    INTERNET_PORT port = 0;
};
bool SplitCardUrl(const char* cardUrl, CardAddress* address);

// The platform's text for a failure code, trimmed of its line break; WinInet
// keeps its own texts in wininet.dll's message table.
void TakeCardErrorText(DWORD code, wchar_t (&text)[kErrorTextCapacity]);
