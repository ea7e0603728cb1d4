// The dialog's status line (the static control kStatusControlId). A text
// usually replaces the one before. A text that must be seen for the whole
// run, such as a recording that could not be made, is kept: every later
// text then shows after it, "Recording folder not found: nothing is
// recorded! | Card: 30 frames/s", so that a once-a-second rate cannot hide
// it. Without a kept text the line shows each text exactly as given.
//
// With "[VIEW] ROBOT=1" the robot's text of the last second ("Robot: 30
// frames/s, 14 ms after the sensor") comes last, after the shown text:
// "Card: 30 frames/s | Robot: 30 frames/s, 14 ms after the sensor".
//
// Without a window (dantrel-play) the texts are only held.
#pragma once

#include "app/app_context.h"

// Shows a text that the next one may replace.
void ShowStatus(AppContext& context, const wchar_t* text);

// With RECONNECT: why no sensor tracks, shown first, before the kept and
// shown texts, until an empty text clears it. An older shown text goes.
void ShowSensorStatus(AppContext& context, const wchar_t* text);

// Keeps a text for the rest of the run, after the ones kept before (a text
// kept already is not repeated), and shows it with the newest shown text.
void KeepStatus(AppContext& context, const wchar_t* text);

// Puts the robot's text in its place at the end of the line, replacing the
// one before.
void ShowRobotStatus(AppContext& context, const wchar_t* text);
