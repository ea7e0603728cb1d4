// The settings a --html page names in its head: what the replay took from
// its settings file, as lines "SECTION KEY=VALUE" (a note may follow the
// value), so that two pages made with different files tell themselves apart.
//
// Portable: no Windows include.
#pragma once

#include <string>
#include <vector>

#include "tools/replay/replay.h"

// text is the settings file's text (empty when no file was given); options
// as LoadReplaySettings filled them from it. The lines: every key of the
// [SERVO], [MOTION] and [POSE] sections the file gives and the tools know,
// in the file's order, with the file's value (for an empty value, which the
// tools read as a key not given, the value used); then for the [MOTION] keys the
// file does not give, the value the stage uses (when it is enabled: its own
// default, or the body frame's), and for the [POSE] keys it does not give,
// their default. A key the tools report a bad value of carries that report
// as its note. Unknown keys and bad values themselves are in
// options.settingsProblems, as the tools report them.
std::vector<std::string> PageSettingsLines(const std::string& text, const ReplayOptions& options);

// A number as the page shows it: at most six decimals, no trailing zeros
// ("0.015", "14", "1.1"); the same text on both builds.
std::string PageNumber(double value);
