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
        const MotionDefault defaults[] = {
            {"GATE_HYSTERESIS", &MotionSettings::gateHysteresis, kBodyFrameGateHysteresis, nullptr, nullptr},
            {"MIN_CUTOFF", &MotionSettings::minCutoff, kBodyFrameMinCutoff, &MotionSettings::solvedArmMinCutoff,
             nullptr},
            {"BETA", &MotionSettings::beta, kBodyFrameBeta, &MotionSettings::solvedArmBeta, nullptr},
            {"D_CUTOFF", &MotionSettings::dCutoff, kBodyFrameDCutoff, &MotionSettings::solvedArmDCutoff,
             &MotionSettings::gateDCutoff},
            {"MAX_SPEED", &MotionSettings::maxSpeed, -1.0, nullptr, nullptr},
        };
        for (const MotionDefault& one : defaults) {
            if (given("MOTION", one.key))
                continue;
            const double value = motion.*one.value;
            const bool bodyFrame = options.pose.bodyFrame && one.bodyFrame >= 0 && value == one.bodyFrame;
            // The solved arm words' and the arm gates' own values, where they
            // differ (solved arms have no gates).
            const double solved = one.solved ? motion.*one.solved : -1.0;
            const double gate = one.gate && !options.pose.solveArms ? motion.*one.gate : -1.0;
            const std::string solvedArms =
                (solved >= 0 && solved != value ? "; the solved arm words' " + PageNumber(solved) : "") +
                (gate >= 0 && gate != value ? "; the arm gates' " + PageNumber(gate) : "");
            lines.push_back(std::string("MOTION ") + one.key + "=" + PageNumber(value) +
                            (bodyFrame ? " (the body frame's default" : " (default") + solvedArms + ")" +
                            (one.value == &MotionSettings::maxSpeed && value == 0 ? ", no limit" : ""));
        }
    }
    for (const char* key : kPoseKeys) {
        if (!given("POSE", key))
            lines.push_back(std::string("POSE ") + key + "=0 (default)");
    }
    return lines;
}
