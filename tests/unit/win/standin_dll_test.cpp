// The stand-in Kinect10.dll loaded into the test process and called as the
// program calls it: exports by ordinal, the sensor interface, the frame
// mailbox and the event, the calls file, and bad scripts.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sensor/recording.h"
#include "sensor/sensor_api.h"

namespace fs = std::filesystem;

namespace {

// The Win32 code WAIT_TIMEOUT (0x102) in HRESULT form: the wait for a new frame ran out, which is
// an ordinary answer during playback and not a broken sensor.
const HRESULT kNoFrameYet = static_cast<HRESULT>(0x80070102);

// The library lives in <build>/standin/, the test in <build>/bin/.
fs::path StandinPath()
{
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    // The first parent_path drops the program's name and the second drops bin, which leaves
    // <build>.
    return fs::path(exe).parent_path().parent_path() / "standin" / "Kinect10.dll";
}

// A missing file gives an empty list. The line end is dropped, and a line end at the very end of
// the file adds no empty entry, so the size of the list is the number of lines logged.
std::vector<std::string> ReadLines(const fs::path& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

// The library is loaded once for the suite, while the work folder, the script and the event belong
// to one test. Each test picks its script first, then calls count_, then create_; keep that order,
// since the count is what takes up the script.
class Standin : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        module_ = LoadLibraryW(StandinPath().c_str());
        ASSERT_NE(module_, nullptr) << StandinPath();
        // MAKEINTRESOURCEA puts the ordinal in the place of the name, and GetProcAddress then
        // looks the export up by number. An ordinal that is not exported gives null, which SetUp
        // catches.
        count_ = reinterpret_cast<SensorCountFunction>(
            reinterpret_cast<void*>(GetProcAddress(module_, MAKEINTRESOURCEA(kSensorCountOrdinal))));
        create_ = reinterpret_cast<SensorCreateFunction>(
            reinterpret_cast<void*>(GetProcAddress(module_, MAKEINTRESOURCEA(kSensorCreateOrdinal))));
    }

    // Nothing of the library stays behind for the other tests of this process.
    static void TearDownTestSuite()
    {
        SetEnvironmentVariableW(L"DANTREL_STANDIN", nullptr);
        if (module_)
            FreeLibrary(module_);
        module_ = nullptr;
    }

