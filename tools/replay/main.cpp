// dantrel-replay: what a skeleton recording does to the robot, without the
// program, the sensor or a window. Bad input gets one line on standard
// error, exit status 2 and nothing on standard output. The recording is
// read as a stream (sensor/recording_stream.h), so its length is known
// before the first frame; only a read that fails part way comes after
// output, which then stays as written, and gets its line and status 2.
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "sensor/file_names.h"
#include "sensor/frame_span.h"
#include "sensor/recording.h"
#include "sensor/recording_stream.h"
#include "tools/common/span_look.h"
#include "tools/replay/channels_svg.h"
#include "tools/replay/decode.h"
#include "tools/replay/html_page.h"
#include "tools/replay/recording_info.h"
#include "tools/replay/replay.h"

namespace {

constexpr int kExitBadInput = 2;
constexpr int kExitWriteFailed = 1;

int Fail(int status, const std::string& problem)
{
    std::fprintf(stderr, "dantrel-replay: %s\n", problem.c_str());
    return status;
}

int WriteStandardOutput(const std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        return Fail(kExitWriteFailed, "cannot write to standard output");
    return 0;
}

// --decode FILE: the servo frames in FILE as text.
int Decode(const ReplayOptions& options)
{
    std::vector<ServoFrame> frames;
    std::string error;
    if (!ReadServoFrames(options.decode, &frames, &error))
        return Fail(kExitBadInput, error);
    std::string text;
    try {
        text = DecodedServoFrames(frames, options.csv);
    } catch (const std::bad_alloc&) {
        return Fail(kExitBadInput, "servo frames '" + options.decode + "' are too many to decode in memory");
    }
    return WriteStandardOutput(text);
}

// --svg OUT: the picture goes to OUT, whole or not at all; nothing on
// standard output.
int WriteSvg(const ReplayOptions& options, const std::string& svg)
{
    std::string error;
    if (!WriteWholeFile(options.svg, svg.data(), svg.size(), &error))
        return Fail(kExitWriteFailed, error);
    return 0;
}

// The picture or the page must never take the place of a file it is made
// from, however the two are named.
bool OverwritesAnInput(const ReplayOptions& options, std::string* problem)
{
    const bool page = !options.html.empty();
    const std::string& out = page ? options.html : options.svg;
    const std::string option = page ? "--html" : "--svg";
    if (out.empty())
        return false;
    if (out == options.recording || SameExistingFile(out, options.recording)) {
        *problem = option + " would overwrite the recording '" + options.recording + "'";
        return true;
    }
    if (!options.settings.empty() && SameExistingFile(out, options.settings)) {
        *problem = option + " would overwrite the settings file '" + options.settings + "'";
        return true;
    }
    return false;
}

std::string TakeASpan(const std::string& recording, const std::string& why)
{
    return "recording '" + recording + "' " + why + "; take a span of it with --from and --to (seconds)";
}

// Every frame of [first, end) to take(frame), in order; false with the
// reason in *error when a read fails.
template <typename Take>
bool EachFrame(RecordingStream* stream, uint64_t first, uint64_t end, std::string* error, Take take)
{
    if (!SeekRecordingFrame(stream, first, error))
        return false;
    SkeletonFrame frame;
    for (uint64_t index = first; index < end; ++index) {
        if (!ReadRecordingFrame(stream, &frame, error))
            return false;
        take(frame);
    }
    return true;
}

void WriteText(const std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
}

// What the replay must know of its frames before the first
// (tools/common/span_look.h), and for the picture and the page where the
// last frame ends: its time and the step before it once more.
struct SpanFacts {
    uint64_t first = 0;
    uint64_t end = 0;
    bool carriesMode = false;
    double seconds = 0;    // where the last frame ends, as the picture's time axis
    double lastStart = 0;  // where it begins
    FrameClock clockBeforeFirst;  // for the page and --info: the recording's times of the span
    double firstSeconds = 0;      // the span's first frame's time in the recording
    InfoSpan span;                // which frames of the recording, for --info and the page
};

// The span's frames are read only when the mode is not forced or a
// picture or a page is drawn.
bool LookOverReplaySpan(const ReplayOptions& options, RecordingStream* stream, SpanFacts* facts, std::string* error)
{
    const bool forced = options.seated || options.standing;
    const bool readSpan = !options.info && !(forced && options.svg.empty() && options.html.empty());
    SpanLook look;
    if (!LookOverSpan(stream, options.span, readSpan, &look, error))
        return false;
    facts->first = look.first;
    facts->end = look.end;
    facts->carriesMode = look.carriesMode;
    facts->seconds = readSpan && look.end > look.first ? look.lastStart + look.lastStep : 0;
    facts->lastStart = look.lastStart;
    facts->clockBeforeFirst = look.clockBeforeFirst;
    facts->firstSeconds = static_cast<double>(look.firstUs) / 1e6;
    facts->span.first = look.first;
    facts->span.end = look.end;
    facts->span.recordingFrames = stream->frameCount;
    facts->span.nextUs = look.nextUs;
    return true;
}

// --info: the summary of the span's frames, at the recording's times.
int ReplayInfo(const ReplayOptions& options, RecordingStream* stream, const SpanFacts& facts)
{
    RecordingInfo info;
    info.clock = facts.clockBeforeFirst;
    std::string error;
    if (!EachFrame(stream, facts.first, facts.end, &error,
                   [&](const SkeletonFrame& frame) { TakeInfoFrame(&info, frame); }))
        return Fail(kExitBadInput, error);
    return WriteStandardOutput(RecordingInfoText(info, options.recording, facts.span));
}

// Each frame of the span replayed once and handed at once to the output:
// the servo frames, their CSV lines, or the picture (with the line without
// the motion stage from a replay of its own).
int ReplayFrames(const ReplayOptions& options, RecordingStream* stream, const SpanFacts& facts)
{
    const bool svg = !options.svg.empty();
    const bool unstaged = svg && options.motion.enabled;
    ReplayState state;
    state.carriesMode = facts.carriesMode;
    ReplayState unstagedState = state;
    ReplayOptions without = options;
    without.motion = MotionSettings();
    ChannelsPicture picture;
    std::string error;
    try {
        if (svg)
            BeginChannelsPicture(&picture, options, facts.end - facts.first, facts.seconds, facts.carriesMode,
                                 unstaged, facts.firstSeconds);
        if (options.csv)
            WriteText(ReplayCsvHeader());
        size_t index = 0;
        bool failed = false;
        const bool read = EachFrame(stream, facts.first, facts.end, &error, [&](const SkeletonFrame& frame) {
            if (failed)
                return;
            const std::vector<ReplayedFrame> servos = ReplayOneFrame(&state, frame, index, options);
            if (svg) {
                AddPictureFrame(&picture, frame, servos,
                                unstaged ? ReplayOneFrame(&unstagedState, frame, index, without)
                                         : std::vector<ReplayedFrame>());
            } else {
                for (const ReplayedFrame& servo : servos) {
                    if (options.csv)
                        WriteText(ReplayCsvLine(servo));
                    else
                        std::fwrite(servo.servo.bytes, 1, sizeof servo.servo.bytes, stdout);
                }
            }
            ++index;
            failed = !svg && (index & 1023) == 0 && std::ferror(stdout) != 0;
        });
        if (!read) {
            std::fflush(stdout);
            return Fail(kExitBadInput, error);
        }
        if (svg)
            return WriteSvg(options, FinishChannelsPicture(&picture));
    } catch (const std::bad_alloc&) {
        return Fail(kExitBadInput, "recording '" + options.recording + "' is too large to replay in memory");
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        return Fail(kExitWriteFailed, "cannot write to standard output");
    return 0;
}

// --html OUT: the page of the span's frames goes to OUT, whole or not at
// all.
int WriteHtml(const ReplayOptions& options, RecordingStream* stream, const SpanFacts& facts)
{
    if (facts.lastStart > kHtmlPageLongestSeconds)
        return Fail(kExitBadInput, TakeASpan(options.recording, "is longer than the 30 minutes a page holds"));
    std::string page;
    std::string error;
    try {
        HtmlReplay replay;
        BeginHtmlReplay(&replay, options, facts.carriesMode, facts.end - facts.first, facts.seconds,
                        facts.clockBeforeFirst, facts.firstSeconds);
        replay.page.span = !facts.span.Whole();
        replay.page.recordingFrames = facts.span.recordingFrames;
        replay.page.nextMicros = facts.span.nextUs;
        uint64_t index = facts.first;
        if (!EachFrame(stream, facts.first, facts.end, &error, [&](const SkeletonFrame& frame) {
                AddHtmlReplayFrame(&replay, static_cast<size_t>(index++), frame);
            }))
            return Fail(kExitBadInput, error);
        page = FinishHtmlReplay(&replay);
    } catch (const std::bad_alloc&) {
        return Fail(kExitBadInput, TakeASpan(options.recording, "is too large for a page in memory"));
    }
    if (page.size() > kHtmlPageLargestBytes)
        return Fail(kExitBadInput, TakeASpan(options.recording, "gives a page larger than 25 MB"));
    if (!WriteWholeFile(options.html, page.data(), page.size(), &error))
        return Fail(kExitWriteFailed, error);
    return 0;
}

// The replay of a recording read as a stream. Everything that can be wrong
// with the input is known before anything is written, but for a read that
// fails part way.
int ReplayStream(const ReplayOptions& options, RecordingStream* stream)
{
    SpanFacts facts;
    std::string error;
    if (!LookOverReplaySpan(options, stream, &facts, &error))
        return Fail(kExitBadInput, error);
    if (!options.span.Whole() && facts.first == facts.end)
        return Fail(kExitBadInput, "no frame of '" + options.recording + "' lies between --from and --to");
    if (options.info)
        return ReplayInfo(options, stream, facts);
    if (!options.html.empty())
        return WriteHtml(options, stream, facts);
    return ReplayFrames(options, stream, facts);
}

int RunReplay(int argc, const char* const* argv)
{
#ifdef _WIN32
    // The servo frames are binary, and the CSV lines end in "\n" on every
    // platform, so both builds write the same bytes.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    ReplayOptions options;
    std::string error;
    if (!ParseReplayArguments(argc, argv, &options, &error))
        return Fail(kExitBadInput, error + " (see --help)");
    if (options.help) {
        std::fputs(ReplayUsage(), stdout);
        return 0;
    }
    if (!options.decode.empty())
        return Decode(options);
    if (OverwritesAnInput(options, &error))
        return Fail(kExitBadInput, error);
    if (!LoadReplaySettings(&options, &error))
        return Fail(kExitBadInput, error);
    // A bad value is told, and the tool goes on with its key's default, as
    // the program does.
    for (const std::string& problem : options.settingsProblems)
        std::fprintf(stderr, "dantrel-replay: %s: %s\n", options.settings.c_str(), problem.c_str());
    RecordingStream stream;
    if (!OpenRecordingStream(options.recording, &stream, &error))
        return Fail(kExitBadInput, error);
    const int status = ReplayStream(options, &stream);
    CloseRecordingStream(&stream);
    return status;
}

}  // namespace

#ifdef _WIN32
// The command line as Unicode, so that a file name in any script arrives whole.
int wmain(int argc, wchar_t** argv)
{
    return RunWithUtf8Arguments(argc, argv, RunReplay);
}
#else
int main(int argc, char** argv)
{
    return RunReplay(argc, argv);
}
#endif
