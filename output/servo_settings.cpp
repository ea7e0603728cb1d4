#include "output/servo_settings.h"

#include <windows.h>

#include <fstream>

#include "output/settings_keys.h"
#include "pose/arm_solver.h"

namespace {

// A value longer than the readers take as a number comes back cut to the
// buffer, which is still too long, so it stays a bad value.
constexpr size_t kValueBuffer = 2 * kServoFitMaxText;

bool ReadValue(const char* path, const char* section, const std::string& key, std::string* value)
{
    char buffer[kValueBuffer];
    DWORD length = GetPrivateProfileStringA(section, key.c_str(), "", buffer, sizeof buffer, path);
    value->assign(buffer, length);
    return length > 0;
}

// The text of the file, for the list of its keys; empty when it cannot be
// read or is larger than any settings file.
std::string FileText(const char* path)
{
    constexpr std::streamoff kLargest = 64 << 20;
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return std::string();
    const std::streamoff size = in.tellg();
    if (size <= 0 || size > kLargest)
        return std::string();
    std::string text(static_cast<size_t>(size), '\0');
    in.seekg(0);
    in.read(&text[0], size);
    text.resize(static_cast<size_t>(in.gcount()));
    return text;
}

}  // namespace

ServoFit ReadServoFitSettings(const char* path, std::vector<std::string>* problems)
{
    return ServoFitFromKeys(
        [&](const std::string& key, std::string* value) { return ReadValue(path, "SERVO", key, value); }, problems);
}

MotionSettings ReadMotionSettings(const char* path, std::vector<std::string>* problems)
{
    return MotionSettingsFromKeys(
        [&](const std::string& key, std::string* value) { return ReadValue(path, "MOTION", key, value); }, problems);
}

void ReadSettingsTextProblems(const char* path, std::vector<std::string>* problems)
{
    // The portable reader lists the keys, as dantrel-replay --settings does,
    // so that both name the same lines: the platform's own list differs
    // from its lookups in files with empty names and zero bytes.
    // The same text names each section given twice: the platform reads
    // the first one only.
    ReportSettingsTextProblems(FileText(path), problems);
}

PoseSettings ReadPoseSettings(const char* path, MotionSettings* motion, std::vector<std::string>* problems)
{
    PoseSettings pose = PoseSettingsFromKeys(
        [&](const std::string& key, std::string* value) { return ReadValue(path, "POSE", key, value); }, problems);
    const MotionLookup motionKeys = [&](const std::string& key, std::string* value) {
        return ReadValue(path, "MOTION", key, value);
    };
    ApplyBodyFrameMotionDefaults(motionKeys, pose, motion);
    ApplySolveArmsMotionDefaults(motionKeys, pose, motion);
    return pose;
}

bool ReadReconnectSetting(const char* path, std::vector<std::string>* problems)
{
    return ReadSwitchKey(
        [&](const std::string& key, std::string* value) { return ReadValue(path, "KINECT", key, value); }, "KINECT",
        "RECONNECT", problems);
}

bool ReadRobotPanelSetting(const char* path, std::vector<std::string>* problems)
{
    return ReadSwitchKey(
        [&](const std::string& key, std::string* value) { return ReadValue(path, "VIEW", key, value); }, "VIEW",
        "ROBOT", problems);
}
