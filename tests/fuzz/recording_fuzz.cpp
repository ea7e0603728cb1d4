// Seeded, bounded fuzz runs of the recording reader, dantrel-replay and
// dantrel-play's portable part.
//
// Each case makes a recording (random bytes; whole frames with NaN,
// infinities, huge, tiny and denormal coordinates and every kind of tracking
// state; truncated, padded, oversized and bit-flipped ones) and command
// lines from every option of the tools with good and hostile values, then:
//   - reads the recording from memory (and every few cases from a file) and
//     checks what the reader says against the size;
//   - parses the command line of dantrel-replay (with settings files for
//     --settings made as tests/fuzz/settings_text.h makes them, pictures
//     for --svg, servo frames for --decode) and does in this process what
//     the tool does: every servo frame is checked against the ranges the
//     robot side expects, a fitted one against its fit's limits;
//   - parses a command line of dantrel-play and checks its schedule of the
//     frames (that tool delivers to the card, so it is not run);
//   - with --replay PATH (POSIX only; under Wine the in-process part runs
//     alone), every few cases runs the real dantrel-replay on the files: it
//     must end with status 0 (output of the expected length) or 2 (one line
//     on standard error, nothing on standard output), or 1 only where the
//     case made the picture's file impossible; never by a signal, a
//     sanitizer report (status 1 with the sanitizers' exit code) or a hang.
// A failing case is told with its number and kept in the work folder.
//
// Usage: recording_fuzz [--seed S] [--first N] [--count N] [--replay PATH]
//                       [--runs N] [--work DIR]
#ifndef _WIN32
#include <sys/types.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pose/servo_frame.h"
#include "sensor/frame_clock.h"
#include "sensor/frame_span.h"
#include "sensor/recording.h"
#include "sensor/recording_stream.h"
#include "tests/fuzz/fuzz_random.h"
#include "tests/fuzz/settings_text.h"
#include "tools/genrec/genrec.h"
#include "tools/play/play_options.h"
#include "sensor/file_names.h"
#include "tools/replay/channels_svg.h"
#include "tools/replay/decode.h"
#include "tools/replay/recording_info.h"
#include "tools/replay/replay.h"

