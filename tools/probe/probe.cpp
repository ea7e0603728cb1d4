// dantrel-probe: a small console program run under the same Wine prefix as
// Dantrel.exe, so that end-to-end tests can read what a person would see
// (captions, control texts, check marks, message boxes) and act on windows.
// Every command prints one JSON object on standard output.
//
//   dantrel-probe window [--wait MS]    the Dantrel dialog and its controls
//   dantrel-probe boxes [--wait MS]     open message boxes (#32770, not Dantrel)
//   dantrel-probe close                 WM_SYSCOMMAND SC_CLOSE, as the close button
//   dantrel-probe post HWND MSG WPARAM LPARAM
//   dantrel-probe click-button HWND ID  BM_CLICK on a dialog button
//   dantrel-probe ping --for MS [--every MS]
//                                       WM_NULL to the dialog every MS (default 50)
//                                       for MS: how long the answers took
//
// Exit status 0 when the object was found, 1 when not, 2 on bad usage.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

namespace {

// The only key FindDialog searches by, whatever the caption says. It must equal the class the
// dialog is registered under, or window, close and ping all report that nothing was found.
const wchar_t kDialogClass[] = L"DantrelAppDlgWndClass";

// Converts in two calls: the first has no output buffer and only returns the number of bytes
// needed, the second fills a string of that size. The text's length is passed explicitly, so the
// count includes no terminator and none ends up inside the result.
std::string Utf8(const std::wstring& text)
{
    // WideCharToMultiByte fails on a length of 0, so empty text never reaches it.
    if (text.empty())
        return std::string();
    int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &out[0], size, nullptr, nullptr);
    return out;
}

std::string Json(const std::wstring& text)
{
    std::string in = Utf8(text);
    std::string out = "\"";
    // The bytes must be unsigned here: as negative chars, those from 0x80 up would pass the test
    // for control characters and be escaped.
    for (unsigned char c : in) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::wstring WindowText(HWND window)
{
    // Zeroed, so a window that gives no answer within the 2 seconds reads as empty text. Text
    // longer than 1023 characters is cut to fit.
    wchar_t buffer[1024] = {};
    // WM_GETTEXT works across processes for standard windows.
    SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(buffer), SMTO_ABORTIFHUNG, 2000, nullptr);
    return buffer;
}

std::wstring ClassName(HWND window)
{
    wchar_t buffer[256] = {};
    GetClassNameW(window, buffer, 256);
    return buffer;
}

std::string Rect(const RECT& r)
{
    char buf[128];
    std::snprintf(buf, sizeof buf, "[%ld, %ld, %ld, %ld]", r.left, r.top, r.right, r.bottom);
    return buf;
}

// Quoted, because JSON has no hexadecimal numbers. Only the low 32 bits are printed, which is
// enough for a window handle even in a 64-bit process; 0x1a2b gives "0x00001a2b", a form
// ParseWindow reads back.
std::string Hex(UINT_PTR value)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "\"0x%08lx\"", static_cast<unsigned long>(value));
    return buf;
}

// Returns the members without the enclosing braces, so that callers can put their own members
// before or after them in the same object.
std::string Describe(HWND window)
{
    RECT windowRect = {}, clientRect = {};
    GetWindowRect(window, &windowRect);
    GetClientRect(window, &clientRect);
    // The client area's own corner is always (0, 0), so its place on the screen comes from
    // converting that point. For the same reason clientRect's right and bottom serve directly as
    // width and height.
    POINT origin = {0, 0};
    ClientToScreen(window, &origin);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    std::string out = "\"hwnd\": " + Hex(reinterpret_cast<UINT_PTR>(window));
    out += ", \"class\": " + Json(ClassName(window));
    out += ", \"text\": " + Json(WindowText(window));
    out += ", \"style\": " + Hex(static_cast<UINT_PTR>(GetWindowLongW(window, GWL_STYLE)));
    out += ", \"exstyle\": " + Hex(static_cast<UINT_PTR>(GetWindowLongW(window, GWL_EXSTYLE)));
    out += ", \"visible\": " + std::string(IsWindowVisible(window) ? "true" : "false");
    out += ", \"window_rect\": " + Rect(windowRect);
    out += ", \"client_size\": [" + std::to_string(clientRect.right) + ", " + std::to_string(clientRect.bottom) + "]";
    out += ", \"client_origin\": [" + std::to_string(origin.x) + ", " + std::to_string(origin.y) + "]";
    out += ", \"pid\": " + std::to_string(pid);
    return out;
}

