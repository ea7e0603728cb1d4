// Generated settings files for the fuzz runs: random bytes with NUL bytes;
// INI text with duplicated and misspelt sections and keys, keys in the
// wrong section or case, lines without '=', comments, very long lines,
// every kind of line end; integers at and past every limit, text values
// around the buffers' lengths and far past them; the same text as UTF-16
// (little-endian with and without a byte order mark, big-endian with one)
// and as UTF-8 with a byte order mark; and such text with bytes flipped;
// ^Z, full-width characters and Shift-JIS pairs where the platform's
// reading differs from a plain one.
//
// Portable: no Windows include.
#pragma once

#include <cstdint>
#include <string>

#include "tests/fuzz/fuzz_random.h"

namespace settings_text {

// ---------------------------------------------------------------- values

inline std::string IntegerValue(FuzzRandom& rng)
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
inline std::string TextValue(FuzzRandom& rng)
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

// The values of the [SERVO] keys: mostly good ones (-1800 .. 1800, INVERT
// 0 or 1), the bounds and just past them, and every integer above.
inline std::string ServoValue(FuzzRandom& rng)
{
    static const char* const kValues[] = {"0", "1", "2", "-1", "1800", "-1800", "1801", "-1801", "+900", "-0",
                                          "0900", "32767", "-32768", "65535"};
    switch (rng.Below(5)) {
    case 0:
        return IntegerValue(rng);
    case 1:
        return rng.Pick(kValues);
    case 2:  // at and past the length that is still read as a number
        return std::string(63 + rng.Below(3), '0') + std::to_string(rng.Below(10));
    case 3: {
        // A good value dressed in what the platform reads in its own way: ^Z,
        // full-width digits, signs and spaces (UTF-8: the best fit of a file
        // with the mark), Shift-JIS pairs whose trail byte is ']' or '=', a
        // lead byte before the line end.
        static const char* const kAround[] = {"\x1A", "\xE3\x80\x80", "\x81\x40", "\xC2\xA0", "\xA0", "\x83\x5D",
                                              "\x83\x3D", "\x83", "\xEF\xBC\x8B", "\xEF\xBC\x8D", "\xE2\x80\x82"};
        static const char* const kDigits[] = {"\xEF\xBC\x90", "\xEF\xBC\x91", "\xEF\xBC\x99", "\xE2\x82\x83",
                                              "\xE2\x81\xB4", "\xC2\xB9"};
        std::string value = std::to_string(static_cast<int>(rng.Below(3601)) - 1800);
        if (rng.OneIn(3))
            value[value.size() - 1 - rng.Below(static_cast<uint32_t>(value.size()))] = '\x01';  // replaced below
        std::string dressed;
        for (char c : value)
            dressed += c == '\x01' ? std::string(rng.Pick(kDigits)) : std::string(1, c);
        if (rng.OneIn(2))
            dressed = rng.Pick(kAround) + dressed;
        if (rng.OneIn(2))
            dressed += rng.Pick(kAround);
        return dressed;
    }
    default:
        return std::to_string(static_cast<int>(rng.Below(3601)) - 1800);
    }
}

// The values of the [MOTION] keys: decimal numbers in and out of their
// ranges, signs, exponents, junk, and now and then the dressing above.
inline std::string MotionValue(FuzzRandom& rng)
{
    static const char* const kValues[] = {"0", "1", "0.5", "0.007", "12", "+3", "-1", "-0", ".5", "5.", ".", "1e3",
                                          "nan", "inf", "0x10", "20", "20.0001", "30", "30.5", "10", "10.01",
                                          "10000", "10001", "2,5", "1 ", "00000000000000000000001.5",
                                          "123456789012345678901234567890", ""};
    switch (rng.Below(4)) {
    case 0:
        return ServoValue(rng);
    case 1:
        return std::to_string(rng.Below(40)) + "." + std::to_string(rng.Below(1000));
    default:
        return rng.Pick(kValues);
    }
}

inline std::string EnabledValue(FuzzRandom& rng)
{
    return rng.OneIn(5) ? IntegerValue(rng) : "1";
}

// The [POSE] switches: mostly on, now and then any integer or junk.
inline std::string SwitchValue(FuzzRandom& rng)
{
    static const char* const kValues[] = {"1", "1", "0", "2", "-1", "01", " 1", "yes", "", "1.0"};
    return rng.OneIn(4) ? IntegerValue(rng) : rng.Pick(kValues);
}

// Every key the program reads, with the kind of value it takes; numbered
// keys are NAME_n for the channels 1..20 (and now and then a wrong n). A new
// key is one line here.
struct SettingsKey {
    const char* section;
    const char* key;
    std::string (*value)(FuzzRandom& rng);
    bool numbered;
};

const SettingsKey kKeys[] = {
    {"KINECT", "SEATED_MODE", IntegerValue, false}, {"KINECT", "FOLLOW", IntegerValue, false},
    {"KINECT", "RECORD", TextValue, false},         {"KINECT", "RECONNECT", IntegerValue, false},
    {"REMOTE", "SERVO_SPEED", IntegerValue, false},
    {"REMOTE", "SERVO_TORQUE", IntegerValue, false}, {"REMOTE", "TYPE", IntegerValue, false},
    {"REMOTE", "DIRECTORY", TextValue, false},       {"REMOTE", "CARD_URL", TextValue, false},
    {"REMOTE", "LINK", IntegerValue, false},
    {"SERVO", "INVERT", ServoValue, true},           {"SERVO", "TRIM", ServoValue, true},
    {"SERVO", "MIN", ServoValue, true},              {"SERVO", "MAX", ServoValue, true},
    {"MOTION", "ENABLED", EnabledValue, false},      {"MOTION", "CONTINUOUS", IntegerValue, false},
    {"MOTION", "GATE_HYSTERESIS", MotionValue, false}, {"MOTION", "MIN_CUTOFF", MotionValue, false},
    {"MOTION", "BETA", MotionValue, false},          {"MOTION", "D_CUTOFF", MotionValue, false},
    {"MOTION", "MAX_SPEED", MotionValue, false},     {"MOTION", "MAX_SPEED", MotionValue, true},
    {"MOTION", "REST_AFTER", MotionValue, false},
    {"POSE", "BODY_FRAME", SwitchValue, false},      {"POSE", "MIRROR", SwitchValue, false},
    {"POSE", "SOLVE_ARMS", SwitchValue, false},
    {"VIEW", "ROBOT", SwitchValue, false},
};

inline std::string KeyName(FuzzRandom& rng, const SettingsKey& key)
{
    if (!key.numbered)
        return key.key;
    static const char* const kWrong[] = {"0", "21", "01", "-1", "", "1 ", "100000000000000000000"};
    return std::string(key.key) + "_" + (rng.OneIn(10) ? rng.Pick(kWrong) : std::to_string(1 + rng.Below(20)));
}

// ---------------------------------------------------------------- files

inline std::string LineEnd(FuzzRandom& rng)
{
    static const char* const kEnds[] = {"\r\n", "\r\n", "\r\n", "\n", "\r", "\n\r", "\r\r\n"};
    return rng.Pick(kEnds);
}

inline std::string SectionName(FuzzRandom& rng)
{
    static const char* const kOthers[] = {"kinect", "Remote", " REMOTE ", "REMOTE ", "", "[", "]", "KINECT]",
                                          "REM OTE", "\x82\xa0", "SERVO\x83", "\x1ASERVO\x1A", "SERVO\x83\x5D",
                                          "\xEF\xBC\xB3" "ERVO"};
    if (rng.OneIn(6))
        return rng.Pick(kOthers);
    return rng.Pick(kKeys).section;
}

inline std::string KeyLine(FuzzRandom& rng, const SettingsKey& key)
{
    std::string name = KeyName(rng, key);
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
    case 5:
        // A Shift-JIS lead byte takes the '=' along as its trail byte, or ^Z
        // stands where white space may.
        name += rng.OneIn(2) ? "\x83" : "\x1A";
        break;
    default:
        break;
    }
    // Now and then a value of another kind than the key takes.
    static std::string (*const kAnyValue[])(FuzzRandom&) = {IntegerValue, TextValue, ServoValue};
    const std::string value = rng.OneIn(10) ? rng.Pick(kAnyValue)(rng) : key.value(rng);
    return name + (rng.OneIn(8) ? " = " : "=") + value;
}

