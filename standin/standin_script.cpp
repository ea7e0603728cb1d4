#include "standin/standin_script.h"

#include <cstdlib>
#include <set>

namespace {

constexpr int kMaxSensors = 64;
// The fps message in ApplyKey spells this limit out as 1000, so change both together.
constexpr double kMaxFps = 1000.0;
constexpr double kMaxUnplugSeconds = 86400.0;
constexpr int kMaxInitializeMs = 60000;

// Carriage returns count as blanks because the script is split at line feeds only; a file with
// CRLF endings would otherwise leave one at the end of every value.
std::string Trim(const std::string& text)
{
    size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos)
        return "";
    size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

// Runs of blanks separate words, so no word is ever empty, and blank text gives an empty list.
std::vector<std::string> SplitWords(const std::string& text)
{
    std::vector<std::string> words;
    size_t pos = 0;
    while (true) {
        size_t begin = text.find_first_not_of(" \t", pos);
        if (begin == std::string::npos)
            break;
        size_t end = text.find_first_of(" \t", begin);
        words.push_back(text.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
        if (end == std::string::npos)
            break;
        pos = end;
    }
    return words;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Plain decimal digits, at most largest (and no more digits than it has).
bool ParseWholeNumber(const std::string& text, int largest, int* value)
{
    // Checking the length first keeps the sum below within an int, as long as the limit itself has
    // at most nine digits. It also refuses extra leading zeros: with a limit of 64, "07" passes
    // but "064" does not.
    if (text.empty() || text.size() > std::to_string(largest).size())
        return false;
    int result = 0;
    for (char c : text) {
        if (!IsDigit(c))
            return false;
        result = result * 10 + (c - '0');
    }
    // The length check alone is not enough: "99" has as many digits as 64 but is too large.
    if (result > largest)
        return false;
    *value = result;
    return true;
}

// A 32-bit status value: signed decimal, or 0x hex taken as the 32-bit
// pattern (so 0x80080014 is the negative HRESULT it looks like).
bool ParseStatus(const std::string& text, int32_t* value)
{
    // A bare "0x" is too short for this branch and falls through to the decimal one, which refuses
    // it at the x.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        // Two characters of prefix and eight digits fill exactly 32 bits, so the shifting below
        // loses nothing.
        if (text.size() > 10)
            return false;
        uint32_t bits = 0;
        for (size_t i = 2; i < text.size(); ++i) {
            char c = text[i];
            int digit = IsDigit(c) ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
            if (digit < 0)
                return false;
            bits = bits * 16 + static_cast<uint32_t>(digit);
        }
        *value = static_cast<int32_t>(bits);
        return true;
    }
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    // A sign alone is refused. Ten digits are enough for any 32-bit value and cannot overflow the
    // 64-bit sum.
    if (i == text.size() || text.size() - i > 10)
        return false;
    // Summed in 64 bits because the sign is applied last: -2147483648 is first built as
    // 2147483648, which an int32_t cannot hold.
    int64_t result = 0;
    for (; i < text.size(); ++i) {
        if (!IsDigit(text[i]))
            return false;
        result = result * 10 + (text[i] - '0');
    }
    if (negative)
        result = -result;
    if (result < INT32_MIN || result > INT32_MAX)
        return false;
    *value = static_cast<int32_t>(result);
    return true;
}

// Digits with an optional fraction ("30", "29.97", "1.5"). Parsed by hand
// so that no locale can change the decimal point.
bool ParseDecimal(const std::string& text, double* value)
{
    // For "29.97" the whole part reaches 29, then scale drops to 0.1 and adds 0.9, then to 0.01
    // and adds 0.07.
    double whole = 0.0;
    double scale = 1.0;
    bool fraction = false;
    int digits = 0;
    for (char c : text) {
        if (c == '.' && !fraction) {
            fraction = true;
            continue;
        }
        // A second point ends up here and is refused, as is a sign, so results are never negative.
        // The nine digits are counted on both sides of the point together.
        if (!IsDigit(c) || ++digits > 9)
            return false;
        if (fraction) {
            scale /= 10.0;
            whole += (c - '0') * scale;
        } else {
            whole = whole * 10.0 + (c - '0');
        }
    }
    // Catches empty text and a lone "."; ".5" and "5." are both accepted.
    if (digits == 0)
        return false;
    *value = whole;
    return true;
}

// Frames per second: above 0 and at most kMaxFps.
bool ParseFps(const std::string& text, double* value)
{
    double fps = 0.0;
    if (!ParseDecimal(text, &fps) || !(fps > 0.0) || fps > kMaxFps)
        return false;
    *value = fps;
    return true;
}

// Pairs of times, each later than the one before, at most a day.
bool ParseUnplug(const std::string& text, std::vector<double>* times)
{
    std::vector<double> values;
    for (const std::string& word : SplitWords(text)) {
        double seconds = 0.0;
        // The first time may be 0, but equal neighbours are refused, so no pair is empty and the
        // pairs never touch or overlap.
        if (!ParseDecimal(word, &seconds) || seconds > kMaxUnplugSeconds ||
            (!values.empty() && !(seconds > values.back())))
            return false;
        values.push_back(seconds);
    }
    if (values.empty() || values.size() % 2 != 0)
        return false;
    *times = values;
    return true;
}

// One of two words: *value becomes true for `yes` (the first word).
bool ParseChoice(const std::string& text, const char* yes, const char* no, bool* value)
{
    if (text == yes) {
        *value = true;
        return true;
    }
    if (text == no) {
        *value = false;
        return true;
    }
    return false;
}

// Applies one key; returns an empty string or the problem with the value.
std::string ApplyKey(const std::string& key, const std::string& value, StandinScript* script)
{
    bool flag = false;
    if (key == "sensors") {
        if (value == "fail") {
            script->countFails = true;
            return "";
        }
        if (!ParseWholeNumber(value, kMaxSensors, &script->sensors))
            return "sensors must be fail or a count from 0 to " + std::to_string(kMaxSensors);
        script->countFails = false;
        return "";
    }
    if (key == "status") {
        // Collected in a local list first, so that one bad word leaves the script's list untouched
        // instead of half filled.
        std::vector<int32_t> values;
        for (const std::string& word : SplitWords(value)) {
            int32_t status = 0;
            if (!ParseStatus(word, &status))
                return "status '" + word + "' is not a 32-bit number";
            values.push_back(status);
        }
        script->status = values;
        return "";
    }
    if (key == "create") {
        // Stored inverted: "ok fail" becomes {false, true}.
        std::vector<bool> fails;
        for (const std::string& word : SplitWords(value)) {
            bool ok = false;
            if (!ParseChoice(word, "ok", "fail", &ok))
                return "create '" + word + "' must be ok or fail";
            fails.push_back(!ok);
        }
        script->createFails = fails;
        return "";
    }
    if (key == "initialize" || key == "tracking" || key == "fetch") {
        if (!ParseChoice(value, "ok", "fail", &flag))
            return key + " must be ok or fail";
        // The last arm takes whatever key is left, so a key added to the condition above needs its
        // own arm here too.
        bool& target = key == "initialize" ? script->initializeFails
                       : key == "tracking" ? script->trackingFails
                                           : script->fetchFails;
        target = !flag;
        return "";
    }
    if (key == "loop")
        return ParseChoice(value, "yes", "no", &script->loop) ? "" : "loop must be yes or no";
    if (key == "smoothing")
        return ParseChoice(value, "on", "off", &script->smoothing) ? "" : "smoothing must be on or off";
    if (key == "fps")
        return ParseFps(value, &script->fps) ? "" : "fps must be a number above 0 and at most 1000";
    if (key == "unplug")
        return ParseUnplug(value, &script->unplug)
                   ? ""
                   : "unplug must be pairs of seconds A B (unplugged from A to B), each later than the one before";
    if (key == "initialize_ms")
        return ParseWholeNumber(value, kMaxInitializeMs, &script->initializeMs)
                   ? ""
                   : "initialize_ms must be milliseconds from 0 to " + std::to_string(kMaxInitializeMs);
    // Taken as written, with no check of the path; ResolveStandinPath is what makes it relative to
    // a folder.
    if (key == "recording" || key == "calls" || key == "signals") {
        (key == "recording" ? script->recording : key == "calls" ? script->calls : script->signals) = value;
        return "";
    }
    return "unknown key '" + key + "'";
}

}  // namespace

bool ParseStandinScript(const std::string& text, StandinScript* script, std::vector<std::string>* problems)
{
    *script = StandinScript();
    problems->clear();
    // A key is entered before its value is judged, so a second line for it is refused even when
    // the first one had a bad value. A line without a value does not count as the first.
    std::set<std::string> seen;
    size_t pos = 0;
    int lineNumber = 0;
    // A UTF-8 byte-order mark, as some editors write, is not part of the first key.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        pos = 3;
    // Remembered because the size check has to wait for the end of the script: sensors may come
    // after either list. An entry left at 0 is never printed, since a list not given is empty.
    int listLines[2] = {0, 0};  // where status and create were given
    // The end position is still read as one last, possibly empty, line; after it pos becomes size
    // + 1 and the loop stops. Empty text is therefore a valid script of defaults.
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        std::string line = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        pos = end == std::string::npos ? text.size() + 1 : end + 1;
        ++lineNumber;
        std::string where = "line " + std::to_string(lineNumber) + ": ";
        // The cut is made wherever the sign stands, even inside a value, so a path in the script
        // cannot contain it.
        size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.erase(hash);
        line = Trim(line);
        if (line.empty())
            continue;
        // Only the first equals sign splits, so "calls = a=b.txt" names the file a=b.txt.
        size_t equals = line.find('=');
        if (equals == std::string::npos) {
            problems->push_back(where + "expected key = value");
            continue;
        }
        std::string key = Trim(line.substr(0, equals));
        std::string value = Trim(line.substr(equals + 1));
        if (value.empty()) {
            problems->push_back(where + "no value for '" + key + "'");
            continue;
        }
        if (!seen.insert(key).second) {
            problems->push_back(where + "'" + key + "' is given twice");
            continue;
        }
        std::string problem = ApplyKey(key, value, script);
        if (!problem.empty())
            problems->push_back(where + problem);
        else if (key == "status")
            listLines[0] = lineNumber;
        else if (key == "create")
            listLines[1] = lineNumber;
    }
    // More entries than sensors is a mistake in the script, not something to ignore.
    if (!script->countFails) {
        size_t sizes[2] = {script->status.size(), script->createFails.size()};
        const char* names[2] = {"status", "create"};
        for (int i = 0; i < 2; ++i) {
            if (sizes[i] > static_cast<size_t>(script->sensors))
                problems->push_back("line " + std::to_string(listLines[i]) + ": " + names[i] + " has " +
                                    std::to_string(sizes[i]) + " entries for " + std::to_string(script->sensors) +
                                    " sensors");
        }
    }
    return problems->empty();
}

