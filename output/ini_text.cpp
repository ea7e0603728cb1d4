#include "output/ini_text.h"

#include <cstddef>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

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

}  // namespace

bool FindIniValue(const std::string& text, const std::string& section, const std::string& key, std::string* value)
{
    static const char kByteOrderMark[] = "\xEF\xBB\xBF";
    size_t pos = text.compare(0, 3, kByteOrderMark) == 0 ? 3 : 0;
    // Lines before the first section belong to the section without a name.
    std::string current;
    bool seenSection = SameName(current, section);
    bool inSection = seenSection;
    while (pos < text.size()) {
        size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string::npos)
            end = text.size();
        std::string line = Trim(text.substr(pos, end - pos));
        pos = end + 1;

        if (!line.empty() && line[0] == '[') {
            size_t close = line.rfind(']');
            if (close == std::string::npos)
                continue;
            bool match = SameName(Trim(line.substr(1, close - 1)), section);
            // A second section of the same name is not looked at.
            inSection = match && !seenSection;
            seenSection = seenSection || match;
            continue;
        }
        if (!inSection)
            continue;
        size_t equals = line.find('=');
        // A line of the key's name alone is that key without a value: the
        // platform finds nothing for it, and no later line of the name.
        if (equals == std::string::npos) {
            if (SameName(line, key))
                return false;
            continue;
        }
        if (!SameName(Trim(line.substr(0, equals)), key))
            continue;
        *value = Unquote(Trim(line.substr(equals + 1)));
        return true;
    }
    return false;
}
