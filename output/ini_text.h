// Reading values out of the text of an INI file the way the platform's
// private-profile functions do, for the portable tools that take a settings
// file (the program itself uses the platform's functions). Measured against
// GetPrivateProfileStringA under Wine:
// - the platform reads a file with a UTF-8 byte order mark as UTF-8 (the
//   mark skipped) and any other in the ANSI code page; a value of a UTF-8
//   file comes back converted into the ANSI code page, with its best fit
//   (U+FF11 FULLWIDTH DIGIT ONE as "1", U+3000 IDEOGRAPHIC SPACE as " ")
//   and "?" for what it cannot hold;
// - in a double-byte code page (932 and the like) a lead byte and the byte
//   after it are one character, never a line end, '[', ']' or '=';
// - lines end in CR LF, LF or a lone CR;
// - "[NAME]" opens a section, NAME being what lies between the first '[' and
//   the last ']', white space around it dropped; text after the ']' is
//   ignored; a line with '[' but no ']' opens nothing;
// - "KEY=VALUE": the key before the first '=', both sides trimmed of white
//   space (tab, line feed, vertical tab, form feed, carriage return, space
//   and ^Z, 0x1A), and one pair of matching quotes (" or ') around the value
//   removed; a line without '=' holds no value, and one that is a key's
//   name alone hides every later line of that name (the key is missing);
// - section and key names match without regard to ASCII case; only the
//   first section of a name counts, and in it the first key of a name;
// - there is no comment syntax of its own: a line ";KEY=1" has the key
//   ";KEY", so a key commented out that way is never found.
//
// Portable: no Windows include. The platform's code page comes from
// PlatformIniCodePage (ini_text.cpp natively: code page 1252, the one the
// program runs with here; ini_text_win.cpp on Windows: the ANSI code page).
#pragma once

#include <string>
#include <vector>

struct IniCodePage {
    const bool* leadBytes = nullptr;  // 256 entries: the code page's lead bytes; null for a single-byte one
    // Text of a UTF-8 file, decoded into UTF-16 as the platform decodes it,
    // in this code page; null: code page 1252.
    std::string (*fromUtf16)(const std::u16string& text) = nullptr;
    // Text of this code page as the platform gives it back after reading it
    // (a double-byte code page turns a pair it lacks into its default
    // character); null: as it is.
    std::string (*roundTrip)(const std::string& text) = nullptr;
};

// The code page the platform reads settings files in.
IniCodePage PlatformIniCodePage();

// UTF-8 as the platform decodes it (measured under Wine), and UTF-16 as its
// conversion puts it into code page 1252.
std::u16string Utf8ToUtf16(const std::string& utf8);
std::string Utf16ToCodePage1252(const std::u16string& text);

// True with the value of key in section of the INI text; false when the
// section or the key is missing. Names are ASCII.
bool FindIniValue(const std::string& text, const std::string& section, const std::string& key, std::string* value,
                  const IniCodePage& codePage = PlatformIniCodePage());

// The key names of the first section of that name: the name of every line
// with '=' (as the platform's lookups take it, up to a zero byte), in the
// file's order, so a name can come more than once; empty names are left
// out. The platform's own list differs in files with empty names and zero
// bytes (measured under Wine), so the program lists keys with this too.
// With asWritten, whether each name comes back as the file spells it: a
// UTF-8 name in full-width letters (U+FF2D U+FF21 U+FF38, then "_SPEED")
// comes back folded into "MAX_SPEED", yet the platform's lookup of
// MAX_SPEED does not find it.
std::vector<std::string> IniSectionKeys(const std::string& text, const std::string& section,
                                        const IniCodePage& codePage = PlatformIniCodePage(),
                                        std::vector<bool>* asWritten = nullptr);

// A section or key name as names match: ASCII letters in upper case, any
// other byte as it is.
std::string IniNameUpper(std::string name);

// A section opened again after its first "[NAME]": the platform reads the
// first section of a name only, so none of the later one's keys is read.
struct IniRepeatedSection {
    std::string name;      // as the later "[NAME]" spells it, in the platform's code page
    size_t firstLine = 0;  // lines counted from 1, a CR LF ending one line
    size_t againLine = 0;  // the first line that opens it again
};

// Each section name opened more than once, once, in the order of the lines
// that open them again.
std::vector<IniRepeatedSection> IniRepeatedSections(const std::string& text,
                                                    const IniCodePage& codePage = PlatformIniCodePage());
