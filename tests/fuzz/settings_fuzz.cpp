// Seeded, bounded fuzz run of the settings reader, in one process: each case
// writes a generated ".\Quorvel.ini" into a fresh folder under the temporary
// folder, makes that the working folder and reads the settings into a
// context with ReadSettings, through the platform's private-profile
// functions. Only the reading: the start marker and the delivery link,
// which may go to the card, are never written or started, so no case sends
// anything anywhere.
//
// The files are those of tests/fuzz/settings_text.h.
//
// After each read the context must hold values the program can use: the
// seated, follow and link flags real bools, no delivery link running,
// directory, card address and recording folder zero-terminated within
// their buffers, the run's start time a time, every channel of the servo
// fit within its bounds (or at its default) with its minimum not above its
// maximum, and every byte outside the settings fields, and around the
// context, as it was.
//
// The [SERVO] section is also read as dantrel-replay --settings reads it,
// from the file's text: the fit must be the platform's (the tool refuses
// UTF-16 files, so those are left out).
//
// Usage: settings_fuzz [--seed S] [--first N] [--count N] [--keep] [--show N]
//   --keep    keeps every case's folder; --show N shows N differing fits
#include <windows.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "output/ini_text.h"
#include "output/settings.h"
#include "pose/arm_solver.h"
#include "pose/body_frame.h"
#include "pose/servo_fit.h"
#include "tests/fuzz/fuzz_random.h"
#include "tests/fuzz/settings_text.h"

