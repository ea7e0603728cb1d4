// How fast and how late the robot is served ("[VIEW] ROBOT=1"): each sensor
// frame's arrival is noted when the frame cycle fetches it, each servo frame's
// delivery when the file is written or the card answers the upload (with
// the delivery link, on its thread), and once a second the status line
// shows "Robot: 30 frames/s, 14 ms after the sensor" (output/robot_rate.h)
// after the texts it shows today.
#pragma once

#include <cstdint>

#include "app/app_context.h"

// Microseconds on the performance counter: one clock for both threads, and
// for the rest timer (app/rest_timer.cpp).
uint64_t RobotClockMicroseconds();

// The frame cycle has just fetched a sensor frame.
void NoteSensorFrameArrival(AppContext& context);

// A servo frame of this sensor frame went out on the frame cycle's thread
// (without the delivery link; with it, the link's thread notes its own).
void NoteRobotDelivered(AppContext& context);

// The robot's text of the last second into the status line, once a sensor
// frame has arrived.
void ShowRobotServed(AppContext& context);

// The timer of that text: once a second while the dialog lives.
constexpr UINT_PTR kRobotServedTimerId = 35;
constexpr UINT kRobotServedPeriodMs = 1000;
