// The skeleton view on Direct2D. Every drawing call of the program goes
// through the few helpers at the top (StrokeLine, StrokeCircle), so the
// decisions below them (which bones, which brush and width, which circles,
// in which order) can be checked against a test double of the render target.
//
// Invariant: renderTarget and the four brushes (five when one operator is
// followed: the operator's ring; and the robot panel's with [VIEW] ROBOT=1,
// view/robot_panel.h) are either all held or all null. A failed
// brush creation counts as a failed creation of the drawing resources, so
// no draw ever sees a missing brush; the helpers still refuse
// a null target or brush, so a caller that breaks the calling order draws
// nothing rather than crashing.
#include "view/skeleton_view.h"

#include "app/status_line.h"
#include "pose/pose_context.h"
#include "view/robot_panel.h"

namespace {

const wchar_t kRenderTargetFailedText[] = L"Couldn't create Direct2D render target!";

// 128/255 as the nearest single (IEEE division rounds to nearest).
constexpr float kHalfIntensity = 128.0f / 255.0f;

// The four brushes in creation order: field, then red, green, blue, alpha.
struct BrushSpec {
    ID2D1SolidColorBrush* AppContext::*field;
    D2D1_COLOR_F colour;
};
const BrushSpec kBrushes[] = {
    {&AppContext::trackedJointBrush, {0.27f, 0.75f, 0.27f, 1.0f}},
    {&AppContext::inferredJointBrush, {1.0f, 1.0f, 0.0f, 1.0f}},
    {&AppContext::trackedBoneBrush, {0.0f, kHalfIntensity, 0.0f, 1.0f}},
    {&AppContext::inferredBoneBrush, {kHalfIntensity, kHalfIntensity, kHalfIntensity, 1.0f}},
};
// Created after the four, and only when one operator is followed.
const BrushSpec kOperatorBrush = {&AppContext::operatorBrush, {0.0f, 0.6f, 1.0f, 1.0f}};

constexpr float kJointRadius = 3.0f;
constexpr float kMarkerRadius = 3.0f;
constexpr float kCircleWidth = 1.0f;
constexpr float kTrackedBoneWidth = 6.0f;
constexpr float kInferredBoneWidth = 1.0f;
// The operator's ring round the head: wide enough to see at a glance, well
// outside the head's joint circle.
constexpr float kOperatorRingRadius = 14.0f;
constexpr float kOperatorRingWidth = 2.0f;

// The 19 bones in drawing order: first joint, second joint.
struct Bone {
    JointIndex first;
    JointIndex second;
};
const Bone kBoneTable[] = {
    // torso
    {Head, ShoulderCenter},
    {ShoulderCenter, ShoulderLeft},
    {ShoulderCenter, ShoulderRight},
    {ShoulderCenter, Spine},
    {Spine, HipCenter},
    {HipCenter, HipLeft},
    {HipCenter, HipRight},
    // left arm
    {ShoulderLeft, ElbowLeft},
    {ElbowLeft, WristLeft},
    {WristLeft, HandLeft},
    // right arm
    {ShoulderRight, ElbowRight},
    {ElbowRight, WristRight},
    {WristRight, HandRight},
    // left leg
    {HipLeft, KneeLeft},
    {KneeLeft, AnkleLeft},
    {AnkleLeft, FootLeft},
    // right leg
    {HipRight, KneeRight},
    {KneeRight, AnkleRight},
    {AnkleRight, FootRight},
};
static_assert(sizeof(kBoneTable) / sizeof(kBoneTable[0]) == 19, "19 bones");

template <typename T>
void ReleaseAndClear(T*& reference)
{
    if (reference) {
        reference->Release();
        reference = nullptr;
    }
}

D2D1_POINT_2F ToD2DPoint(const ScreenPoint& point)
{
    return D2D1_POINT_2F{point.x, point.y};
}

void StrokeLine(AppContext& context, const ScreenPoint& from, const ScreenPoint& to, ID2D1SolidColorBrush* brush,
                float width)
{
    if (!context.renderTarget || !brush)
        return;
    context.renderTarget->DrawLine(ToD2DPoint(from), ToD2DPoint(to), brush, width, nullptr);
}

void StrokeCircle(AppContext& context, const ScreenPoint& centre, float radius, ID2D1SolidColorBrush* brush,
                  float width)
{
    if (!context.renderTarget || !brush)
        return;
    D2D1_ELLIPSE ellipse = {ToD2DPoint(centre), radius, radius};
    context.renderTarget->DrawEllipse(&ellipse, brush, width, nullptr);
}

HRESULT CreateRenderTarget(AppContext& context)
{
    // Without a factory (D2D1CreateFactory failed at start-up) no target can
    // ever be made; the frame is dropped like any other failed creation.
    if (!context.d2dFactory)
        return E_POINTER;

    HWND view = GetDlgItem(context.window, kViewControlId);
    RECT rect = {};
    GetWindowRect(view, &rect);

    D2D1_RENDER_TARGET_PROPERTIES properties = {};
    properties.type = D2D1_RENDER_TARGET_TYPE_DEFAULT;
    properties.pixelFormat.format = DXGI_FORMAT_B8G8R8A8_UNORM;
    properties.pixelFormat.alphaMode = D2D1_ALPHA_MODE_IGNORE;
    properties.dpiX = 0.0f;
    properties.dpiY = 0.0f;
    properties.usage = D2D1_RENDER_TARGET_USAGE_GDI_COMPATIBLE;
    properties.minLevel = D2D1_FEATURE_LEVEL_DEFAULT;

    D2D1_HWND_RENDER_TARGET_PROPERTIES windowProperties = {};
    windowProperties.hwnd = view;
    windowProperties.pixelSize.width = static_cast<UINT32>(rect.right - rect.left);
    windowProperties.pixelSize.height = static_cast<UINT32>(rect.bottom - rect.top);
    windowProperties.presentOptions = D2D1_PRESENT_OPTIONS_NONE;

    return context.d2dFactory->CreateHwndRenderTarget(&properties, &windowProperties, &context.renderTarget);
}

HRESULT CreateBrush(AppContext& context, const BrushSpec& spec)
{
    HRESULT result = context.renderTarget->CreateSolidColorBrush(&spec.colour, nullptr, &(context.*spec.field));
    if (FAILED(result))
        return result;
    return context.*spec.field ? S_OK : E_POINTER;
}

HRESULT CreateBrushes(AppContext& context)
{
    for (const BrushSpec& spec : kBrushes) {
        HRESULT result = CreateBrush(context, spec);
        if (FAILED(result))
            return result;
    }
    if (context.followOperator) {
        HRESULT result = CreateBrush(context, kOperatorBrush);
        if (FAILED(result))
            return result;
    }
    return CreateRobotPanelResources(context);
}

}  // namespace