    void SetUp() override
    {
        // Checked again for each test, because a failed load in SetUpTestSuite leaves these
        // pointers null and the tests call straight through them.
        ASSERT_NE(count_, nullptr);
        ASSERT_NE(create_, nullptr);
        static int counter = 0;
        work_ = fs::temp_directory_path() /
                ("dantrel-standin-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter));
        fs::create_directories(work_);
        // The variable belongs to the process. Cleared here, it makes a test that does not call
        // UseScript run without a script, on the demo.
        SetEnvironmentVariableW(L"DANTREL_STANDIN", nullptr);
    }

    void TearDown() override
    {
        // Closes the event a test left behind. A test that closes event_ itself has to set it to
        // null, or the handle would be closed twice.
        if (event_)
            CloseHandle(event_);
        SetEnvironmentVariableW(L"DANTREL_STANDIN", nullptr);
        std::error_code ignored;
        fs::remove_all(work_, ignored);
    }

    // Writes the script with a calls file and points DANTREL_STANDIN at it.
    void UseScript(const std::string& text)
    {
        std::ofstream(work_ / "standin.txt", std::ios::binary) << "calls = calls.txt\n" << text;
        SetEnvironmentVariableW(L"DANTREL_STANDIN", (work_ / "standin.txt").wstring().c_str());
    }

    // A recording of frames whose header numbers are 100 + index, so that a
    // test can tell the recording's frames from the demo's.
    void WriteRecording(const char* name, size_t frames)
    {
        std::vector<SkeletonFrame> records(frames);
        std::memset(records.data(), 0, frames * sizeof(SkeletonFrame));
        for (size_t i = 0; i < frames; ++i) {
            StampFrameHeader(&records[i], static_cast<uint32_t>(100 + i), 0);
            records[i].skeletons[1].trackingState = SkeletonTracked;
            // The head moves 0.1 to the right with each frame, so the position also tells the
            // frames apart: frame 101 has x = 0.1.
            records[i].skeletons[1].jointPositions[Head] = {0.1f * static_cast<float>(i), 0.5f, 2.0f, 1.0f};
        }
        std::string error;
        // The leading :: picks the function from recording.h. Without it the name would find this
        // member, which takes other arguments.
        ASSERT_TRUE(::WriteRecording((work_ / name).string(), records, &error)) << error;
    }

    // Reads the file anew at each call, so a test that runs several scripts can remove it in
    // between and compare the lines of one script alone.
    std::vector<std::string> Calls() { return ReadLines(work_ / "calls.txt"); }

    // Count, create index 0, initialise and start tracking with a fresh event.
    SensorInterface* StartSensor()
    {
        int count = -1;
        EXPECT_EQ(count_(&count), S_OK);
        SensorInterface* sensor = nullptr;
        EXPECT_EQ(create_(0, &sensor), S_OK);
        // The ASSERT macros need a void function, so a missing sensor is handed back as null and
        // the calling test has to assert on it.
        if (!sensor)
            return nullptr;
        EXPECT_EQ(sensor->vtbl->Initialize(sensor, kInitializeSkeletonOnly), S_OK);
        // A manual-reset event, not signalled at first: a wait that succeeds leaves it set, so the
        // tests can see who clears it. The handle replaces whatever event_ held, so an earlier one
        // must be closed before a second start.
        event_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        EXPECT_EQ(sensor->vtbl->EnableSkeletonTracking(sensor, event_, kTrackingStanding), S_OK);
        return sensor;
    }

    // Fetches with waits until the frame with this header number arrives.
    bool FetchUntil(SensorInterface* sensor, uint32_t number, SkeletonFrame* frame)
    {
        // At most 100 waits of 100 ms, about ten seconds. Frames with other numbers are
        // overwritten in *frame. A frame that is replaced before it is fetched is not seen, which
        // is why the tests ask for the last frame of their recording.
        for (int attempt = 0; attempt < 100; ++attempt) {
            if (sensor->vtbl->GetNextSkeletonFrame(sensor, 100, frame) == S_OK && FrameHeaderNumber(*frame) == number)
                return true;
        }
        return false;
    }

    static HMODULE module_;
    static SensorCountFunction count_;
    static SensorCreateFunction create_;
    fs::path work_;
    HANDLE event_ = nullptr;
};

HMODULE Standin::module_ = nullptr;
SensorCountFunction Standin::count_ = nullptr;
SensorCreateFunction Standin::create_ = nullptr;

TEST_F(Standin, WithoutAScriptOneReadySensorPlaysTheDemo)
{
    int count = -1;
    ASSERT_EQ(count_(&count), S_OK);
    EXPECT_EQ(count, 1);
    SensorInterface* sensor = nullptr;
    ASSERT_EQ(create_(0, &sensor), S_OK);
    ASSERT_NE(sensor, nullptr);
    EXPECT_EQ(sensor->vtbl->Status(sensor), S_OK);
    // Starts as a non-null value so that the null checked below proves that the failed call
    // cleared the pointer.
    SensorInterface* none = reinterpret_cast<SensorInterface*>(1);
    EXPECT_LT(create_(1, &none), 0);
    EXPECT_EQ(none, nullptr);

    EXPECT_EQ(sensor->vtbl->Initialize(sensor, kInitializeSkeletonOnly), S_OK);
    event_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_EQ(sensor->vtbl->EnableSkeletonTracking(sensor, event_, kTrackingStanding), S_OK);
    ASSERT_EQ(WaitForSingleObject(event_, 5000), WAIT_OBJECT_0) << "the first frame is signalled";
    SkeletonFrame frame;
    // No waiting time is needed: the event has just said that a frame is there.
    ASSERT_EQ(sensor->vtbl->GetNextSkeletonFrame(sensor, 0, &frame), S_OK);
    EXPECT_LT(FrameHeaderNumber(frame), 720u) << "a frame of the demo routine";
    sensor->vtbl->Shutdown(sensor);
    EXPECT_EQ(sensor->vtbl->Release(sensor), 0u);
}

TEST_F(Standin, EveryCallIsLoggedInItsOwnForm)
{
    WriteRecording("three.rec", 3);
    // Sensor 0 answers status 5, sensor 1 is ready and sensor 2 cannot be created. At 200 frames a
    // second the three frames are 5 ms apart, so some may be replaced before the test fetches
    // them.
    UseScript("sensors = 3\nstatus = 5 0\ncreate = ok ok fail\nrecording = three.rec\nfps = 200\nloop = no\n");
    int count = 0;
    ASSERT_EQ(count_(&count), S_OK);
    ASSERT_EQ(count, 3);
    SensorInterface* busy = nullptr;
    SensorInterface* sensor = nullptr;
    SensorInterface* broken = nullptr;
    ASSERT_EQ(create_(0, &busy), S_OK);
    EXPECT_EQ(busy->vtbl->Status(busy), 5);
    EXPECT_EQ(busy->vtbl->Release(busy), 0u);
    ASSERT_EQ(create_(1, &sensor), S_OK);
    EXPECT_EQ(create_(2, &broken), E_FAIL);
    EXPECT_EQ(broken, nullptr);
    EXPECT_EQ(sensor->vtbl->Status(sensor), S_OK);
    // AddRef and Release answer with the new count. The object is created with one reference, so
    // the pair goes to 2 and back to 1.
    EXPECT_EQ(sensor->vtbl->AddRef(sensor), 2u);
    EXPECT_EQ(sensor->vtbl->Release(sensor), 1u);
    EXPECT_EQ(sensor->vtbl->Initialize(sensor, 8), S_OK);
    event_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_EQ(sensor->vtbl->EnableSkeletonTracking(sensor, event_, 4), S_OK);
    SkeletonFrame frame;
    // Number 102 is the third frame, index 2. The log writes the index, so the line for this fetch
    // ends in 2.
    ASSERT_TRUE(FetchUntil(sensor, 102, &frame)) << "the last frame arrives";
    EXPECT_EQ(sensor->vtbl->GetNextSkeletonFrame(sensor, 0, &frame), kNoFrameYet);
    EXPECT_EQ(sensor->vtbl->SmoothSkeletonFrame(sensor, &frame, nullptr), S_OK);
    sensor->vtbl->Shutdown(sensor);
    EXPECT_EQ(sensor->vtbl->Release(sensor), 0u);

    std::vector<std::string> calls = Calls();
    // The lines before playback are fixed and compared as a block. AddRef leaves no line: the
    // status of sensor 1 is followed directly by the release that brings it back to one reference.
    const std::vector<std::string> start = {
        "count -> 3",
        "create index=0 -> ok",
        "status index=0 -> 5",
        "release index=0 refs=0",
        "create index=1 -> ok",
        "create index=2 -> fail",
        "status index=1 -> 0",
        "release index=1 refs=1",
        "initialize index=1 flags=8 -> ok",
        "tracking index=1 flags=4 -> ok",
    };
    // Guards the indexes counted from the end: six lines follow the block at the least, two
    // fetches, smooth, shutdown, summary and release.
    ASSERT_GE(calls.size(), start.size() + 6);
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + start.size()), start);
    // The fetches: some may find nothing new, the last one finds frame 2.
    size_t end = calls.size();
    // Counted from the end, because the number of fetch lines before this one depends on timing.
    EXPECT_EQ(calls[end - 6], "frame -> ok 2");
    EXPECT_EQ(calls[end - 5], "frame -> none");
    EXPECT_EQ(calls[end - 4], "smooth");
    EXPECT_EQ(calls[end - 3], "shutdown index=1");
    EXPECT_EQ(calls[end - 1], "release index=1 refs=0");
    int fetched = 0;
    // Covers the fetch lines, from the end of the fixed block up to the one before "smooth". rfind
    // with position 0 tests for a prefix.
    for (size_t i = start.size(); i < end - 4; ++i) {
        EXPECT_TRUE(calls[i].rfind("frame -> ok ", 0) == 0 || calls[i] == "frame -> none") << calls[i];
        fetched += calls[i].rfind("frame -> ok ", 0) == 0;
    }
    // Three frames, no loop: each either fetched or replaced by the next.
    EXPECT_EQ(calls[end - 2], "summary signalled=3 fetched=" + std::to_string(fetched) +
                                  " missed=" + std::to_string(3 - fetched));
}

