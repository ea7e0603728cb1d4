// The skeleton view: Direct2D drawing of bones, joints and position markers
// on the view control, and the projected joints kept in screenPoints.
#pragma once

#include "app/app_context.h"

HRESULT EnsureRenderResources(AppContext& context);
void DiscardRenderResources(AppContext& context);
void BeginViewFrame(AppContext& context, int* viewWidth, int* viewHeight);
void DrawSkeleton(AppContext& context, const SkeletonData& body, int viewWidth, int viewHeight);
void DrawBone(AppContext& context, const SkeletonData& body, JointIndex first, JointIndex second);
void DrawPositionMarker(AppContext& context, const Vector4& position, int viewWidth, int viewHeight);
void EndViewFrame(AppContext& context);
