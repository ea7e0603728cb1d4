// The settings file ".\Quorvel.ini" in the working directory.
#pragma once

#include <string>
#include <vector>

#include "app/app_context.h"

// Relative to the working directory, not to the executable's folder: the
// path separator in it keeps the platform from looking in the Windows folder.
constexpr char kSettingsFile[] = ".\\Quorvel.ini";

// Reads the settings into the context, starts the delivery link when the
// settings ask for it, then writes the start marker.
void LoadSettings(AppContext& context);

// Only the reading: the settings into the context, nothing written, sent or
// started (the fuzz runs use it, since the start marker and the link may go
// to the card).
// Bad values, each kept at its key's default, add a line to problems.
void ReadSettings(AppContext& context, std::vector<std::string>* problems = nullptr);

// Saves the seated mode, then resets the output files.
void SaveSettings(AppContext& context);