TEST_F(Standin, FetchingClearsTheEventAndALastFrameIsNotSignalledAgain)
{
    WriteRecording("two.rec", 2);
    UseScript("recording = two.rec\nfps = 100\nloop = no\n");
    SensorInterface* sensor = StartSensor();
    ASSERT_NE(sensor, nullptr);
    SkeletonFrame frame;
    ASSERT_TRUE(FetchUntil(sensor, 101, &frame));
    // Compared exactly, since the value must come out of the recording unchanged: index 1 times
    // 0.1.
    EXPECT_EQ(frame.skeletons[1].jointPositions[Head].x, 0.1f) << "the recorded frame, as it was";
    EXPECT_EQ(WaitForSingleObject(event_, 0), WAIT_TIMEOUT) << "the fetch cleared the event";
    // At 100 frames a second a new frame would be due every 10 ms, so 300 ms is ample time for a
    // wrong signal to show.
    EXPECT_EQ(WaitForSingleObject(event_, 300), WAIT_TIMEOUT) << "no frame after the last";
    sensor->vtbl->Shutdown(sensor);
    sensor->vtbl->Release(sensor);
}

TEST_F(Standin, TheFailingFetchResetsTheProgramsEvent)
{
    WriteRecording("one.rec", 1);
    UseScript("recording = one.rec\nfps = 100\nloop = no\nfetch = fail\n");
    SensorInterface* sensor = StartSensor();
    ASSERT_NE(sensor, nullptr);
    ASSERT_EQ(WaitForSingleObject(event_, 5000), WAIT_OBJECT_0);
    SkeletonFrame frame;
    EXPECT_EQ(sensor->vtbl->GetNextSkeletonFrame(sensor, 0, &frame), E_FAIL);
    // The event is manual-reset, so a failed fetch that left it set would make a loop waiting on
    // it wake again at once, without end.
    EXPECT_EQ(WaitForSingleObject(event_, 0), WAIT_TIMEOUT);
    sensor->vtbl->Shutdown(sensor);
    sensor->vtbl->Release(sensor);
}

