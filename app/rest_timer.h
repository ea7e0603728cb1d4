// The rest timer ("[MOTION] REST_AFTER"): while the sensor gives no frames
// (none found, lost, or simply silent), a timer of the dialog's own makes
// the frames that bring the robot to rest (pose/rest_posture.h). It runs
// only with REST_AFTER set; StartRestTimer and StopRestTimer are its one
// owner.
#pragma once

#include "app/app_context.h"

// Called once the settings are read; does nothing without REST_AFTER.
void StartRestTimer(AppContext& context);
// WM_TIMER with kRestTimerId.
void OnRestTimer(AppContext& context);
// Kills the timer, once; safe to call again.
void StopRestTimer(AppContext& context);