HRESULT EnsureRenderResources(AppContext& context)
{
    if (context.renderTarget)
        return S_OK;

    HRESULT result = CreateRenderTarget(context);
    if (SUCCEEDED(result) && !context.renderTarget)
        result = E_POINTER;
    if (SUCCEEDED(result)) {
        HRESULT brushResult = CreateBrushes(context);
        if (FAILED(brushResult))
            result = brushResult;
    }
    if (FAILED(result)) {
        // Whatever was made is given up; the next frame tries everything again.
        DiscardRenderResources(context);
        ShowStatus(context, kRenderTargetFailedText);
    }
    return result;
}

void DiscardRenderResources(AppContext& context)
{
    ReleaseAndClear(context.renderTarget);
    ReleaseAndClear(context.trackedJointBrush);
    ReleaseAndClear(context.inferredJointBrush);
    ReleaseAndClear(context.trackedBoneBrush);
    ReleaseAndClear(context.inferredBoneBrush);
    ReleaseAndClear(context.operatorBrush);
    DiscardRobotPanelResources(context);
}

void BeginViewFrame(AppContext& context, int* viewWidth, int* viewHeight)
{
    *viewWidth = 0;
    *viewHeight = 0;
    if (!context.renderTarget)
        return;
    context.renderTarget->BeginDraw();
    // No colour: transparent black, shown as black since alpha is ignored.
    context.renderTarget->Clear(nullptr);

    RECT client = {};
    GetClientRect(GetDlgItem(context.window, kViewControlId), &client);
    *viewWidth = client.right;
    *viewHeight = client.bottom;
}

