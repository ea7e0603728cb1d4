// The settings file ".\Quorvel.ini" in the working directory.
#pragma once

#include "app/app_context.h"

// Reads the settings into the context, then writes the start marker.
void LoadSettings(AppContext& context);

// Saves the seated mode, then resets the output files.
void SaveSettings(AppContext& context);
