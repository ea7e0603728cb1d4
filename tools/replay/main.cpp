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

#include "sensor/recording.h"
#include "tools/replay/channels_svg.h"
#include "tools/replay/decode.h"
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

// --svg OUT: the picture goes to OUT; nothing on standard output.
int WriteSvg(const ReplayOptions& options, const std::string& svg)
{
    FILE* file = std::fopen(options.svg.c_str(), "wb");
    if (!file)
        return Fail(kExitWriteFailed, "cannot create '" + options.svg + "'");
    size_t wrote = std::fwrite(svg.data(), 1, svg.size(), file);
    bool closed = std::fclose(file) == 0;
    if (wrote != svg.size() || !closed)
        return Fail(kExitWriteFailed, "cannot write '" + options.svg + "'");
    return 0;
}

}  // namespace

int main(int argc, char** argv)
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
    // The recording is read whole before the picture is written, so writing
    // the picture over it would lose it.
    if (!options.svg.empty() && options.svg == options.recording)
        return Fail(kExitBadInput, "--svg would overwrite the recording '" + options.recording + "'");

    if (!LoadReplaySettings(&options, &error))
        return Fail(kExitBadInput, error);
    std::vector<SkeletonFrame> frames;
    if (!ReadRecording(options.recording, &frames, &error))
        return Fail(kExitBadInput, error);

    // Everything that can be wrong with the input is known by now; nothing
    // has been written yet.
    std::vector<ReplayedFrame> servoFrames;
    std::string svg;
    try {
        servoFrames = ReplayRecording(frames, options);
        if (!options.svg.empty())
            svg = ChannelsSvg(frames, servoFrames, options);
    } catch (const std::bad_alloc&) {
        return Fail(kExitBadInput, "recording '" + options.recording + "' is too large to replay in memory");
    }
    if (!options.svg.empty())
        return WriteSvg(options, svg);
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
