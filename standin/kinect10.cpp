// The stand-in for the sensor runtime: a Kinect10.dll of our own with the
// two exports (ordinals 5 and 6, see kinect10.def) and the sensor interface
// of sensor/sensor_api.h, so that the program runs and is tested without the
// sensor. What it reports and plays comes from the script named by
// DANTREL_STANDIN (docs/standin.md); without one it is one ready sensor
// playing the demo recording bundled as resource 1, in a loop.
//
// Each sensor plays on a thread of its own once tracking is enabled: it puts
// the next frame into a one-frame mailbox and signals the program's event,
// as the real runtime does. Every call the program makes can be logged, one
// line each, to the script's calls file.
//
// A bad script or recording never reaches the program as a crash: the
// problems are reported (calls file, else the debug output) and the library
// then acts as if no sensor were attached.
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sensor/recording.h"
#include "sensor/sensor_api.h"
#include "standin/standin_playback.h"
#include "standin/standin_script.h"

namespace {

constexpr int kDemoRecordingResource = 1;
// What get-next-frame answers when no new frame is there: the code of a
// wait that timed out.
const HRESULT kNoFrameYet = static_cast<HRESULT>(0x80070102);
// What a sensor that was unplugged answers, as the runtime's E_NUI_NOTCONNECTED.
const HRESULT kNotConnected = static_cast<HRESULT>(0x83010014);

// One reading of the script: how every call answers, and the frames.
struct Setup {
    StandinScript script;
    bool attached = false;  // false after a bad script or recording
    std::vector<SkeletonFrame> frames;
    std::wstring callsPath;  // empty: calls are not logged
    std::wstring signalsPath;  // empty: signal times are not logged
    LONGLONG origin = 0;  // performance counter when this script was first read: the unplug times count from it
};

HMODULE g_module = nullptr;
std::mutex g_setupMutex;
std::shared_ptr<const Setup> g_setup;  // the latest reading, taken by each new sensor
std::mutex g_callsMutex;               // one line at a time in the calls file
// The first reading of the script named now (guarded by g_setupMutex): the
// unplug times of every later reading of it count from there.
std::wstring g_originScript;
LONGLONG g_originCounter = 0;
std::mutex g_plugMutex;
bool g_unpluggedLogged = false;  // the plug state the calls file last told of

std::wstring WideFromUtf8(const std::string& text)
{
    if (text.empty())
        return std::wstring();
    int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], length);
    return wide;
}

std::string Utf8FromWide(const std::wstring& text)
{
    if (text.empty())
        return std::string();
    int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                     nullptr);
    std::string narrow(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &narrow[0], length, nullptr, nullptr);
    return narrow;
}

bool ReadWholeFile(const std::wstring& path, std::string* bytes)
{
    FILE* file = _wfopen(path.c_str(), L"rb");
    if (!file)
        return false;
    bytes->clear();
    char chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes->append(chunk, got);
    bool ok = std::ferror(file) == 0;
    std::fclose(file);
    return ok;
}

void DebugLine(const std::string& text)
{
    OutputDebugStringA(("Kinect10 stand-in: " + text + "\n").c_str());
}

void LogCall(const Setup& setup, const std::string& line)
{
    if (setup.callsPath.empty())
        return;
    std::lock_guard<std::mutex> lock(g_callsMutex);
    // Opened per line, so the file is complete whenever a test reads it.
    FILE* file = _wfopen(setup.callsPath.c_str(), L"ab");
    if (!file) {
        DebugLine("cannot write the calls file: " + line);
        return;
    }
    std::fputs((line + "\n").c_str(), file);
    std::fclose(file);
}

// "K T": frame K of the recording signalled at T, seconds since 1970 on the
// system clock (so that other processes can compare their own times).
void LogSignal(const Setup& setup, size_t frameIndex, const FILETIME& when)
{
    if (setup.signalsPath.empty())
        return;
    const uint64_t ticks = (static_cast<uint64_t>(when.dwHighDateTime) << 32) | when.dwLowDateTime;
    const uint64_t since1970 = ticks - 116444736000000000ull;  // 100 ns units
    char line[64];
    std::snprintf(line, sizeof line, "%lu %llu.%07llu\n", static_cast<unsigned long>(frameIndex),
                  static_cast<unsigned long long>(since1970 / 10000000ull),
                  static_cast<unsigned long long>(since1970 % 10000000ull));
    FILE* file = _wfopen(setup.signalsPath.c_str(), L"ab");
    if (!file)
        return;
    std::fputs(line, file);
    std::fclose(file);
}