BOOL CALLBACK CollectChild(HWND child, LPARAM param)
{
    auto* list = reinterpret_cast<std::vector<HWND>*>(param);
    list->push_back(child);
    return TRUE;
}

std::string DescribeWithControls(HWND window)
{
    std::vector<HWND> children;
    EnumChildWindows(window, CollectChild, reinterpret_cast<LPARAM>(&children));
    std::string out = "{" + Describe(window) + ", \"controls\": [";
    bool first = true;
    for (HWND child : children) {
        // EnumChildWindows also visits the children of children, such as the edit field inside a
        // combo box. Only the window's direct children are listed as its controls.
        if (GetParent(child) != window)
            continue;
        if (!first)
            out += ", ";
        first = false;
        int id = GetDlgCtrlID(child);
        if (id == 0xFFFF)
            id = -1;  // a 16-bit -1
        // Every control is asked, whatever its class. The value stays 0 when the control does not
        // answer in time.
        LRESULT check = 0;
        SendMessageTimeoutW(child, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 2000, reinterpret_cast<PDWORD_PTR>(&check));
        out += "{\"id\": " + std::to_string(id) + ", " + Describe(child);
        out += ", \"check\": " + std::to_string(static_cast<long>(check)) + "}";
    }
    return out + "]}";
}

struct BoxSearch {
    std::vector<HWND> boxes;
};

// Runs for each top-level window. It returns TRUE even after a match, since FALSE would end the
// enumeration and hide further boxes.
BOOL CALLBACK CollectBox(HWND window, LPARAM param)
{
    auto* search = reinterpret_cast<BoxSearch*>(param);
    if (ClassName(window) == L"#32770" && IsWindowVisible(window))
        search->boxes.push_back(window);
    return TRUE;
}

std::string DescribeBox(HWND box)
{
    // The message text is the static control 0xFFFF of a message box.
    HWND textControl = GetDlgItem(box, 0xFFFF);
    std::vector<HWND> children;
    EnumChildWindows(box, CollectChild, reinterpret_cast<LPARAM>(&children));
    std::string out = "{" + Describe(box) + ", \"message\": " + Json(textControl ? WindowText(textControl) : L"");
    out += ", \"buttons\": [";
    bool first = true;
    for (HWND child : children) {
        if (ClassName(child) != L"Button")
            continue;
        if (!first)
            out += ", ";
        first = false;
        RECT r;
        GetWindowRect(child, &r);
        out += "{\"id\": " + std::to_string(GetDlgCtrlID(child)) + ", \"text\": " + Json(WindowText(child)) +
               ", \"window_rect\": " + Rect(r) + "}";
    }
    out += "], \"icon\": " + std::string(FindWindowExW(box, nullptr, L"Static", nullptr) ? "true" : "false");
    return out + "}";
}

HWND FindDialog() { return FindWindowW(kDialogClass, nullptr); }

int WaitArgument(int argc, wchar_t** argv)
{
    for (int i = 2; i + 1 < argc; ++i)
        if (std::wcscmp(argv[i], L"--wait") == 0)
            return _wtoi(argv[i + 1]);
    return 0;
}

// Looks for the dialog about every 50 ms until it appears or waitMs has passed. The search comes
// before the time check, so a wait of 0 still makes one attempt.
int CommandWindow(int waitMs)
{
    DWORD start = GetTickCount();
    for (;;) {
        HWND dialog = FindDialog();
        if (dialog) {
            std::printf("%s\n", DescribeWithControls(dialog).c_str());
            return 0;
        }
        // The unsigned difference stays right when the tick count wraps to 0: from 0xFFFFFFF0 to
        // 0x10 it gives 32 ms.
        if (GetTickCount() - start >= static_cast<DWORD>(waitMs))
            break;
        Sleep(50);
    }
    std::printf("{\"found\": false}\n");
    return 1;
}

int CommandBoxes(int waitMs)
{
    DWORD start = GetTickCount();
    for (;;) {
        BoxSearch search;
        EnumWindows(CollectBox, reinterpret_cast<LPARAM>(&search));
        // Printing happens on success and on timeout alike, so after a fruitless wait the output
        // is an empty list with status 1.
        if (!search.boxes.empty() || GetTickCount() - start >= static_cast<DWORD>(waitMs)) {
            std::string out = "{\"boxes\": [";
            for (size_t i = 0; i < search.boxes.size(); ++i)
                out += (i ? ", " : "") + DescribeBox(search.boxes[i]);
            std::printf("%s]}\n", out.c_str());
            return search.boxes.empty() ? 1 : 0;
        }
        Sleep(50);
    }
}

