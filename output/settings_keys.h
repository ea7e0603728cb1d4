// The keys the program knows in the sections of its added features, so that
// a typo ("MIN_CUTOF=1", "TRIMM_3=5") is named instead of silently doing
// nothing. One table row per section, in settings_keys.cpp: a section that
// is added gets one row there. The program and the portable tools both list
// a section's keys with the portable reader (output/ini_text.h), so that
// they name the same lines.
//
// Portable: no Windows include.
#pragma once

#include <functional>
#include <string>
#include <vector>

// Whether key (any ASCII case, as the platform matches names) is one the
// program reads in section.
bool KnownSettingsKey(const std::string& section, const std::string& key);

// The key names of a section as the file lists them, in order.
using SettingsKeyList = std::function<std::vector<std::string>(const std::string& section)>;

// For every section the program checks, a line for each key it does not
// know ("[MOTION] MIN_CUTOF: unknown key, ignored"), in the file's order,
// each name once.
// A name that starts with ';' or '#' is a line commented out and is
// skipped; so is an empty one.
void ReportUnknownSettingsKeys(const SettingsKeyList& listKeys, std::vector<std::string>* problems);

// What the text of a settings file hides from the platform's reader, as the
// program and the tools tell it: each section opened again ("[MOTION] again
// on line 52: ..."), whose keys are not read, once per section; then the
// unknown keys of the checked sections, a key whose name only folds into a
// known one (full-width letters in a UTF-8 file) among them.
void ReportSettingsTextProblems(const std::string& text, std::vector<std::string>* problems);
