// The pose mapping in the frame cycle: DrawSkeleton has just projected the
// body into screenPoints; measure it, build its servo frame and deliver it
// before the next slot is looked at.
#include "pose/pose_context.h"

#include "output/output_files.h"
#include "pose/servo_fit.h"
#include "pose/servo_frame.h"

void ComputePoseAngles(AppContext& context, const SkeletonData& body)
{
    MeasurePoseAngles(context.screenPoints, body.jointPositions, context.seatedMode, &context.poseAngles);
    BuildServoFrame(context);
}

bool BuildServoFrame(AppContext& context)
{
    ServoFrame frame = MakeServoFrame(context.poseAngles, context.seatedMode, context.servoSpeed);
    // The robot's own trims, directions and limits; without a "[SERVO]"
    // section this changes nothing.
    ApplyServoFit(context.servoFit, &frame);
    // A lost delivery is not retried: the next tracked body brings the next frame.
    return WriteOutputFile("SERVO.LOG", sizeof frame.bytes, frame.bytes, context);
}