void ReportProblem(const Setup& setup, const std::string& problem)
{
    if (setup.callsPath.empty())
        DebugLine("error: " + problem);
    else
        LogCall(setup, "error: " + problem);
}

bool LoadDemoRecording(std::vector<SkeletonFrame>* frames, std::string* problem)
{
    HRSRC found = FindResourceW(g_module, MAKEINTRESOURCEW(kDemoRecordingResource), MAKEINTRESOURCEW(10));  // RT_RCDATA
    HGLOBAL loaded = found ? LoadResource(g_module, found) : nullptr;
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (!data) {
        *problem = "the bundled demo recording is missing";
        return false;
    }
    return RecordingFromBytes(data, SizeofResource(g_module, found), "demo", frames, problem);
}

// Reads the script (if any) and the recording it names.
std::shared_ptr<const Setup> ReadSetup()
{
    auto setup = std::make_shared<Setup>();
    std::vector<std::string> problems;
    std::string folder;
    std::vector<wchar_t> variable(32768);
    DWORD length = GetEnvironmentVariableW(L"DANTREL_STANDIN", variable.data(), static_cast<DWORD>(variable.size()));
    if (length >= variable.size()) {
        problems.push_back("DANTREL_STANDIN is too long");
    } else if (length > 0) {
        std::wstring scriptPath(variable.data(), length);
        if (scriptPath != g_originScript || g_originCounter == 0) {
            LARGE_INTEGER now;
            QueryPerformanceCounter(&now);
            g_originScript = scriptPath;
            g_originCounter = now.QuadPart;
            std::lock_guard<std::mutex> lock(g_plugMutex);
            g_unpluggedLogged = false;
        }
        setup->origin = g_originCounter;
        std::string scriptName = Utf8FromWide(scriptPath);
        folder = StandinScriptFolder(scriptName);
        std::string text;
        if (!ReadWholeFile(scriptPath, &text)) {
            problems.push_back("cannot read the script '" + scriptName + "'");
        } else {
            std::vector<std::string> scriptProblems;
            ParseStandinScript(text, &setup->script, &scriptProblems);
            for (const std::string& p : scriptProblems)
                problems.push_back("script '" + scriptName + "' " + p);
        }
        if (!setup->script.calls.empty())
            setup->callsPath = WideFromUtf8(ResolveStandinPath(folder, setup->script.calls));
        if (!setup->script.signals.empty())
            setup->signalsPath = WideFromUtf8(ResolveStandinPath(folder, setup->script.signals));
    }
    if (problems.empty()) {
        std::string problem;
        bool read;
        if (setup->script.recording.empty()) {
            read = LoadDemoRecording(&setup->frames, &problem);
        } else {
            std::string name = ResolveStandinPath(folder, setup->script.recording);
            std::string bytes;
            read = ReadWholeFile(WideFromUtf8(name), &bytes);
            if (!read)
                problem = "cannot read the recording '" + name + "'";
            else
                read = RecordingFromBytes(bytes.data(), bytes.size(), name, &setup->frames, &problem);
        }
        if (read && setup->frames.empty()) {
            read = false;
            problem = "the recording has no frames";
        }
        if (!read)
            problems.push_back(problem);
    }
    for (const std::string& p : problems)
        ReportProblem(*setup, p);
    setup->attached = problems.empty();
    return setup;
}

std::shared_ptr<const Setup> CurrentSetup(bool reread)
{
    std::lock_guard<std::mutex> lock(g_setupMutex);
    if (reread || !g_setup)
        g_setup = ReadSetup();
    return g_setup;
}

// Seconds since the script was first read (0 without a script).
double SecondsSinceFirstRead(const Setup& setup)
{
    if (setup.origin == 0)
        return 0.0;
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(now.QuadPart - setup.origin) / static_cast<double>(frequency.QuadPart);
}

std::string SecondsText(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds);
    return text;
}

// Whether the sensor is unplugged now (the script's unplug times); the
// calls file tells of each change the first time any call sees it, with
// the time the script gives for it and the time it was seen.
bool UnpluggedNow(const Setup& setup)
{
    if (setup.script.unplug.empty())
        return false;
    const double now = SecondsSinceFirstRead(setup);
    const bool unplugged = StandinUnpluggedAt(setup.script, now);
    std::lock_guard<std::mutex> lock(g_plugMutex);
    if (unplugged != g_unpluggedLogged) {
        g_unpluggedLogged = unplugged;
        // The pair's time this change belongs to: the last one not after now.
        double when = 0.0;
        for (double t : setup.script.unplug)
            if (t <= now)
                when = t;
        LogCall(setup, std::string(unplugged ? "unplugged" : "plugged in") + " t=" + SecondsText(when) +
                           " seen=" + SecondsText(now));
    }
    return unplugged;
}