TEST_F(Standin, StartFailuresAnswerAsTheScriptSays)
{
    UseScript("initialize = fail\n");
    int count = 0;
    ASSERT_EQ(count_(&count), S_OK);
    SensorInterface* sensor = nullptr;
    ASSERT_EQ(create_(0, &sensor), S_OK);
    EXPECT_EQ(sensor->vtbl->Initialize(sensor, 8), E_FAIL);
    // Tracking needs an initialised sensor; the program's invalid event is refused too.
    EXPECT_EQ(sensor->vtbl->EnableSkeletonTracking(sensor, INVALID_HANDLE_VALUE, 4), E_FAIL);
    sensor->vtbl->Shutdown(sensor);
    sensor->vtbl->Release(sensor);
    // The whole log is compared, so a change of order or an extra line fails too. Shutdown writes
    // its summary even when no playback ever started, with three zeros.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"count -> 1", "create index=0 -> ok", "initialize index=0 flags=8 -> fail",
                                                 "tracking index=0 flags=4 -> fail", "shutdown index=0",
                                                 "summary signalled=0 fetched=0 missed=0", "release index=0 refs=0"}));

    // Removed so that the next comparison holds just the lines of the next script.
    fs::remove(work_ / "calls.txt");
    UseScript("tracking = fail\nsensors = fail\n");
    EXPECT_EQ(count_(&count), E_FAIL);
    EXPECT_EQ(create_(0, &sensor), E_INVALIDARG) << "no count, no sensors";
    EXPECT_EQ(Calls(), (std::vector<std::string>{"count -> fail", "create index=0 -> fail"}));

    fs::remove(work_ / "calls.txt");
    UseScript("tracking = fail\n");
    ASSERT_EQ(count_(&count), S_OK);
    ASSERT_EQ(create_(0, &sensor), S_OK);
    EXPECT_EQ(sensor->vtbl->Initialize(sensor, 8), S_OK);
    event_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    EXPECT_EQ(sensor->vtbl->EnableSkeletonTracking(sensor, event_, 0), E_FAIL);
    // The refused call was given a valid event, so a signal here would mean that playback had
    // started in spite of the failure.
    EXPECT_EQ(WaitForSingleObject(event_, 200), WAIT_TIMEOUT) << "no playback without tracking";
    sensor->vtbl->Release(sensor);
}

