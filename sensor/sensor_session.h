// The session with the sensor: opening the first ready sensor, and the
// per-frame cycle run for every skeleton event.
#pragma once

#include "app/app_context.h"

// The runtime's two exports, loaded on first use (the library then stays
// loaded for the life of the process). False when the library or an export
// is missing.
struct SensorExports {
    SensorCountFunction count = nullptr;
    SensorCreateFunction create = nullptr;
};
bool LoadSensorExports(SensorExports* exports);

// The first sensor, in index order, that reports exactly 0 (ready); the
// others that were created are released again. Null when there is none;
// *lastStatus (when given) then holds the status of the last sensor that
// answered one, or S_OK when none could be created.
SensorInterface* FindReadySensor(const SensorExports& exports, int count, HRESULT* lastStatus = nullptr);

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
