#include "output/servo_settings.h"

#include <windows.h>

ServoFit ReadServoFitSettings(const char* path)
{
    // A value longer than the fit reads as a number comes back cut to the
    // buffer, which is still too long, so it stays a bad value.
    char buffer[2 * kServoFitMaxText];
    return ServoFitFromKeys([&](const std::string& key, std::string* value) {
        DWORD length = GetPrivateProfileStringA("SERVO", key.c_str(), "", buffer, sizeof buffer, path);
        value->assign(buffer, length);
        return length > 0;
    });
}
