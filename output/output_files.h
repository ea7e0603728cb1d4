// Delivery of the output files ("SERVO.LOG", "REMOTE.LOG") into the ADDON
// folder under the configured directory or to the FlashAir card, and the
// run markers.
#pragma once

#include <cstddef>

#include "app/app_context.h"

bool WriteOutputFile(const char* name, size_t length, const void* content, AppContext& context);
// The local delivery of WriteOutputFile: "<directory>ADDON\<name>", opened
// without truncation, written from offset 0.
bool WriteLocalOutputFile(const char* directory, const char* name, size_t length, const void* content);
void WriteStartMarker(AppContext& context);
void ResetOutputFiles(AppContext& context);
