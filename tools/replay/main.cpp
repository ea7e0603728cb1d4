// dantrel-replay: what a skeleton recording does to the robot, without the
// program, the sensor or a window. Bad input gets one line on standard
// error, exit status 2 and nothing on standard output.
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "sensor/file_names.h"
#include "sensor/frame_clock.h"
#include "sensor/recording.h"
#include "tools/replay/channels_svg.h"
#include "tools/replay/decode.h"
#include "tools/replay/html_page.h"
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

// --html OUT: the page goes to OUT, whole or not at all. Besides the replay
// it needs the frames without the [SERVO] fit (the robot's figure) and
// without the [MOTION] stage (drawn behind the lanes).
int WriteHtml(const ReplayOptions& options, const std::vector<SkeletonFrame>& frames,
              const std::vector<ReplayedFrame>& servoFrames)
{
    std::string page;
    try {
        std::vector<ReplayedFrame> unfitted;
        std::vector<ReplayedFrame> unstaged;
        const bool fitted = !options.settings.empty();
        if (fitted) {
            ReplayOptions before = options;
            before.fit = ServoFit();
            unfitted = ReplayRecording(frames, before);
        }
        if (options.motion.enabled) {
            ReplayOptions without = options;
            without.motion = MotionSettings();
            unstaged = ReplayRecording(frames, without);
        }
        const std::vector<ReplayedFrame>* behind = options.motion.enabled ? &unstaged : nullptr;
        page = HtmlPageOfRecording(frames, options, servoFrames, fitted ? &unfitted : nullptr, behind);
    } catch (const std::bad_alloc&) {
        return Fail(kExitBadInput, TakeASpan(options.recording, "is too large for a page in memory"));
    }
    if (page.size() > kHtmlPageLargestBytes)
        return Fail(kExitBadInput, TakeASpan(options.recording, "gives a page larger than 25 MB"));
    std::string error;
    if (!WriteWholeFile(options.html, page.data(), page.size(), &error))
        return Fail(kExitWriteFailed, error);
    return 0;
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
    std::vector<SkeletonFrame> frames;
    if (!ReadRecording(options.recording, &frames, &error))
        return Fail(kExitBadInput, error);

    if (!options.html.empty()) {
        const std::vector<double> times = RecordingFrameTimes(frames);
        if (!times.empty() && times.back() > kHtmlPageLongestSeconds)
            return Fail(kExitBadInput, TakeASpan(options.recording, "is longer than the 30 minutes a page holds"));
    }

    // Everything that can be wrong with the input is known by now; nothing
    // has been written yet.
    std::vector<ReplayedFrame> servoFrames;
    std::string svg;
    try {
        servoFrames = ReplayRecording(frames, options);
        if (!options.svg.empty() && options.motion.enabled) {
            ReplayOptions without = options;
            without.motion = MotionSettings();
            const std::vector<ReplayedFrame> unstaged = ReplayRecording(frames, without);
            svg = ChannelsSvg(frames, servoFrames, options, &unstaged);
        } else if (!options.svg.empty()) {
            svg = ChannelsSvg(frames, servoFrames, options);
        }
    } catch (const std::bad_alloc&) {
        return Fail(kExitBadInput, "recording '" + options.recording + "' is too large to replay in memory");
    }
    if (!options.svg.empty())
        return WriteSvg(options, svg);
    if (!options.html.empty())
        return WriteHtml(options, frames, servoFrames);
    if (options.csv) {
        std::string header = ReplayCsvHeader();
        std::fwrite(header.data(), 1, header.size(), stdout);
        for (const ReplayedFrame& frame : servoFrames) {
            std::string line = ReplayCsvLine(frame);
            std::fwrite(line.data(), 1, line.size(), stdout);
        }
    } else {
        for (const ReplayedFrame& frame : servoFrames)
            std::fwrite(frame.servo.bytes, 1, sizeof frame.servo.bytes, stdout);
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        return Fail(kExitWriteFailed, "cannot write to standard output");
    return 0;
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
