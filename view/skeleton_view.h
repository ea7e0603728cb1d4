// The skeleton view: Direct2D drawing of bones, joints and position markers
// on the view control, and the projected joints kept in screenPoints.
//
// Calling order for one skeleton frame: EnsureRenderResources (stop on a
// negative result), BeginViewFrame, DrawSkeleton or DrawPositionMarker per
// slot, EndViewFrame. When one operator is followed, the operator gets
// DrawOperator and the other tracked bodies DrawSkeletonBody.
#pragma once

#include "app/app_context.h"

// Creates the render target on the view control and the four brushes (a
// fifth, the operator's, when followOperator is set) when
// renderTarget is null; S_OK at once when it is held. On a failure (no
// factory, the target or any brush not created) nothing is kept, the status
// line reads "Couldn't create Direct2D render target!" and the failure is
// returned; the next frame tries again.
HRESULT EnsureRenderResources(AppContext& context);

// Releases whatever of the target and the brushes is held and sets each to
// null. Safe to repeat.
void DiscardRenderResources(AppContext& context);

// Begins drawing, clears the view to black and reads the view's client size.
// Without a render target it draws nothing and yields 0 x 0.
void BeginViewFrame(AppContext& context, int* viewWidth, int* viewHeight);

// One Tracked body: projects its 20 joints into screenPoints, draws the 19
// bones and then the joint circles, and hands the body to ComputePoseAngles.
void DrawSkeleton(AppContext& context, const SkeletonData& body, int viewWidth, int viewHeight);

// DrawSkeleton without the pose angles: the body is drawn, not measured.
void DrawSkeletonBody(AppContext& context, const SkeletonData& body, int viewWidth, int viewHeight);

// The operator's body: a ring round its projected head (operatorBrush),
// then DrawSkeleton; the ring goes first so that it hides nothing of the body.
void DrawOperator(AppContext& context, const SkeletonData& body, int viewWidth, int viewHeight);

// The frame's bodies drawn again as the frame cycle drew them (the
// operator's ring too, while one is held), without measuring or delivering.
void RedrawSkeletonFrame(AppContext& context, const SkeletonFrame& frame, int viewWidth, int viewHeight);

// One bone between two joints already projected into screenPoints.
void DrawBone(AppContext& context, const SkeletonData& body, JointIndex first, JointIndex second);

// One PositionOnly body: a small light-green circle at its position.
void DrawPositionMarker(AppContext& context, const Vector4& position, int viewWidth, int viewHeight);

// Ends drawing (which presents the frame); a lost device discards the drawing
// resources so that the next frame creates them anew.
void EndViewFrame(AppContext& context);
