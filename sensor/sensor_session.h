// The session with the sensor: opening the first ready sensor, and the
// per-frame cycle run for every skeleton event.
#pragma once

#include "app/app_context.h"

// Opens the first ready sensor for skeleton tracking and creates
// skeletonEvent. On failure the status line says so (except when the
// sensor count cannot be read). Returns the HRESULT of the start.
HRESULT CreateFirstConnectedSensor(AppContext& context);

// Enables skeleton tracking on the held sensor with the flags of
// seatedMode (4 seated, 0 standing). Used by the seated toggle.
HRESULT EnableSkeletonTrackingForMode(AppContext& context);

// Fetches, smooths and draws one skeleton frame; every tracked body goes on
// to the pose angles and the servo frame, or, with followOperator, only the
// operator (sensor/operator_choice.h).
void ProcessSkeletonFrame(AppContext& context);

// Shuts the held sensor down (teardown step 1) and releases it (step 5).
void ShutdownSensor(AppContext& context);
void ReleaseSensor(AppContext& context);