// As with the real runtime: an unplugged sensor is counted no more, its old
// object never works again, and one made after the replug plays afresh.
TEST_F(Standin, AnUnpluggedSensorIsGoneAndANewObjectPlaysFromTheStart)
{
    WriteRecording("three.rec", 3);
    // The sensor is away from second 1 to second 2 of the script's time; the log gives both
    // moments as t=1.000 and t=2.000. With 20 frames a second, frames are 50 ms apart.
    UseScript("recording = three.rec\nfps = 20\nunplug = 1 2\n");
    // Taken before StartSensor, so this clock starts no later than the script's. The targets of
    // 1200 and 2200 ms lie 200 ms behind the changes to make up for the difference.
    const ULONGLONG first = GetTickCount64();  // the first count reads the script
    SensorInterface* old = StartSensor();
    ASSERT_NE(old, nullptr);
    ASSERT_EQ(WaitForSingleObject(event_, 5000), WAIT_OBJECT_0) << "plays while plugged in";
    // Sleeps up to a point counted from the start, so the time spent in checks does not add up.
    // The comparison also keeps the unsigned subtraction from going below zero when the point has
    // passed.
    auto sleepUntil = [first](ULONGLONG ms) {
        const ULONGLONG now = GetTickCount64();
        if (now < first + ms)
            Sleep(static_cast<DWORD>(first + ms - now));
    };
    // Read as a signed number this is -2097086444, the form in which the log's status line shows
    // it.
    const HRESULT notConnected = static_cast<HRESULT>(0x83010014);

    sleepUntil(1200);
    int count = -1;
    EXPECT_EQ(count_(&count), S_OK);
    EXPECT_EQ(count, 0) << "one sensor fewer while unplugged";
    SensorInterface* none = nullptr;
    EXPECT_EQ(create_(0, &none), E_INVALIDARG);
    EXPECT_EQ(old->vtbl->Status(old), notConnected);
    SkeletonFrame frame;
    EXPECT_EQ(old->vtbl->GetNextSkeletonFrame(old, 0, &frame), notConnected);
    // The event was signalled while the sensor was plugged in and the test has not reset it, so a
    // timeout also shows that the old signal is gone. The wait ends at about 1500 ms, well before
    // the sensor returns.
    EXPECT_EQ(WaitForSingleObject(event_, 300), WAIT_TIMEOUT) << "nothing signalled";

    sleepUntil(2200);
    EXPECT_EQ(count_(&count), S_OK);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(old->vtbl->Status(old), notConnected) << "an object from before the unplug stays lost";
    EXPECT_EQ(old->vtbl->Initialize(old, 8), notConnected);
    old->vtbl->Shutdown(old);
    EXPECT_EQ(old->vtbl->Release(old), 0u);
    // The second playback gets an event of its own, and TearDown closes just the one held in
    // event_ at the end.
    CloseHandle(event_);
    event_ = nullptr;

    SensorInterface* sensor = nullptr;
    ASSERT_EQ(create_(0, &sensor), S_OK);
    EXPECT_EQ(sensor->vtbl->Status(sensor), S_OK);
    ASSERT_EQ(sensor->vtbl->Initialize(sensor, 8), S_OK);
    event_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_EQ(sensor->vtbl->EnableSkeletonTracking(sensor, event_, 0), S_OK);
    ASSERT_EQ(WaitForSingleObject(event_, 5000), WAIT_OBJECT_0);
    ASSERT_EQ(sensor->vtbl->GetNextSkeletonFrame(sensor, 0, &frame), S_OK);
    // The fetch has to follow the signal promptly: after 50 ms the next frame would take the place
    // of number 100.
    EXPECT_EQ(FrameHeaderNumber(frame), 100u) << "the new object plays from the first frame";
    sensor->vtbl->Shutdown(sensor);
    sensor->vtbl->Release(sensor);

    // These lines in this order, among the others.
    const std::vector<std::string> calls = Calls();
    const std::vector<std::string> order = {
        "unplugged t=1.000", "count -> 0", "create index=0 -> fail", "status index=0 -> -2097086444",
        "frame -> notconnected", "plugged in t=2.000", "count -> 1", "initialize index=0 flags=8 -> notconnected",
        "create index=0 -> ok", "status index=0 -> 0", "frame -> ok 0"};
    // The plug lines also tell when the change was seen.
    auto next = calls.begin();
    // Each search goes on from the line found last, so the order is checked while other lines may
    // lie between. The "count -> 1" of the first start does not match by mistake, because it
    // stands before the "unplugged" line.
    for (const std::string& line : order) {
        next = std::find_if(next, calls.end(), [&line](const std::string& call) {
            // A plug line may go on with " seen=" and a time that varies from run to run. The "
            // t=" condition limits this looser match to the plug lines; the others must match in
            // full.
            return call == line || (call.rfind(line + " seen=", 0) == 0 && line.find(" t=") != std::string::npos);
        });
        ASSERT_NE(next, calls.end()) << line;
    }
}

