// dantrel-play's console: stopping on Ctrl+C or a console close, and the
// lines it prints (progress, failures).
#pragma once

#include <windows.h>

#include <string>

// Installs the console control handler. A Ctrl+C, Ctrl+Break or a close of
// the console sets the stop event; for a close (after which the system ends
// the process once the handler returns) the handler also waits, bounded,
// until FinishStopHandling says the main thread has reset the markers.
bool InstallStopHandler();

// Signalled once a stop was asked for.
HANDLE StopEvent();
bool StopRequested();

// The main thread is done with the reset; a waiting handler may return.
void FinishStopHandling();

// The progress line, rewritten in place ("\r"), a few times a second.
void PrintProgress(const std::string& line);

// A line of its own, below the progress line.
void PrintLine(const std::string& line);

// Wide text as UTF-8.
std::string Utf8(const wchar_t* text);
