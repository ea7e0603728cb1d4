// The pose mapping in the frame cycle: DrawSkeleton has just projected the
// body into screenPoints; measure it, build its servo frame and deliver it
// before the next slot is looked at.
#include "pose/pose_context.h"

#include "output/output_files.h"
#include "pose/servo_fit.h"
#include "pose/servo_frame.h"
#include "sensor/recording.h"

void ComputePoseAngles(AppContext& context, const SkeletonData& body)
{
    MeasurePoseAngles(context.screenPoints, body.jointPositions, context.seatedMode, &context.poseAngles);
    BuildServoFrame(context, body.trackingId);
}

bool BuildServoFrame(AppContext& context, uint32_t trackingId)
{
    // With "[MOTION]" the frame goes through the motion stage, which keeps
    // each person's last values; without it, today's frame.
    const bool stage = context.motion.enabled;
    ServoFrame frame = stage ? MotionServoFrame(context.motion, &context.motionState, trackingId, context.poseAngles,
                                                context.seatedMode, context.servoSpeed)
                             : MakeServoFrame(context.poseAngles, context.seatedMode, context.servoSpeed);
    // The robot's own trims, directions and limits; without a "[SERVO]"
    // section this changes nothing.
    ApplyServoFit(context.servoFit, &frame);
    if (stage)
        LimitMotionSpeed(context.motion, &context.motionState, trackingId, context.followOperator, &frame);
    // A lost delivery is not retried: the next tracked body brings the next frame.
    return WriteOutputFile("SERVO.LOG", sizeof frame.bytes, frame.bytes, context);
}

void BeginPoseFrame(AppContext& context, const SkeletonFrame& frame)
{
    if (context.motion.enabled)
        BeginMotionFrame(&context.motionState, FrameHeaderTimestampMs(frame));
}

void EndPoseFrame(AppContext& context)
{
    if (context.motion.enabled)
        EndMotionFrame(&context.motionState);
}