// A key, most often one of the section it is written in.
inline const SettingsKey& KeyFor(FuzzRandom& rng, const std::string& section)
{
    for (int tries = 0; tries < 8 && !rng.OneIn(4); ++tries) {
        const SettingsKey& key = rng.Pick(kKeys);
        if (section == key.section)
            return key;
    }
    return rng.Pick(kKeys);
}

inline std::string IniText(FuzzRandom& rng)
{
    std::string text;
    const uint32_t sections = rng.Below(6);
    for (uint32_t s = 0; s < sections; ++s) {
        const std::string section = SectionName(rng);
        if (!rng.OneIn(15))
            text += "[" + section + (rng.OneIn(20) ? "" : "]") + LineEnd(rng);
        const uint32_t lines = rng.Below(section == "SERVO" ? 24 : 9);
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
                text += KeyLine(rng, KeyFor(rng, section));
                break;
            }
            text += LineEnd(rng);
        }
    }
    if (rng.OneIn(4) && !text.empty())
        text.pop_back();  // no line end after the last line
    if (rng.OneIn(8))
        text += "\x1A";  // the end of a DOS text file
    return text;
}

// UTF-16 of text taken as bytes 0..255 (Latin-1), as the platform may read
// any of them.
inline std::string Utf16(const std::string& text, bool bigEndian, bool mark)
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

inline std::string SettingsFile(FuzzRandom& rng)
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

}  // namespace settings_text