TEST_F(Standin, InitialisingTakesTheScriptsTime)
{
    UseScript("initialize_ms = 400\n");
    int count = 0;
    ASSERT_EQ(count_(&count), S_OK);
    SensorInterface* sensor = nullptr;
    ASSERT_EQ(create_(0, &sensor), S_OK);
    const ULONGLONG before = GetTickCount64();
    EXPECT_EQ(sensor->vtbl->Initialize(sensor, 8), S_OK);
    // The bound is 10 ms below the scripted 400, because GetTickCount64 moves in steps of several
    // milliseconds and may show a little less than has passed.
    EXPECT_GE(GetTickCount64() - before, 390u);
    sensor->vtbl->Release(sensor);
    // The third line, after the count and the create.
    EXPECT_EQ(Calls()[2], "initialize index=0 flags=8 -> ok");
}

TEST_F(Standin, ASecondTrackingCallMovesTheSignalsToItsEvent)
{
    WriteRecording("three.rec", 3);
    UseScript("recording = three.rec\nfps = 20\n");
    SensorInterface* sensor = StartSensor();
    ASSERT_NE(sensor, nullptr);
    ASSERT_EQ(WaitForSingleObject(event_, 5000), WAIT_OBJECT_0);
    HANDLE seated = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_EQ(sensor->vtbl->EnableSkeletonTracking(sensor, seated, kTrackingSeated), S_OK);
    // The old event may still be set from a frame before the switch. It is cleared by hand, so
    // that a signal found on it below could only be a new one.
    ResetEvent(event_);
    EXPECT_EQ(WaitForSingleObject(seated, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event_, 0), WAIT_TIMEOUT);
    sensor->vtbl->Shutdown(sensor);
    sensor->vtbl->Release(sensor);
    // Closed after Shutdown and Release, since the sensor signals this event while it plays.
    CloseHandle(seated);
}

