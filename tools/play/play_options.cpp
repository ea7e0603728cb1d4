/*
 * Turns the command line into a PlayOptions and holds the arithmetic that places recorded frames
 * on the playing clock. The parser walks argv once, leaves number and time formats to the shared
 * option parsers, and saves the checks that need the whole line for after the loop. The timing
 * functions keep no state: the same times and rate give the same schedule.
 */
#include "tools/play/play_options.h"

#include "tools/common/tool_options.h"

const char* PlayUsage()
{
    return "usage: dantrel-play [--loop] [--rate X] [--from TIME] [--to TIME] RECORDING\n"
           "Plays a skeleton recording to the robot: reads .\\Quorvel.ini as Dantrel does and\n"
           "delivers the servo frames where Dantrel would (the ADDON folder or the card), at\n"
           "the pace of the frames' timestamps, between the start marker and the reset.\n"
           "  --loop                 play again from the start (--from) until Ctrl+C\n"
           "  --rate X               pace: 2 plays twice as fast, 0.5 half as fast (0.01 to 100,\n"
           "                         default 1)\n"
           "  --from TIME            start this far into the recording (default 0): seconds (90,\n"
           "                         90.5), m:ss or h:mm:ss (1:30, 0:01:30)\n"
           "  --to TIME              stop before this time of the recording (default: the end)\n"
           "  --view WIDTHxHEIGHT    view size in pixels for the projection (default 768x576)\n"
           "  --trace FILE           write one line per delivery (due and done times) to FILE\n"
           "Ctrl+C stops the playing; the run markers are reset as Dantrel resets them.\n";
}

// Options are reset first, so after a failure they hold whatever was parsed before the bad
// argument.
bool ParsePlayArguments(int argc, const char* const* argv, PlayOptions* options, std::string* error)
{
    *options = PlayOptions();
    bool haveRecording = false;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // A lone "-" counts as a recording name, and so does everything after "--", which lets a
        // file name begin with a dash.
        bool isOption = !optionsEnded && arg.size() > 1 && arg[0] == '-';
        if (!isOption) {
            if (haveRecording) {
                *error = "more than one recording given ('" + options->recording + "', '" + arg + "')";
                return false;
            }
            options->recording = arg;
            haveRecording = true;
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--loop") {
            options->loop = true;
        } else if (arg == "--help" || arg == "-h") {
            options->help = true;
        } else if (arg == "--rate" || arg == "--from" || arg == "--to" || arg == "--view" || arg == "--trace") {
            if (i + 1 >= argc) {
                *error = "option " + arg + " needs a value";
                return false;
            }
            // The next argument is taken whatever it looks like: "--trace --loop" names the trace
            // file "--loop" and leaves looping off.
            const char* value = argv[++i];
            if (arg == "--rate") {
                if (!ParseRateOption(value, &options->rate, error))
                    return false;
            } else if (arg == "--view") {
                if (!ParseViewOption(value, &options->viewWidth, &options->viewHeight, error))
                    return false;
            } else if (arg == "--trace") {
                options->trace = value;
            } else if (!SetSpanTime(arg, value, &options->span, error)) {
                return false;
            }
        } else {
            *error = "unknown option '" + arg + "'";
            return false;
        }
    }
    // Help needs no recording, but a bad option anywhere on the line has already failed above.
    if (options->help)
        return true;
    if (!haveRecording) {
        *error = "no recording given";
        return false;
    }
    // Checked last because --from and --to may come in either order.
    return CheckSpan(options->span, error);
}

double PlayDue(double time, double rate)
{
    return time / rate;
}

double PlayPassSeconds(uint64_t count, double lastTime, double rate)
{
    if (count == 0)
        return 0.0;
    const double span = PlayDue(lastTime, rate);
    // A single frame has no gap to average and gets 1/30 s, scaled by the rate.
    const double step = count > 1 ? span / static_cast<double>(count - 1) : 1.0 / 30.0 / rate;
    return span + step;
}

PlaySchedule SchedulePlay(size_t firstIndex, const std::vector<double>& frameTimes, double rate)
{
    PlaySchedule schedule;
    for (size_t k = 0; k < frameTimes.size(); ++k)
        schedule.steps.push_back({firstIndex + k, PlayDue(frameTimes[k], rate)});
    // back() on an empty vector is undefined, hence the 0.0.
    schedule.passSeconds =
        PlayPassSeconds(frameTimes.size(), frameTimes.empty() ? 0.0 : frameTimes.back(), rate);
    return schedule;
}
