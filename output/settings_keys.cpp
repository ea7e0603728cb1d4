#include "output/settings_keys.h"

#include <cstdlib>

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
                "MAX_SPEED_#"}},
    {"POSE", {"BODY_FRAME", "MIRROR", "SOLVE_ARMS"}},
};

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

bool Matches(const std::string& pattern, const std::string& key)
{
    if (!pattern.empty() && pattern.back() == '#') {
        const std::string stem = pattern.substr(0, pattern.size() - 1);
        return key.size() > stem.size() && SameName(key.substr(0, stem.size()), stem) &&
               IsChannelNumber(key.substr(stem.size()));
    }
    return SameName(pattern, key);
}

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

void ReportUnknownSettingsKeys(const SettingsKeyList& listKeys, std::vector<std::string>* problems)
{
    if (!problems)
        return;
    for (const KnownSection& section : kSections) {
        std::vector<std::string> told;
        for (const std::string& key : listKeys(section.name)) {
            if (key.empty() || key[0] == ';' || key[0] == '#' || KnownSettingsKey(section.name, key))
                continue;
            // A name the file repeats is told once, in its first spelling.
            bool again = false;
            for (const std::string& name : told)
                again = again || SameName(name, key);
            if (again)
                continue;
            told.push_back(key);
            problems->push_back("[" + std::string(section.name) + "] " + key + ": unknown key, ignored");
        }
    }
}
