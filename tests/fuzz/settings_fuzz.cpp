// Seeded, bounded fuzz run of the settings reader, in one process: each case
// writes a generated ".\Quorvel.ini" into a fresh folder under the temporary
// folder, makes that the working folder and reads the settings into a
// context with ReadSettings, through the platform's private-profile
// functions. Only the reading: the start marker, which may go to the card,
// is never written, so no case sends anything anywhere.
//
// The files: random bytes with NUL bytes; INI text with duplicated sections
// and keys, keys in the wrong section or case, very long lines and values,
// numbers at and past every integer limit, quotes, comments and every kind
// of line end; the same text as UTF-16 (little-endian with and without a
// byte order mark, big-endian with one) and as UTF-8 with a byte order mark;
// and such text with bytes flipped.
//
// After each read the context must hold values the program can use: the
// seated flag a real bool, directory and card address zero-terminated
// within their buffers, and every byte outside the settings fields, and
// around the context, as it was.
//
// Usage: settings_fuzz [--seed S] [--first N] [--count N] [--keep]
#include <windows.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "output/settings.h"
#include "tests/fuzz/fuzz_random.h"

namespace {

// ---------------------------------------------------------------- values

std::string IntegerValue(FuzzRandom& rng)
{
    static const char* const kValues[] = {
        "0", "1", "2", "-1", "+1", "5", "30", "25", "255", "256", "32767", "32768", "-32768", "-32769", "65535",
        "65536", "65566", "-65536", "2147483647", "2147483648", "-2147483648", "-2147483649", "4294967295",
        "4294967296", "-4294967296", "9223372036854775807", "9223372036854775808", "18446744073709551615",
        "18446744073709551616", "123456789012345678901234567890", "", " ", "-", "+", "0x10", "0X7FFFFFFF", "010",
        "1.5", "1e9", "12abc", "abc", " 7 ", "\"1\"", "'2'", "\t3", "1;comment", "--1", "+-1",
    };
    if (rng.OneIn(8))
        return std::string(1 + rng.Below(300), static_cast<char>('0' + rng.Below(10)));
    return rng.Pick(kValues);
}

// Lengths at the buffers' borders (directory 260, card address 1024, the
// platform's own buffers) and far past them.
std::string TextValue(FuzzRandom& rng)
{
    static const uint32_t kLengths[] = {0, 1, 2, 258, 259, 260, 261, 511, 512, 1022, 1023, 1024, 1025, 2048,
                                        4095, 4096, 32767, 32768, 65535, 65536, 70000};
    const uint32_t length = rng.OneIn(3) ? rng.Below(1100) : rng.Pick(kLengths);
    std::string value;
    value.reserve(length);
    const uint32_t kind = rng.Below(5);
    while (value.size() < length) {
        switch (kind) {
        case 0: {  // plain path characters
            static const char kPath[] = "abcXYZ019\\/:._- ";
            value += kPath[rng.Below(sizeof kPath - 1)];
            break;
        }
        case 1:  // double-byte characters of code page 932, which a cut may split
            value += "\x82\xa0";
            break;
        case 2:  // bytes above 127: never NUL or a line end
            value += static_cast<char>(rng.Bits32() | 0x80);
            break;
        default:
            value += static_cast<char>('a' + rng.Below(26));
            break;
        }
    }
    value.resize(length);
    if (rng.OneIn(6))
        value = "\"" + value + "\"";
    else if (rng.OneIn(10))
        value = "  " + value + "  ";
    return value;
}

// Every key the program reads, with the kind of value it takes. A new key
// is one line here.
struct SettingsKey {
    const char* section;
    const char* key;
    std::string (*value)(FuzzRandom& rng);
};

const SettingsKey kKeys[] = {
    {"KINECT", "SEATED_MODE", IntegerValue}, {"REMOTE", "SERVO_SPEED", IntegerValue},
    {"REMOTE", "SERVO_TORQUE", IntegerValue}, {"REMOTE", "TYPE", IntegerValue},
    {"REMOTE", "DIRECTORY", TextValue},       {"REMOTE", "CARD_URL", TextValue},
};

// ---------------------------------------------------------------- files

std::string LineEnd(FuzzRandom& rng)
{
    static const char* const kEnds[] = {"\r\n", "\r\n", "\r\n", "\n", "\r", "\n\r", "\r\r\n"};
    return rng.Pick(kEnds);
}

std::string SectionName(FuzzRandom& rng)
{
    static const char* const kOthers[] = {"kinect", "Remote", " REMOTE ", "REMOTE ", "", "[", "]", "KINECT]",
                                          "REM OTE", "\x82\xa0"};
    if (rng.OneIn(6))
        return rng.Pick(kOthers);
    return rng.Pick(kKeys).section;
}

std::string KeyLine(FuzzRandom& rng, const SettingsKey& key)
{
    std::string name = key.key;
    switch (rng.Below(12)) {
    case 0:
        for (char& c : name)
            c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        break;
    case 1:
        name = "  " + name + "\t";
        break;
    case 2:
        return name;  // no '=' at all
    case 3:
        return "=" + key.value(rng);
    case 4:
        name = ";" + name;  // a comment
        break;
    default:
        break;
    }
    return name + (rng.OneIn(8) ? " = " : "=") + key.value(rng);
}

std::string IniText(FuzzRandom& rng)
{
    std::string text;
    const uint32_t sections = rng.Below(6);
    for (uint32_t s = 0; s < sections; ++s) {
        if (!rng.OneIn(15))
            text += "[" + SectionName(rng) + (rng.OneIn(20) ? "" : "]") + LineEnd(rng);
        const uint32_t lines = rng.Below(9);
        for (uint32_t l = 0; l < lines; ++l) {
            switch (rng.Below(10)) {
            case 0:
                text += "; a comment";
                break;
            case 1:
                break;  // an empty line
            case 2:
                if (rng.OneIn(4))
                    text += std::string(1000 + rng.Below(70000), 'L');  // a very long line
                else
                    text += std::string(1, '\0') + "NUL";
                break;
            default:
                text += KeyLine(rng, rng.Pick(kKeys));
                break;
            }
            text += LineEnd(rng);
        }
    }
    if (rng.OneIn(4) && !text.empty())
        text.pop_back();  // no line end after the last line
    return text;
}

// UTF-16 of text taken as bytes 0..255 (Latin-1), as the platform may read
// any of them.
std::string Utf16(const std::string& text, bool bigEndian, bool mark)
{
    std::string out;
    if (mark)
        out += bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (unsigned char c : text) {
        out += bigEndian ? '\0' : static_cast<char>(c);
        out += bigEndian ? static_cast<char>(c) : '\0';
    }
    return out;
}

std::string SettingsFile(FuzzRandom& rng)
{
    switch (rng.Below(10)) {
    case 0: {
        std::string bytes(rng.Below(4096), '\0');
        for (char& c : bytes)
            c = static_cast<char>(rng.OneIn(8) ? 0 : rng.Bits32());
        return bytes;
    }
    case 1:
        return Utf16(IniText(rng), false, true);
    case 2:
        return Utf16(IniText(rng), false, false);
    case 3:
        return Utf16(IniText(rng), true, true);
    case 4:
        return "\xEF\xBB\xBF" + IniText(rng);
    case 5: {
        std::string text = IniText(rng);
        for (uint32_t flips = text.empty() ? 0 : 1 + rng.Below(16); flips > 0; --flips)
            text[rng.Below(static_cast<uint32_t>(text.size()))] = static_cast<char>(rng.Bits32());
        return text;
    }
    default:
        return IniText(rng);
    }
}

// ---------------------------------------------------------------- checks

constexpr size_t kGuard = 64;
constexpr unsigned char kGuardByte = 0xA5;

// The context between guard bytes, so that a write past it shows.
struct GuardedContext {
    unsigned char before[kGuard];
    AppContext context;
    unsigned char after[kGuard];
};

// Bytes of the context the settings reader may write: its fields.
struct FieldSpan {
    size_t offset;
    size_t size;
};

#define DANTREL_FIELD(name) FieldSpan{offsetof(AppContext, name), sizeof(AppContext::name)}
const FieldSpan kSettingsFields[] = {
    DANTREL_FIELD(seatedMode), DANTREL_FIELD(servoSpeed), DANTREL_FIELD(servoTorque),
    DANTREL_FIELD(outputType), DANTREL_FIELD(directory),  DANTREL_FIELD(cardUrl),
};
#undef DANTREL_FIELD

bool InSettingsField(size_t offset)
{
    for (const FieldSpan& field : kSettingsFields)
        if (offset >= field.offset && offset < field.offset + field.size)
            return true;
    return false;
}

bool Terminated(const char* buffer, size_t size)
{
    return std::memchr(buffer, '\0', size) != nullptr;
}

struct Tally {
    uint64_t seated = 0, directoryCut = 0, cardUrlCut = 0, emptyDirectory = 0, cardRuns = 0;
    std::set<int32_t> outputTypes;
    std::set<int16_t> speeds;
};

std::string CheckContext(const GuardedContext& guarded, const std::vector<unsigned char>& before, Tally* tally)
{
    for (size_t i = 0; i < kGuard; ++i)
        if (guarded.before[i] != kGuardByte || guarded.after[i] != kGuardByte)
            return "a guard byte around the context changed";
    const AppContext& context = guarded.context;
    const auto* bytes = reinterpret_cast<const unsigned char*>(&context);
    for (size_t i = 0; i < sizeof(AppContext); ++i)
        if (!InSettingsField(i) && bytes[i] != before[i])
            return "byte " + std::to_string(i) + " of the context, outside the settings, changed";
    unsigned char seated;
    std::memcpy(&seated, &context.seatedMode, 1);
    if (seated > 1)
        return "seatedMode holds " + std::to_string(seated);
    if (!Terminated(context.directory, sizeof context.directory))
        return "directory not zero-terminated";
    if (!Terminated(context.cardUrl, sizeof context.cardUrl))
        return "cardUrl not zero-terminated";

    tally->seated += context.seatedMode ? 1 : 0;
    tally->directoryCut += std::strlen(context.directory) == sizeof context.directory - 1 ? 1 : 0;
    tally->emptyDirectory += context.directory[0] == '\0' ? 1 : 0;
    tally->cardUrlCut += std::strlen(context.cardUrl) == sizeof context.cardUrl - 1 ? 1 : 0;
    tally->cardRuns += context.outputType == 2 ? 1 : 0;
    tally->outputTypes.insert(context.outputType);
    tally->speeds.insert(context.servoSpeed);
    return std::string();
}

bool WriteBytes(const std::string& path, const std::string& bytes)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool wrote = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && wrote;
}

}  // namespace

