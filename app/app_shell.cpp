// One thread does everything: the loop sleeps until window input arrives or
// the sensor signals skeletonEvent, handles at most one skeleton frame per
// wake-up, then empties the message queue.
#include "app/app_shell.h"

#include "app/rest_timer.h"
#include "app/status_line.h"
#include "output/delivery_link.h"
#include "output/robot_served.h"
#include "output/settings.h"
#include "sensor/sensor_session.h"
#include "sensor/sensor_watch.h"
#include "sensor/session_recorder.h"
#include "view/skeleton_view.h"

namespace {

const wchar_t kDialogClassName[] = L"DantrelAppDlgWndClass";

void OnInitDialog(HWND window, AppContext& context)
{
    context.window = window;
    LoadSettings(context);
    if (context.seatedMode)
        SendMessageW(GetDlgItem(window, kSeatedCheckBoxId), BM_SETCHECK, BST_CHECKED, 0);
    // A failed factory leaves d2dFactory null; the view then draws nothing.
    D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, __uuidof(ID2D1Factory), nullptr,
                      reinterpret_cast<void**>(&context.d2dFactory));
    OpenSensorSession(context);
    StartRestTimer(context);
    // With the robot panel, the status line tells once a second how fast and
    // how late the robot is served; the timer goes with the window.
    if (context.robotPanel)
        SetTimer(window, kRobotServedTimerId, kRobotServedPeriodMs, nullptr);
}

void OnSeatedToggle(AppContext& context)
{
    // The check box toggles its own mark (BS_AUTOCHECKBOX).
    context.seatedMode = !context.seatedMode;
    if (context.sensor)
        EnableSkeletonTrackingForMode(context);
}

// The delivery thread's newest status text, into the status line.
void ShowLinkStatus(AppContext& context)
{
    wchar_t text[320];
    if (TakeLinkStatus(context, text, sizeof text / sizeof text[0]))
        ShowStatus(context, text);
}

}  // namespace

INT_PTR CALLBACK DialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG)
        SetWindowLongPtrW(window, GWLP_USERDATA, lParam);
    AppContext* context = reinterpret_cast<AppContext*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!context)
        return 0;  // messages before WM_INITDIALOG

    switch (message) {
    case WM_INITDIALOG:
        OnInitDialog(window, *context);
        break;
    case WM_COMMAND:
        // IDOK and IDCANCEL (Enter and Esc) are ignored with the rest.
        if (LOWORD(wParam) == kSeatedCheckBoxId && HIWORD(wParam) == BN_CLICKED)
            OnSeatedToggle(*context);
        break;
    case kLinkStatusMessage:
        ShowLinkStatus(*context);
        break;
    case kSensorWatchMessage:
        OnSensorWatchMessage(*context, wParam);
        break;
    case WM_TIMER:
        if (wParam == kRestTimerId)
            OnRestTimer(*context);
        else if (wParam == kRobotServedTimerId)
            ShowRobotServed(*context);
        break;
    case WM_CLOSE:
        DestroyWindow(window);
        break;
    case WM_DESTROY:
        StopRestTimer(*context);
        PostQuitMessage(0);
        break;
    }
    return 0;
}

int RunMessageLoop(AppContext& context, HINSTANCE instance, int showCommand)
{
    WNDCLASSW windowClass = {};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = DefDlgProcW;
    windowClass.cbClsExtra = 0;
    windowClass.cbWndExtra = DLGWINDOWEXTRA;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(kIconGroupId));
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = nullptr;
    windowClass.lpszMenuName = nullptr;
    windowClass.lpszClassName = kDialogClassName;
    if (!RegisterClassW(&windowClass))
        return 0;

    HWND dialog = CreateDialogParamW(instance, MAKEINTRESOURCEW(kDialogTemplateId), nullptr, DialogProcedure,
                                     reinterpret_cast<LPARAM>(&context));
    // Without a dialog nothing could ever end the loop, so there is none.
    if (!dialog)
        return 0;
    ShowWindow(dialog, showCommand);

    MSG message = {};
    while (message.message != WM_QUIT) {
        HANDLE skeletonEvent = context.skeletonEvent;
        MsgWaitForMultipleObjects(1, &skeletonEvent, FALSE, INFINITE, QS_ALLINPUT);

        if (context.sensor && WaitForSingleObject(context.skeletonEvent, 0) == WAIT_OBJECT_0)
            ProcessSkeletonFrame(context);

        MSG next;
        while (PeekMessageW(&next, nullptr, 0, 0, PM_REMOVE)) {
            message = next;
            if (message.message == WM_QUIT)
                break;
            if (!IsDialogMessageW(dialog, &message)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
        }
    }
    return static_cast<int>(message.wParam);
}

void TeardownAppContext(AppContext& context)
{
    StopSensorWatch(context);
    if (context.sensor)
        ShutdownSensor(context);
    CloseSessionRecording(context);
    if (context.skeletonEvent && context.skeletonEvent != INVALID_HANDLE_VALUE) {
        CloseHandle(context.skeletonEvent);
        context.skeletonEvent = INVALID_HANDLE_VALUE;
    }
    DiscardRenderResources(context);
    if (context.d2dFactory) {
        context.d2dFactory->Release();
        context.d2dFactory = nullptr;
    }
    if (context.sensor)
        ReleaseSensor(context);
    // The window is gone: the delivery thread sends what it holds (2 s at
    // most) and stops, so that the run markers are reset on this thread.
    StopDeliveryLink(context);
    // A dialog that never initialised never read the settings: saving would
    // overwrite the user's file with defaults, so nothing is saved or reset.
    if (context.window)
        SaveSettings(context);
}