TEST_F(Standin, FramesCarryTheSeatedFlagWhileSeatedTrackingIsOn)
{
    // The recording's own flags say seated in every frame: the stand-in
    // marks the mode as the runtime does, whatever the recording holds.
    std::vector<SkeletonFrame> records(2, SkeletonFrame{});
    for (SkeletonFrame& record : records) {
        record.skeletons[1].trackingState = SkeletonTracked;
        FlagFrameSeated(&record, true);
        // A second flag bit next to the seated one. It must come through in both modes, which
        // shows that the mode changes its own bit and does not overwrite the whole field.
        record.header[12] |= 0x2;
    }
    std::string error;
    ASSERT_TRUE(::WriteRecording((work_ / "marked.rec").string(), records, &error)) << error;
    UseScript("recording = marked.rec\nfps = 50\n");
    SensorInterface* sensor = StartSensor();
    ASSERT_NE(sensor, nullptr);
    // Waits for a signal, fetches and returns the flags. The frame starts zeroed, so a failed
    // fetch gives 0, which none of the checks below accepts.
    auto fetch = [&] {
        SkeletonFrame frame = {};
        EXPECT_EQ(WaitForSingleObject(event_, 5000), WAIT_OBJECT_0);
        EXPECT_EQ(sensor->vtbl->GetNextSkeletonFrame(sensor, 1000, &frame), S_OK);
        return ReadFrameHeader(frame).flags;
    };
    EXPECT_EQ(fetch(), 0x2u) << "standing: the bit is clear, the others as recorded";
    ASSERT_EQ(sensor->vtbl->EnableSkeletonTracking(sensor, event_, kTrackingSeated), S_OK);
    EXPECT_EQ(fetch(), kFrameFlagSeated | 0x2u);
    ASSERT_EQ(sensor->vtbl->EnableSkeletonTracking(sensor, event_, kTrackingStanding), S_OK);
    EXPECT_EQ(fetch(), 0x2u);
    sensor->vtbl->Shutdown(sensor);
    sensor->vtbl->Release(sensor);
}

TEST_F(Standin, FramesKeepTheRecordedFloorPlaneAndGravity)
{
    // A sensor tilted down 15 degrees: the program levels its body frame by
    // this plane, so it must arrive as recorded, smoothed or not.
    const Vector4 floor = {0.01f, 0.9659258f, -0.2588190f, 0.85f};
    const Vector4 gravity = {0.0f, 0.9659258f, -0.2588190f, 0.0f};
    std::vector<SkeletonFrame> records(2, SkeletonFrame{});
    for (size_t i = 0; i < records.size(); ++i) {
        FrameHeader header = {};
        // Numbers 100 and 101, as in the member WriteRecording, so that FetchUntil can look for
        // the last frame.
        header.frameNumber = static_cast<uint32_t>(100 + i);
        header.floorClipPlane = floor;
        header.normalToGravity = gravity;
        WriteFrameHeader(&records[i], header);
        records[i].skeletons[0].trackingState = SkeletonTracked;
    }
    std::string error;
    ASSERT_TRUE(::WriteRecording((work_ / "tilted.rec").string(), records, &error)) << error;
    for (const char* smoothing : {"off", "on"}) {
        UseScript(std::string("recording = tilted.rec\nfps = 50\nsmoothing = ") + smoothing + "\n");
        SensorInterface* sensor = StartSensor();
        ASSERT_NE(sensor, nullptr);
        SkeletonFrame frame = {};
        ASSERT_TRUE(FetchUntil(sensor, 101, &frame)) << smoothing;
        EXPECT_EQ(sensor->vtbl->SmoothSkeletonFrame(sensor, &frame, nullptr), S_OK);
        FrameHeader got = ReadFrameHeader(frame);
        // Compares the bytes, not the values, so even a rounding in the last place would fail.
        EXPECT_EQ(std::memcmp(&got.floorClipPlane, &floor, sizeof floor), 0) << smoothing;
        EXPECT_EQ(std::memcmp(&got.normalToGravity, &gravity, sizeof gravity), 0) << smoothing;
        sensor->vtbl->Shutdown(sensor);
        sensor->vtbl->Release(sensor);
        // StartSensor makes a new event in the next round, so this one is closed and cleared here.
        CloseHandle(event_);
        event_ = nullptr;
    }
}

TEST_F(Standin, SmoothingOnFiltersJointsOffLeavesThem)
{
    SkeletonFrame first, second;
    std::memset(&first, 0, sizeof first);
    first.skeletons[0].trackingState = SkeletonTracked;
    second = first;
    // The two frames differ in one number: the left hand's x goes from 0 to 0.2.
    second.skeletons[0].jointPositions[HandLeft].x = 0.2f;

    for (bool on : {false, true}) {
        UseScript(on ? "smoothing = on\n" : "smoothing = off\n");
        int count = 0;
        ASSERT_EQ(count_(&count), S_OK);
        SensorInterface* sensor = nullptr;
        // A new object for each setting, so the round with smoothing on does not start from the
        // frames of the round before.
        ASSERT_EQ(create_(0, &sensor), S_OK);
        SkeletonFrame a = first, b = second;
        EXPECT_EQ(sensor->vtbl->SmoothSkeletonFrame(sensor, &a, nullptr), S_OK);
        EXPECT_EQ(sensor->vtbl->SmoothSkeletonFrame(sensor, &b, nullptr), S_OK);
        // With smoothing on, the result lies halfway between the frame given before and this one:
        // (0 + 0.2) / 2 = 0.1. Off, the 0.2 stays. The order of the two calls above therefore
        // matters.
        EXPECT_EQ(b.skeletons[0].jointPositions[HandLeft].x, on ? 0.1f : 0.2f);
        sensor->vtbl->Release(sensor);
    }
}

