// The "[SERVO]" section of a settings file, read into a servo fit with the
// platform's narrow private-profile functions. The program reads it from
// ".\Quorvel.ini" with its other settings; a Windows tool that makes servo
// frames reads it the same way, so both fit their frames alike.
#pragma once

#include "pose/body_frame.h"
#include "pose/motion_stage.h"
#include "pose/servo_fit.h"

// The fit of the "[SERVO]" section of the file at path (a name without a
// folder is looked for in the Windows folder, so give ".\NAME"). A missing
// file or section gives the fit that changes nothing. Never writes the file.
// Each channel left unfitted for a bad value adds a line to problems.
ServoFit ReadServoFitSettings(const char* path, std::vector<std::string>* problems = nullptr);

// The "[MOTION]" section the same way (pose/motion_stage.h); bad values of
// an enabled stage add lines to problems.
MotionSettings ReadMotionSettings(const char* path, std::vector<std::string>* problems = nullptr);

// A line for each section the file gives twice and for each key of the
// checked sections the program does not know (ReportSettingsTextProblems,
// output/settings_keys.h), found in the file's text by the portable reader
// (a UTF-16 file gives none).
void ReadSettingsTextProblems(const char* path, std::vector<std::string>* problems);
// The "[POSE]" section the same way (pose/body_frame.h); a value other than
// 0 or 1 adds a line to problems. With BODY_FRAME=1, *motion (as read from
// the same file) takes the body frame's smoothing defaults.
PoseSettings ReadPoseSettings(const char* path, MotionSettings* motion, std::vector<std::string>* problems = nullptr);

// "[VIEW] ROBOT" the same way: true for 1, the robot panel of the view
// (view/robot_panel.h); a value other than 0 or 1 adds a line to problems.
bool ReadRobotPanelSetting(const char* path, std::vector<std::string>* problems = nullptr);

// "[KINECT] RECONNECT", a switch read as the [POSE] keys are.
bool ReadReconnectSetting(const char* path, std::vector<std::string>* problems = nullptr);