namespace {

constexpr unsigned kChildSeconds = 20;  // a run of the executable that takes longer hangs

// ---------------------------------------------------------------- inputs

float FloatFromBits(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

// Coordinates no sensor delivers, and the borders of the projection.
float HostileCoordinate(FuzzRandom& rng)
{
    static const uint32_t kBits[] = {
        0x7FC00000u, 0xFFC00000u, 0x7F800001u, 0x7FBFFFFFu,  // quiet and signalling NaNs
        0x7F800000u, 0xFF800000u,                            // infinities
        0x00000001u, 0x807FFFFFu, 0x007FFFFFu, 0x80000001u,  // denormals
        0x00800000u, 0x7F7FFFFFu, 0xFF7FFFFFu,               // smallest normal, largest
        0x34000000u, 0x34000001u, 0x33FFFFFFu,               // 2^-23 and its neighbours (depth test)
        0x80000000u, 0x00000000u,                            // -0, 0
        0x4F000000u, 0xCF000000u,                            // 2^31
        0x7149F2CAu, 0xF149F2CAu, 0x0DA24260u,               // 1e30, -1e30, 1e-30
    };
    switch (rng.Below(4)) {
    case 0:
        return FloatFromBits(rng.Bits32());
    case 1:
        return static_cast<float>(rng.Uniform(-1e6, 1e6));
    default:
        return FloatFromBits(rng.Pick(kBits));
    }
}

// A joint of a person in front of the sensor: x, y within a few metres,
// z in front of it.
Vector4 PlausibleJoint(FuzzRandom& rng)
{
    return Vector4{static_cast<float>(rng.Uniform(-1.5, 1.5)), static_cast<float>(rng.Uniform(-1.2, 1.2)),
                   static_cast<float>(rng.Uniform(0.8, 4.0)), 1.0f};
}

int32_t TrackingState(FuzzRandom& rng)
{
    static const int32_t kStates[] = {0, 1, 2, 2, 2, 3, -1, 4, 258, 0x7FFFFFFF, -0x7FFFFFFF - 1};
    return rng.OneIn(8) ? static_cast<int32_t>(rng.Bits32()) : rng.Pick(kStates);
}

void FillBody(FuzzRandom& rng, SkeletonData* body)
{
    std::memset(body, 0, sizeof *body);
    body->trackingState = TrackingState(rng);
    // Few ids, so that the operator's id comes back, moves and is doubled.
    body->trackingId = rng.OneIn(2) ? rng.Below(4) : rng.Bits32();
    for (uint32_t& word : body->unread)
        word = rng.Bits32();
    body->unreadTail = rng.Bits32();
    // How hostile this body is: none, a few joints, most, all coordinates.
    static const uint32_t kHostileIn[] = {0, 40, 4, 1};
    const uint32_t hostileIn = rng.Pick(kHostileIn);
    body->position = PlausibleJoint(rng);
    if (hostileIn != 0 && rng.OneIn(hostileIn))
        body->position.z = HostileCoordinate(rng);
    for (int j = 0; j < JointCount; ++j) {
        Vector4& joint = body->jointPositions[j];
        joint = PlausibleJoint(rng);
        if (hostileIn != 0) {
            float* coordinates[] = {&joint.x, &joint.y, &joint.z, &joint.w};
            for (float* c : coordinates)
                if (rng.OneIn(hostileIn))
                    *c = HostileCoordinate(rng);
        }
        body->jointStates[j] = rng.OneIn(4) ? static_cast<int32_t>(rng.Bits32()) : static_cast<int32_t>(rng.Below(3));
    }
}

void FillFrame(FuzzRandom& rng, SkeletonFrame* frame)
{
    for (uint8_t& byte : frame->header)
        byte = static_cast<uint8_t>(rng.Bits32());
    for (SkeletonData& body : frame->skeletons)
        FillBody(rng, &body);
}

// Headers as 64-bit millisecond stamps with steps short, long, none,
// backwards and wrapping round.
void StampHeaders(FuzzRandom& rng, std::vector<SkeletonFrame>* frames)
{
    static const uint64_t kSteps[] = {0, 1, 33, 34, 998, 999, 1000, 1001, ~0ull, ~0ull - 32, 1ull << 63};
    uint64_t stamp = rng.OneIn(4) ? rng.Next() : rng.Below(100000);
    for (SkeletonFrame& frame : *frames) {
        stamp += rng.OneIn(3) ? rng.Pick(kSteps) : 1 + rng.Below(200);
        for (int i = 0; i < 8; ++i)
            frame.header[i] = static_cast<uint8_t>(stamp >> (8 * i));
    }
}

std::vector<uint8_t> FramesAsBytes(const std::vector<SkeletonFrame>& frames)
{
    std::vector<uint8_t> bytes(frames.size() * sizeof(SkeletonFrame));
    if (!bytes.empty())
        std::memcpy(bytes.data(), frames.data(), bytes.size());
    return bytes;
}

// A few frames of the generator's routine: real poses to mutate.
const std::vector<SkeletonFrame>& RoutineFrames()
{
    static const std::vector<SkeletonFrame> frames = [] {
        GenrecOptions options;
        options.seconds = 2.0;
        options.fps = 5.0;
        return GenerateFrames(options);
    }();
    return frames;
}

std::vector<uint8_t> MakeRecording(FuzzRandom& rng)
{
    const size_t frameSize = sizeof(SkeletonFrame);
    std::vector<uint8_t> bytes;
    switch (rng.Below(7)) {
    case 0: {  // random bytes, of whole frames or any length
        bytes.resize(rng.OneIn(2) ? frameSize * rng.Below(4) : rng.Below(3 * frameSize + 64));
        for (uint8_t& byte : bytes)
            byte = static_cast<uint8_t>(rng.Bits32());
        break;
    }
    case 1:
    case 2: {  // whole frames
        std::vector<SkeletonFrame> frames(rng.Below(5));
        for (SkeletonFrame& frame : frames)
            FillFrame(rng, &frame);
        if (rng.OneIn(2))
            StampHeaders(rng, &frames);
        bytes = FramesAsBytes(frames);
        break;
    }
    case 3: {  // whole frames cut short or with bytes after the last one
        std::vector<SkeletonFrame> frames(1 + rng.Below(3));
        for (SkeletonFrame& frame : frames)
            FillFrame(rng, &frame);
        bytes = FramesAsBytes(frames);
        if (rng.OneIn(2))
            bytes.resize(rng.Below(static_cast<uint32_t>(bytes.size())));
        else
            bytes.resize(bytes.size() + 1 + rng.Below(static_cast<uint32_t>(frameSize) - 1), 0xFF);
        break;
    }
    case 4: {  // the routine with bytes flipped
        const std::vector<SkeletonFrame>& routine = RoutineFrames();
        const size_t start = rng.Below(static_cast<uint32_t>(routine.size()));
        const size_t length = 1 + rng.Below(static_cast<uint32_t>(std::min<size_t>(4, routine.size() - start)));
        bytes = FramesAsBytes(std::vector<SkeletonFrame>(routine.begin() + start, routine.begin() + start + length));
        for (uint32_t flips = 1 + rng.Below(64); flips > 0; --flips)
            bytes[rng.Below(static_cast<uint32_t>(bytes.size()))] ^= static_cast<uint8_t>(1u << rng.Below(8));
        break;
    }
    case 5: {  // the routine with whole coordinates replaced
        const std::vector<SkeletonFrame>& routine = RoutineFrames();
        std::vector<SkeletonFrame> frames(1, routine[rng.Below(static_cast<uint32_t>(routine.size()))]);
        for (uint32_t hits = 1 + rng.Below(12); hits > 0; --hits) {
            SkeletonData& body = frames[0].skeletons[rng.Below(SkeletonSlotCount)];
            float* coordinate = &body.jointPositions[rng.Below(JointCount)].x + rng.Below(4);
            *coordinate = HostileCoordinate(rng);
            if (rng.OneIn(3))
                body.trackingState = TrackingState(rng);
        }
        bytes = FramesAsBytes(frames);
        break;
    }
    default: {  // oversized: many frames, now and then not whole
        if (!rng.OneIn(8))
            return MakeRecording(rng);
        SkeletonFrame frame;
        FillFrame(rng, &frame);
        std::vector<SkeletonFrame> frames(200 + rng.Below(400), frame);
        StampHeaders(rng, &frames);
        bytes = FramesAsBytes(frames);
        if (rng.OneIn(3))
            bytes.push_back(0);
        break;
    }
    }
    return bytes;
}

// One option of dantrel-replay: its name and, for options with a value, a
// maker of good and hostile values (files it makes go into the work
// folder). A new option is one line in kReplayOptions.
struct ReplayOptionKind {
    const char* name;
    std::string (*value)(FuzzRandom& rng, const std::string& work);
};

// Values at and past the integer limits, and now and then one that is no
// number at all.
std::string HostileNumber(FuzzRandom& rng, const std::string&)
{
    static const char* const kNumbers[] = {
        "0", "1", "-1", "+1", "30", "255", "256", "65535", "65536", "65566", "-65536", "32767", "32768",
        "-32768", "-32769", "2147483647", "2147483648", "-2147483648", "-2147483649", "4294967295",
        "4294967296", "18446744073709551615", "18446744073709551616", "123456789012345678901234567890",
    };
    static const char* const kNotNumbers[] = {
        "", "-", "+", "--1", "1.5", "1e3", "0x10", " 7", "7 ", "abc", "\xff\xfe", "NaN", "inf",
    };
    if (rng.OneIn(10))
        return rng.Pick(kNotNumbers);
    if (rng.OneIn(6))
        return std::string(1 + rng.Below(400), static_cast<char>('0' + rng.Below(10)));
    return rng.Pick(kNumbers);
}

std::string HostileView(FuzzRandom& rng, const std::string&)
{
    static const char* const kViews[] = {"768x576", "1x1", "32767x32767", "1x32767", "32767x1", "640x480", "00001x7"};
    static const char* const kNotViews[] = {
        "32768x1", "1x32768", "0x0", "0x576", "768x0", "-1x5", "x", "768x", "x576", "768X576", "768x576x1", "",
        "99999999999999999999x1", "640 x480", "+640x480", "640x+480",
    };
    if (rng.OneIn(10))
        return rng.Pick(kNotViews);
    if (rng.OneIn(3))
        return std::to_string(rng.Below(33000)) + "x" + std::to_string(rng.Below(33000));
    return rng.Pick(kViews);
}

bool WriteFile(const std::string& path, const std::string& bytes);

// A settings file of tests/fuzz/settings_text.h, now and then a folder, a
// file that is not there or an empty name.
std::string HostileSettings(FuzzRandom& rng, const std::string& work)
{
    switch (rng.Below(20)) {
    case 0:
        return work;
    case 1:
        return work + "/no-such-settings.ini";
    case 2:
        return "";
    default: {
        const std::string path = work + "/settings.ini";
        // Most cut to 1 kB, which keeps the cases quick (the run under
        // Wine tries the long files of the program's own reading).
        std::string text = settings_text::SettingsFile(rng);
        if (text.size() > 1024 && !rng.OneIn(50))
            text.resize(1024);
        if (!WriteFile(path, text))
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return path;
    }
    }
}

// Where --svg puts the picture: mostly a new file; now and then the work
// folder (cannot be created: status 1) or a name the tool refuses.
std::string HostileSvg(FuzzRandom& rng, const std::string& work)
{
    switch (rng.Below(25)) {
    case 0:
        return work;
    case 1:
        return work + "/case.rec";  // the recording itself
    case 2:
        return "--csv";
    case 3:
        return work + "/./case.rec";  // the recording by another name
    default:
        return work + "/out.svg";
    }
}

// A file of servo frames for --decode: whole frames of random bytes or of
// the templates, an empty file, a cut one, now and then none at all.
std::string HostileServoFrames(FuzzRandom& rng, const std::string& work)
{
    if (rng.OneIn(20))
        return work + "/no-such-servo.log";
    std::string bytes;
    const uint32_t frames = rng.OneIn(10) ? 0 : 1 + rng.Below(6);
    for (uint32_t f = 0; f < frames; ++f) {
        if (rng.OneIn(3)) {
            const ServoFrameTemplate& base = rng.OneIn(2) ? SeatedServoTemplate : StandingServoTemplate;
            for (int16_t word : base.words) {
                bytes += static_cast<char>(word & 0xFF);
                bytes += static_cast<char>((word >> 8) & 0xFF);
            }
        } else {
            for (int i = 0; i < kServoFrameBytes; ++i)
                bytes += static_cast<char>(rng.Bits32());
        }
    }
    if (rng.OneIn(6) && !bytes.empty())
        bytes.resize(rng.Below(static_cast<uint32_t>(bytes.size())));
    const std::string path = work + "/servo.log";
    if (!WriteFile(path, bytes))
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return path;
}

// Times for --from and --to: frame times of a short recording, the forms
// the parser takes, and now and then none it takes.
std::string HostileSpanTime(FuzzRandom& rng, const std::string&)
{
    static const char* const kValues[] = {
        "0", "0.033", "0.034", "0.1", "0.5", ".5", "1", "1.", "0:01", "0:00:00.1", "1:00", "0.0001", "1000000000",
        "1000000001", "abc", "-1", "1:60", "1:5", "", ":", "1e3", "nan",
    };
    if (rng.OneIn(3))
        return std::to_string(rng.Below(3000)) + "." + std::to_string(rng.Below(1000));
    return rng.Pick(kValues);
}

const ReplayOptionKind kReplayOptions[] = {
    {"--seated", nullptr},
    {"--standing", nullptr},
    {"--csv", nullptr},
    {"--follow", nullptr},
    {"--speed", HostileNumber},
    {"--rate", HostileNumber},
    {"--view", HostileView},
    {"--settings", HostileSettings},
    {"--svg", HostileSvg},
    {"--decode", HostileServoFrames},
    {"--from", HostileSpanTime},
    {"--to", HostileSpanTime},
    {"--info", nullptr},
};

// The arguments after the program's name: options in any order, now and
// then a stray one, a missing value or a second recording.
std::vector<std::string> MakeArguments(FuzzRandom& rng, const std::string& recording, const std::string& work)
{
    std::vector<std::string> args;
    // Now and then the other use of the tool: printing a file of servo
    // frames, with no recording and none of the mapping's options.
    if (rng.OneIn(8)) {
        args = {"--decode", HostileServoFrames(rng, work)};
        if (rng.OneIn(2))
            args.insert(args.begin() + rng.Below(3), "--csv");
        if (rng.OneIn(10))
            args.push_back(rng.OneIn(2) ? recording : "--help");
        return args;
    }
    const uint32_t optionCount = rng.Below(5);
    for (uint32_t i = 0; i < optionCount; ++i) {
        const ReplayOptionKind& kind = rng.Pick(kReplayOptions);
        args.push_back(kind.name);
        if (kind.value != nullptr && !rng.OneIn(40))
            args.push_back(kind.value(rng, work));
    }
    static const char* const kStrays[] = {"--help", "-h", "--", "-", "--bogus", "-x", "--seated=1", "--speed=3"};
    if (rng.OneIn(20))
        args.insert(args.begin() + rng.Below(static_cast<uint32_t>(args.size() + 1)), rng.Pick(kStrays));
    const bool decodes = std::find(args.begin(), args.end(), "--decode") != args.end();
    if (decodes ? rng.OneIn(8) : !rng.OneIn(25))
        args.insert(args.begin() + rng.Below(static_cast<uint32_t>(args.size() + 1)), recording);
    if (rng.OneIn(25))
        args.push_back(recording);
    return args;
}

// Seconds and rates for dantrel-play: at and past its limits, non-finite,
// denormal, and now and then no number.
std::string HostileDecimal(FuzzRandom& rng, const std::string&)
{
    static const char* const kValues[] = {
        "0", "1", "-1", "0.5", "2", "100", "100.0001", "0.0001", "1e-9", "1e9", "1000000001", "1e308", "1e-308",
        "5e-324", "1e400", "-0", "+3", "3.", ".5", "0x10", "inf", "-inf", "nan", "NaN", "", "abc", "1,5", "1e",
        "99999999999999999999999999999999999999999", "0.000000000000000000000000000000000000000001",
    };
    if (rng.OneIn(4))
        return std::to_string(rng.Uniform(-5.0, 60.0));
    return rng.Pick(kValues);
}

std::string TracePath(FuzzRandom& rng, const std::string& work)
{
    return rng.OneIn(10) ? std::string() : work + "/trace.txt";
}

// dantrel-play's options (its portable part: parsing and the schedule; the
// tool itself delivers to the card and is not run here). A new option is
// one line here.
const ReplayOptionKind kPlayOptions[] = {
    {"--loop", nullptr},          {"--rate", HostileDecimal}, {"--from", HostileDecimal},
    {"--to", HostileDecimal},     {"--view", HostileView},    {"--trace", TracePath},
};

// ---------------------------------------------------------------- checks

// A command line as a program gets it: its name, then the arguments.
std::vector<const char*> Argv(const char* program, const std::vector<std::string>& args)
{
    std::vector<const char*> argv{program};
    for (const std::string& arg : args)
        argv.push_back(arg.c_str());
    return argv;
}

struct Verdict {
    bool failed = false;
    std::string what;
    void Fail(const std::string& why)
    {
        if (!failed)
            what = why;
        failed = true;
    }
};

// Words 1..20 of a servo frame: where each may lie. A gated word may also
// hold its template value; a word of neither range is fixed by the template.
struct WordRange {
    int word;
    int low;
    int high;
    bool standingOnly;
    bool gated;
};

const WordRange kWordRanges[] = {
    {1, 0, 300, true, false},     {5, -300, 0, true, false},   {6, -300, 0, true, false},
    {10, 0, 300, true, false},    {11, -900, 900, true, false}, {12, -900, 900, false, false},
    {15, -900, 900, false, false}, {16, -600, 800, false, true}, {17, 0, 900, false, true},
    {18, -900, 900, false, false}, {19, -800, 600, false, true}, {20, -900, 0, false, true},
};

void CheckServoFrame(const ServoFrame& frame, bool seated, int16_t speed, Verdict* verdict)
{
    const ServoFrameTemplate& base = seated ? SeatedServoTemplate : StandingServoTemplate;
    const uint8_t speedByte = static_cast<uint8_t>(static_cast<uint16_t>(speed) & 0xFF);
    if (frame.bytes[0] != speedByte || frame.bytes[1] != speedByte)
        verdict->Fail("speed bytes");
    for (int word = 1; word < kServoFrameWords; ++word) {
        const int value = ServoFrameWord(frame, word);
        const WordRange* range = nullptr;
        for (const WordRange& r : kWordRanges)
            if (r.word == word && !(r.standingOnly && seated))
                range = &r;
        const bool inRange = range != nullptr && value >= range->low && value <= range->high;
        const bool isTemplate = value == base.words[word];
        if (range == nullptr ? !isTemplate : !(inRange || (range->gated && isTemplate)))
            verdict->Fail("word " + std::to_string(word) + " holds " + std::to_string(value));
    }
    if (!seated && (ServoFrameWord(frame, 5) != -ServoFrameWord(frame, 1) ||
                    ServoFrameWord(frame, 10) != -ServoFrameWord(frame, 6)))
        verdict->Fail("mirrored thigh words differ");
}

void CheckFittedFrame(const ServoFrame& fitted, const ServoFrame& unfitted, const ServoFit& fit, Verdict* verdict)
{
    for (int word = 0; word < kServoFrameWords; ++word) {
        const int value = ServoFrameWord(fitted, word);
        if (word >= 1 && word <= kServoFitChannels) {
            const ServoChannelFit& channel = fit.channels[word - 1];
            if (value < channel.min || value > channel.max)
                verdict->Fail("fitted word " + std::to_string(word) + " holds " + std::to_string(value) +
                              " outside " + std::to_string(channel.min) + " .. " + std::to_string(channel.max));
        } else if (value != ServoFrameWord(unfitted, word) || fitted.bytes[0] != unfitted.bytes[0]) {
            verdict->Fail("fit changed word " + std::to_string(word));
        }
    }
}

// What the executable does with these arguments and bytes, worked out in
// this process.
struct Expectation {
    long output = -1;          // length of standard output; -1: status 2
    long svg = -1;             // length of the picture written, when one is
    bool svgUnwritable = false; // status 1: the picture's file cannot be made
    bool argumentsRefused = true;
    bool decoded = false;       // --decode printed frames
    std::string settingsReport; // the lines told about the settings file, first on standard error
};

bool HasNonFinite(const std::string& text)
{
    return text.find("nan") != std::string::npos || text.find("inf") != std::string::npos ||
           text.find("NaN") != std::string::npos || text.find("Inf") != std::string::npos;
}

// --decode: the frames of the file as text.
void ExpectDecoded(const ReplayOptions& options, Expectation* expect, Verdict* verdict)
{
    std::vector<ServoFrame> frames;
    std::string error;
    if (!ReadServoFrames(options.decode, &frames, &error)) {
        if (error.empty() || !frames.empty())
            verdict->Fail("servo frames refused without a reason, or with frames kept");
        return;
    }
    const std::string text = DecodedServoFrames(frames, options.csv);
    if (options.csv && static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) != frames.size() + 1)
        verdict->Fail("decoded CSV has not one line a frame");
    if (text.empty() || HasNonFinite(text))
        verdict->Fail("decoded text: " + text.substr(0, 200));
    expect->output = static_cast<long>(text.size());
    expect->decoded = true;
}

// The frames of a span, as a file cut from the recording would hold them;
// *first is the span's first frame in the recording.
std::vector<SkeletonFrame> SpanPart(const std::vector<SkeletonFrame>& frames, const FrameSpan& span, uint64_t* first,
                                    Verdict* verdict)
{
    uint64_t end = 0;
    SpanOfFrames(frames, span, first, &end);
    if (*first > end || end > frames.size()) {
        verdict->Fail("span [" + std::to_string(*first) + ", " + std::to_string(end) + ") of " +
                      std::to_string(frames.size()) + " frames");
        return {};
    }
    return std::vector<SkeletonFrame>(frames.begin() + static_cast<std::ptrdiff_t>(*first),
                                      frames.begin() + static_cast<std::ptrdiff_t>(end));
}

Expectation Expect(const std::vector<std::string>& args, const std::string& recordingPath,
                   const std::vector<uint8_t>& caseBytes, const std::string& work,
                   std::vector<ReplayedFrame>* replayed, Verdict* verdict)
{
    Expectation expect;
    const std::vector<const char*> argv = Argv("dantrel-replay", args);
    ReplayOptions options;
    std::string error;
    if (!ParseReplayArguments(static_cast<int>(argv.size()), argv.data(), &options, &error)) {
        if (error.empty())
            verdict->Fail("arguments refused without a reason");
        return expect;
    }
    if (options.help) {
        expect.output = static_cast<long>(std::strlen(ReplayUsage()));
        return expect;
    }
    if (!options.decode.empty()) {
        expect.argumentsRefused = false;
        ExpectDecoded(options, &expect, verdict);
        return expect;
    }
    if (!options.svg.empty() && (options.svg == options.recording || SameExistingFile(options.svg, options.recording)))
        return expect;
    if (!LoadReplaySettings(&options, &error)) {
        if (error.empty())
            verdict->Fail("settings refused without a reason");
        return expect;
    }
    for (const std::string& problem : options.settingsProblems)
        expect.settingsReport += "dantrel-replay: " + options.settings + ": " + problem + "\n";
    // A stray argument taken as the recording's name: mostly no such file,
    // now and then another file of the case.
    std::vector<uint8_t> strayBytes;
    if (options.recording != recordingPath && !ReadWholeFile(options.recording, "recording", &strayBytes, &error))
        return expect;
    const std::vector<uint8_t>& bytes = options.recording == recordingPath ? caseBytes : strayBytes;
    expect.argumentsRefused = false;
    if (options.viewWidth < 1 || options.viewHeight < 1)
        verdict->Fail("view size " + std::to_string(options.viewWidth) + "x" + std::to_string(options.viewHeight));

    std::vector<SkeletonFrame> frames;
    const bool whole = bytes.size() % sizeof(SkeletonFrame) == 0;
    if (RecordingFromBytes(bytes.data(), bytes.size(), "case", &frames, &error) != whole)
        verdict->Fail("reader accepted a partial frame or refused whole ones");
    if (!whole) {
        if (error.empty() || !frames.empty())
            verdict->Fail("refused recording without a reason, or with frames kept");
        return expect;
    }
    if (frames.size() != bytes.size() / sizeof(SkeletonFrame) ||
        (!bytes.empty() && std::memcmp(frames.data(), bytes.data(), bytes.size()) != 0))
        verdict->Fail("frames differ from the bytes read");

    // A span replays as its frames cut into a file of their own; a span
    // without a frame is refused.
    if (!options.span.Whole()) {
        uint64_t first = 0;
        frames = SpanPart(frames, options.span, &first, verdict);
        if (frames.empty())
            return expect;
    }
    if (options.info) {
        RecordingInfo info;
        for (const SkeletonFrame& frame : frames)
            TakeInfoFrame(&info, frame);
        const std::string text = RecordingInfoText(info, options.recording);
        if (text.find("frames: " + std::to_string(frames.size()) + "\n") == std::string::npos)
            verdict->Fail("summary without its frame count: " + text.substr(0, 200));
        expect.output = static_cast<long>(text.size());
        return expect;
    }

    // The time axis of the tools that draw a recording: one time a frame,
    // from 0, never going back, finite whatever the headers hold.
    const std::vector<double> times = RecordingFrameTimes(frames);
    if (times.size() != frames.size() || (!times.empty() && times[0] != 0.0))
        verdict->Fail("frame times: " + std::to_string(times.size()) + " for " + std::to_string(frames.size()));
    for (size_t i = 1; i < times.size(); ++i)
        if (!std::isfinite(times[i]) || times[i] < times[i - 1])
            verdict->Fail("frame time " + std::to_string(i) + " is " + std::to_string(times[i]));

    // One servo frame a tracked body; following one operator, one a frame
    // with any tracked body.
    size_t tracked = 0;
    for (const SkeletonFrame& frame : frames) {
        size_t inFrame = 0;
        for (const SkeletonData& body : frame.skeletons)
            inFrame += body.trackingState == SkeletonTracked ? 1 : 0;
        tracked += options.follow ? std::min<size_t>(inFrame, 1) : inFrame;
    }
    *replayed = ReplayRecording(frames, options);
    // The ranges hold for the frames as made; a fit from --settings then
    // moves words 1..20 within its limits and leaves the rest.
    ReplayOptions unfittedOptions = options;
    unfittedOptions.fit = ServoFit();
    const std::vector<ReplayedFrame> unfitted = ReplayRecording(frames, unfittedOptions);
    if (replayed->size() != tracked || unfitted.size() != tracked)
        verdict->Fail(std::to_string(replayed->size()) + " servo frames for " + std::to_string(tracked) +
                      " tracked bodies");
    long length = 0;
    if (options.csv)
        length += static_cast<long>(ReplayCsvHeader().size());
    for (size_t i = 0; i < replayed->size() && i < unfitted.size(); ++i) {
        const ReplayedFrame& frame = (*replayed)[i];
        // Each frame in the mode it was mapped in: forced, or its seated flag.
        CheckServoFrame(unfitted[i].servo, unfitted[i].seated, options.servoSpeed, verdict);
        if (unfitted[i].seated != ReplaySeated(frames[unfitted[i].frameIndex], RecordingCarriesMode(frames), options))
            verdict->Fail("frame " + std::to_string(unfitted[i].frameIndex) + " mapped in the wrong mode");
        CheckFittedFrame(frame.servo, unfitted[i].servo, options.fit, verdict);
        if (options.csv) {
            const std::string line = ReplayCsvLine(frame);
            if (std::count(line.begin(), line.end(), ',') != 21 || line.back() != '\n')
                verdict->Fail("CSV line " + line);
            length += static_cast<long>(line.size());
        } else {
            length += kServoFrameBytes;
        }
    }
    if (!options.svg.empty()) {
        const std::string svg = ChannelsSvg(frames, *replayed, options);
        if (svg.compare(0, 4, "<svg") != 0 && svg.compare(0, 5, "<?xml") != 0)
            verdict->Fail("picture does not start as SVG: " + svg.substr(0, 80));
        if (svg.find("</svg>") == std::string::npos || HasNonFinite(svg))
            verdict->Fail("picture unfinished or with a non-finite number");
        expect.svg = static_cast<long>(svg.size());
        expect.svgUnwritable = options.svg == work;
        length = 0;
    }
    expect.output = length;
    return expect;
}

// dantrel-play's command line and schedule over the case's recording: the
// options it takes are within its limits, and every step names a frame of
// the recording, in order, due at a finite time that never goes back.
// Returns the number of steps scheduled.
size_t CheckPlay(FuzzRandom& rng, const std::vector<uint8_t>& bytes, const std::string& recording,
                 const std::string& work, Verdict* verdict)
{
    std::vector<std::string> args;
    for (uint32_t i = rng.Below(5); i > 0; --i) {
        const ReplayOptionKind& kind = rng.Pick(kPlayOptions);
        args.push_back(kind.name);
        if (kind.value != nullptr && !rng.OneIn(40))
            args.push_back(kind.value(rng, work));
    }
    if (!rng.OneIn(25))
        args.insert(args.begin() + rng.Below(static_cast<uint32_t>(args.size() + 1)), recording);
    const std::vector<const char*> argv = Argv("dantrel-play", args);
    PlayOptions options;
    std::string error;
    if (!ParsePlayArguments(static_cast<int>(argv.size()), argv.data(), &options, &error)) {
        if (error.empty())
            verdict->Fail("dantrel-play arguments refused without a reason");
        return 0;
    }
    if (options.help)
        return 0;
    if (!(options.rate > 0.0) || !std::isfinite(options.rate) || options.span.fromUs < 0 ||
        (options.span.toUs >= 0 && options.span.toUs <= options.span.fromUs) || options.viewWidth < 1 ||
        options.viewHeight < 1)
        verdict->Fail("dantrel-play options out of range: rate " + std::to_string(options.rate) + ", from " +
                      std::to_string(options.span.fromUs) + " us, to " + std::to_string(options.span.toUs) + " us");
    std::vector<SkeletonFrame> frames;
    if (!RecordingFromBytes(bytes.data(), bytes.size(), "case", &frames, &error))
        return 0;
    uint64_t first = 0;
    const std::vector<SkeletonFrame> part = SpanPart(frames, options.span, &first, verdict);
    const PlaySchedule schedule = SchedulePlay(static_cast<size_t>(first), RecordingFrameTimes(part), options.rate);
    double last = 0.0;
    for (size_t i = 0; i < schedule.steps.size(); ++i) {
        const PlayStep& step = schedule.steps[i];
        if (step.frameIndex >= frames.size() || (i > 0 && step.frameIndex <= schedule.steps[i - 1].frameIndex) ||
            !std::isfinite(step.due) || step.due < last || (i == 0 && step.due != 0.0))
            verdict->Fail("dantrel-play step " + std::to_string(i) + ": frame " + std::to_string(step.frameIndex) +
                          " due " + std::to_string(step.due));
        last = step.due;
    }
    if (!std::isfinite(schedule.passSeconds) || schedule.passSeconds < last ||
        (!schedule.steps.empty() && !(schedule.passSeconds > 0.0)))
        verdict->Fail("dantrel-play pass of " + std::to_string(schedule.passSeconds) + " s");
    return schedule.steps.size();
}

// ---------------------------------------------------------------- files and runs

bool WriteFile(const std::string& path, const std::string& bytes)
{
    return WriteFuzzFile(path, bytes.data(), bytes.size());
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    return WriteFuzzFile(path, bytes.data(), bytes.size());
}


// The reader on a real file: the same frames as from memory.
void CheckFileRead(const std::string& path, const std::vector<uint8_t>& bytes, Verdict* verdict)
{
    std::vector<SkeletonFrame> frames;
    std::string error;
    const bool whole = bytes.size() % sizeof(SkeletonFrame) == 0;
    if (ReadRecording(path, &frames, &error) != whole || (!whole && error.empty()))
        verdict->Fail("file read differs from the read in memory");
    else if (whole && FramesAsBytes(frames) != bytes)
        verdict->Fail("frames read from the file differ from its bytes");
    // Read as a stream: refused for the same reason before any frame, or
    // the same frames one by one.
    RecordingStream stream;
    std::string streamError;
    if (OpenRecordingStream(path, &stream, &streamError) != whole || (!whole && streamError != error))
        verdict->Fail("streamed read differs from the whole read: " + streamError + " / " + error);
    if (whole) {
        std::vector<SkeletonFrame> streamed;
        SkeletonFrame frame;
        while (ReadRecordingFrame(&stream, &frame, &streamError))
            streamed.push_back(frame);
        if (!streamError.empty() || FramesAsBytes(streamed) != bytes)
            verdict->Fail("frames read as a stream differ from the file's bytes");
    }
    CloseRecordingStream(&stream);
}

#ifndef _WIN32
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs the executable with stdout and stderr into files. Returns the wait
// status, or -1 when it could not be started.
int RunExecutable(const std::string& program, const std::vector<std::string>& args, const std::string& out,
                  const std::string& err)
{
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (outFd < 0 || errFd < 0 || dup2(outFd, 1) < 0 || dup2(errFd, 2) < 0)
            _exit(127);
        alarm(kChildSeconds);  // kept across exec: a hang ends by SIGALRM
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
    }
    return status;
}

