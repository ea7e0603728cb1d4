// dantrel-replay: what a skeleton recording does to the robot, without the
// program, the sensor or a window. Bad input gets one line on standard
// error, exit status 2 and nothing on standard output.
#include <cstdio>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "sensor/recording.h"
#include "tools/replay/replay.h"

namespace {

constexpr int kExitBadInput = 2;
constexpr int kExitWriteFailed = 1;

int Fail(int status, const std::string& problem)
{
    std::fprintf(stderr, "dantrel-replay: %s\n", problem.c_str());
    return status;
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

    if (!LoadReplaySettings(&options, &error))
        return Fail(kExitBadInput, error);
    std::vector<SkeletonFrame> frames;
    if (!ReadRecording(options.recording, &frames, &error))
        return Fail(kExitBadInput, error);

    // Everything that can be wrong with the input is known by now; nothing
    // has been written yet.
    std::vector<ReplayedFrame> servoFrames = ReplayRecording(frames, options);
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
