/*
 * Reads the command line into options, adds what a settings file says, and turns skeleton frames
 * into servo frames. ParseReplayArguments comes first because it resets the options;
 * LoadReplaySettings then fills the fit, motion and pose parts that ReplayOneFrame works by.
 * ReplayRecording runs a whole recording through ReplayOneFrame in order, with one ReplayState
 * that carries the operator, the motion stage, the arms and the angles from frame to frame. A
 * frame's result can therefore depend on the frames before it.
 */
#include "tools/replay/replay.h"

#include <cstring>
#include <new>
#include <utility>

#include "output/ini_text.h"
#include "output/settings_keys.h"
#include "pose/arm_solver.h"
#include "pose/pose_angles.h"
#include "sensor/recording.h"
#include "tools/common/tool_options.h"

namespace {

// Takes any char, also a negative one, which std::isdigit does not accept.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Any decimal integer, optionally signed, of any length, reduced to its low
// 16 bits as the program reduces "SERVO_SPEED": 65535 and -1 both give
// 0xFFFF. Working modulo 2^16 digit by digit never overflows.
bool ParseSpeed(const char* text, int16_t* speed)
{
    const char* p = text;
    bool negative = false;
    // At most one sign is taken: "+-5" fails at the digit test that follows, and so do "-" and an
    // empty text.
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    if (!IsDigit(*p))
        return false;
    // After each digit low is at most 0xFFFF, so the next step reaches no more than 655359.
    // "65566" ends as 30.
    uint32_t low = 0;
    for (; IsDigit(*p); ++p)
        low = (low * 10 + static_cast<uint32_t>(*p - '0')) & 0xFFFF;
    // Anything behind the digits, as in "30x", refuses the whole text, and *speed keeps its value.
    if (*p != '\0')
        return false;
    // For "-1" this gives 0xFFFF; the mask is there for "-0", where the difference is 0x10000 and
    // has to become 0.
    if (negative)
        low = (0x10000 - low) & 0xFFFF;
    *speed = static_cast<int16_t>(static_cast<uint16_t>(low));
    return true;
}

}  // namespace

const char* ReplayUsage()
{
    // A string literal, so the caller never frees it. Its defaults and ranges are plain text, not
    // taken from the code that applies them: a change there has to be repeated here.
    return "usage: dantrel-replay [--seated|--standing] [--speed N] [--view WIDTHxHEIGHT] [--csv]\n"
           "                      [--settings FILE] [--follow] [--rate X] [--from TIME] [--to TIME]\n"
           "                      RECORDING\n"
           "       dantrel-replay [options] --svg OUT.svg RECORDING\n"
           "       dantrel-replay [options] --html OUT.html RECORDING\n"
           "       dantrel-replay --info [--from TIME] [--to TIME] RECORDING\n"
           "       dantrel-replay --decode FILE [--csv]\n"
           "Runs a skeleton recording through Dantrel's pose mapping and writes, for every\n"
           "tracked body in frame and slot order, the 128 bytes SERVO.LOG would receive.\n"
           "  --seated               seated mode for every frame (template and angles of seated\n"
           "                         tracking); without it, a recording whose frames carry the\n"
           "                         sensor's seated flag is mapped frame by frame in the mode it\n"
           "                         was made in, any other in standing mode\n"
           "  --standing             standing mode for every frame\n"
           "  --speed N              SERVO_SPEED as the program takes it (low 16 bits; default 30)\n"
           "  --view WIDTHxHEIGHT    view size in pixels for the projection (default 768x576)\n"
           "  --csv                  text instead: frame,slot and words 1..20 in tenths of a degree\n"
           "  --settings FILE        fit the frames by the [SERVO] section of FILE (a Quorvel.ini)\n"
           "                         and pass them through its [MOTION] stage; its [POSE] section\n"
           "                         measures them as the program does (BODY_FRAME, MIRROR,\n"
           "                         SOLVE_ARMS)\n"
           "  --follow               one operator, as FOLLOW=1: per frame only the operator's body\n"
           "                         (kept by tracking id; when gone, the nearest tracked body)\n"
           "  --rate X               the frames as dantrel-play --rate X delivers them: the [MOTION]\n"
           "                         speed limit holds in the time of delivery (0.01 to 100)\n"
           "  --svg OUT.svg          instead, a picture of the recording's servo channels over time:\n"
           "                         a lane per channel the mode sets, grey where an arm gate holds\n"
           "                         that arm at rest, orange where several bodies are tracked\n"
           "  --html OUT.html        instead, one page to open in a web browser: the settings, the\n"
           "                         person as the view draws them, the robot facing you, both in\n"
           "                         3-D, the channels over time (zoomed by a Shift drag) and each\n"
           "                         frame's values; plays, and opens at the frame its address\n"
           "                         names (#frame=N, #t=TIME, #from=TIME&to=TIME)\n"
           "  --from TIME            only the frames from this time of the recording on; TIME in\n"
           "                         seconds (90, 90.5), m:ss or h:mm:ss (1:30, 0:01:30)\n"
           "  --to TIME              only the frames before this time; the motion stage and\n"
           "                         --follow start afresh at --from, as for a file of these frames\n"
           "  --info                 instead, what the recording holds: frames, duration, stamps,\n"
           "                         gaps, tracking ids, seated and standing frames, floor plane;\n"
           "                         of a span, at the recording's times\n"
           "  --decode FILE          print the servo frames in FILE (a SERVO.LOG, or 128-byte frames\n"
           "                         back to back): each channel in degrees, what it follows and the\n"
           "                         speed byte; with --csv one line per frame\n";
}

