// The settings file ".\Quorvel.ini", read and written with the narrow
// private-profile functions, so the platform's INI rules (white space,
// quotes, comments, numbers) apply as they stand. The name is relative to
// the working directory, not to the executable's folder: the path separator
// in it keeps the platform from looking in the Windows folder.
#include "output/settings.h"

#include "app/status_line.h"
#include "output/delivery_link.h"
#include "output/output_files.h"
#include "output/output_format.h"
#include "output/servo_settings.h"

namespace {

const char kDefaultCardUrl[] = "http://flashair/upload.cgi";

}  // namespace

void ReadSettings(AppContext& context, std::vector<std::string>* problems)
{
    UINT seated = GetPrivateProfileIntA("KINECT", "SEATED_MODE", 0, kSettingsFile);
    context.seatedMode = SeatedModeFromSetting(seated);
    context.followOperator = FollowFromSetting(GetPrivateProfileIntA("KINECT", "FOLLOW", 0, kSettingsFile));
    context.reconnect = ReadReconnectSetting(kSettingsFile, problems);
    // The run starts here; a recording of it is named by this time.
    GetLocalTime(&context.runStartTime);
    GetPrivateProfileStringA("KINECT", "RECORD", "", context.recordFolder, sizeof context.recordFolder,
                             kSettingsFile);

    context.servoSpeed = LowSixteenBits(GetPrivateProfileIntA("REMOTE", "SERVO_SPEED", 30, kSettingsFile));
    context.servoTorque = LowSixteenBits(GetPrivateProfileIntA("REMOTE", "SERVO_TORQUE", 25, kSettingsFile));
    context.outputType = static_cast<int32_t>(GetPrivateProfileIntA("REMOTE", "TYPE", 1, kSettingsFile));

    // A value present but empty stays empty; a longer one is cut to fit.
    GetPrivateProfileStringA("REMOTE", "DIRECTORY", ".", context.directory, sizeof context.directory,
                             kSettingsFile);
    GetPrivateProfileStringA("REMOTE", "CARD_URL", kDefaultCardUrl, context.cardUrl, sizeof context.cardUrl,
                             kSettingsFile);
    context.servoFit = ReadServoFitSettings(kSettingsFile, problems);
    context.motion = ReadMotionSettings(kSettingsFile, problems);
    context.pose = ReadPoseSettings(kSettingsFile, &context.motion, problems);
    context.robotPanel = ReadRobotPanelSetting(kSettingsFile, problems);
    ReadSettingsTextProblems(kSettingsFile, problems);
    context.linkMode = GetPrivateProfileIntA("REMOTE", "LINK", 0, kSettingsFile) == 1;
}

void LoadSettings(AppContext& context)
{
    // Everything is read before the start marker, which may already go to
    // the card.
    std::vector<std::string> problems;
    ReadSettings(context, &problems);
    // A bad value is shown for the whole run: its key takes its default.
    for (const std::string& problem : problems) {
        // The value quoted is the file's text, in the ANSI code page.
        const std::string line = "Quorvel.ini " + problem;
        context.settingsReports.push_back(line);
        wchar_t text[kStatusTextLength] = {};
        MultiByteToWideChar(CP_ACP, 0, line.c_str(), -1, text, kStatusTextLength - 1);
        KeepStatus(context, text);
    }
    // The delivery link, on only for exactly 1, starts before the start
    // marker so that the marker goes through it first. A link that cannot
    // start leaves the deliveries on this thread, as without the key.
    if (context.linkMode)
        StartDeliveryLink(context);
    WriteStartMarker(context);
}

void SaveSettings(AppContext& context)
{
    // Only the seated mode changes during a run; a failed write (read-only
    // file) is ignored and the reset runs all the same.
    WritePrivateProfileStringA("KINECT", "SEATED_MODE", context.seatedMode ? "1" : "0", kSettingsFile);
    ResetOutputFiles(context);
}
