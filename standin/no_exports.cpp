// A Kinect10.dll without the runtime's exports, for the test that a library
// of that name without ordinals 5 and 6 counts as no sensor runtime.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, void*)
{
    return TRUE;
}