// The loop takes the arguments one by one; most rules about which options go together wait until
// after it, so the order on the command line does not matter to them. On false, error tells why
// and options may be partly filled.
bool ParseReplayArguments(int argc, const char* const* argv, ReplayOptions* options, std::string* error)
{
    *options = ReplayOptions();
    // A flag and not a test of options->recording, because an empty argument also counts as a
    // recording given.
    bool haveRecording = false;
    bool optionsEnded = false;
    std::string mappingOption;  // the first option that only a recording's replay uses
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // A lone "-" is taken as a recording's name, and so is everything after "--", which lets a
        // name begin with a dash.
        bool isOption = !optionsEnded && arg[0] == '-' && arg[1] != '\0';
        if (!isOption) {
            if (haveRecording) {
                *error = "more than one recording given ('" + options->recording + "', '" + arg + "')";
                return false;
            }
            options->recording = arg;
            haveRecording = true;
        } else if (std::strcmp(arg, "--") == 0) {
            optionsEnded = true;
        } else if (std::strcmp(arg, "--decode") == 0 || std::strcmp(arg, "--svg") == 0 ||
                   std::strcmp(arg, "--html") == 0) {
            if (i + 1 >= argc || argv[i + 1][0] == '\0') {
                *error = std::string("option ") + arg + " needs a file name";
                return false;
            }
            // "--decode --csv FILE" means the option's name went missing, not
            // a file called "--csv" ("./--csv" names one).
            if (std::strncmp(argv[i + 1], "--", 2) == 0) {
                *error = std::string("option ") + arg + " needs a file name, not '" + argv[i + 1] + "'";
                return false;
            }
            // The ++i below consumes the file name, so that the loop does not meet it again as a
            // recording. An option given twice keeps its last name.
            const std::string name = arg;
            (name == "--decode" ? options->decode : name == "--svg" ? options->svg : options->html) = argv[++i];
            // --decode must not be noted here, or the check after the loop would refuse every
            // --decode as a clash with itself.
            if (name != "--decode" && mappingOption.empty())
                mappingOption = arg;
        } else if (std::strcmp(arg, "--seated") == 0 || std::strcmp(arg, "--standing") == 0) {
            (std::strcmp(arg, "--seated") == 0 ? options->seated : options->standing) = true;
            // Tested after either flag is set, so both orders are caught, while the same option
            // given twice passes.
            if (options->seated && options->standing) {
                *error = "--seated and --standing do not go together";
                return false;
            }
            if (mappingOption.empty())
                mappingOption = arg;
        } else if (std::strcmp(arg, "--csv") == 0) {
            // Not noted in mappingOption, since --csv goes with --decode too.
            options->csv = true;
        } else if (std::strcmp(arg, "--info") == 0) {
            options->info = true;
            if (mappingOption.empty())
                mappingOption = arg;
        } else if (std::strcmp(arg, "--from") == 0 || std::strcmp(arg, "--to") == 0) {
            if (i + 1 >= argc) {
                *error = std::string("option ") + arg + " needs a value";
                return false;
            }
            // Only a missing value is caught above; an empty one goes on to SetSpanTime, which is
            // given the option's name to tell the two ends apart.
            if (!SetSpanTime(arg, argv[++i], &options->span, error))
                return false;
            if (mappingOption.empty())
                mappingOption = arg;
        } else if (std::strcmp(arg, "--follow") == 0) {
            options->follow = true;
            if (mappingOption.empty())
                mappingOption = arg;
        } else if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            options->help = true;
        } else if (std::strcmp(arg, "--settings") == 0) {
            if (i + 1 >= argc || argv[i + 1][0] == '\0') {
                *error = "option --settings needs a file name";
                return false;
            }
            options->settings = argv[++i];
            if (mappingOption.empty())
                mappingOption = arg;
        } else if (std::strcmp(arg, "--rate") == 0) {
            if (i + 1 >= argc) {
                *error = "option --rate needs a value";
                return false;
            }
            if (mappingOption.empty())
                mappingOption = arg;
            if (!ParseRateOption(argv[++i], &options->rate, error))
                return false;
        } else if (std::strcmp(arg, "--speed") == 0 || std::strcmp(arg, "--view") == 0) {
            if (i + 1 >= argc) {
                *error = std::string("option ") + arg + " needs a value";
                return false;
            }
            if (mappingOption.empty())
                mappingOption = arg;
            const char* value = argv[++i];
            if (std::strcmp(arg, "--speed") == 0) {
                // ParseSpeed answers only yes or no, so its message is put together here, while
                // ParseViewOption is handed error itself.
                if (!ParseSpeed(value, &options->servoSpeed)) {
                    *error = std::string("bad number '") + value + "' for --speed (an integer is expected)";
                    return false;
                }
            } else if (!ParseViewOption(value, &options->viewWidth, &options->viewHeight, error)) {
                return false;
            }
        } else {
            *error = std::string("unknown option '") + arg + "'";
            return false;
        }
    }
    // Help comes before the checks below, so "--help" needs no recording. A bad argument still
    // fails in the loop, even behind it: "--help --foo" returns false.
    if (options->help)
        return true;
    if (!options->decode.empty()) {
        // The message names the recording if there is one, otherwise the first option that
        // clashes: "--decode a.log --rate 2" names "--rate".
        if (haveRecording || !mappingOption.empty()) {
            *error = "--decode reads servo frames, not a recording: " +
                     (haveRecording ? "'" + options->recording + "'" : mappingOption) + " does not go with it";
            return false;
        }
        return true;
    }
    if (!haveRecording) {
        *error = "no recording given";
        return false;
    }
    if (!options->svg.empty() && options->csv) {
        *error = "--svg and --csv do not go together (the picture replaces the output)";
        return false;
    }
    // With several clashes the message names one, --csv before --info before --svg.
    if (!options->html.empty() && (options->csv || !options->svg.empty() || options->info)) {
        *error = std::string("--html and ") + (options->csv ? "--csv" : options->info ? "--info" : "--svg") +
                 " do not go together (the page replaces the output)";
        return false;
    }
    if (options->info && (options->csv || !options->svg.empty())) {
        *error = std::string("--info and ") + (options->csv ? "--csv" : "--svg") +
                 " do not go together (the summary replaces the output)";
        return false;
    }
    // The span is checked only now because --from and --to may come in either order, or one of
    // them alone.
    return CheckSpan(options->span, error);
}

