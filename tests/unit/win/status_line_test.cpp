// The status line: texts replace each other, a kept text stays before every
// later one for the rest of the run.
#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/status_line.h"

namespace {

// A STATIC control under the message-only parent HWND_MESSAGE, so the tests need neither a visible
// window nor a message loop. It carries the id kStatusControlId, and each test hands its parent to
// the context as the window, so the control can be found there by that id.
struct StatusControl {
    // For a WS_CHILD window the menu parameter holds the child's id, hence the cast of a number to
    // HMENU.
    HWND control = CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 0, 100, 10, HWND_MESSAGE,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(kStatusControlId)), nullptr, nullptr);
    // All the controls here share one parent and one id, so each must be gone before the next test
    // makes its own.
    ~StatusControl() { DestroyWindow(control); }
    std::wstring Text() const
    {
        // Room for 2047 characters and the terminator. The zeroed buffer gives an empty string if
        // the window text can't be read.
        wchar_t text[2048] = {};
        GetWindowTextW(control, text, 2048);
        return text;
    }
};

TEST(StatusLine, KeptTextsStayBeforeEveryLaterText)
{
    struct Step {
        bool keep;
        const wchar_t* text;
        const wchar_t* line;  // the status line afterwards
    };
    // The steps share one context, so each expected line depends on the steps before it and their
    // order matters. A kept text drops the passing one: the sixth step removes "Card not
    // answering". Keeping "Bad value" again in the seventh must not add it twice.
    const std::vector<Step> steps = {
        {false, L"Card: 30 frames/s", L"Card: 30 frames/s"},
        {false, L"Card: 29 frames/s", L"Card: 29 frames/s"},
        {true, L"Recording folder not found: nothing is recorded!", L"Recording folder not found: nothing is recorded!"},
        {false, L"Card: 30 frames/s", L"Recording folder not found: nothing is recorded! | Card: 30 frames/s"},
        {false, L"Card not answering, trying again [x]",
         L"Recording folder not found: nothing is recorded! | Card not answering, trying again [x]"},
        {true, L"Bad value", L"Recording folder not found: nothing is recorded! | Bad value"},
        {true, L"Bad value", L"Recording folder not found: nothing is recorded! | Bad value"},
        {false, L"Card: 1 frame/s", L"Recording folder not found: nothing is recorded! | Bad value | Card: 1 frame/s"},
    };
    StatusControl status;
    // Without a control each later comparison would fail for the wrong reason, so the test stops
    // here.
    ASSERT_NE(status.control, nullptr);
    AppContext context;
    context.window = GetAncestor(status.control, GA_PARENT);
    for (const Step& step : steps) {
        if (step.keep)
            KeepStatus(context, step.text);
        else
            ShowStatus(context, step.text);
        EXPECT_EQ(status.Text(), step.line) << (step.keep ? "kept " : "shown ") << std::wstring(step.text).c_str();
    }
}

// With RECONNECT: while no sensor tracks, the line starts with why, ahead of
// the kept texts and of a passing text that comes later.
TEST(StatusLine, TheSensorsAbsenceComesFirstUntilItIsCleared)
{
    struct Step {
        int kind;  // 0 shown, 1 kept, 2 the sensor's
        const wchar_t* text;
        const wchar_t* line;  // the status line afterwards
    };
    const wchar_t kGone[] = L"No ready Kinect found! The sensor is not connected: looking again every second";
    // An empty sensor text clears only the sensor's part, so "Bad value" is left. The last step
    // shows that a new sensor text drops the passing "Kinect found: tracking" but not the kept
    // text.
    const std::vector<Step> steps = {
        {0, L"Card: 30 frames/s", L"Card: 30 frames/s"},
        {2, kGone, kGone},
        {0, L"Card: 0 frames/s", L"No ready Kinect found! The sensor is not connected: looking again every second | "
                                 L"Card: 0 frames/s"},
        {1, L"Bad value", L"No ready Kinect found! The sensor is not connected: looking again every second | Bad value"},
        {2, L"", L"Bad value"},
        {0, L"Kinect found: tracking", L"Bad value | Kinect found: tracking"},
        {2, kGone, L"No ready Kinect found! The sensor is not connected: looking again every second | Bad value"},
    };
    StatusControl status;
    ASSERT_NE(status.control, nullptr);
    AppContext context;
    context.window = GetAncestor(status.control, GA_PARENT);
    for (const Step& step : steps) {
        if (step.kind == 0)
            ShowStatus(context, step.text);
        else if (step.kind == 1)
            KeepStatus(context, step.text);
        else
            ShowSensorStatus(context, step.text);
        EXPECT_EQ(status.Text(), step.line) << step.kind << " " << std::wstring(step.text).c_str();
    }
}

TEST(StatusLine, TheRobotsTextComesLastBesideTheCardsWords)
{
    // Columns: 'k' kept, 's' shown, 'r' the robot's text; the line after.
    struct Step {
        char kind;
        const wchar_t* text;
        const wchar_t* line;
    };
    // The robot's text has a place of its own: a new one replaces the old one there, and neither a
    // shown nor a kept text removes it. In the fourth step "Bad value" drops the card's text while
    // the robot's stays.
    const std::vector<Step> steps = {
        {'r', L"Robot: 0 frames/s", L"Robot: 0 frames/s"},
        {'s', L"Card: 30 frames/s", L"Card: 30 frames/s | Robot: 0 frames/s"},
        {'r', L"Robot: 30 frames/s, 14 ms after the sensor", L"Card: 30 frames/s | Robot: 30 frames/s, 14 ms after the sensor"},
        {'k', L"Bad value", L"Bad value | Robot: 30 frames/s, 14 ms after the sensor"},
        {'s', L"Card: 29 frames/s", L"Bad value | Card: 29 frames/s | Robot: 30 frames/s, 14 ms after the sensor"},
    };
    StatusControl status;
    ASSERT_NE(status.control, nullptr);
    AppContext context;
    context.window = GetAncestor(status.control, GA_PARENT);
    for (const Step& step : steps) {
        if (step.kind == 'k')
            KeepStatus(context, step.text);
        else if (step.kind == 's')
            ShowStatus(context, step.text);
        else
            ShowRobotStatus(context, step.text);
        EXPECT_EQ(status.Text(), step.line) << step.kind << " " << std::wstring(step.text).c_str();
    }
}

TEST(StatusLine, LongTextsAreCutNotOverrunAndNoWindowHoldsThemOnly)
{
    AppContext context;  // no window, as in dantrel-play
    // Must be longer than kStatusTextLength - 1 characters, or nothing would be cut and the checks
    // below would fail.
    const std::wstring longText(3000, L'x');
    KeepStatus(context, longText.c_str());
    KeepStatus(context, L"second");
    ShowStatus(context, longText.c_str());
    // The terminator takes this last place, which leaves kStatusTextLength - 1 characters for the
    // text.
    EXPECT_EQ(context.keptStatus[kStatusTextLength - 1], L'\0');
    // Equal to the first text alone, so "second" found no room and changed nothing.
    EXPECT_EQ(std::wstring(context.keptStatus), std::wstring(kStatusTextLength - 1, L'x'));
    // The passing text is held apart from the kept ones: a full keptStatus does not shorten it.
    EXPECT_EQ(std::wstring(context.shownStatus), std::wstring(kStatusTextLength - 1, L'x'));
}

}  // namespace
