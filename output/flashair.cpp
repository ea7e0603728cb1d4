// Placeholder until the upload lands.
#include "output/flashair.h"

bool UploadToCard(const char*, const char*, const void*, size_t, bool, bool) { return false; }
bool GetUrlIntoBuffer(const char*, char*, size_t, bool) { return false; }
bool PostMultipartFile(const char*, const char*, const void*, size_t) { return false; }