bool LoadReplaySettings(ReplayOptions* options, std::string* error)
{
    // Without a settings file the options keep the values they have, and no problems are added.
    if (options->settings.empty())
        return true;
    // Put together before the file is read, so that the handlers below only have to copy it when
    // memory has run out.
    const std::string tooLarge = "settings file '" + options->settings + "' is too large to hold in memory";
    std::vector<unsigned char> bytes;
    std::string readError;
    bool noMemory = false;
    if (!ReadWholeFile(options->settings, "settings file", &bytes, &readError, &noMemory)) {
        *error = noMemory ? tooLarge : "cannot read settings file '" + options->settings + "'";
        return false;
    }
    std::string text;
    try {
        text.assign(bytes.begin(), bytes.end());
    } catch (const std::bad_alloc&) {
        *error = tooLarge;
        return false;
    }
    // Assigning an empty vector gives the storage back, where clear() would keep its capacity.
    bytes = std::vector<unsigned char>();  // one copy of the text is enough
    // The platform reads UTF-16 profiles too; reading one as bytes would
    // silently find no section and give frames the program would not make.
    if (text.compare(0, 2, "\xFF\xFE") == 0 || text.compare(0, 2, "\xFE\xFF") == 0) {
        *error = "settings file '" + options->settings + "' is UTF-16; save it as ANSI or UTF-8";
        return false;
    }
    // Bad values do not fail the load: the readers are given settingsProblems to collect them in.
    // Within this block only running out of memory returns false, and the options may then be
    // partly filled.
    try {
        options->fit = ServoFitFromKeys(
            [&](const std::string& key, std::string* value) { return FindIniValue(text, "SERVO", key, value); },
            &options->settingsProblems);
        options->motion = MotionSettingsFromKeys(
            [&](const std::string& key, std::string* value) { return FindIniValue(text, "MOTION", key, value); },
            &options->settingsProblems);
        options->pose = PoseSettingsFromKeys(
            [&](const std::string& key, std::string* value) { return FindIniValue(text, "POSE", key, value); },
            &options->settingsProblems);
        const MotionLookup motionKeys = [&](const std::string& key, std::string* value) {
            return FindIniValue(text, "MOTION", key, value);
        };
        // This call and the next take the pose settings and change the motion settings, so both
        // have to come after the readers above have filled them.
        ApplyBodyFrameMotionDefaults(motionKeys, options->pose, &options->motion);
        ApplySolveArmsMotionDefaults(motionKeys, options->pose, &options->motion);
        ReportSettingsTextProblems(text, &options->settingsProblems);
        // Moved last, because the lookups above hold text by reference and would search an emptied
        // string after the move.
        options->settingsText = std::move(text);
    } catch (const std::bad_alloc&) {
        *error = tooLarge;
        return false;
    }
    return true;
}