namespace {

// ---------------------------------------------------------------- checks

constexpr size_t kGuard = 64;
// Stands in both guard arrays before the read and is compared after it. A stray write that happens
// to store this same value goes unnoticed.
constexpr unsigned char kGuardByte = 0xA5;

// The context between guard bytes, so that a write past it shows.
struct GuardedContext {
    unsigned char before[kGuard];
    AppContext context;
    unsigned char after[kGuard];
};

// Bytes of the context the settings reader may write: its fields.
struct FieldSpan {
    // Counted in bytes from the start of AppContext, so that it can be held against the index of
    // the byte-wise comparison.
    size_t offset;
    size_t size;
};

// Offset and size come from one member name, so a span follows its member when AppContext is
// rearranged or a buffer grows.
#define DANTREL_FIELD(name) FieldSpan{offsetof(AppContext, name), sizeof(AppContext::name)}
// A member that ReadSettings begins to fill has to be added here, or CheckContext reports its
// first changed byte as a write outside the settings. Padding inside a listed struct counts as
// part of the field; padding between members does not.
const FieldSpan kSettingsFields[] = {
    DANTREL_FIELD(seatedMode), DANTREL_FIELD(followOperator), DANTREL_FIELD(servoSpeed), DANTREL_FIELD(servoTorque),
    DANTREL_FIELD(outputType), DANTREL_FIELD(directory),  DANTREL_FIELD(cardUrl),
    DANTREL_FIELD(servoFit),   DANTREL_FIELD(linkMode),     DANTREL_FIELD(recordFolder),
    DANTREL_FIELD(runStartTime), DANTREL_FIELD(motion), DANTREL_FIELD(pose), DANTREL_FIELD(reconnect),
    DANTREL_FIELD(robotPanel),
};
#undef DANTREL_FIELD

// The spans are half open: a field at offset 8 with size 4 covers bytes 8 to 11, and byte 12
// belongs to whatever follows.
bool InSettingsField(size_t offset)
{
    for (const FieldSpan& field : kSettingsFields)
        if (offset >= field.offset && offset < field.offset + field.size)
            return true;
    return false;
}

// The search stops at the buffer's size, so a missing zero is found without reading on into the
// next member, as strlen would.
bool Terminated(const char* buffer, size_t size)
{
    return std::memchr(buffer, '\0', size) != nullptr;
}

// Sums over the whole run, printed in the closing line to show what the generated files reached.
// Two members are inputs and not counts: show, the number of differing fits to print, and seed,
// which goes into the command for repeating a case.
struct Tally {
    uint64_t seated = 0, follow = 0, link = 0, recording = 0, directoryCut = 0, cardUrlCut = 0, emptyDirectory = 0, cardRuns = 0, fittedChannels = 0, motion = 0;
    uint64_t fitCompared = 0, fitDiffers = 0, show = 3, seed = 1;
    // Sets, because the summary tells how many different values came out, not how often.
    std::set<int32_t> outputTypes;
    std::set<int16_t> speeds;
};

// Returns the first broken rule as text, or an empty string when the context holds up. The order
// matters: the strings are proved terminated before strlen runs over them in the counting at the
// end, which a failed case does not reach.
std::string CheckContext(const GuardedContext& guarded, const std::vector<unsigned char>& before, Tally* tally)
{
    for (size_t i = 0; i < kGuard; ++i)
        if (guarded.before[i] != kGuardByte || guarded.after[i] != kGuardByte)
            return "a guard byte around the context changed";
    const AppContext& context = guarded.context;
    // Any object may be looked at as unsigned char, so padding and members of every type are
    // compared alike.
    const auto* bytes = reinterpret_cast<const unsigned char*>(&context);
    // The message gives the byte's offset in AppContext; the member it belongs to has to be looked
    // up from that. A write that leaves the old value in place does not show.
    for (size_t i = 0; i < sizeof(AppContext); ++i)
        if (!InSettingsField(i) && bytes[i] != before[i])
            return "byte " + std::to_string(i) + " of the context, outside the settings, changed";
    // The flags are copied out as raw bytes because a bool holding, say, 2 has no defined value
    // when read as a bool: the compiler may assume 0 or 1 and drop the test. As a byte, the 2 is
    // seen and printed.
    unsigned char seated, follow, link, bodyFrame, mirror, solveArms, reconnect, robot;
    std::memcpy(&seated, &context.seatedMode, 1);
    std::memcpy(&follow, &context.followOperator, 1);
    std::memcpy(&link, &context.linkMode, 1);
    std::memcpy(&bodyFrame, &context.pose.bodyFrame, 1);
    std::memcpy(&mirror, &context.pose.mirror, 1);
    std::memcpy(&solveArms, &context.pose.solveArms, 1);
    std::memcpy(&reconnect, &context.reconnect, 1);
    std::memcpy(&robot, &context.robotPanel, 1);
    if (seated > 1 || follow > 1 || link > 1 || bodyFrame > 1 || mirror > 1 || solveArms > 1 || reconnect > 1 ||
        robot > 1)
        return "seatedMode holds " + std::to_string(seated) + ", followOperator " + std::to_string(follow) +
               ", linkMode " + std::to_string(link) + ", pose " + std::to_string(bodyFrame) + " " +
               std::to_string(mirror) + " " + std::to_string(solveArms) + ", reconnect " + std::to_string(reconnect) +
               ", robotPanel " + std::to_string(robot);
    // The link is not among the settings fields, so the byte comparison has already caught a
    // change to it. This asks in addition that the pointer be null.
    if (context.link.running != nullptr)
        return "the reading started the delivery link";
    if (!Terminated(context.directory, sizeof context.directory))
        return "directory not zero-terminated";
    if (!Terminated(context.cardUrl, sizeof context.cardUrl))
        return "cardUrl not zero-terminated";
    if (!Terminated(context.recordFolder, sizeof context.recordFolder))
        return "recordFolder not zero-terminated";
    // The field is exempt from the byte comparison, so its content is judged here. A zeroed time
    // fails on month 0. The day is held to 1 to 31 whatever the month, and the year is not looked
    // at.
    const SYSTEMTIME& start = context.runStartTime;
    if (start.wMonth < 1 || start.wMonth > 12 || start.wDay < 1 || start.wDay > 31 || start.wHour > 23 ||
        start.wMinute > 59 || start.wSecond > 59 || start.wMilliseconds > 999)
        return "runStartTime is no time";
    for (int c = 0; c < kServoFitChannels; ++c) {
        const ServoChannelFit& fit = context.servoFit.channels[c];
        unsigned char invert;
        std::memcpy(&invert, &fit.invert, 1);
        // INT16_MIN is the default minimum and INT16_MAX the default maximum. Both are accepted as
        // they are, besides the values within the bound; trim has no such exception.
        const bool minOk = fit.min == INT16_MIN || (fit.min >= -kServoFitBound && fit.min <= kServoFitBound);
        const bool maxOk = fit.max == INT16_MAX || (fit.max >= -kServoFitBound && fit.max <= kServoFitBound);
        // The last condition catches a pair that is good value by value: min 900 with max -900
        // passes both bounds and is still refused.
        if (invert > 1 || fit.trim < -kServoFitBound || fit.trim > kServoFitBound || !minOk || !maxOk ||
            fit.min > fit.max)
            return "servo fit of channel " + std::to_string(c + 1) + ": invert " + std::to_string(invert) +
                   ", trim " + std::to_string(fit.trim) + ", min " + std::to_string(fit.min) + ", max " +
                   std::to_string(fit.max);
        // The condition adds 0 or 1, so a channel counts once however many of its four values
        // differ from the defaults.
        tally->fittedChannels += fit.invert || fit.trim != 0 || fit.min != INT16_MIN || fit.max != INT16_MAX;
    }

    const MotionSettings& motion = context.motion;
    // Written as conditions that must hold, so a NaN, which fails every such comparison, is
    // refused too. The derivative cutoff must be above 0, while the other values may be 0.
    bool motionOk = motion.gateHysteresis >= 0 && motion.gateHysteresis <= 20 && motion.minCutoff >= 0 &&
                    motion.minCutoff <= 30 && motion.beta >= 0 && motion.beta <= 10 && motion.dCutoff > 0 &&
                    motion.dCutoff <= 30 && motion.maxSpeed >= 0 && motion.maxSpeed <= 10000;
    // The slots are used from 1 to 20, and slot 0 is not examined. Exactly -1 is accepted besides
    // the range 0 to 10000, so -0.5 fails.
    for (int word = 1; word <= 20; ++word)
        motionOk = motionOk && (motion.channelMaxSpeed[word] == -1.0 ||
                                (motion.channelMaxSpeed[word] >= 0 && motion.channelMaxSpeed[word] <= 10000));
    if (!motionOk)
        return "motion settings out of their ranges";
    tally->motion += motion.enabled ? 1 : 0;

    tally->seated += context.seatedMode ? 1 : 0;
    tally->follow += context.followOperator ? 1 : 0;
    tally->link += context.linkMode ? 1 : 0;
    tally->recording += context.recordFolder[0] != '\0' ? 1 : 0;
    // Counts a string that fills its buffer up to the final zero. A value of exactly that length
    // counts the same as a longer one that was cut.
    tally->directoryCut += std::strlen(context.directory) == sizeof context.directory - 1 ? 1 : 0;
    tally->emptyDirectory += context.directory[0] == '\0' ? 1 : 0;
    tally->cardUrlCut += std::strlen(context.cardUrl) == sizeof context.cardUrl - 1 ? 1 : 0;
    tally->cardRuns += context.outputType == 2 ? 1 : 0;
    tally->outputTypes.insert(context.outputType);
    tally->speeds.insert(context.servoSpeed);
    return std::string();
}

std::string Describe(const ServoChannelFit& fit)
{
    return std::string(fit.invert ? "inverted" : "not inverted") + ", trim " + std::to_string(fit.trim) + ", min " +
           std::to_string(fit.min) + ", max " + std::to_string(fit.max);
}

// The channels whose fits differ, told; empty when none does.
std::string FitDifference(const ServoFit& platform, const ServoFit& text)
{
    std::string told;
    // The index runs from 0, but the channels are told from 1, the way the numbered keys in the
    // file name them.
    for (int c = 0; c < kServoFitChannels; ++c) {
        const ServoChannelFit& x = platform.channels[c];
        const ServoChannelFit& y = text.channels[c];
        if (x.invert != y.invert || x.trim != y.trim || x.min != y.min || x.max != y.max)
            told += "  channel " + std::to_string(c + 1) + ": platform " + Describe(x) + "; text " + Describe(y) + "\n";
    }
    return told;
}

// The limit counts bytes taken from the input, not characters put out; an escaped byte becomes
// four characters.
std::string Printable(const std::string& bytes, size_t limit)
{
    std::string out;
    for (size_t i = 0; i < bytes.size() && i < limit; ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
        // A line feed is shown as \n and then also breaks the line, with an indent, so the file
        // keeps its layout. A line ending in CR LF therefore prints as \x0D\n. A backslash in the
        // file is printed as it stands.
        out += c == '\n' ? std::string("\\n\n    ") : (c >= 0x20 && c < 0x7F) ? std::string(1, static_cast<char>(c)) : escaped;
    }
    return out;
}

std::string MotionDifference(const MotionSettings& platform, const MotionSettings& text)
{
    // Compared for exact equality, without a tolerance: both readers start from the same text and
    // must arrive at the same numbers.
    bool same = platform.enabled == text.enabled && platform.continuous == text.continuous &&
                platform.gateHysteresis == text.gateHysteresis && platform.minCutoff == text.minCutoff &&
                platform.beta == text.beta && platform.dCutoff == text.dCutoff &&
                platform.solvedArmMinCutoff == text.solvedArmMinCutoff &&
                platform.solvedArmBeta == text.solvedArmBeta && platform.solvedArmDCutoff == text.solvedArmDCutoff &&
                platform.maxSpeed == text.maxSpeed;
    for (int word = 1; word <= 20; ++word)
        same = same && platform.channelMaxSpeed[word] == text.channelMaxSpeed[word];
    return same ? std::string() : "  the [MOTION] settings differ\n";
}

// Reads the same bytes a second time through FindIniValue and holds the result against what
// ReadSettings left in the context. It prints and counts differences itself, apart from
// CheckContext's result, so one case can fail in both ways.
void CompareWithTextReader(uint64_t n, const std::string& bytes, const AppContext& context, Tally* tally)
{
    // A file shorter than two bytes simply compares unequal and goes on. UTF-16 without a mark is
    // not recognised here and is compared like other text.
    if (bytes.compare(0, 2, "\xFF\xFE") == 0 || bytes.compare(0, 2, "\xFE\xFF") == 0)
        return;
    const ServoFit& platform = context.servoFit;
    // The callback fixes the file and the section; ServoFitFromKeys supplies the key names.
    const ServoFit text = ServoFitFromKeys(
        [&](const std::string& key, std::string* value) { return FindIniValue(bytes, "SERVO", key, value); });
    // Kept under a name because the two calls that apply defaults need the same lookup again.
    const MotionLookup motionKeys = [&](const std::string& key, std::string* value) {
        return FindIniValue(bytes, "MOTION", key, value);
    };
    MotionSettings motion = MotionSettingsFromKeys(motionKeys, nullptr);
    const PoseSettings pose = PoseSettingsFromKeys(
        [&](const std::string& key, std::string* value) { return FindIniValue(bytes, "POSE", key, value); }, nullptr);
    // Both calls take the pose and change motion in place, so the pose has to be read before them,
    // and motion is ready to compare only after them.
    ApplyBodyFrameMotionDefaults(motionKeys, pose, &motion);
    ApplySolveArmsMotionDefaults(motionKeys, pose, &motion);
    // Counted after the UTF-16 return, so the summary sets the differing cases against those
    // really compared.
    ++tally->fitCompared;
    std::string difference = FitDifference(platform, text) + MotionDifference(context.motion, motion);
    if (pose.bodyFrame != context.pose.bodyFrame || pose.mirror != context.pose.mirror ||
        pose.solveArms != context.pose.solveArms)
        difference += "  the [POSE] settings differ\n";
    const bool robot = ReadSwitchKey(
        [&](const std::string& key, std::string* value) { return FindIniValue(bytes, "VIEW", key, value); }, "VIEW",
        "ROBOT", nullptr);
    if (robot != context.robotPanel)
        difference += "  the [VIEW] settings differ\n";
    if (difference.empty())
        return;
    // The count goes up for each differing case, printed or not. With show at 3, the fourth is
    // counted silently, and it still makes the run fail.
    if (++tally->fitDiffers <= tally->show)
        std::printf("case %llu FAILED: the [SERVO] fit or the [MOTION] settings read from the text differ from the platform's:\n%s"
                    "  again: --seed %llu --first %llu --count 1 --keep\n  file:\n    %s\n",
                    static_cast<unsigned long long>(n), difference.c_str(), static_cast<unsigned long long>(tally->seed),
                    static_cast<unsigned long long>(n), Printable(bytes, 1500).c_str());
}

}  // namespace

