#include "output/ini_text.h"

#include <cstddef>
#include <cstdint>
#include <map>

#include "output/code_page_1252.h"

namespace {

// What the platform trims: the C white space and ^Z, which DOS once put at
// the end of a text file.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == 0x1A; }

std::string Trim(const std::string& text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

bool SameName(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 'a' + 'A') : a[i];
        char y = b[i] >= 'a' && b[i] <= 'z' ? static_cast<char>(b[i] - 'a' + 'A') : b[i];
        if (x != y)
            return false;
    }
    return true;
}

// The value as a caller of the narrow functions sees it: unquoted, and a
// string that ends at its first zero byte.
std::string Unquote(const std::string& value)
{
    std::string out = value;
    if (out.size() >= 2 && (out[0] == '"' || out[0] == '\'') && out.back() == out[0])
        out = out.substr(1, out.size() - 2);
    size_t zero = out.find('\0');
    return zero == std::string::npos ? out : out.substr(0, zero);
}

// Walks the text character by character: in a double-byte code page a lead
// byte takes the byte after it along, whatever it is.
struct CharacterWalk {
    const std::string& text;
    const bool* leadBytes;
    size_t Next(size_t i) const
    {
        return leadBytes && leadBytes[static_cast<unsigned char>(text[i])] && i + 1 < text.size() ? i + 2 : i + 1;
    }
};

// One line, with where its first '=' and its last ']' are, as characters.
struct IniLine {
    std::string text;
    size_t equals = std::string::npos;
    size_t lastBracket = std::string::npos;
};

// The next line from pos on, untrimmed; pos moves past its end.
IniLine NextLine(const CharacterWalk& walk, size_t* pos)
{
    IniLine line;
    const size_t start = *pos;
    size_t i = start;
    while (i < walk.text.size() && walk.text[i] != '\r' && walk.text[i] != '\n') {
        const size_t next = walk.Next(i);
        if (next == i + 1) {
            if (walk.text[i] == '=' && line.equals == std::string::npos)
                line.equals = i - start;
            if (walk.text[i] == ']')
                line.lastBracket = i - start;
        }
        i = next;
    }
    line.text = walk.text.substr(start, i - start);
    *pos = i + 1;
    return line;
}

// The code point of the UTF-8 sequence at text[i], and its length, as the
// platform's decoder takes them (measured under Wine): a byte that starts
// no sequence is U+FFFD; continuation bytes are taken as far as they go, and
// a sequence cut short is one U+FFFD; a whole sequence that is no character
// (overlong, a surrogate, past U+10FFFF) is one U+FFFD for its first two
// bytes, its other bytes then standing alone.
uint32_t DecodeUtf8(const std::string& text, size_t i, size_t* length)
{
    const auto byte = [&text](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    *length = 1;
    if (lead < 0x80)
        return lead;
    size_t need;
    uint32_t code;
    uint32_t lowest;
    if (lead >= 0xC2 && lead <= 0xDF)
        need = 1, code = lead & 0x1F, lowest = 0x80;
    else if (lead >= 0xE0 && lead <= 0xEF)
        need = 2, code = lead & 0x0F, lowest = 0x800;
    else if (lead >= 0xF0 && lead <= 0xF4)
        need = 3, code = lead & 0x07, lowest = 0x10000;
    else
        return 0xFFFD;
    for (size_t k = 1; k <= need; ++k) {
        if (i + k >= text.size() || (byte(i + k) & 0xC0) != 0x80)
            return 0xFFFD;
        code = (code << 6) | (byte(i + k) & 0x3F);
        *length = k + 1;
    }
    if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        *length = 2;
        return 0xFFFD;
    }
    return code;
}

char CodePage1252Byte(uint32_t code)
{
    if (code < 0x80)
        return static_cast<char>(code);
    size_t first = 0;
    size_t last = sizeof kCodePage1252 / sizeof kCodePage1252[0];
    while (first < last) {
        const size_t middle = (first + last) / 2;
        if (kCodePage1252[middle].codePoint < code)
            first = middle + 1;
        else
            last = middle;
    }
    if (first < sizeof kCodePage1252 / sizeof kCodePage1252[0] && kCodePage1252[first].codePoint == code)
        return static_cast<char>(kCodePage1252[first].byte);
    return '?';
}

}  // namespace

std::u16string Utf8ToUtf16(const std::string& utf8)
{
    std::u16string out;
    for (size_t i = 0; i < utf8.size();) {
        size_t length = 1;
        const uint32_t code = DecodeUtf8(utf8, i, &length);
        if (code > 0xFFFF) {
            out += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(code);
        }
        i += length;
    }
    return out;
}

std::string Utf16ToCodePage1252(const std::u16string& text)
{
    std::string out;
    for (char16_t unit : text)
        out += unit >= 0xD800 && unit <= 0xDFFF ? '?' : CodePage1252Byte(unit);  // no surrogate has a byte
    return out;
}

