#include "output/servo_settings.h"

#include <windows.h>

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

PoseSettings ReadPoseSettings(const char* path, MotionSettings* motion, std::vector<std::string>* problems)
{
    PoseSettings pose = PoseSettingsFromKeys(
        [&](const std::string& key, std::string* value) { return ReadValue(path, "POSE", key, value); }, problems);
    ApplyBodyFrameMotionDefaults(
        [&](const std::string& key, std::string* value) { return ReadValue(path, "MOTION", key, value); }, pose,
        motion);
    return pose;
}
