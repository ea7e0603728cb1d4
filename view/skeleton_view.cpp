// Placeholder until the view lands.
#include "view/skeleton_view.h"

HRESULT EnsureRenderResources(AppContext&) { return E_FAIL; }
void DiscardRenderResources(AppContext&) {}
void BeginViewFrame(AppContext&, int* viewWidth, int* viewHeight) { *viewWidth = *viewHeight = 0; }
void DrawSkeleton(AppContext&, const SkeletonData&, int, int) {}
void DrawBone(AppContext&, const SkeletonData&, JointIndex, JointIndex) {}
void DrawPositionMarker(AppContext&, const Vector4&, int, int) {}
void EndViewFrame(AppContext&) {}
