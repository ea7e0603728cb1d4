// Placeholder until the sensor session lands: no sensor is ever found.
#include "sensor/sensor_session.h"

HRESULT CreateFirstConnectedSensor(AppContext& context)
{
    SendDlgItemMessageW(context.window, kStatusControlId, WM_SETTEXT, 0,
                        reinterpret_cast<LPARAM>(L"No ready Kinect found!"));
    return E_FAIL;
}

HRESULT EnableSkeletonTrackingForMode(AppContext&) { return E_FAIL; }
void ProcessSkeletonFrame(AppContext&) {}
void ShutdownSensor(AppContext&) {}
void ReleaseSensor(AppContext&) {}
