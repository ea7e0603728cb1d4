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
// EndPoseFrame also delivers the rest frame that a frame without a
// measured body may bring ("[MOTION] REST_AFTER", pose/rest_posture.h), and
// says whether it did.
enum class RestDelivery { None, Delivered, Failed };
void BeginPoseFrame(AppContext& context, const SkeletonFrame& frame);
RestDelivery EndPoseFrame(AppContext& context);

// A frame of the rest timer while the sensor gives none: elapsedUs of real
// time since the last frame; delivers the rest frame when one is due.
RestDelivery PoseTimerFrame(AppContext& context, uint64_t elapsedUs);
