// Upload of an output file to a FlashAir card over WinInet.
#pragma once

#include <cstddef>

bool UploadToCard(const char* cardUrl, const char* name, const void* content, size_t length, bool intoAddon,
                  bool showErrors);
bool GetUrlIntoBuffer(const char* url, char* buffer, size_t capacity, bool showErrors);
bool PostMultipartFile(const char* cardUrl, const char* name, const void* content, size_t length);
