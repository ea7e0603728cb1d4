#include "tools/replay/page_settings.h"

#include <cmath>
#include <cstdlib>

#include "output/ini_text.h"
#include "output/settings_keys.h"
#include "pose/body_frame.h"

namespace {

// The report of a bad value of this key, without its "[SECTION] KEY: "
// head, or empty. The servo fit's reports name the key as the file does.
std::string ReportOf(const std::vector<std::string>& problems, const std::string& section, const std::string& key)
{
    const std::string head = "[" + section + "] " + IniNameUpper(key) + ":";
    for (const std::string& line : problems) {
        if (line.size() > head.size() && IniNameUpper(line.substr(0, head.size())) == head &&
            line.find("unknown key") == std::string::npos)
            return line.substr(head.size() + 1);
    }
    return "";
}

struct MotionDefault {
    const char* key;
    double MotionSettings::*value;
    double bodyFrame;  // the body frame's own default, or below 0 for none
    double MotionSettings::*solved;  // the solved arm words' own, or null
    double MotionSettings::*gate;    // the arm gates' own, or null
};

const MotionDefault kMotionDefaults[] = {
    {"GATE_HYSTERESIS", &MotionSettings::gateHysteresis, kBodyFrameGateHysteresis, nullptr, nullptr},
    {"MIN_CUTOFF", &MotionSettings::minCutoff, kBodyFrameMinCutoff, &MotionSettings::solvedArmMinCutoff, nullptr},
    {"BETA", &MotionSettings::beta, kBodyFrameBeta, &MotionSettings::solvedArmBeta, nullptr},
    {"D_CUTOFF", &MotionSettings::dCutoff, kBodyFrameDCutoff, &MotionSettings::solvedArmDCutoff,
     &MotionSettings::gateDCutoff},
    {"MAX_SPEED", &MotionSettings::maxSpeed, -1.0, nullptr, nullptr},
};

// "VALUE (default...)" of a [MOTION] number key that the file does not
// give a value: the stage's own default, or the body frame's, and the
// solved arm words' and the arm gates' own where they differ (solved arms
// have no gates).
std::string MotionDefaultText(const MotionDefault& one, const ReplayOptions& options, const std::string& why)
{
    const MotionSettings& motion = options.motion;
    const double value = motion.*one.value;
    const bool bodyFrame = options.pose.bodyFrame && one.bodyFrame >= 0 && value == one.bodyFrame;
    const double solved = one.solved ? motion.*one.solved : -1.0;
    const double gate = one.gate && !options.pose.solveArms ? motion.*one.gate : -1.0;
    const std::string solvedArms =
        (solved >= 0 && solved != value ? "; the solved arm words' " + PageNumber(solved) : "") +
        (gate >= 0 && gate != value ? "; the arm gates' " + PageNumber(gate) : "");
    return PageNumber(value) + " (" + why + (bodyFrame ? "the body frame's default" : "default") + solvedArms + ")" +
           (one.value == &MotionSettings::maxSpeed && value == 0 ? ", no limit" : "");
}

// A key given with an empty value is read as a key not given: the line
// names the value used instead of the empty text. KEY is upper case.
std::string EmptyValueText(const std::string& section, const std::string& key, const ReplayOptions& options)
{
    const std::string why = "empty: ";
    if (section == "MOTION") {
        for (const MotionDefault& one : kMotionDefaults)
            if (key == one.key)
                return MotionDefaultText(one, options, why);
        if (key == "ENABLED")
            return "0 (" + why + "default)";
        if (key == "CONTINUOUS")
            return std::string(options.motion.continuous ? "1" : "0") + " (" + why + "default)";
        if (key == "REST_AFTER")
            return "0 (" + why + "default, off)";
        // MAX_SPEED_n: the limit of every channel.
        if (key.compare(0, 10, "MAX_SPEED_") == 0)
            return PageNumber(options.motion.maxSpeed) + " (" + why + "MAX_SPEED's)" +
                   (options.motion.maxSpeed == 0 ? ", no limit" : "");
        return "0 (" + why + "default)";
    }
    if (section == "SERVO" && (key.compare(0, 4, "MIN_") == 0 || key.compare(0, 4, "MAX_") == 0))
        return " (" + why + "default, no limit)";
    // INVERT_n, TRIM_n and the [POSE] switches.
    return "0 (" + why + "default)";
}

}  // namespace

std::string PageNumber(double value)
{
    if (!std::isfinite(value))
        return "0";
    long long millionths = std::llround(value * 1e6);
    std::string sign = millionths < 0 ? "-" : "";
    unsigned long long magnitude = static_cast<unsigned long long>(millionths < 0 ? -millionths : millionths);
    std::string text = sign + std::to_string(magnitude / 1000000);
    std::string fraction = std::to_string(magnitude % 1000000);
    fraction.insert(0, 6 - fraction.size(), '0');
    while (!fraction.empty() && fraction.back() == '0')
        fraction.pop_back();
    return fraction.empty() ? text : text + "." + fraction;
}

std::vector<std::string> PageSettingsLines(const std::string& text, const ReplayOptions& options)
{
    std::vector<std::string> lines;
    const char* const sections[] = {"SERVO", "MOTION", "POSE"};
    auto given = [&](const std::string& section, const std::string& key) {
        std::string value;
        return !text.empty() && FindIniValue(text, section, key, &value);
    };
    for (const char* section : sections) {
        if (text.empty())
            break;
        std::vector<std::string> seen;
        std::vector<bool> asWritten;
        const std::vector<std::string> keys = IniSectionKeys(text, section, PlatformIniCodePage(), &asWritten);
        for (size_t k = 0; k < keys.size(); ++k) {
            const std::string& key = keys[k];
            // A name that only folds into a known one is not read: the tools
            // report it as unknown.
            if (!KnownSettingsKey(section, key) || !asWritten[k])
                continue;
            bool again = false;
            for (const std::string& one : seen)
                again = again || IniNameUpper(one) == IniNameUpper(key);
            if (again)
                continue;
            seen.push_back(key);
            std::string value;
            FindIniValue(text, section, key, &value);
            if (value.empty()) {
                lines.push_back(std::string(section) + " " + IniNameUpper(key) + "=" +
                                EmptyValueText(section, IniNameUpper(key), options));
                continue;
            }
            std::string line = std::string(section) + " " + IniNameUpper(key) + "=" + value;
            const std::string report = ReportOf(options.settingsProblems, section, key);
            if (!report.empty())
                line += " (" + report + ")";
            lines.push_back(line);
        }
    }
    const MotionSettings& motion = options.motion;
    if (!given("MOTION", "ENABLED"))
        lines.push_back(std::string("MOTION ENABLED=") + (motion.enabled ? "1" : "0") + " (default)");
    if (motion.enabled) {
        if (!given("MOTION", "CONTINUOUS"))
            lines.push_back(std::string("MOTION CONTINUOUS=") + (motion.continuous ? "1" : "0") + " (default)");
        for (const MotionDefault& one : kMotionDefaults) {
            if (!given("MOTION", one.key))
                lines.push_back(std::string("MOTION ") + one.key + "=" + MotionDefaultText(one, options, ""));
        }
    }
    for (const char* key : kPoseKeys) {
        if (!given("POSE", key))
            lines.push_back(std::string("POSE ") + key + "=0 (default)");
    }
    return lines;
}
