// The sensor found again without a restart ("[KINECT] RECONNECT=1").
//
// While no sensor tracks, a watch thread of its own looks for one once a
// second with the start-up steps (count, create, status, initialise), so
// that a runtime that takes seconds to initialise never holds up the
// window. It hands a ready, initialised sensor to the window's thread
// (kSensorWatchMessage), which keeps the one skeletonEvent and enables
// tracking with the "Seated" box's state at that moment. While tracking,
// the watch asks the window's thread once a second to check the sensor's
// status; a status other than ready, or a frame that fails as not
// connected, means the sensor is lost: it is shut down and released and
// the watch looks again. Meanwhile the status line starts with "No ready
// Kinect found!" and says why, in plain words.
//
// Without the key none of this runs: the one search at start-up of
// CreateFirstConnectedSensor, as always.
#pragma once

#include "app/app_context.h"

// At the dialog's start-up: the watch with RECONNECT=1, else the one search.
void OpenSensorSession(AppContext& context);

// The watch's news, on the window's thread (kSensorWatchMessage).
void OnSensorWatchMessage(AppContext& context, WPARAM kind);

// A frame fetch that failed: with the watch, a sensor that is not connected
// any more is given up. Without it, nothing.
void NoteFrameFailure(AppContext& context, HRESULT result);

// Teardown, before the sensor is shut down: stops and joins the watch
// thread and releases a sensor it found that the window never took.
void StopSensorWatch(AppContext& context);
