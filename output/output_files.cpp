// Placeholder until the output files land.
#include "output/output_files.h"

bool WriteOutputFile(const char*, size_t, const void*, AppContext&) { return false; }
void WriteStartMarker(AppContext&) {}
void ResetOutputFiles(AppContext&) {}