int NamedArgument(int argc, wchar_t** argv, const wchar_t* name, int fallback)
{
    for (int i = 2; i + 1 < argc; ++i)
        if (std::wcscmp(argv[i], name) == 0)
            return _wtoi(argv[i + 1]);
    return fallback;
}

// Sends WM_NULL to the dialog and waits for each answer, as a window
// manager does to see whether a program still answers.
int CommandPing(int forMs, int everyMs)
{
    // Looked up once. If the dialog closes during the run, the remaining sends fail and are
    // counted in failed.
    HWND dialog = FindDialog();
    if (!dialog) {
        std::printf("{\"found\": false}\n");
        return 1;
    }
    LARGE_INTEGER frequency, start;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    auto elapsedMs = [&]() {
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        return 1000.0 * static_cast<double>(now.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
    };
    int pings = 0, failed = 0, over250 = 0;
    double longest = 0.0;
    while (elapsedMs() < forMs) {
        const double sent = elapsedMs();
        DWORD_PTR result = 0;
        // SMTO_NORMAL keeps waiting for a window that the system considers hung, up to 10 seconds,
        // so that a long stall is measured instead of cut short.
        if (!SendMessageTimeoutW(dialog, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &result))
            ++failed;
        const double took = elapsedMs() - sent;
        ++pings;
        if (took > longest)
            longest = took;
        if (took > 250.0)
            ++over250;
        // The pause follows the answer, so pings are everyMs plus the answer time apart: 1000 ms
        // at 50 ms gives about 20 pings at most.
        Sleep(static_cast<DWORD>(everyMs));
    }
    std::printf("{\"found\": true, \"pings\": %d, \"failed\": %d, \"over_250_ms\": %d, \"longest_ms\": %.1f}\n",
                pings, failed, over250, longest);
    return 0;
}

// Base 0 accepts both decimal and 0x-prefixed handles.
HWND ParseWindow(const wchar_t* text) { return reinterpret_cast<HWND>(static_cast<UINT_PTR>(wcstoul(text, nullptr, 0))); }

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: dantrel-probe window|boxes|close|post|click-button ...\n");
        return 2;
    }
    std::wstring command = argv[1];
    if (command == L"window")
        return CommandWindow(WaitArgument(argc, argv));
    if (command == L"boxes")
        return CommandBoxes(WaitArgument(argc, argv));
    if (command == L"ping")
        return CommandPing(NamedArgument(argc, argv, L"--for", 1000), NamedArgument(argc, argv, L"--every", 50));
    if (command == L"close") {
        HWND dialog = FindDialog();
        if (!dialog) {
            std::printf("{\"found\": false}\n");
            return 1;
        }
        // Posted, not sent: the probe returns at once even if closing makes the dialog open a
        // message box and wait in it.
        PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
        std::printf("{\"found\": true}\n");
        return 0;
    }
    // A wrong number of arguments skips this branch and reaches the usage error at the end, with
    // status 2.
    if (command == L"post" && argc == 6) {
        BOOL ok = PostMessageW(ParseWindow(argv[2]), static_cast<UINT>(wcstoul(argv[3], nullptr, 0)),
                               static_cast<WPARAM>(wcstoul(argv[4], nullptr, 0)),
                               static_cast<LPARAM>(wcstoul(argv[5], nullptr, 0)));
        std::printf("{\"posted\": %s}\n", ok ? "true" : "false");
        return ok ? 0 : 1;
    }
    if (command == L"click-button" && argc == 4) {
        HWND button = GetDlgItem(ParseWindow(argv[2]), _wtoi(argv[3]));
        if (!button) {
            std::printf("{\"found\": false}\n");
            return 1;
        }
        // Sending BM_CLICK would block the probe until the button's handler returns, which may be
        // only after another modal box is closed.
        PostMessageW(button, BM_CLICK, 0, 0);
        std::printf("{\"found\": true}\n");
        return 0;
    }
    std::fprintf(stderr, "dantrel-probe: unknown command or arguments\n");
    return 2;
}
