// Upload of an output file to a FlashAir card over WinInet.
#pragma once

#include <cstddef>

bool UploadToCard(const char* cardUrl, const char* name, const void* content, size_t length, bool intoAddon,
                  bool showErrors);
bool GetUrlIntoBuffer(const char* url, char* buffer, size_t capacity, bool showErrors);
bool PostMultipartFile(const char* cardUrl, const char* name, const void* content, size_t length);

// Where a failure goes instead of the message box: a console tool (which has
// no window to hold a box) prints it. Null, the default, shows the box.
using CardFailureReporter = void (*)(const wchar_t* errorText);
void SetCardFailureReporter(CardFailureReporter reporter);
