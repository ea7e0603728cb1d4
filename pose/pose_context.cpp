// Placeholder until the pose mapping lands.
#include "pose/pose_context.h"

void ComputePoseAngles(AppContext&, const SkeletonData&) {}
bool BuildServoFrame(AppContext&) { return false; }
