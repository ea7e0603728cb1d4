// The watch thread has one owner, the window's thread: StartSensorWatch
// creates it and StopSensorWatch (teardown) stops and joins it. The two
// threads share only the small mailbox of SensorWatch, under its lock; the
// sensor in use (context.sensor) is touched by the window's thread alone,
// and the watch searches only while there is none. A sensor the watch
// found is initialised but not yet tracking: the window's thread takes it
// from the mailbox, or teardown releases it.
#include "sensor/sensor_watch.h"

#include <string>

#include "app/status_line.h"
#include "sensor/sensor_session.h"
#include "sensor/sensor_words.h"

namespace {

constexpr DWORD kLookAgainMs = 1000;
// wParam of kSensorWatchMessage.
constexpr WPARAM kWatchNews = 0;   // a sensor found, or why a search found none
constexpr WPARAM kWatchCheck = 1;  // time to ask the held sensor's status

const wchar_t kTrackingText[] = L"Kinect found: tracking";

}  // namespace

struct SensorWatch {
    HWND window = nullptr;
    HANDLE thread = nullptr;
    HANDLE wake = nullptr;  // auto-reset: stop, or look again at once
    CRITICAL_SECTION lock;
    // Guarded by lock.
    bool stopping = false;
    bool searching = true;             // false while a sensor is found or held
    SensorInterface* found = nullptr;  // initialised, not yet taken by the window's thread
    bool newsWaiting = false;
    SensorAbsence absence = SensorAbsence::NoneAttached;
    int32_t code = 0;
};

namespace {

class WatchLock {
public:
    explicit WatchLock(SensorWatch& watch) : watch_(watch) { EnterCriticalSection(&watch_.lock); }
    ~WatchLock() { LeaveCriticalSection(&watch_.lock); }
    WatchLock(const WatchLock&) = delete;
    WatchLock& operator=(const WatchLock&) = delete;

private:
    SensorWatch& watch_;
};

// One search with the start-up steps, on the watch thread: an initialised
// sensor, or null and why there is none.
SensorInterface* SearchOnce(SensorAbsence* absence, int32_t* code)
{
    SensorExports exports;
    if (!LoadSensorExports(&exports)) {
        *absence = SensorAbsence::NoRuntime;
        return nullptr;
    }
    int count = 0;
    HRESULT result = exports.count(&count);
    if (FAILED(result)) {
        *absence = SensorAbsence::CountFailed;
        *code = result;
        return nullptr;
    }
    HRESULT status = S_OK;
    SensorInterface* sensor = count > 0 ? FindReadySensor(exports, count, &status) : nullptr;
    if (!sensor) {
        *absence = count <= 0 ? SensorAbsence::NoneAttached
                   : status == S_OK ? SensorAbsence::CreateFailed
                                    : SensorAbsence::NotReady;
        *code = status;
        return nullptr;
    }
    // The call that can take seconds on a real sensor.
    result = sensor->vtbl->Initialize(sensor, kInitializeSkeletonOnly);
    if (FAILED(result)) {
        sensor->vtbl->Release(sensor);
        *absence = SensorAbsence::InitializeFailed;
        *code = result;
        return nullptr;
    }
    return sensor;
}

DWORD WINAPI WatchThread(void* parameter)
{
    SensorWatch& watch = *static_cast<SensorWatch*>(parameter);
    for (;;) {
        bool searching;
        {
            WatchLock lock(watch);
            if (watch.stopping)
                break;
            searching = watch.searching;
        }
        WPARAM kind = kWatchCheck;
        if (searching) {
            SensorAbsence absence = SensorAbsence::NoneAttached;
            int32_t code = 0;
            SensorInterface* sensor = SearchOnce(&absence, &code);
            WatchLock lock(watch);
            if (sensor) {
                watch.found = sensor;
                watch.searching = false;
            }
            watch.absence = absence;
            watch.code = code;
            watch.newsWaiting = true;
            kind = kWatchNews;
        }
        // A window already gone loses the message; a found sensor then
        // stays in the mailbox for StopSensorWatch.
        PostMessageW(watch.window, kSensorWatchMessage, kind, 0);
        WaitForSingleObject(watch.wake, kLookAgainMs);
    }
    return 0;
}

void ShowAbsence(AppContext& context, SensorAbsence absence, int32_t code)
{
    const std::string line = NoSensorLine(absence, code);
    const std::wstring text(line.begin(), line.end());  // plain ASCII
    // Told once: a search a second with the same outcome leaves the line,
    // and the texts shown after it, as they are.
    if (text != context.sensorStatus)
        ShowSensorStatus(context, text.c_str());
}

// Shuts the sensor down and lets it go, and has the watch look again.
void LoseSensor(AppContext& context, SensorAbsence absence, int32_t code)
{
    ShutdownSensor(context);
    // The event is kept for the next sensor; a signal left on it would wake
    // the loop without end while no sensor is held.
    if (context.skeletonEvent && context.skeletonEvent != INVALID_HANDLE_VALUE)
        ResetEvent(context.skeletonEvent);
    ReleaseSensor(context);
    context.operatorState = {};  // FOLLOW chooses afresh
    ShowAbsence(context, absence, code);
    SensorWatch& watch = *context.sensorWatch;
    {
        WatchLock lock(watch);
        watch.searching = true;
    }
    // A sensor gone away is looked for at once; one that would not start
    // tracking only after the watch's second, or it would be found and fail
    // again without a pause.
    if (absence != SensorAbsence::TrackingFailed)
        SetEvent(watch.wake);
}

// A found sensor starts tracking on the window's thread, in the mode the
// "Seated" box shows now.
void TakeFoundSensor(AppContext& context, SensorInterface* sensor)
{
    context.sensor = sensor;
    if (!context.skeletonEvent || context.skeletonEvent == INVALID_HANDLE_VALUE) {
        // Manual reset, not signalled, as at start-up; kept until teardown.
        HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (!event) {
            context.skeletonEvent = INVALID_HANDLE_VALUE;
            LoseSensor(context, SensorAbsence::TrackingFailed, E_FAIL);
            return;
        }
        context.skeletonEvent = event;
    }
    const HRESULT result = EnableSkeletonTrackingForMode(context);
    if (FAILED(result)) {
        LoseSensor(context, SensorAbsence::TrackingFailed, result);
        return;
    }
    context.operatorState = {};
    if (context.sensorStatus[0] != L'\0') {
        ShowSensorStatus(context, L"");
        ShowStatus(context, kTrackingText);
    }
}

void CheckHeldSensor(AppContext& context)
{
    if (!context.sensor)
        return;
    const HRESULT status = context.sensor->vtbl->Status(context.sensor);
    if (status != S_OK)
        LoseSensor(context, SensorAbsence::NotReady, status);
}

bool StartSensorWatch(AppContext& context)
{
    SensorWatch* watch = new SensorWatch;
    watch->window = context.window;
    InitializeCriticalSection(&watch->lock);
    watch->wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (watch->wake)
        watch->thread = CreateThread(nullptr, 0, WatchThread, watch, 0, nullptr);
    if (!watch->thread) {
        if (watch->wake)
            CloseHandle(watch->wake);
        DeleteCriticalSection(&watch->lock);
        delete watch;
        return false;
    }
    context.sensorWatch = watch;
    return true;
}

}  // namespace