// The count with the unplugged sensor (the one of the highest index) left out.
int AttachedCount(const Setup& setup)
{
    if (!setup.attached)
        return 0;
    const int count = setup.script.sensors;
    return UnpluggedNow(setup) && count > 0 ? count - 1 : count;
}

// ---------------------------------------------------------------------------
// One sensor object.

struct SensorState {
    int index = 0;
    std::shared_ptr<const Setup> setup;
    double created = 0.0;  // seconds since the script was first read
    LONG refs = 1;
    std::mutex mutex;  // guards everything below; shared with the playback thread
    std::condition_variable posted;
    bool initialized = false;
    HANDLE frameEvent = nullptr;  // our own duplicate of the program's event
    HANDLE thread = nullptr;
    HANDLE stopEvent = nullptr;
    PlaybackCursor cursor;
    FrameMailbox mailbox;
    SmoothingState smoothing;
    bool seated = false;  // seated tracking enabled: frames carry the runtime's seated flag
};

// The object the program holds: the interface pointer first, as COM lays it out.
struct StandinSensor {
    SensorInterface iface;
    SensorState* state;
};

SensorState& StateOf(SensorInterface* self)
{
    return *reinterpret_cast<StandinSensor*>(self)->state;
}

std::string IndexText(const SensorState& s) { return "index=" + std::to_string(s.index); }

// A sensor object of the unplugged sensor that has been through an unplug:
// like the runtime's, it never works again.
bool Lost(const SensorState& s)
{
    const int count = s.setup->script.sensors;
    if (s.setup->script.unplug.empty() || s.index != count - 1)
        return false;
    UnpluggedNow(*s.setup);
    return StandinLostSince(s.setup->script, s.created, SecondsSinceFirstRead(*s.setup));
}
const char* Outcome(bool ok) { return ok ? "ok" : "fail"; }

// Waits until the given time since start, or until told to stop; true when told to stop.
bool WaitUntil(HANDLE stopEvent, const LARGE_INTEGER& start, const LARGE_INTEGER& frequency, double dueSeconds)
{
    while (true) {
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        double elapsed = static_cast<double>(now.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
        double remainingMs = (dueSeconds - elapsed) * 1000.0;
        DWORD wait = remainingMs > 0.0 ? static_cast<DWORD>(remainingMs) + 1 : 0;
        if (WaitForSingleObject(stopEvent, wait) == WAIT_OBJECT_0)
            return true;
        if (wait == 0)
            return false;
    }
}

DWORD WINAPI PlaybackThread(void* parameter)
{
    SensorState& s = *static_cast<SensorState*>(parameter);
    LARGE_INTEGER frequency, start;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    const double period = 1.0 / s.setup->script.fps;
    // Frame k is due k periods after the start, so slow wake-ups do not add up.
    for (uint64_t tick = 0;; ++tick) {
        if (WaitUntil(s.stopEvent, start, frequency, static_cast<double>(tick) * period))
            return 0;
        if (Lost(s))
            continue;  // unplugged: nothing more is signalled
        size_t frameIndex = 0;
        FILETIME signalled = {};
        {
            std::lock_guard<std::mutex> lock(s.mutex);
            if (!AdvancePlayback(&s.cursor, &frameIndex))
                break;  // the end of a recording that does not loop: no further signal
            PostFrame(&s.mailbox, frameIndex);
            GetSystemTimePreciseAsFileTime(&signalled);
            if (s.frameEvent)
                SetEvent(s.frameEvent);
            s.posted.notify_all();
        }
        LogSignal(*s.setup, frameIndex, signalled);
    }
    WaitForSingleObject(s.stopEvent, INFINITE);
    return 0;
}

void StopPlayback(SensorState& s)
{
    HANDLE thread;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        thread = s.thread;
        s.thread = nullptr;
    }
    if (!thread)
        return;
    SetEvent(s.stopEvent);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    CloseHandle(s.stopEvent);
    s.stopEvent = nullptr;
}

void CloseFrameEvent(SensorState& s)
{
    if (s.frameEvent) {
        CloseHandle(s.frameEvent);
        s.frameEvent = nullptr;
    }
}