void CheckExecutable(const std::string& program, const std::vector<std::string>& args, const Expectation& expect,
                     const std::string& work, Verdict* verdict)
{
    const long expectedLength = expect.svgUnwritable ? -1 : expect.output;
    const std::string picture = work + "/out.svg";
    std::remove(picture.c_str());
    const std::string out = work + "/stdout";
    const std::string err = work + "/stderr";
    const int status = RunExecutable(program, args, out, err);
    const std::string output = ReadFile(out);
    std::string errors = ReadFile(err);
    // Bad values and unknown keys of the settings file are told first, and
    // the tool goes on.
    if (errors.compare(0, expect.settingsReport.size(), expect.settingsReport) != 0) {
        verdict->Fail("the settings file told otherwise: " + errors.substr(0, 2000));
        return;
    }
    errors.erase(0, expect.settingsReport.size());
    if (status < 0 || !WIFEXITED(status)) {
        verdict->Fail(status >= 0 && WIFSIGNALED(status) ? "ended by signal " + std::to_string(WTERMSIG(status))
                                                         : "could not be started");
        return;
    }
    const int code = WEXITSTATUS(status);
    if (expect.svgUnwritable) {
        // The one failure of a write that the fuzz provokes: status 1 and
        // its line.
        if (code != 1 || errors.find("cannot create") == std::string::npos || !output.empty())
            verdict->Fail("status " + std::to_string(code) + " for a picture that cannot be made: " + errors);
        return;
    }
    if (code == 0 && expect.svg >= 0 && static_cast<long>(ReadFile(picture).size()) != expect.svg)
        verdict->Fail("picture of " + std::to_string(ReadFile(picture).size()) + " bytes, expected " +
                      std::to_string(expect.svg));
    if (code == 0) {
        if (static_cast<long>(output.size()) != expectedLength)
            verdict->Fail("status 0 with " + std::to_string(output.size()) + " bytes out, expected " +
                          std::to_string(expectedLength));
        if (!errors.empty())
            verdict->Fail("status 0 with standard error: " + errors);
    } else if (code == 2) {
        if (expectedLength >= 0)
            verdict->Fail("status 2 where this process replayed the input: " + errors);
        if (!output.empty())
            verdict->Fail("status 2 with standard output");
        if (errors.compare(0, 16, "dantrel-replay: ") != 0 || std::count(errors.begin(), errors.end(), '\n') != 1)
            verdict->Fail("status 2 without one line of reason: " + errors);
    } else {
        verdict->Fail("status " + std::to_string(code) + ": " + errors.substr(0, 2000));
    }
}