int main(int argc, char** argv)
{
    FuzzRun run;
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        const int taken = TakeFuzzOption(argc, argv, &i, &run);
        if (taken < 0)
            return 2;
        if (taken == 0 && std::strcmp(argv[i], "--keep") == 0) {
            keep = true;
        } else if (taken == 0) {
            std::fprintf(stderr, "usage: settings_fuzz [--seed S] [--first N] [--count N] [--keep]\n");
            return 2;
        }
    }

    char temp[MAX_PATH];
    if (GetTempPathA(MAX_PATH, temp) == 0)
        return 2;
    const std::string root = std::string(temp) + "dantrel-settings-fuzz-" + std::to_string(GetCurrentProcessId());
    char previous[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, previous);
    CreateDirectoryA(root.c_str(), nullptr);

    uint64_t failures = 0;
    Tally tally;
    for (uint64_t n = run.first; n < run.first + run.count; ++n) {
        FuzzRandom rng(run.seed, n);
        const std::string bytes = SettingsFile(rng);
        // A folder per case: the platform keeps the profiles it has read in
        // a cache keyed by their full path.
        const std::string folder = root + "\\" + std::to_string(n);
        const std::string file = folder + "\\Quorvel.ini";
        if (!CreateDirectoryA(folder.c_str(), nullptr) || !WriteBytes(file, bytes) ||
            !SetCurrentDirectoryA(folder.c_str())) {
            std::fprintf(stderr, "cannot prepare %s\n", folder.c_str());
            return 2;
        }

        auto* guarded = new GuardedContext;
        std::memset(guarded->before, kGuardByte, kGuard);
        std::memset(guarded->after, kGuardByte, kGuard);
        // The reader, not what was there, has to end the strings.
        std::memset(guarded->context.directory, 'Z', sizeof guarded->context.directory);
        std::memset(guarded->context.cardUrl, 'Z', sizeof guarded->context.cardUrl);
        const auto* contextBytes = reinterpret_cast<const unsigned char*>(&guarded->context);
        const std::vector<unsigned char> before(contextBytes, contextBytes + sizeof(AppContext));

        ReadSettings(guarded->context);

        const std::string problem = CheckContext(*guarded, before, &tally);
        delete guarded;
        SetCurrentDirectoryA(previous);
        if (!problem.empty()) {
            ++failures;
            std::printf("case %llu FAILED: %s\n  file kept as %s (%zu bytes)\n"
                        "  again: --seed %llu --first %llu --count 1 --keep\n",
                        static_cast<unsigned long long>(n), problem.c_str(), file.c_str(), bytes.size(),
                        static_cast<unsigned long long>(run.seed), static_cast<unsigned long long>(n));
        } else if (!keep) {
            DeleteFileA(file.c_str());
            RemoveDirectoryA(folder.c_str());
        }
    }
    if (failures == 0 && !keep)
        RemoveDirectoryA(root.c_str());
    std::printf("settings_fuzz: seed %llu, cases %llu..%llu: seated %llu, directory cut to 259 characters %llu, "
                "empty directory %llu, card address cut to 1023 characters %llu, card runs %llu, %zu output types, "
                "%zu speeds, %llu failed\n",
                static_cast<unsigned long long>(run.seed), static_cast<unsigned long long>(run.first),
                static_cast<unsigned long long>(run.first + run.count - 1),
                static_cast<unsigned long long>(tally.seated), static_cast<unsigned long long>(tally.directoryCut),
                static_cast<unsigned long long>(tally.emptyDirectory),
                static_cast<unsigned long long>(tally.cardUrlCut), static_cast<unsigned long long>(tally.cardRuns),
                tally.outputTypes.size(), tally.speeds.size(), static_cast<unsigned long long>(failures));
    return failures == 0 ? 0 : 1;
}
