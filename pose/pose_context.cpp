// The pose mapping in the frame cycle: DrawSkeleton has just projected the
// body into screenPoints; measure it, build its servo frame and deliver it
// before the next slot is looked at.
#include "pose/pose_context.h"

#include "output/output_files.h"
#include "pose/rest_posture.h"
#include "sensor/recording.h"
#include "view/robot_panel.h"

void ComputePoseAngles(AppContext& context, const SkeletonData& body)
{
    // Without "[POSE]" the angles are those of the points the view drew;
    // with it, the joints are measured again, at the size the view projected
    // them at.
    if (!context.pose.bodyFrame && !context.pose.mirror)
        MeasurePoseAngles(context.screenPoints, body.jointPositions, context.seatedMode, &context.poseAngles);
    else
        MeasureBodyPose(context.pose, body.jointPositions, context.floorClipPlane, context.projectedWidth,
                        context.projectedHeight, context.seatedMode, &context.poseAngles);
    SolveBodyArms(context.pose, &context.armSolver, body, context.floorClipPlane, context.seatedMode,
                  &context.poseAngles);
    BuildServoFrame(context, body.trackingId);
}

bool BuildServoFrame(AppContext& context, uint32_t trackingId)
{
    // The robot's own trims, directions and limits ("[SERVO]") and, with
    // "[MOTION]", the motion stage, which keeps each person's last values;
    // without either section, today's frame.
    ServoArmGates gates;
    ServoFrame frame = RobotServoFrame(context.motion, &context.motionState, context.servoFit, trackingId,
                                       context.poseAngles, context.seatedMode, context.servoSpeed, &gates);
    // A lost delivery is not retried: the next tracked body brings the next frame.
    const bool delivered = WriteOutputFile("SERVO.LOG", sizeof frame.bytes, frame.bytes, context);
    // The window's robot panel shows what the robot was given ([VIEW] ROBOT=1).
    if (delivered)
        KeepRobotPanelFrame(context, trackingId, frame, gates);
    return delivered;
}

void BeginPoseFrame(AppContext& context, const SkeletonFrame& frame)
{
    context.floorClipPlane = ReadFrameHeader(frame).floorClipPlane;
    if (context.motion.enabled)
        BeginMotionFrame(&context.motionState, FrameHeaderTimestampMs(frame), context.motionRate);
    if (context.pose.solveArms)
        BeginArmsFrame(&context.armSolver, FrameHeaderTimestampMs(frame), context.motionRate);
}

RestDelivery DeliverRestFrame(AppContext& context)
{
    ServoFrame frame;
    if (!RestServoFrame(context.motion, &context.motionState, context.servoFit, context.seatedMode,
                        context.servoSpeed, &frame))
        return RestDelivery::None;
    if (!WriteOutputFile("SERVO.LOG", sizeof frame.bytes, frame.bytes, context))
        return RestDelivery::Failed;
    // The panel shows the rest frames too: nobody's, both arms free.
    KeepRobotPanelFrame(context, 0, frame, ServoArmGates{true, true});
    return RestDelivery::Delivered;
}

RestDelivery EndPoseFrame(AppContext& context)
{
    // A frame without a measured body may bring the robot a rest frame.
    const RestDelivery rest = DeliverRestFrame(context);
    if (context.motion.enabled)
        EndMotionFrame(&context.motionState);
    if (context.pose.solveArms)
        EndArmsFrame(&context.armSolver);
    return rest;
}

RestDelivery PoseTimerFrame(AppContext& context, uint64_t elapsedUs)
{
    if (!context.motion.enabled)
        return RestDelivery::None;
    BeginRestTimerFrame(&context.motionState, elapsedUs);
    const RestDelivery rest = DeliverRestFrame(context);
    EndMotionFrame(&context.motionState);
    return rest;
}
