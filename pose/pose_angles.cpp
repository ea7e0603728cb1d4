// Placeholder until the pose mapping lands.
#include "pose/pose_angles.h"

void MeasurePoseAngles(const ScreenPoint*, const Vector4*, bool, PoseAngles*) {}
