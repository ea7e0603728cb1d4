#include "tools/play/play_console.h"

#include <cstdio>

namespace {

// Owned by the process for its whole life: the handler may run on a thread
// of its own at any moment, so the events are never closed.
HANDLE g_stopEvent = nullptr;
HANDLE g_doneEvent = nullptr;
// The system ends the process some seconds after a close; the reset takes
// one second and two deliveries.
constexpr DWORD kCloseWaitMs = 20000;

bool g_progressShown = false;

BOOL WINAPI OnConsoleControl(DWORD type)
{
    SetEvent(g_stopEvent);
    if (type == CTRL_C_EVENT || type == CTRL_BREAK_EVENT)
        return TRUE;  // the process goes on; the main thread resets and exits
    // Close, log-off, shut-down: returning ends the process, so wait for
    // the main thread to deliver the reset first.
    WaitForSingleObject(g_doneEvent, kCloseWaitMs);
    return TRUE;
}

}  // namespace

bool InstallStopHandler()
{
    g_stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    g_doneEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!g_stopEvent || !g_doneEvent)
        return false;
    return SetConsoleCtrlHandler(OnConsoleControl, TRUE) != 0;
}

HANDLE StopEvent()
{
    return g_stopEvent;
}

bool StopRequested()
{
    return g_stopEvent && WaitForSingleObject(g_stopEvent, 0) == WAIT_OBJECT_0;
}

void FinishStopHandling()
{
    if (g_doneEvent)
        SetEvent(g_doneEvent);
}

void PrintProgress(const std::string& line)
{
    std::fprintf(stdout, "\r%s", line.c_str());
    std::fflush(stdout);
    g_progressShown = true;
}

void PrintLine(const std::string& line)
{
    std::fprintf(stdout, "%s%s\n", g_progressShown ? "\n" : "", line.c_str());
    std::fflush(stdout);
    g_progressShown = false;
}

std::string Utf8(const wchar_t* text)
{
    int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1)
        return std::string();
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], size, nullptr, nullptr);
    out.resize(static_cast<size_t>(size - 1));
    return out;
}
