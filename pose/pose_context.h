// The pose mapping over the AppContext: ComputePoseAngles measures one
// tracked body into poseAngles and calls BuildServoFrame, which builds the
// servo frame and delivers it as "SERVO.LOG".
#pragma once

#include "app/app_context.h"

void ComputePoseAngles(AppContext& context, const SkeletonData& body);
bool BuildServoFrame(AppContext& context);
