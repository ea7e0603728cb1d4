// dantrel-play: a skeleton recording played to the robot, as if the person
// stood in front of the sensor again. It builds the program's AppContext
// (without a window), reads .\Quorvel.ini with the program's own code (which
// delivers the start marker), measures every tracked body (the operator's
// alone with FOLLOW=1) with the program's pose mapping and delivers its
// servo frame with the program's WriteOutputFile, at the pace of the
// frames' timestamps, and ends with the program's reset of the run markers,
// also after Ctrl+C or a console close.
//
// Bad arguments or a bad recording: one line on standard error, exit status
// 2, nothing delivered. Exit status 0 when everything was delivered, 1 when
// a delivery failed or the recording could not be read to the end, 130 when
// stopped.
//
// The recording is read frame by frame (sensor/recording_stream.h): once
// before the playing, to find the frames of --from/--to and their mode and
// length, then each frame as its turn comes; sessions of hours play in the
// same memory as a minute.
//
// With LINK=1 (started by the settings, as in the program) the servo frames
// are handed to the delivery thread, a newer one replacing one not yet
// sent; its status texts show in the progress line, a failure as a line of
// its own, and the thread is stopped before the reset, as at the program's
// teardown.
//
// Mode: a recording whose frames carry the sensor's seated flag is mapped
// frame by frame in the mode it was made in; any other in SEATED_MODE's.
//
// Pace: frame k is due at its time in the recording divided by the rate.
// Deliveries are never dropped: when one is started more than kStretchMs
// behind its due time (a slow card), the rest of the schedule moves back
// by as much, so the playing stretches instead of rushing to catch up.
#include <windows.h>
#include <mmsystem.h>  // timeBeginPeriod: waits to the millisecond

#include <cstdio>
#include <string>
#include <vector>

#include "app/app_context.h"
#include "output/delivery_link.h"
#include "output/flashair.h"
#include "output/output_files.h"
#include "output/output_format.h"
#include "output/settings.h"
#include "pose/pose_context.h"
#include "sensor/file_names.h"
#include "sensor/frame_clock.h"
#include "sensor/operator_choice.h"
#include "sensor/recording.h"
#include "sensor/recording_stream.h"
#include "tools/common/span_look.h"
#include "tools/play/play_console.h"
#include "tools/play/play_options.h"

namespace {

constexpr int kExitDone = 0;
constexpr int kExitFailures = 1;
constexpr int kExitBadInput = 2;
constexpr int kExitStopped = 130;
constexpr double kStretchSeconds = 0.050;
constexpr double kProgressSeconds = 0.25;

struct PlayCounts {
    unsigned long long frames = 0;      // frames played
    unsigned long long deliveries = 0;  // servo frames delivered (or handed over)
    unsigned long long failures = 0;    // servo frames that failed
};

int Fail(const std::string& problem)
{
    std::fprintf(stderr, "dantrel-play: %s\n", problem.c_str());
    return kExitBadInput;
}

// A settings report quotes the file's text, in the ANSI code page.
std::wstring AnsiText(const std::string& text)
{
    const int size = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    if (size <= 1)
        return std::wstring();
    std::wstring out(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, &out[0], size);
    out.resize(static_cast<size_t>(size - 1));
    return out;
}

void ReportCardFailure(const wchar_t* errorText)
{
    PrintLine("dantrel-play: upload to the card failed [" + Utf8(errorText) + "]");
}

// A monotonic clock in seconds, and the system time (Unix ms) it started at,
// for the trace.
struct Clock {
    LARGE_INTEGER frequency = {};
    LARGE_INTEGER start = {};
    double startUnixMs = 0.0;