bool ReplaySeated(const SkeletonFrame& frame, bool recordingCarriesMode, const ReplayOptions& options)
{
    // The parser lets at most one of the two flags through, so when either is set, options.seated
    // alone gives the answer: false then means --standing.
    if (options.seated || options.standing)
        return options.seated;
    return FrameMappedSeated(frame, recordingCarriesMode, false);
}

// Call it once per frame, in the recording's order and with the same state. The result holds the
// measured bodies by rising slot, then the rest frame if there is one, and is empty when there is
// neither. frameIndex is only copied into the result and steers nothing.
std::vector<ReplayedFrame> ReplayOneFrame(ReplayState* state, const SkeletonFrame& frame, size_t frameIndex,
                                          const ReplayOptions& options)
{
    std::vector<ReplayedFrame> out;
    const bool stage = options.motion.enabled;
    const bool seated = ReplaySeated(frame, state->carriesMode, options);
    // Chosen once, before the loop, since the choice also updates the operator kept in the state.
    // Without --follow the -1 is never compared with a slot.
    int operatorSlot = options.follow ? ChooseOperatorSlot(frame, &state->operatorState) : -1;
    // Opens the frame for the motion stage; EndMotionFrame closes it. The calls that use
    // state->motion for bodies and for the rest frame have to lie between the two.
    if (stage)
        BeginMotionFrame(&state->motion, FrameHeaderTimestampMs(frame), options.rate);
    // Depends on solveArms and not on the stage, so solved arms are given each frame's time and
    // rate even when [MOTION] is off.
    if (options.pose.solveArms)
        BeginArmsFrame(&state->arms, FrameHeaderTimestampMs(frame), options.rate);
    // Read once, as all bodies of a frame share its floor plane.
    const Vector4 floorClipPlane = ReadFrameHeader(frame).floorClipPlane;
    for (int slot = 0; slot < SkeletonSlotCount; ++slot) {
        const SkeletonData& body = frame.skeletons[slot];
        if (body.trackingState != SkeletonTracked || (options.follow && slot != operatorSlot))
            continue;
        // In seated mode the standing-only entries keep what they held (and
        // are not read).
        MeasureBodyPose(options.pose, body.jointPositions, floorClipPlane, options.viewWidth, options.viewHeight,
                        seated, &state->angles);
        // Has to follow MeasureBodyPose: both are given the same angles to write, and the servo
        // frame is made from what stands there after both. The state holds one set of angles for
        // all bodies, not one per tracking id, so an entry that is not written keeps what the body
        // before it left.
        SolveBodyArms(options.pose, &state->arms, body, floorClipPlane, seated, &state->angles);
        ServoArmGates gates;
        ServoFrame servo = RobotServoFrame(options.motion, &state->motion, options.fit, body.trackingId, state->angles,
                                           seated, options.servoSpeed, &gates);
        out.push_back({frameIndex, slot, servo});
        out.back().gates = gates;
        out.back().seated = seated;
    }
    // A frame without a measured body may bring the robot a rest frame.
    ServoFrame rest;
    // Asked only after the loop, when every body of this frame has been through the stage, and
    // before the frame is closed.
    if (stage && RestServoFrame(options.motion, &state->motion, options.fit, seated, options.servoSpeed, &rest)) {
        // kRestSlot stands in for a body's slot, so readers of the result, the CSV lines among
        // them, must not take every slot as an index into the frame's skeletons.
        out.push_back({frameIndex, kRestSlot, rest});
        out.back().gates = {true, true};  // no gate holds them: the arms move to the template's
        out.back().seated = seated;
    }
    if (stage)
        EndMotionFrame(&state->motion);
    if (options.pose.solveArms)
        EndArmsFrame(&state->arms);
    return out;
}