// Exit code 0 means that no case failed or differed, 1 that at least one did, and 2 that the
// arguments were wrong or a folder or file could not be prepared.
int main(int argc, char** argv)
{
    FuzzRun run;
    bool keep = false;
    Tally tally;
    for (int i = 1; i < argc; ++i) {
        // A negative result ends the run. 0 means the argument is not one of the shared options,
        // and it is then tried against the two options of this program.
        const int taken = TakeFuzzOption(argc, argv, &i, &run);
        if (taken < 0)
            return 2;
        if (taken == 0 && std::strcmp(argv[i], "--keep") == 0) {
            keep = true;
        } else if (taken == 0 && std::strcmp(argv[i], "--show") == 0 && i + 1 < argc) {
            // Steps over the option's value. A --show in last place has no value, fails the
            // condition above and ends in the usage text.
            if (!ParseFuzzNumber(argv[++i], &tally.show))
                return 2;
        } else if (taken == 0) {
            std::fprintf(stderr, "usage: settings_fuzz [--seed S] [--first N] [--count N] [--keep] [--show N]\n");
            return 2;
        }
    }

    char temp[MAX_PATH];
    if (GetTempPathA(MAX_PATH, temp) == 0)
        return 2;
    // GetTempPathA ends the path with a backslash, so the name is appended directly. The process
    // id keeps runs going on at the same time apart.
    const std::string root = std::string(temp) + "dantrel-settings-fuzz-" + std::to_string(GetCurrentProcessId());
    char previous[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, previous);
    // The result is not looked at: a folder that already exists will do, and without one the first
    // case fails to create its own folder and ends the run.
    CreateDirectoryA(root.c_str(), nullptr);

    uint64_t failures = 0;
    // Performance counter ticks spent in ReadSettings alone, without the generating, file writing
    // and checking around it.
    int64_t readingTicks = 0;
    const auto startedAll = GetTickCount64();
    tally.seed = run.seed;
    for (uint64_t n = run.first; n < run.first + run.count; ++n) {
        // Seeded from the run's seed and the case number, not carried over from case to case, so
        // --first n --count 1 makes case n again without the ones before it.
        FuzzRandom rng(run.seed, n);
        const std::string bytes = settings_text::SettingsFile(rng);
        // A folder per case: the platform keeps the profiles it has read in
        // a cache keyed by their full path.
        const std::string folder = root + "\\" + std::to_string(n);
        const std::string file = folder + "\\Quorvel.ini";
        // The order is needed: the folder must exist before the file is written and before it
        // becomes the working folder. The length is passed along because the text may contain NUL
        // bytes.
        if (!CreateDirectoryA(folder.c_str(), nullptr) || !WriteFuzzFile(file, bytes.data(), bytes.size()) ||
            !SetCurrentDirectoryA(folder.c_str())) {
            std::fprintf(stderr, "cannot prepare %s\n", folder.c_str());
            return 2;
        }

        // A new context for each case, so that no setting read from an earlier file can pass for
        // one read from this file.
        auto* guarded = new GuardedContext;
        std::memset(guarded->before, kGuardByte, kGuard);
        std::memset(guarded->after, kGuardByte, kGuard);
        // The reader, not what was there, has to end the strings.
        std::memset(guarded->context.directory, 'Z', sizeof guarded->context.directory);
        std::memset(guarded->context.cardUrl, 'Z', sizeof guarded->context.cardUrl);
        std::memset(guarded->context.recordFolder, 'Z', sizeof guarded->context.recordFolder);
        const auto* contextBytes = reinterpret_cast<const unsigned char*>(&guarded->context);
        // Taken after the buffers are filled and before the read, so it holds exactly what
        // ReadSettings finds. The filled buffers are settings fields and are left out of the
        // comparison.
        const std::vector<unsigned char> before(contextBytes, contextBytes + sizeof(AppContext));

        LARGE_INTEGER started, ended;
        QueryPerformanceCounter(&started);
        ReadSettings(guarded->context);
        QueryPerformanceCounter(&ended);
        readingTicks += ended.QuadPart - started.QuadPart;

        // Both checks read the context, so they come before the delete; the problem is a string of
        // its own and outlives it.
        const std::string problem = CheckContext(*guarded, before, &tally);
        CompareWithTextReader(n, bytes, guarded->context, &tally);
        delete guarded;
        // Windows does not remove a folder that is a process's working folder, so the program has
        // to leave it before the clean-up below.
        SetCurrentDirectoryA(previous);
        if (!problem.empty()) {
            ++failures;
            std::printf("case %llu FAILED: %s\n  file kept as %s (%zu bytes)\n"
                        "  again: --seed %llu --first %llu --count 1 --keep\n",
                        static_cast<unsigned long long>(n), problem.c_str(), file.c_str(), bytes.size(),
                        static_cast<unsigned long long>(run.seed), static_cast<unsigned long long>(n));
        } else if (!keep) {
            // The file goes first, since RemoveDirectoryA takes only an empty folder. A case where
            // just the text reader differs is removed here as well; its message prints the
            // beginning of the file instead.
            DeleteFileA(file.c_str());
            RemoveDirectoryA(folder.c_str());
        }
    }
    // After a failure the root still holds the kept case folders and stays.
    if (failures == 0 && !keep)
        RemoveDirectoryA(root.c_str());
    LARGE_INTEGER frequency;
    // Ticks per second: 25,000,000 ticks at a frequency of 10,000,000 are 2.5 s. The total time
    // comes from GetTickCount64 in milliseconds, hence its division by 1000.
    QueryPerformanceFrequency(&frequency);
    std::printf("settings_fuzz: %.1f s in all, %.1f s of it reading\n", (GetTickCount64() - startedAll) / 1000.0,
                static_cast<double>(readingTicks) / static_cast<double>(frequency.QuadPart));
    // The last case is first + count - 1, so --first 10 --count 5 prints 10..14. The lengths 259
    // and 1023 are written out in the text and have to be changed by hand if the buffers change.
    // The arguments must keep the order of the format.
    std::printf("settings_fuzz: seed %llu, cases %llu..%llu: seated %llu, following %llu, link %llu, recording %llu, directory cut to 259 characters %llu, "
                "empty directory %llu, card address cut to 1023 characters %llu, card runs %llu, %zu output types, "
                "%zu speeds, %llu fitted servo channels, %llu motion stages; the text reader's fit differs in %llu of %llu; "
                "%llu failed\n",
                static_cast<unsigned long long>(run.seed), static_cast<unsigned long long>(run.first),
                static_cast<unsigned long long>(run.first + run.count - 1),
                static_cast<unsigned long long>(tally.seated), static_cast<unsigned long long>(tally.follow),
                static_cast<unsigned long long>(tally.link), static_cast<unsigned long long>(tally.recording),
                static_cast<unsigned long long>(tally.directoryCut),
                static_cast<unsigned long long>(tally.emptyDirectory),
                static_cast<unsigned long long>(tally.cardUrlCut), static_cast<unsigned long long>(tally.cardRuns),
                tally.outputTypes.size(), tally.speeds.size(), static_cast<unsigned long long>(tally.fittedChannels), static_cast<unsigned long long>(tally.motion),
                static_cast<unsigned long long>(tally.fitDiffers), static_cast<unsigned long long>(tally.fitCompared),
                static_cast<unsigned long long>(failures));
    // Differences count even when --show 0 keeps them from being printed.
    return failures == 0 && tally.fitDiffers == 0 ? 0 : 1;
}
