/*
 * Compares the key names listed for a settings file with one table of sections and adds a line of
 * text for each name the table lacks. Both public reporters wrap their source of names in a
 * callback and hand it to the same loop, which walks the table's sections and not the file's, so
 * keys of a section without a row are not reported. Values are not looked at, and no state is kept
 * between calls.
 */
#include "output/settings_keys.h"

#include <cstdlib>

#include "output/ini_text.h"

namespace {

// Columns: section, its keys. A trailing '#' stands for a channel number,
// 1 to 20, written as the readers ask for it (no sign, no leading zero).
struct KnownSection {
    const char* name;
    std::vector<const char*> keys;
};
const KnownSection kSections[] = {
    {"SERVO", {"INVERT_#", "TRIM_#", "MIN_#", "MAX_#"}},
    {"MOTION", {"ENABLED", "CONTINUOUS", "GATE_HYSTERESIS", "MIN_CUTOFF", "BETA", "D_CUTOFF", "MAX_SPEED",
                "MAX_SPEED_#", "REST_AFTER"}},
    {"POSE", {"BODY_FRAME", "MIRROR", "SOLVE_ARMS"}},
    {"VIEW", {"ROBOT"}},
};

// Folds by byte range, so the result does not depend on the locale; bytes outside a to z come back
// unchanged.
char Upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool SameName(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Upper(a[i]) != Upper(b[i]))
            return false;
    return true;
}

// The length test comes first, so atoi sees one or two digits and cannot overflow. "07" fails on
// its leading zero; "21" passes the digit test and fails the range.
bool IsChannelNumber(const std::string& text)
{
    if (text.empty() || text.size() > 2 || text[0] == '0')
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    const int number = std::atoi(text.c_str());
    return number >= 1 && number <= 20;
}

// With "MAX_SPEED_#" the stem is "MAX_SPEED_": "max_speed_12" matches through the number 12, while
// "MAX_SPEED_" has nothing after the stem and fails. Plain "MAX_SPEED" matches by its own entry in
// the table.
bool Matches(const std::string& pattern, const std::string& key)
{
    if (!pattern.empty() && pattern.back() == '#') {
        const std::string stem = pattern.substr(0, pattern.size() - 1);
        return key.size() > stem.size() && SameName(key.substr(0, stem.size()), stem) &&
               IsChannelNumber(key.substr(stem.size()));
    }
    return SameName(pattern, key);
}

// The pointer is into the constant table, so it stays valid for the whole run; null means the
// section has no row.
const KnownSection* FindSection(const std::string& name)
{
    for (const KnownSection& section : kSections)
        if (SameName(section.name, name))
            return &section;
    return nullptr;
}

}  // namespace

bool KnownSettingsKey(const std::string& section, const std::string& key)
{
    const KnownSection* known = FindSection(section);
    if (!known)
        return false;
    for (const char* pattern : known->keys)
        if (Matches(pattern, key))
            return true;
    return false;
}

namespace {

// A key name as listed, and whether the file spells it so.
struct ListedKey {
    std::string name;
    bool asWritten;
};
using ListedKeys = std::function<std::vector<ListedKey>(const std::string& section)>;

void ReportUnknownKeys(const ListedKeys& listKeys, std::vector<std::string>* problems)
{
    for (const KnownSection& section : kSections) {
        // Kept per section, so the same unknown name in two sections gives two lines.
        std::vector<std::string> told;
        for (const ListedKey& key : listKeys(section.name)) {
            const std::string& name = key.name;
            if (name.empty() || name[0] == ';' || name[0] == '#')
                continue;
            const bool known = KnownSettingsKey(section.name, name);
            // A known name that the file spells otherwise goes on to be reported, with the longer
            // text.
            if (known && key.asWritten)
                continue;
            // A name the file repeats is told once, in its first spelling.
            bool again = false;
            for (const std::string& other : told)
                again = again || SameName(other, name);
            if (again)
                continue;
            told.push_back(name);
            // The folded name reads as a known one: say why it is not.
            problems->push_back("[" + std::string(section.name) + "] " + name + ": unknown key, ignored" +
                                (known ? " (its name is not in plain ASCII letters in the file)" : ""));
        }
    }
}

}  // namespace

void ReportUnknownSettingsKeys(const SettingsKeyList& listKeys, std::vector<std::string>* problems)
{
    // ReadSettings may hand down null; nothing is parsed then.
    if (!problems)
        return;
    ReportUnknownKeys(
        [&](const std::string& section) {
            std::vector<ListedKey> keys;
            for (const std::string& name : listKeys(section))
                keys.push_back({name, true});
            return keys;
        },
        problems);
}

void ReportSettingsTextProblems(const std::string& text, std::vector<std::string>* problems)
{
    if (!problems)
        return;
    for (const IniRepeatedSection& repeat : IniRepeatedSections(text)) {
        const std::string section = "[" + repeat.name + "]";
        problems->push_back(section + " again on line " + std::to_string(repeat.againLine) +
                            ": its keys are not read; put them in the first " + section + ", on line " +
                            std::to_string(repeat.firstLine));
    }
    ReportUnknownKeys(
        [&](const std::string& section) {
            std::vector<bool> asWritten;
            const std::vector<std::string> names = IniSectionKeys(text, section, PlatformIniCodePage(), &asWritten);
            std::vector<ListedKey> keys;
            // Names and flags are paired by index, so the reader must fill one flag for each name.
            for (size_t i = 0; i < names.size(); ++i)
                keys.push_back({names[i], asWritten[i]});
            return keys;
        },
        problems);
}
