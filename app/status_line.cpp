/*
 * Joins four texts held in AppContext into the one line of the status control. The entry points
 * update these buffers first, then rebuild the line from the non-empty ones in a fixed order.
 * ShowStatus sends its text directly when the other three are empty.
 */
#include "app/status_line.h"

#include <cwchar>
#include <initializer_list>

namespace {

const wchar_t kSeparator[] = L" | ";

// Appends text to line (capacity characters with the zero), cut short
// rather than overrun.
void Append(wchar_t* line, size_t capacity, const wchar_t* text)
{
    const size_t used = std::wcslen(line);
    // The limit of lstrcpynW includes the zero, so with a single place left there is no room for a
    // character.
    if (used + 1 < capacity)
        lstrcpynW(line + used, text, static_cast<int>(capacity - used));
}

void Refresh(const AppContext& context)
{
    if (!context.window)
        return;
    // Holds all four parts at full length: 4 * 511 characters, three separators of 3 and the zero
    // take 2054 of the 2060 places.
    wchar_t line[kStatusTextLength * 4 + 12] = {};
    const size_t capacity = sizeof line / sizeof line[0];
    for (const wchar_t* part : {context.sensorStatus, context.keptStatus, context.shownStatus, context.robotStatus}) {
        if (part[0] == L'\0')
            continue;
        if (line[0] != L'\0')
            Append(line, capacity, kSeparator);
        Append(line, capacity, part);
    }
    SendDlgItemMessageW(context.window, kStatusControlId, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(line));
}

}  // namespace

void ShowStatus(AppContext& context, const wchar_t* text)
{
    lstrcpynW(context.shownStatus, text, kStatusTextLength);
    if (context.keptStatus[0] == L'\0' && context.sensorStatus[0] == L'\0' && context.robotStatus[0] == L'\0') {
        // The text itself, exactly as without anything kept.
        if (context.window)
            SendDlgItemMessageW(context.window, kStatusControlId, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
        return;
    }
    Refresh(context);
}

void ShowSensorStatus(AppContext& context, const wchar_t* text)
{
    lstrcpynW(context.sensorStatus, text, kStatusTextLength);
    context.shownStatus[0] = L'\0';
    Refresh(context);
}

void KeepStatus(AppContext& context, const wchar_t* text)
{
    // A substring search: a text that is merely part of what is kept also counts as kept, and an
    // empty text adds nothing.
    if (std::wcsstr(context.keptStatus, text) == nullptr) {
        if (context.keptStatus[0] != L'\0')
            Append(context.keptStatus, kStatusTextLength, kSeparator);
        Append(context.keptStatus, kStatusTextLength, text);
    }
    // The kept text is the news now; an older passing text goes.
    context.shownStatus[0] = L'\0';
    Refresh(context);
}

void ShowRobotStatus(AppContext& context, const wchar_t* text)
{
    lstrcpynW(context.robotStatus, text, kStatusTextLength);
    Refresh(context);
}
