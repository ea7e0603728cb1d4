// Entry point: one AppContext for the whole run.
#include "app/app_shell.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand)
{
    AppContext context;
    int exitCode = RunMessageLoop(context, instance, showCommand);
    TeardownAppContext(context);
    return exitCode;
}