int32_t StandinStatusFor(const StandinScript& script, int index)
{
    if (index < 0 || static_cast<size_t>(index) >= script.status.size())
        return 0;
    return script.status[static_cast<size_t>(index)];
}

bool StandinCreateFails(const StandinScript& script, int index)
{
    if (index < 0 || static_cast<size_t>(index) >= script.createFails.size())
        return false;
    return script.createFails[static_cast<size_t>(index)];
}

bool StandinUnpluggedAt(const StandinScript& script, double seconds)
{
    // Written as i + 1 < size because size() - 1 would wrap round on an empty list. With "10 20"
    // the sensor is gone at 10 and at 19.9, and back at 20.
    for (size_t i = 0; i + 1 < script.unplug.size(); i += 2)
        if (seconds >= script.unplug[i] && seconds < script.unplug[i + 1])
            return true;
    return false;
}

// With "10 20", an object made at 5 is lost from 10 on, and one made at 15 is lost at once. One
// made at 20 is not, which matches the open end in StandinUnpluggedAt.
bool StandinLostSince(const StandinScript& script, double created, double now)
{
    // An unplug that had not ended when the object was made and had begun by now.
    for (size_t i = 0; i + 1 < script.unplug.size(); i += 2)
        if (script.unplug[i] <= now && script.unplug[i + 1] > created)
            return true;
    return false;
}

std::string ResolveStandinPath(const std::string& scriptFolder, const std::string& path)
{
    // A drive letter is enough: "C:demo.rec", without a slash, is also returned unchanged. An
    // empty path is not absolute and comes back as the folder with a separator.
    bool absolute = (!path.empty() && (path[0] == '\\' || path[0] == '/')) ||
                    (path.size() >= 2 && path[1] == ':' &&
                     ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')));
    if (absolute || scriptFolder.empty())
        return path;
    // The folder is known not to be empty here, so back() is valid. A folder such as "C:\" gets no
    // second separator.
    char last = scriptFolder.back();
    if (last == '\\' || last == '/')
        return scriptFolder + path;
    return scriptFolder + "\\" + path;
}

std::string StandinScriptFolder(const std::string& scriptPath)
{
    size_t slash = scriptPath.find_last_of("\\/");
    if (slash == std::string::npos)
        return "";
    // A slash at the very start is kept, because an empty result would mean no folder at all.
    // Otherwise the slash is dropped: "C:\s.txt" gives "C:", and ResolveStandinPath puts the
    // backslash back.
    return scriptPath.substr(0, slash == 0 ? 1 : slash);
}