TEST_F(Standin, QueryInterfaceKnowsOnlyIUnknown)
{
    int count = 0;
    ASSERT_EQ(count_(&count), S_OK);
    SensorInterface* sensor = nullptr;
    ASSERT_EQ(create_(0, &sensor), S_OK);
    // The standard identifier of IUnknown.
    const GUID unknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
    const GUID other = {0x12345678, 0x1234, 0x1234, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0}};
    void* object = nullptr;
    ASSERT_EQ(sensor->vtbl->QueryInterface(sensor, unknown, &object), S_OK);
    EXPECT_EQ(object, sensor);
    EXPECT_EQ(sensor->vtbl->QueryInterface(sensor, other, &object), E_NOINTERFACE);
    // The pointer still held the sensor from the call before, so null shows that the refusal
    // cleared it.
    EXPECT_EQ(object, nullptr);
    // The successful query added a reference and the refused one did not, so it takes two releases
    // to reach 0.
    EXPECT_EQ(sensor->vtbl->Release(sensor), 1u);
    EXPECT_EQ(sensor->vtbl->Release(sensor), 0u);
}

// A bad script or recording: the problem in the calls file, then no sensor.
TEST_F(Standin, BadScriptsAndRecordingsMeanNoSensor)
{
    WriteRecording("good.rec", 2);
    // One whole frame of 2664 bytes and 10 bytes more, which makes the 2674 in the expected
    // message.
    std::ofstream(work_ / "partial.rec", std::ios::binary) << std::string(2664 + 10, '\0');
    std::ofstream(work_ / "empty.rec", std::ios::binary);
    struct Case {
        const char* script;
        const char* error;
    };
    const Case cases[] = {
        {"sensor = 2\n", "line 2: unknown key 'sensor'"},
        {"fps = fast\n", "line 2: fps must be"},
        {"recording = missing.rec\n", "cannot read the recording"},
        {"recording = partial.rec\n", "is 2674 bytes, not a whole number of 2664-byte frames"},
        {"recording = empty.rec\n", "the recording has no frames"},
    };
    for (const Case& c : cases) {
        fs::remove(work_ / "calls.txt");
        UseScript(c.script);
        int count = -1;
        // A bad script is not a failed count: the call succeeds and reports no sensors, unlike
        // "sensors = fail", which answers E_FAIL.
        EXPECT_EQ(count_(&count), S_OK) << c.script;
        EXPECT_EQ(count, 0) << c.script;
        SensorInterface* sensor = reinterpret_cast<SensorInterface*>(1);
        EXPECT_LT(create_(0, &sensor), 0) << c.script;
        EXPECT_EQ(sensor, nullptr);
        std::vector<std::string> calls = Calls();
        // Exactly three lines: the error is written once, although both the count and the create
        // come after the bad script.
        ASSERT_EQ(calls.size(), 3u) << c.script;
        EXPECT_EQ(calls[0].rfind("error: ", 0), 0u) << calls[0];
        EXPECT_NE(calls[0].find(c.error), std::string::npos) << calls[0];
        EXPECT_EQ(calls[1], "count -> 0");
        EXPECT_EQ(calls[2], "create index=0 -> fail");
    }

    // A script that cannot be read has no calls file: nothing is written, no sensor.
    SetEnvironmentVariableW(L"DANTREL_STANDIN", (work_ / "no-such-script.txt").wstring().c_str());
    int count = -1;
    EXPECT_EQ(count_(&count), S_OK);
    EXPECT_EQ(count, 0);
}

}  // namespace
