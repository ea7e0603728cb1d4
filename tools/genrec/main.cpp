// dantrel-genrec: writes deterministic skeleton recordings of a scripted
// routine (see --help and docs/recording-format.md). Bad options get one
// line on standard error and exit status 2; a failed write exit status 1.
#include <cstdio>
#include <string>
#include <vector>

#include "sensor/file_names.h"
#include "sensor/recording.h"
#include "tools/genrec/genrec.h"

namespace {

constexpr int kExitBadInput = 2;
constexpr int kExitWriteFailed = 1;

int Fail(int status, const std::string& problem)
{
    std::fprintf(stderr, "dantrel-genrec: %s\n", problem.c_str());
    return status;
}

int RunGenrec(int argc, const char* const* argv)
{
    GenrecOptions options;
    std::string error;
    if (!ParseGenrecArguments(argc, argv, &options, &error))
        return Fail(kExitBadInput, error + " (see --help)");
    if (options.help) {
        std::fputs(GenrecUsage(), stdout);
        return 0;
    }
    if (options.describe) {
        for (const RoutinePhase& phase : RoutinePhases(options.seated, options.arms))
            std::printf("%5.1f-%5.1f s  %s\n", phase.start, phase.end, phase.what);
        return 0;
    }
    std::vector<SkeletonFrame> frames = GenerateFrames(options);
    if (!WriteRecording(options.output, frames, &error))
        return Fail(kExitWriteFailed, error);
    return 0;
}

}  // namespace

#ifdef _WIN32
// The command line as Unicode, so that a file name in any script arrives whole.
int wmain(int argc, wchar_t** argv)
{
    return RunWithUtf8Arguments(argc, argv, RunGenrec);
}
#else
int main(int argc, char** argv)
{
    return RunGenrec(argc, argv);
}
#endif