namespace {

// Calls onLine(number, line, equals, header) for each trimmed line of the
// text (number: from 1, a CR LF ending one line; equals: where its first
// '=' is, or npos; header: the section name a "[NAME]" line opens, else
// null). Gives whether the text is UTF-8 (a byte order mark).
template <typename OnLine>
bool WalkLines(const std::string& text, const IniCodePage& codePage, OnLine onLine)
{
    static const char kByteOrderMark[] = "\xEF\xBB\xBF";
    const bool utf8 = text.compare(0, 3, kByteOrderMark) == 0;
    // UTF-8 never has an ASCII byte inside a character: no lead bytes there.
    const CharacterWalk walk{text, utf8 ? nullptr : codePage.leadBytes};
    size_t pos = utf8 ? 3 : 0;
    size_t number = 0;
    while (pos < text.size()) {
        IniLine raw = NextLine(walk, &pos);
        ++number;
        // The LF of a CR LF ends the same line.
        if (pos < text.size() && text[pos - 1] == '\r' && text[pos] == '\n')
            ++pos;
        // Trimming never cuts a character in two: no trail byte is blank.
        size_t lead = 0;
        while (lead < raw.text.size() && IsBlank(raw.text[lead]))
            ++lead;
        const std::string line = Trim(raw.text);
        const size_t equals = raw.equals == std::string::npos ? std::string::npos : raw.equals - lead;
        const size_t close = raw.lastBracket == std::string::npos || raw.lastBracket < lead ? std::string::npos
                                                                                             : raw.lastBracket - lead;
        if (!line.empty() && line[0] == '[') {
            // A line with '[' but no ']' opens nothing, and holds nothing.
            if (close == std::string::npos)
                continue;
            const std::string name = Trim(line.substr(1, close - 1));
            if (onLine(number, line, equals, &name))
                break;
            continue;
        }
        if (onLine(number, line, equals, nullptr))
            break;
    }
    return utf8;
}

// Calls onLine(line, equals) for each trimmed line of the first section of
// that name (equals: where its first '=' is, or npos) until it returns true.
// Gives whether the text is UTF-8 (a byte order mark).
template <typename OnLine>
bool WalkSection(const std::string& text, const std::string& section, const IniCodePage& codePage, OnLine onLine)
{
    // Lines before the first section belong to the section without a name.
    bool seenSection = SameName(std::string(), section);
    bool inSection = seenSection;
    return WalkLines(text, codePage,
                     [&](size_t, const std::string& line, size_t equals, const std::string* header) {
                         if (header) {
                             bool match = SameName(*header, section);
                             // A second section of the same name is not looked at.
                             inSection = match && !seenSection;
                             seenSection = seenSection || match;
                             return false;
                         }
                         return inSection && onLine(line, equals);
                     });
}

// Text of the file as the platform gives it back in its code page.
std::string AsPlatformText(const std::string& text, bool utf8, const IniCodePage& codePage)
{
    if (utf8) {
        const std::u16string wide = Utf8ToUtf16(text);
        return codePage.fromUtf16 ? codePage.fromUtf16(wide) : Utf16ToCodePage1252(wide);
    }
    return codePage.roundTrip ? codePage.roundTrip(text) : text;
}

}  // namespace

bool FindIniValue(const std::string& text, const std::string& section, const std::string& key, std::string* value,
                  const IniCodePage& codePage)
{
    bool found = false;
    const bool utf8 = WalkSection(text, section, codePage, [&](const std::string& line, size_t equals) {
        // A line of the key's name alone is that key without a value: the
        // platform finds nothing for it, and no later line of the name.
        if (equals == std::string::npos)
            return SameName(line, key);
        if (!SameName(Trim(line.substr(0, equals)), key))
            return false;
        *value = Unquote(Trim(line.substr(equals + 1)));
        found = true;
        return true;
    });
    if (found)
        *value = AsPlatformText(*value, utf8, codePage);
    return found;
}

std::vector<std::string> IniSectionKeys(const std::string& text, const std::string& section,
                                        const IniCodePage& codePage, std::vector<bool>* asWritten)
{
    std::vector<std::string> keys;
    const bool utf8 = WalkSection(text, section, codePage, [&](const std::string& line, size_t equals) {
        // The platform lists no line without '=' and no empty name.
        if (equals == std::string::npos)
            return false;
        // A name is a string that ends at its first zero byte.
        std::string key = Trim(line.substr(0, equals));
        key = key.substr(0, key.find('\0'));
        if (!key.empty())
            keys.push_back(key);
        return false;
    });
    if (asWritten)
        asWritten->clear();
    for (std::string& key : keys) {
        const std::string platform = AsPlatformText(key, utf8, codePage);
        // A UTF-8 name is given back as written only when it is ASCII: the
        // conversion may fold other characters into ASCII ones.
        bool same = platform == key;
        for (size_t i = 0; utf8 && same && i < key.size(); ++i)
            same = static_cast<unsigned char>(key[i]) < 0x80;
        if (asWritten)
            asWritten->push_back(same);
        key = platform;
    }
    return keys;
}

std::string IniNameUpper(std::string name)
{
    for (char& c : name)
        c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    return name;
}

std::vector<IniRepeatedSection> IniRepeatedSections(const std::string& text, const IniCodePage& codePage)
{
    // By name in ASCII upper case, as names match: the line that opened
    // it, and whether it was told again already. A map keeps a file of a
    // million sections quick.
    struct Opened {
        size_t line;
        bool told;
    };
    std::map<std::string, Opened> opened;
    std::vector<IniRepeatedSection> repeats;
    const bool utf8 = WalkLines(text, codePage,
                                [&](size_t number, const std::string&, size_t, const std::string* header) {
                                    if (!header || header->empty())
                                        return false;
                                    const auto found = opened.emplace(IniNameUpper(*header), Opened{number, false});
                                    Opened& first = found.first->second;
                                    if (!found.second && !first.told) {
                                        first.told = true;
                                        repeats.push_back({*header, first.line, number});
                                    }
                                    return false;
                                });
    for (IniRepeatedSection& repeat : repeats)
        repeat.name = AsPlatformText(repeat.name, utf8, codePage);
    return repeats;
}

#ifndef _WIN32
IniCodePage PlatformIniCodePage()
{
    return IniCodePage();
}
#endif