HRESULT __stdcall SensorQueryInterface(SensorInterface* self, REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    static const GUID kUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
    if (!IsEqualGUID(iid, kUnknown)) {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    InterlockedIncrement(&StateOf(self).refs);
    *object = self;
    return S_OK;
}

ULONG __stdcall SensorAddRef(SensorInterface* self)
{
    return static_cast<ULONG>(InterlockedIncrement(&StateOf(self).refs));
}

ULONG __stdcall SensorRelease(SensorInterface* self)
{
    SensorState* s = &StateOf(self);
    LONG refs = InterlockedDecrement(&s->refs);
    LogCall(*s->setup, "release " + IndexText(*s) + " refs=" + std::to_string(refs));
    if (refs == 0) {
        StopPlayback(*s);
        CloseFrameEvent(*s);
        delete s;
        delete reinterpret_cast<StandinSensor*>(self);
    }
    return static_cast<ULONG>(refs);
}

HRESULT __stdcall SensorInitialize(SensorInterface* self, DWORD flags)
{
    SensorState& s = StateOf(self);
    // A real sensor takes a second or more.
    if (s.setup->script.initializeMs > 0)
        Sleep(static_cast<DWORD>(s.setup->script.initializeMs));
    if (Lost(s)) {
        LogCall(*s.setup, "initialize " + IndexText(s) + " flags=" + std::to_string(flags) + " -> notconnected");
        return kNotConnected;
    }
    bool ok = !s.setup->script.initializeFails;
    LogCall(*s.setup, "initialize " + IndexText(s) + " flags=" + std::to_string(flags) + " -> " + Outcome(ok));
    if (!ok)
        return E_FAIL;
    std::lock_guard<std::mutex> lock(s.mutex);
    s.initialized = true;
    return S_OK;
}

void __stdcall SensorShutdown(SensorInterface* self)
{
    SensorState& s = StateOf(self);
    StopPlayback(s);
    PlaybackCounts counts;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        CloseFrameEvent(s);
        s.initialized = false;
        counts = s.mailbox.counts;
    }
    LogCall(*s.setup, "shutdown " + IndexText(s));
    LogCall(*s.setup, FormatPlaybackSummary(counts));
}

HRESULT __stdcall SensorEnableSkeletonTracking(SensorInterface* self, HANDLE nextFrameEvent, DWORD flags)
{
    SensorState& s = StateOf(self);
    std::lock_guard<std::mutex> lock(s.mutex);
    // Tracking needs an initialised sensor, as with the real runtime.
    bool ok = !s.setup->script.trackingFails && s.initialized && !Lost(s);
    HANDLE event = nullptr;
    if (ok && nextFrameEvent && nextFrameEvent != INVALID_HANDLE_VALUE)
        ok = DuplicateHandle(GetCurrentProcess(), nextFrameEvent, GetCurrentProcess(), &event, 0, FALSE,
                             DUPLICATE_SAME_ACCESS) != 0;
    HANDLE stopEvent = nullptr;
    HANDLE thread = nullptr;
    if (ok && !s.thread) {
        stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        ok = stopEvent != nullptr;
    }
    LogCall(*s.setup, "tracking " + IndexText(s) + " flags=" + std::to_string(flags) + " -> " + Outcome(ok));
    if (!ok) {
        if (event)
            CloseHandle(event);
        return E_FAIL;
    }
    // A second call (the seated toggle) only swaps the event; playback goes on.
    CloseFrameEvent(s);
    s.frameEvent = event;
    s.seated = (flags & kTrackingSeated) != 0;
    if (!s.thread) {
        s.stopEvent = stopEvent;
        s.cursor.next = 0;
        s.cursor.frameCount = s.setup->frames.size();
        s.cursor.loop = s.setup->script.loop;
        thread = CreateThread(nullptr, 0, PlaybackThread, &s, 0, nullptr);
        if (!thread) {
            CloseHandle(s.stopEvent);
            s.stopEvent = nullptr;
            return E_FAIL;
        }
        s.thread = thread;
    }
    return S_OK;
}

