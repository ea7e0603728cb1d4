// The dialog procedure before the dialog has initialised.
#include <gtest/gtest.h>

#include "app/app_shell.h"

namespace {

// Calls the shell's functions when nothing has been set up: the dialog procedure on a plain window
// that never got WM_INITDIALOG, and the teardown on a context that was only constructed.
TEST(DialogProcedure, MessagesBeforeInitDialogAreAnsweredWithZeroAndNotHandled)
{
    WNDCLASSW windowClass = {};
    // The window keeps the default procedure, so DialogProcedure sees only the messages passed to
    // it by hand below.
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"DantrelShellTestWindow";
    RegisterClassW(&windowClass);
    HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                  windowClass.hInstance, nullptr);
    ASSERT_NE(window, nullptr) << "CreateWindowExW failed: " << GetLastError();
    EXPECT_EQ(DialogProcedure(window, WM_COMMAND, MAKEWPARAM(kSeatedCheckBoxId, BN_CLICKED), 0), 0);
    EXPECT_EQ(DialogProcedure(window, WM_CLOSE, 0, 0), 0);
    EXPECT_TRUE(IsWindow(window)) << "WM_CLOSE before WM_INITDIALOG destroyed the window";
    EXPECT_EQ(DialogProcedure(window, WM_DESTROY, 0, 0), 0);
    MSG message;
    // PM_REMOVE also takes a wrongly posted WM_QUIT out of this thread's queue.
    EXPECT_FALSE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "WM_DESTROY posted WM_QUIT";
    DestroyWindow(window);
}

TEST(TeardownAppContext, AContextThatNeverInitialisedIsTornDownSafely)
{
    AppContext context;
    TeardownAppContext(context);
    // The second call checks that teardown can be repeated on the same context.
    TeardownAppContext(context);
    EXPECT_EQ(context.sensor, nullptr);
    EXPECT_EQ(context.d2dFactory, nullptr);
    EXPECT_EQ(context.skeletonEvent, INVALID_HANDLE_VALUE);
}

}  // namespace