std::vector<ReplayedFrame> ReplayRecording(const std::vector<SkeletonFrame>& frames, const ReplayOptions& options)
{
    std::vector<ReplayedFrame> out;
    ReplayState state;
    // Looks at the whole recording before the first frame is mapped, since the answer holds for
    // all of them. A caller that feeds ReplayOneFrame by itself has to set carriesMode beforehand.
    state.carriesMode = RecordingCarriesMode(frames);
    for (size_t index = 0; index < frames.size(); ++index) {
        const std::vector<ReplayedFrame> one = ReplayOneFrame(&state, frames[index], index, options);
        // A frame may add no entry, one or several, so positions in out are not frame numbers;
        // frameIndex in each entry tells the frame.
        out.insert(out.end(), one.begin(), one.end());
    }
    return out;
}

std::string ReplayCsvHeader()
{
    std::string line = "frame,slot";
    // Words count from 1 and include the last channel. ReplayCsvLine runs over the same range, and
    // the two must stay alike or the columns no longer match their names.
    for (int word = 1; word <= kServoChannelCount; ++word)
        line += ",w" + std::to_string(word);
    return line + "\n";
}

std::string ReplayCsvLine(const ReplayedFrame& frame)
{
    std::string line = std::to_string(frame.frameIndex) + "," + std::to_string(frame.slot);
    // The words are written as the whole numbers they are, in tenths of a degree: 905 stands for
    // 90.5 degrees. No decimal separator is needed, so the comma only ever parts columns.
    for (int word = 1; word <= kServoChannelCount; ++word)
        line += "," + std::to_string(ServoFrameWord(frame.servo, word));
    return line + "\n";
}