    void Start()
    {
        QueryPerformanceFrequency(&frequency);
        // Not the precise form, which Windows 7 lacks; only the trace uses it.
        FILETIME now;
        GetSystemTimeAsFileTime(&now);
        QueryPerformanceCounter(&start);
        ULARGE_INTEGER ticks;
        ticks.LowPart = now.dwLowDateTime;
        ticks.HighPart = now.dwHighDateTime;
        startUnixMs = static_cast<double>(ticks.QuadPart - 116444736000000000ull) / 10000.0;
    }
    double Seconds() const
    {
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        return static_cast<double>(now.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
    }
    double UnixMs(double seconds) const { return startUnixMs + seconds * 1000.0; }
};

struct Player {
    AppContext& context;
    RecordingStream& stream;
    uint64_t first;     // the span's frames: [first, end) of the recording
    uint64_t end;
    double passSeconds; // from the first frame of a pass to the first of the next (--loop)
    const PlayOptions& options;
    FILE* trace;
    Clock clock;
    PlayCounts counts;
    double lag = 0.0;  // seconds the schedule has moved back
    double nextProgress = 0.0;
    bool localFailureShown = false;
    std::string linkStatus;         // the delivery link's newest status text (LINK=1)
    uint64_t linkFailuresShown = 0;
    bool carriesMode = false;       // the frames carry the sensor's seated flag
    bool settingsSeated = false;    // SEATED_MODE: the mode of frames that carry none
    std::string readError;          // the recording could not be read to the end
};

// With LINK=1 the delivery thread keeps a status text and counts; a new
// failure is printed as a line of its own, the text stays in the progress
// line.
void TakeLinkNews(Player& player)
{
    if (!player.context.link.running)
        return;
    wchar_t text[320];
    if (TakeLinkStatus(player.context, text, sizeof text / sizeof text[0]))
        player.linkStatus = Utf8(text);
    const DeliveryLinkCounts counts = LinkCounts(player.context);
    if (counts.failed > player.linkFailuresShown) {
        player.linkFailuresShown = counts.failed;
        PrintLine("dantrel-play: delivery failed [" + player.linkStatus + "]");
    }
}

void ShowProgress(Player& player, bool force)
{
    double now = player.clock.Seconds();
    if (!force && now < player.nextProgress)
        return;
    player.nextProgress = now + kProgressSeconds;
    TakeLinkNews(player);
    char line[160];
    std::snprintf(line, sizeof line, "%8.1f s  frames %llu  deliveries %llu  failures %llu", now,
                  player.counts.frames, player.counts.deliveries,
                  player.counts.failures + static_cast<unsigned long long>(player.linkFailuresShown));
    PrintProgress(player.linkStatus.empty() ? line : line + ("  " + player.linkStatus));
}

// Waits until the clock reaches due or a stop is asked for; false on a
// stop. The progress line goes on while it waits.
bool WaitUntil(Player& player, double due)
{
    for (;;) {
        double left = due - player.clock.Seconds();
        if (left <= 0.0)
            return !StopRequested();
        double slice = left < kProgressSeconds ? left : kProgressSeconds;
        DWORD ms = static_cast<DWORD>(slice * 1000.0);
        if (ms == 0)
            ms = 1;
        if (WaitForSingleObject(StopEvent(), ms) == WAIT_OBJECT_0)
            return false;
        ShowProgress(player, false);
    }
}

// One tracked body, as the frame cycle measures and delivers it: its joints
// measured (projected onto the view, or in the body frame), the servo frame.
bool DeliverBody(Player& player, const SkeletonData& body)
{
    AppContext& context = player.context;
    MeasureBodyPose(context.pose, body.jointPositions, context.floorClipPlane, player.options.viewWidth,
                    player.options.viewHeight, context.seatedMode, &context.poseAngles);
    SolveBodyArms(context.pose, &context.armSolver, body, context.floorClipPlane, context.seatedMode,
                  &context.poseAngles);
    return BuildServoFrame(context, body.trackingId);
}

void TraceDelivery(const Player& player, double due, double started, size_t frameIndex, int slot, bool delivered)
{
    if (!player.trace)
        return;
    std::fprintf(player.trace, "%.3f %.3f %.3f %zu %d %d\n", player.clock.UnixMs(due), player.clock.UnixMs(started),
                 player.clock.UnixMs(player.clock.Seconds()), frameIndex, slot, delivered ? 1 : 0);
}

// Every tracked body of the frame, in slot order, as the frame cycle does;
// with FOLLOW=1 the operator's alone.
void PlayFrame(Player& player, const SkeletonFrame& frame, size_t frameIndex, double due)
{
    AppContext& context = player.context;
    // A frame that carries its mode is mapped in it, whatever the settings say.
    context.seatedMode = FrameMappedSeated(frame, player.carriesMode, player.settingsSeated);
    const int operatorSlot = context.followOperator ? ChooseOperatorSlot(frame, &context.operatorState) : -1;
    BeginPoseFrame(context, frame);
    for (int slot = 0; slot < SkeletonSlotCount; ++slot) {
        const SkeletonData& body = frame.skeletons[slot];
        if (body.trackingState != SkeletonTracked || (context.followOperator && slot != operatorSlot))
            continue;
        double started = player.clock.Seconds();
        bool delivered = DeliverBody(player, body);
        TraceDelivery(player, due, started, frameIndex, slot, delivered);
        if (delivered) {
            ++player.counts.deliveries;
        } else {
            ++player.counts.failures;
            if (!OutputGoesToCard(context.outputType) && !player.localFailureShown) {
                PrintLine("dantrel-play: SERVO.LOG could not be written (does the ADDON folder exist?)");
                player.localFailureShown = true;
            }
        }
    }
    // A frame without a measured body may bring a rest frame ("[MOTION] REST_AFTER").
    const RestDelivery rest = EndPoseFrame(context);
    if (rest == RestDelivery::Delivered)
        ++player.counts.deliveries;
    else if (rest == RestDelivery::Failed)
        ++player.counts.failures;
    ++player.counts.frames;
}

// Plays the span once, or until stopped with --loop; false when stopped
// or when the recording cannot be read (player.readError). Each frame is
// read as its turn comes, its due time from its stamps.
bool Play(Player& player)
{
    SkeletonFrame frame;
    for (unsigned long long pass = 0;; ++pass) {
        double passStart = static_cast<double>(pass) * player.passSeconds;
        if (!SeekRecordingFrame(&player.stream, player.first, &player.readError))
            return false;
        FrameClock clock;
        for (uint64_t index = player.first; index < player.end; ++index) {
            if (!ReadRecordingFrame(&player.stream, &frame, &player.readError))
                return false;
            double due = passStart + PlayDue(NextFrameTime(&clock, frame), player.options.rate) + player.lag;
            if (!WaitUntil(player, due))
                return false;
            double late = player.clock.Seconds() - due;
            if (late > kStretchSeconds) {
                player.lag += late;
                due += late;
            }
            PlayFrame(player, frame, static_cast<size_t>(index), due);
            ShowProgress(player, false);
        }
        if (!player.options.loop)
            return true;
    }
}

int RunPlay(int argc, const char* const* argv)
{
    PlayOptions options;
    std::string error;
    if (!ParsePlayArguments(argc, argv, &options, &error))
        return Fail(error + " (see --help)");
    if (options.help) {
        std::fputs(PlayUsage(), stdout);
        return kExitDone;
    }
    RecordingStream stream;
    if (!OpenRecordingStream(options.recording, &stream, &error))
        return Fail(error);
    if (stream.frameCount == 0)
        return Fail("recording '" + options.recording + "' holds no frames");
    // The span's frames, their mode and how long a pass over them lasts:
    // one look before the playing, the frames before the span only when a
    // --from is given.
    SpanLook look;
    if (!LookOverSpan(&stream, options.span, true, &look, &error))
        return Fail(error);
    const uint64_t first = look.first;
    const uint64_t end = look.end;
    const bool carriesMode = look.carriesMode;
    const double passSeconds = PlayPassSeconds(end - first, look.lastStart, options.rate);
    if (first == end)
        return Fail("no frame of '" + options.recording + "' lies between --from and --to");
    // The trace never takes the place of a file the run reads, and it
    // replaces an older trace only once it is complete.
    PendingFile traceFile;
    if (!options.trace.empty()) {
        if (options.trace == options.recording || SameExistingFile(options.trace, options.recording))
            return Fail("--trace would overwrite the recording '" + options.recording + "'");
        if (SameExistingFile(options.trace, kSettingsFile))
            return Fail(std::string("--trace would overwrite the settings file '") + kSettingsFile + "'");
        if (!BeginPendingFile(options.trace, &traceFile, &error))
            return Fail("cannot create the trace file '" + options.trace + "'");
    }
    FILE* trace = traceFile.file;
    if (!InstallStopHandler()) {
        AbandonPendingFile(&traceFile);
        return Fail("cannot watch for Ctrl+C");
    }
    // Everything that can be wrong with the input is known by now; nothing
    // has been delivered yet.

    SetCardFailureReporter(ReportCardFailure);
    timeBeginPeriod(1);
    AppContext context;  // no window: nothing here shows a status line
    LoadSettings(context);  // ends with the start marker
    context.motionRate = options.rate;  // the speed limit holds as the frames are delivered
    // Bad settings values and unknown keys, which the program shows in its
    // status line: on standard error, a line each as dantrel-replay tells
    // them, however many there are.
    for (const std::string& report : context.settingsReports)
        std::fprintf(stderr, "dantrel-play: %s\n", Utf8(AnsiText(report).c_str()).c_str());

    Player player{context, stream, first, end, passSeconds, options, trace, Clock(), PlayCounts(), 0.0, 0.0, false,
                  std::string(), 0, carriesMode, context.seatedMode, std::string()};
    player.clock.Start();
    bool finished = Play(player);
    ShowProgress(player, true);
    const bool readFailed = !player.readError.empty();
    if (readFailed)
        PrintLine("dantrel-play: " + player.readError);
    PrintLine(finished    ? "dantrel-play: played to the end; resetting the run markers"
              : readFailed ? "dantrel-play: the recording ends early; resetting the run markers"
                           : "dantrel-play: stopped; resetting the run markers");

    // As at the program's teardown: the delivery thread sends what it holds
    // (2 s at most) and stops; the reset then goes out on this thread. Its
    // counts are told once it has stopped, the drain's deliveries included.
    bool linkFailed = false;
    if (context.link.running) {
        TakeLinkNews(player);
        DeliveryLinkCounts link;
        StopDeliveryLink(context, &link);
        char line[200];
        std::snprintf(line, sizeof line, "dantrel-play: link: handed over %llu, replaced %llu, delivered %llu, failed %llu",
                      static_cast<unsigned long long>(link.handedOver), static_cast<unsigned long long>(link.replaced),
                      static_cast<unsigned long long>(link.delivered), static_cast<unsigned long long>(link.failed));
        PrintLine(line);
        linkFailed = link.failed > 0;
    }
    ResetOutputFiles(context);
    timeEndPeriod(1);
    bool traceFailed = false;
    if (trace && !FinishPendingFile(&traceFile, &error)) {
        PrintLine("dantrel-play: " + error);
        traceFailed = true;
    }
    PrintLine("dantrel-play: done");
    FinishStopHandling();
    CloseRecordingStream(&stream);
    if (readFailed)
        return kExitFailures;
    if (!finished)
        return kExitStopped;
    return player.counts.failures || player.linkFailuresShown || linkFailed || traceFailed ? kExitFailures : kExitDone;
}

}  // namespace

// The command line as Unicode, so that a file name in any script arrives whole.
int wmain(int argc, wchar_t** argv)
{
    return RunWithUtf8Arguments(argc, argv, RunPlay);
}
