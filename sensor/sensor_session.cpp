// The session with the sensor. The sensor runtime, Kinect10.dll, is loaded
// at run time rather than imported, so that the program also starts on a
// machine without it: there, a missing library or missing exports count as
// no sensor found. Once loaded, the library stays loaded for the life of
// the process, as an import would: a runtime may still run threads of its
// own after its last sensor is released, and unloading it under them could
// crash the program at exit.
#include "sensor/sensor_session.h"

#include "app/status_line.h"
#include "output/robot_served.h"
#include "pose/pose_context.h"
#include "sensor/sensor_watch.h"
#include "sensor/session_recorder.h"
#include "view/robot_panel.h"
#include "view/skeleton_view.h"

namespace {

const wchar_t kSensorLibrary[] = L"Kinect10.dll";
const wchar_t kNoSensorText[] = L"No ready Kinect found!";

// Loaded on the first start-up attempt; never freed (see above).
HMODULE g_sensorLibrary = nullptr;

DWORD TrackingFlags(const AppContext& context)
{
    return context.seatedMode ? kTrackingSeated : kTrackingStanding;
}

void ShowNoSensorText(AppContext& context)
{
    ShowStatus(context, kNoSensorText);
}

// Initialise for skeleton tracking alone, create the event, start tracking.
// Returns the last result: that of initialising, or else of enabling tracking.
HRESULT StartSkeletonTracking(AppContext& context)
{
    SensorInterface* sensor = context.sensor;
    HRESULT result = sensor->vtbl->Initialize(sensor, kInitializeSkeletonOnly);
    if (FAILED(result))
        return result;
    // Manual reset, not signalled: the sensor sets it for each frame and
    // clears it when the frame is fetched.
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!event) {
        // Without an event there is nothing to wait on, and a null handle in
        // the loop's wait would make it spin: count it as a failed start and
        // leave skeletonEvent invalid, like a failed initialisation.
        return E_FAIL;
    }
    context.skeletonEvent = event;
    return sensor->vtbl->EnableSkeletonTracking(sensor, event, TrackingFlags(context));
}

}  // namespace

bool LoadSensorExports(SensorExports* exports)
{
    // Loaded by one thread only: the window's, or the sensor watch's with RECONNECT.
    if (!g_sensorLibrary)
        g_sensorLibrary = LoadLibraryW(kSensorLibrary);
    if (!g_sensorLibrary)
        return false;
    exports->count = reinterpret_cast<SensorCountFunction>(
        reinterpret_cast<void*>(GetProcAddress(g_sensorLibrary, MAKEINTRESOURCEA(kSensorCountOrdinal))));
    exports->create = reinterpret_cast<SensorCreateFunction>(
        reinterpret_cast<void*>(GetProcAddress(g_sensorLibrary, MAKEINTRESOURCEA(kSensorCreateOrdinal))));
    return exports->count && exports->create;
}

SensorInterface* FindReadySensor(const SensorExports& exports, int count, HRESULT* lastStatus)
{
    if (lastStatus)
        *lastStatus = S_OK;
    for (int index = 0; index < count; ++index) {
        SensorInterface* sensor = nullptr;
        if (FAILED(exports.create(index, &sensor)) || !sensor)
            continue;
        const HRESULT status = sensor->vtbl->Status(sensor);
        if (status == S_OK)
            return sensor;
        if (lastStatus)
            *lastStatus = status;
        sensor->vtbl->Release(sensor);
    }
    return nullptr;
}

HRESULT CreateFirstConnectedSensor(AppContext& context)
{
    SensorExports exports;
    if (LoadSensorExports(&exports)) {
        int count = 0;
        HRESULT result = exports.count(&count);
        if (FAILED(result))
            return result;  // no text: the runtime could not even count
        context.sensor = FindReadySensor(exports, count);
        if (context.sensor) {
            result = StartSkeletonTracking(context);
            if (SUCCEEDED(result))
                return result;
            // A sensor whose start failed stays held until teardown.
        }
    }
    ShowNoSensorText(context);
    return E_FAIL;
}

HRESULT EnableSkeletonTrackingForMode(AppContext& context)
{
    if (!context.sensor)
        return E_FAIL;
    return context.sensor->vtbl->EnableSkeletonTracking(context.sensor, context.skeletonEvent,
                                                        TrackingFlags(context));
}

void ProcessSkeletonFrame(AppContext& context)
{
    SensorInterface* sensor = context.sensor;
    if (!sensor)
        return;
    const FrameCycleMark underWay(context);
    SkeletonFrame frame = {};
    const HRESULT fetched = sensor->vtbl->GetNextSkeletonFrame(sensor, 0, &frame);
    if (FAILED(fetched)) {
        // No frame this time; the next signal tries again (with RECONNECT, a
        // sensor gone away is given up).
        NoteFrameFailure(context, fetched);
        return;
    }
    NoteSensorFrameArrival(context);  // with [VIEW] ROBOT=1: the robot's delay counts from here
    // Default smoothing; the frame is used as it stands whatever the result.
    sensor->vtbl->SmoothSkeletonFrame(sensor, &frame, nullptr);

    // Without drawing resources the frame is dropped entirely: nothing is
    // drawn, measured, written or recorded.
    if (FAILED(EnsureRenderResources(context)))
        return;
    // The frame as it is drawn and measured from here on.
    RecordSkeletonFrame(context, frame);
    int viewWidth = 0;
    int viewHeight = 0;
    BeginViewFrame(context, &viewWidth, &viewHeight);
    // Following one operator, only that body is measured and delivered;
    // every tracked body is drawn all the same.
    int operatorSlot = context.followOperator ? ChooseOperatorSlot(frame, &context.operatorState) : -1;
    BeginPoseFrame(context, frame);
    for (int slot = 0; slot < SkeletonSlotCount; ++slot) {
        const SkeletonData& body = frame.skeletons[slot];
        // Each tracked body is drawn, measured and delivered before the
        // next slot is looked at; states other than these two show nothing.
        if (body.trackingState == SkeletonTracked) {
            if (!context.followOperator)
                DrawSkeleton(context, body, viewWidth, viewHeight);
            else if (slot == operatorSlot)
                DrawOperator(context, body, viewWidth, viewHeight);
            else
                DrawSkeletonBody(context, body, viewWidth, viewHeight);
        } else if (body.trackingState == PositionOnly) {
            DrawPositionMarker(context, body.position, viewWidth, viewHeight);
        }
    }
    EndPoseFrame(context);
    // After the people, so that their drawing stays as it is ([VIEW] ROBOT=1).
    DrawRobotPanel(context, frame, viewWidth, viewHeight);
    EndViewFrame(context);
}

void ShutdownSensor(AppContext& context)
{
    if (context.sensor)
        context.sensor->vtbl->Shutdown(context.sensor);
}

void ReleaseSensor(AppContext& context)
{
    if (context.sensor) {
        context.sensor->vtbl->Release(context.sensor);
        context.sensor = nullptr;
    }
}