#endif  // !_WIN32

std::string Quoted(const std::vector<std::string>& args)
{
    std::string text;
    for (const std::string& arg : args) {
        text += " '";
        for (char c : arg)
            text += (c >= 0x20 && c < 0x7F) ? std::string(1, c) : "\\x" + std::to_string(static_cast<uint8_t>(c));
        text += "'";
    }
    return text;
}

}  // namespace

int main(int argc, char** argv)
{
    FuzzRun run;
    run.count = 2000;
    std::string replay;
    uint64_t runs = 50;  // runs of the executable, spread over the cases
    std::string work = "recording-fuzz";
    for (int i = 1; i < argc; ++i) {
        const int taken = TakeFuzzOption(argc, argv, &i, &run);
        if (taken < 0)
            return 2;
        if (taken > 0)
            continue;
        const std::string arg = argv[i];
        if ((arg == "--replay" || arg == "--work" || arg == "--runs") && i + 1 < argc) {
            const char* value = argv[++i];
            if (arg == "--replay")
                replay = value;
            else if (arg == "--work")
                work = value;
            else if (!ParseFuzzNumber(value, &runs))
                return 2;
        } else {
            std::fprintf(stderr,
                         "usage: recording_fuzz [--seed S] [--first N] [--count N] [--replay PATH] [--runs N] "
                         "[--work DIR]\n");
            return 2;
        }
    }
#ifdef _WIN32
    if (!replay.empty()) {
        std::fprintf(stderr, "--replay runs the executable on POSIX systems only\n");
        return 2;
    }
#endif
    std::error_code ignored;
    std::filesystem::create_directories(work, ignored);
    const std::string recording = work + "/case.rec";

    uint64_t failures = 0, refusedArguments = 0, refusedRecordings = 0, pictures = 0, decodes = 0, playSteps = 0, replayedFrames = 0, executableRuns = 0;
    for (uint64_t n = run.first; n < run.first + run.count; ++n) {
        FuzzRandom rng(run.seed, n);
        const std::vector<uint8_t> bytes = MakeRecording(rng);
        const std::vector<std::string> args = MakeArguments(rng, recording, work);
        // On disk before anything reads it: an option may name it too.
        if (!WriteFile(recording, bytes)) {
            std::fprintf(stderr, "cannot write %s\n", recording.c_str());
            return 2;
        }

        Verdict verdict;
        std::vector<ReplayedFrame> replayed;
        const Expectation expected = Expect(args, recording, bytes, work, &replayed, &verdict);
        playSteps += CheckPlay(rng, bytes, recording, work, &verdict);
        refusedArguments += expected.output < 0 && expected.argumentsRefused ? 1 : 0;
        refusedRecordings += expected.output < 0 && !expected.argumentsRefused ? 1 : 0;
        pictures += expected.svg >= 0 ? 1 : 0;
        decodes += expected.decoded ? 1 : 0;
        replayedFrames += replayed.size();

        const bool onFile = n % 16 == 0;
        if (onFile)
            CheckFileRead(recording, bytes, &verdict);
#ifndef _WIN32
        const uint64_t runEvery = runs == 0 ? 0 : std::max<uint64_t>(1, run.count / runs);
        if (!replay.empty() && runEvery != 0 && (n - run.first) % runEvery == 0) {
            CheckExecutable(replay, args, expected, work, &verdict);
            ++executableRuns;
        }
#endif
        if (verdict.failed) {
            ++failures;
            const std::string kept = work + "/failed-" + std::to_string(n) + ".rec";
            std::rename(recording.c_str(), kept.c_str());
            std::printf("case %llu FAILED: %s\n  arguments:%s\n  recording kept as %s (%zu bytes)\n"
                        "  again: --seed %llu --first %llu --count 1\n",
                        static_cast<unsigned long long>(n), verdict.what.c_str(), Quoted(args).c_str(), kept.c_str(),
                        bytes.size(), static_cast<unsigned long long>(run.seed), static_cast<unsigned long long>(n));
        }
    }
    for (const char* name : {"/case.rec", "/stdout", "/stderr", "/settings.ini", "/servo.log", "/out.svg"})
        std::remove((work + name).c_str());
    std::printf("recording_fuzz: seed %llu, cases %llu..%llu: %llu refused for their arguments and %llu for "
                "their recording, %llu pictures, %llu files of servo frames decoded, %llu servo frames "
                "checked, %llu steps of dantrel-play scheduled, %llu runs of the executable, %llu failed\n",
                static_cast<unsigned long long>(run.seed), static_cast<unsigned long long>(run.first),
                static_cast<unsigned long long>(run.first + run.count - 1),
                static_cast<unsigned long long>(refusedArguments), static_cast<unsigned long long>(refusedRecordings),
                static_cast<unsigned long long>(pictures), static_cast<unsigned long long>(decodes),
                static_cast<unsigned long long>(replayedFrames), static_cast<unsigned long long>(playSteps),
                static_cast<unsigned long long>(executableRuns),
                static_cast<unsigned long long>(failures));
    return failures == 0 ? 0 : 1;
}
