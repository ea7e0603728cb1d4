// Recording a run ([KINECT] RECORD): every skeleton frame the program
// fetches, as it stands after smoothing, goes into one new recording in
// the folder, named by the run's start time. The file is opened when the
// first frame arrives and closed at teardown; it is never overwritten (an
// existing name gets a suffix). A missing folder or a failed write shows
// once in the status line and ends the recording; nothing else changes.
#pragma once

#include "app/app_context.h"

// Appends one frame (one write of 2664 bytes); opens the recording first
// when this is the run's first frame. Does nothing without a folder or
// once the recording has ended.
void RecordSkeletonFrame(AppContext& context, const SkeletonFrame& frame);

// Closes the recording, if one is open. Safe to repeat.
void CloseSessionRecording(AppContext& context);