HRESULT __stdcall SensorGetNextSkeletonFrame(SensorInterface* self, DWORD waitMilliseconds, SkeletonFrame* frame)
{
    SensorState& s = StateOf(self);
    std::unique_lock<std::mutex> lock(s.mutex);
    // Every answer clears the event, so that a program that never resets it
    // itself does not wake up again until the next frame.
    if (s.frameEvent)
        ResetEvent(s.frameEvent);
    if (!frame || s.setup->script.fetchFails) {
        LogCall(*s.setup, "frame -> fail");
        return frame ? E_FAIL : E_POINTER;
    }
    if (Lost(s)) {
        LogCall(*s.setup, "frame -> notconnected");
        return kNotConnected;
    }
    if (!s.mailbox.unfetched && waitMilliseconds > 0) {
        auto ready = [&s] { return s.mailbox.unfetched; };
        if (waitMilliseconds == INFINITE)
            s.posted.wait(lock, ready);
        else
            s.posted.wait_for(lock, std::chrono::milliseconds(waitMilliseconds), ready);
        if (s.frameEvent)
            ResetEvent(s.frameEvent);
    }
    size_t frameIndex = 0;
    if (!TakeFrame(&s.mailbox, &frameIndex)) {
        LogCall(*s.setup, "frame -> none");
        return kNoFrameYet;
    }
    *frame = s.setup->frames[frameIndex];
    // As the runtime marks them, whatever the recording held.
    FlagFrameSeated(frame, s.seated);
    LogCall(*s.setup, "frame -> ok " + std::to_string(frameIndex));
    return S_OK;
}

HRESULT __stdcall SensorSmoothSkeletonFrame(SensorInterface* self, SkeletonFrame* frame, const void*)
{
    SensorState& s = StateOf(self);
    LogCall(*s.setup, "smooth");
    if (!frame)
        return E_POINTER;
    if (s.setup->script.smoothing) {
        std::lock_guard<std::mutex> lock(s.mutex);
        SmoothSkeletonFrameInPlace(&s.smoothing, frame);
    }
    return S_OK;
}

HRESULT __stdcall SensorStatus(SensorInterface* self)
{
    SensorState& s = StateOf(self);
    int32_t status = Lost(s) ? static_cast<int32_t>(kNotConnected) : StandinStatusFor(s.setup->script, s.index);
    LogCall(*s.setup, "status " + IndexText(s) + " -> " + std::to_string(status));
    return static_cast<HRESULT>(status);
}

HRESULT __stdcall SensorUnused(SensorInterface*) { return E_NOTIMPL; }

SensorInterfaceVtbl MakeVtbl()
{
    SensorInterfaceVtbl table;
    table.QueryInterface = SensorQueryInterface;
    table.AddRef = SensorAddRef;
    table.Release = SensorRelease;
    table.Initialize = SensorInitialize;
    table.Shutdown = SensorShutdown;
    for (SensorUnusedMethod& slot : table.unused5to15)
        slot = SensorUnused;
    table.EnableSkeletonTracking = SensorEnableSkeletonTracking;
    for (SensorUnusedMethod& slot : table.unused17to18)
        slot = SensorUnused;
    table.GetNextSkeletonFrame = SensorGetNextSkeletonFrame;
    table.SmoothSkeletonFrame = SensorSmoothSkeletonFrame;
    for (SensorUnusedMethod& slot : table.unused21to25)
        slot = SensorUnused;
    table.Status = SensorStatus;
    return table;
}

const SensorInterfaceVtbl kSensorVtbl = MakeVtbl();

}  // namespace

// Ordinal 5: the number of attached sensors. Each call reads the script
// afresh, so one process (a test) can go through several set-ups.
extern "C" HRESULT __stdcall StandinSensorCount(int* count)
{
    std::shared_ptr<const Setup> setup = CurrentSetup(true);
    if (!count)
        return E_POINTER;
    if (setup->attached && setup->script.countFails) {
        LogCall(*setup, "count -> fail");
        return E_FAIL;
    }
    *count = AttachedCount(*setup);
    LogCall(*setup, "count -> " + std::to_string(*count));
    return S_OK;
}

// Ordinal 6: a new reference to the sensor at an index.
extern "C" HRESULT __stdcall StandinCreateSensor(int index, SensorInterface** sensor)
{
    std::shared_ptr<const Setup> setup = CurrentSetup(false);
    const StandinScript& script = setup->script;
    bool exists = setup->attached && !script.countFails && index >= 0 && index < AttachedCount(*setup);
    bool ok = sensor && exists && !StandinCreateFails(script, index);
    LogCall(*setup, "create index=" + std::to_string(index) + " -> " + Outcome(ok));
    if (!sensor)
        return E_POINTER;
    *sensor = nullptr;
    if (!ok)
        return exists ? E_FAIL : E_INVALIDARG;
    StandinSensor* object = new StandinSensor;
    object->iface.vtbl = &kSensorVtbl;
    object->state = new SensorState;
    object->state->index = index;
    object->state->setup = setup;
    object->state->created = SecondsSinceFirstRead(*setup);
    *sensor = &object->iface;
    return S_OK;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void*)
{
    if (reason == DLL_PROCESS_ATTACH) {
        g_module = instance;
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}
