// The application shell: the message loop that also waits for the sensor,
// the dialog procedure with the start-up sequence and the seated toggle,
// and the teardown order.
#pragma once

#include "app/app_context.h"

// Registers the dialog class, creates and shows dialog 110 and runs the
// loop. Returns the wParam of WM_QUIT, or 0 when the class or the dialog
// cannot be created.
int RunMessageLoop(AppContext& context, HINSTANCE instance, int showCommand);

INT_PTR CALLBACK DialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Shuts down and releases everything the run holds, then saves the settings.
void TeardownAppContext(AppContext& context);