void OpenSensorSession(AppContext& context)
{
    // Without a thread to watch from, the one search at start-up all the same.
    if (!context.reconnect || !StartSensorWatch(context))
        CreateFirstConnectedSensor(context);
}

void OnSensorWatchMessage(AppContext& context, WPARAM kind)
{
    SensorWatch* watch = context.sensorWatch;
    if (!watch)
        return;
    if (kind == kWatchCheck) {
        CheckHeldSensor(context);
        return;
    }
    SensorInterface* found;
    bool news;
    SensorAbsence absence;
    int32_t code;
    {
        WatchLock lock(*watch);
        found = watch->found;
        watch->found = nullptr;
        news = watch->newsWaiting;
        watch->newsWaiting = false;
        absence = watch->absence;
        code = watch->code;
    }
    if (found)
        TakeFoundSensor(context, found);
    else if (news && !context.sensor)
        ShowAbsence(context, absence, code);
}

void NoteFrameFailure(AppContext& context, HRESULT result)
{
    if (!context.sensorWatch || !context.sensor)
        return;
    if (result == kSensorNotConnected || result == kSensorDeviceNotConnected)
        LoseSensor(context, SensorAbsence::FrameNotConnected, result);
}

void StopSensorWatch(AppContext& context)
{
    SensorWatch* watch = context.sensorWatch;
    if (!watch)
        return;
    {
        WatchLock lock(*watch);
        watch->stopping = true;
    }
    SetEvent(watch->wake);
    // A search under way ends first (an initialise may take seconds).
    WaitForSingleObject(watch->thread, INFINITE);
    CloseHandle(watch->thread);
    CloseHandle(watch->wake);
    if (watch->found) {
        watch->found->vtbl->Shutdown(watch->found);
        watch->found->vtbl->Release(watch->found);
        watch->found = nullptr;
    }
    DeleteCriticalSection(&watch->lock);
    delete watch;
    context.sensorWatch = nullptr;
}
