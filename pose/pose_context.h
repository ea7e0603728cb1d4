// The pose mapping over the AppContext: ComputePoseAngles measures one
// tracked body into poseAngles and calls BuildServoFrame, which builds the
// servo frame and delivers it as "SERVO.LOG".
#pragma once

#include "app/app_context.h"

void ComputePoseAngles(AppContext& context, const SkeletonData& body);
// trackingId: the person whose frame this is (the motion stage keeps its
// state by it).
bool BuildServoFrame(AppContext& context, uint32_t trackingId);

// Around the bodies of one sensor frame: the motion stage takes the frame's
// time, and afterwards forgets whoever was not measured in it.
void BeginPoseFrame(AppContext& context, const SkeletonFrame& frame);
void EndPoseFrame(AppContext& context);