void DrawBone(AppContext& context, const SkeletonData& body, JointIndex first, JointIndex second)
{
    int32_t s1 = body.jointStates[first];
    int32_t s2 = body.jointStates[second];
    const ScreenPoint& from = context.screenPoints[first];
    const ScreenPoint& to = context.screenPoints[second];

    // Tested in this order, so a state outside 0..2 beside a reported joint
    // gives the thin line.
    if (s1 == JointNotTracked || s2 == JointNotTracked)
        return;
    if (s1 == Inferred) {
        if (s2 != Inferred)
            StrokeLine(context, from, to, context.inferredBoneBrush, kInferredBoneWidth);
        return;
    }
    if (s1 == JointTracked && s2 == JointTracked)
        StrokeLine(context, from, to, context.trackedBoneBrush, kTrackedBoneWidth);
    else
        StrokeLine(context, from, to, context.inferredBoneBrush, kInferredBoneWidth);
}

void DrawSkeletonBody(AppContext& context, const SkeletonData& body, int viewWidth, int viewHeight)
{
    // Every joint gets a point, whatever its state: the pose angles read them all.
    for (int joint = 0; joint < JointCount; ++joint)
        context.screenPoints[joint] = SkeletonToScreen(body.jointPositions[joint], viewWidth, viewHeight);
    context.projectedWidth = viewWidth;
    context.projectedHeight = viewHeight;

    for (const Bone& bone : kBoneTable)
        DrawBone(context, body, bone.first, bone.second);

    // Circles after the bones, so that they lie on top.
    for (int joint = 0; joint < JointCount; ++joint) {
        int32_t state = body.jointStates[joint];
        if (state == Inferred)
            StrokeCircle(context, context.screenPoints[joint], kJointRadius, context.inferredJointBrush, kCircleWidth);
        else if (state == JointTracked)
            StrokeCircle(context, context.screenPoints[joint], kJointRadius, context.trackedJointBrush, kCircleWidth);
    }
}

void DrawSkeleton(AppContext& context, const SkeletonData& body, int viewWidth, int viewHeight)
{
    DrawSkeletonBody(context, body, viewWidth, viewHeight);
    ComputePoseAngles(context, body);
}

namespace {

void DrawOperatorRing(AppContext& context, const SkeletonData& body, int viewWidth, int viewHeight)
{
    ScreenPoint head = SkeletonToScreen(body.jointPositions[Head], viewWidth, viewHeight);
    StrokeCircle(context, head, kOperatorRingRadius, context.operatorBrush, kOperatorRingWidth);
}

}  // namespace

void DrawOperator(AppContext& context, const SkeletonData& body, int viewWidth, int viewHeight)
{
    DrawOperatorRing(context, body, viewWidth, viewHeight);
    DrawSkeleton(context, body, viewWidth, viewHeight);
}

void RedrawSkeletonFrame(AppContext& context, const SkeletonFrame& frame, int viewWidth, int viewHeight)
{
    const OperatorState& chosen = context.operatorState;
    for (const SkeletonData& body : frame.skeletons) {
        if (body.trackingState == SkeletonTracked) {
            if (context.followOperator && chosen.held && body.trackingId == chosen.trackingId)
                DrawOperatorRing(context, body, viewWidth, viewHeight);
            DrawSkeletonBody(context, body, viewWidth, viewHeight);
        } else if (body.trackingState == PositionOnly) {
            DrawPositionMarker(context, body.position, viewWidth, viewHeight);
        }
    }
}

void DrawPositionMarker(AppContext& context, const Vector4& position, int viewWidth, int viewHeight)
{
    ScreenPoint centre = SkeletonToScreen(position, viewWidth, viewHeight);
    StrokeCircle(context, centre, kMarkerRadius, context.trackedJointBrush, kCircleWidth);
}

void EndViewFrame(AppContext& context)
{
    if (!context.renderTarget)
        return;
    HRESULT result = context.renderTarget->EndDraw(nullptr, nullptr);
    // A lost device: the next frame creates target and brushes anew. Any
    // other result leaves the resources as they are.
    if (result == static_cast<HRESULT>(D2DERR_RECREATE_TARGET))
        DiscardRenderResources(context);
}
