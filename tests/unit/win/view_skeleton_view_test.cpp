// The skeleton view's drawing decisions, run against test doubles of the
// Direct2D factory, render target and brushes (view_fake_d2d.h).
//
// Wine creates no ordinary window without an X display, but message-only
// windows exist without one: the view control (1003) and the status line
// (-1) are made as message-only child windows, and their parent, the
// message-only root, stands in for the dialog. GetDlgItem, GetWindowRect,
// GetClientRect and WM_SETTEXT work on them as on the dialog's controls.
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pose/pose_context.h"
#include "view/skeleton_view.h"
#include "tests/unit/win/view_fake_d2d.h"

namespace {

using fake_d2d::DrawCall;
using fake_d2d::FakeBrush;
using fake_d2d::FakeFactory;
using fake_d2d::FakeRenderTarget;

// The failure text must match what the status line shows after a failed creation, character for
// character, since StatusText compares whole strings.
const wchar_t kFailureText[] = L"Couldn't create Direct2D render target!";
// Put into the status line before a test acts, so finding it there afterwards shows that no
// message was written.
const wchar_t kInitialStatus[] = L"Click 'Seated' to change skeletal pipeline type!";
// 640 by 480 is twice the 320 by 240 depth grid in each direction, so a grid position simply
// doubles: column 160 becomes x = 320.
constexpr int kViewWidth = 640;
constexpr int kViewHeight = 480;
const HRESULT kRecreateTarget = static_cast<HRESULT>(D2DERR_RECREATE_TARGET);

// The bones as the view must draw them: first joint, second joint.
const JointIndex kExpectedBones[19][2] = {
    {Head, ShoulderCenter},   {ShoulderCenter, ShoulderLeft}, {ShoulderCenter, ShoulderRight},
    {ShoulderCenter, Spine},  {Spine, HipCenter},             {HipCenter, HipLeft},
    {HipCenter, HipRight},    {ShoulderLeft, ElbowLeft},      {ElbowLeft, WristLeft},
    {WristLeft, HandLeft},    {ShoulderRight, ElbowRight},    {ElbowRight, WristRight},
    {WristRight, HandRight},  {HipLeft, KneeLeft},            {KneeLeft, AnkleLeft},
    {AnkleLeft, FootLeft},    {HipRight, KneeRight},          {KneeRight, AnkleRight},
    {AnkleRight, FootRight},
};

// A body whose joints lie at distinct points 2 m in front of the sensor.
SkeletonData MakeBody(int32_t jointState, float shift = 0.0f)
{
    // Clearing the whole struct first gives the fields not set below a known value, so two bodies
    // made with the same arguments draw the same.
    SkeletonData body;
    std::memset(&body, 0, sizeof(body));
    body.trackingState = SkeletonTracked;
    body.position = {shift, 0.0f, 2.0f, 1.0f};
    for (int j = 0; j < JointCount; ++j) {
        // Each joint steps 0.05 right and 0.06 down from the one before. Joint 0 lies at (-0.5,
        // 0.6) and joint 19 at (0.45, -0.54), before shift is added to x. Distinct points matter:
        // a bone drawn between the wrong joints then shows up as a wrong end point.
        body.jointPositions[j] = {-0.5f + 0.05f * j + shift, 0.6f - 0.06f * j, 2.0f, 1.0f};
        body.jointStates[j] = jointState;
    }
    return body;
}

bool SamePoint(const D2D1_POINT_2F& a, const ScreenPoint& b)
{
    // Exact comparison is right here, because a drawn point should be the stored screen point
    // passed on unchanged, with no arithmetic in between.
    return a.x == b.x && a.y == b.y;
}

// GoogleTest builds a new fixture for each test, so the factory's counters and the context start
// fresh every time. The context holds raw pointers to fakes that the factory keeps alive, even
// after their count reaches zero. That is why tests can still read refs and calls on a released
// target.
class SkeletonViewTest : public ::testing::Test {
protected:
    FakeFactory factory;
    AppContext context;
    HWND viewControl = nullptr;
    HWND statusLine = nullptr;

    void SetUp() override
    {
        // For a child window the menu argument carries the control ID, which is how GetDlgItem
        // finds it. The plain style has no border, so the client area is the full 320 by 240 that
        // the target size test expects.
        viewControl = CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 0, 320, 240, HWND_MESSAGE,
                                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(kViewControlId)), nullptr, nullptr);
        statusLine = CreateWindowExW(0, L"STATIC", kInitialStatus, WS_CHILD, 0, 0, 100, 10, HWND_MESSAGE,
                                     reinterpret_cast<HMENU>(static_cast<INT_PTR>(kStatusControlId)), nullptr, nullptr);
        // A fatal failure in SetUp skips the test body, but TearDown still runs.
        ASSERT_NE(viewControl, nullptr);
        ASSERT_NE(statusLine, nullptr);
        // HWND_MESSAGE is a special value for window creation, so the real parent handle has to be
        // asked for. GetDlgItem needs that handle to find the two controls.
        context.window = GetAncestor(viewControl, GA_PARENT);
        context.d2dFactory = &factory;
        // Bodies go on to the pose angles and a servo frame; keep that
        // delivery away from any real folder.
        context.outputType = 0;
        std::strcpy(context.directory, "Z:\\dantrel-view-test-no-such-folder\\");
    }

    void TearDown() override
    {
        // Release first, while the factory that owns the fakes is still there and the control
        // still exists. The call does no harm when a test has already discarded everything.
        DiscardRenderResources(context);
        context.d2dFactory = nullptr;
        DestroyWindow(statusLine);
        DestroyWindow(viewControl);
    }

    std::wstring StatusText() const
    {
        // Room for 127 characters and the terminator, longer than both status texts. A longer text
        // would be cut and would no longer compare equal.
        wchar_t text[128] = {};
        GetWindowTextW(statusLine, text, 128);
        return text;
    }

    // The newest target, even if it has since been released. It is not necessarily the one in
    // context.renderTarget: after a lost device this still returns the lost target until another
    // is created.
    FakeRenderTarget* Target() const { return factory.LastTarget(); }

    // The four brush fields in creation order.
    std::array<ID2D1Brush*, 4> Brushes() const
    {
        // The order has to follow the creation order, because the tests match index i here with
        // index i of the target's own brush list.
        return {context.trackedJointBrush, context.inferredJointBrush, context.trackedBoneBrush,
                context.inferredBoneBrush};
    }

    bool NothingHeld() const
    {
        // All five fields have to be null together. The view either holds the target with its four
        // brushes or holds nothing, and this checks the second state.
        return !context.renderTarget && !context.trackedJointBrush && !context.inferredJointBrush &&
               !context.trackedBoneBrush && !context.inferredBoneBrush;
    }

    // The frame cycle after the fetch, in the order the sensor session runs
    // it. Returns false when the frame was dropped.
    bool DrawFrame(const SkeletonFrame& frame)
    {
        // Nothing may be drawn before this succeeds, since the calls below use the target and
        // brushes without a check of their own.
        if (FAILED(EnsureRenderResources(context)))
            return false;
        // An impossible size, so a BeginViewFrame that left the outputs unset would not pass for a
        // valid one.
        int width = -1;
        int height = -1;
        BeginViewFrame(context, &width, &height);
        // Slots are drawn in ascending order, so a higher slot paints over a lower one. A tracking
        // state other than the two tested here draws nothing and leaves screenPoints alone.
        for (const SkeletonData& body : frame.skeletons) {
            if (body.trackingState == SkeletonTracked)
                DrawSkeleton(context, body, width, height);
            else if (body.trackingState == PositionOnly)
                DrawPositionMarker(context, body.position, width, height);
        }
        EndViewFrame(context);
        // True means the frame was drawn, not that EndDraw succeeded. When the device is lost the
        // result is still true, and the tests look at the held resources instead.
        return true;
    }

    void ReadyResources()
    {
        ASSERT_EQ(EnsureRenderResources(context), S_OK);
        ASSERT_NE(Target(), nullptr);
        // Forget earlier calls, so that a test's indices count from its own first drawing call.
        Target()->calls.clear();
    }
};

SkeletonFrame EmptyFrame()
{
    SkeletonFrame frame;
    // Zeroed slots are neither tracked nor position-only, so DrawFrame passes over them until a
    // test fills one in.
    std::memset(&frame, 0, sizeof(frame));
    return frame;
}

TEST_F(SkeletonViewTest, CreatesTheTargetOnTheViewControlAndFourBrushesInOrder)
{
    ASSERT_EQ(EnsureRenderResources(context), S_OK);
    ASSERT_EQ(factory.createAttempts, 1);

    const D2D1_RENDER_TARGET_PROPERTIES& p = factory.lastProperties;
    EXPECT_EQ(p.type, D2D1_RENDER_TARGET_TYPE_DEFAULT);
    EXPECT_EQ(p.pixelFormat.format, 87);  // DXGI_FORMAT_B8G8R8A8_UNORM
    EXPECT_EQ(p.pixelFormat.alphaMode, D2D1_ALPHA_MODE_IGNORE);
    EXPECT_EQ(p.dpiX, 0.0f);
    EXPECT_EQ(p.dpiY, 0.0f);
    EXPECT_EQ(p.usage, D2D1_RENDER_TARGET_USAGE_GDI_COMPATIBLE);
    EXPECT_EQ(p.minLevel, D2D1_FEATURE_LEVEL_DEFAULT);
    const D2D1_HWND_RENDER_TARGET_PROPERTIES& w = factory.lastWindowProperties;
    EXPECT_EQ(w.hwnd, viewControl);
    // The size comes from the view control as made in SetUp.
    EXPECT_EQ(w.pixelSize.width, 320u);
    EXPECT_EQ(w.pixelSize.height, 240u);
    EXPECT_EQ(w.presentOptions, D2D1_PRESENT_OPTIONS_NONE);
    EXPECT_EQ(context.renderTarget, Target());

    // Colours: red, green, blue, alpha, in creation order.
    const float half = static_cast<float>(128.0 / 255.0);
    const float expected[4][4] = {
        {0.27f, 0.75f, 0.27f, 1.0f},
        {1.0f, 1.0f, 0.0f, 1.0f},
        {0.0f, half, 0.0f, 1.0f},
        {half, half, half, 1.0f},
    };
    ASSERT_EQ(Target()->brushes.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        const FakeBrush& brush = *Target()->brushes[i];
        EXPECT_EQ(brush.colour.r, expected[i][0]) << "brush " << i;
        EXPECT_EQ(brush.colour.g, expected[i][1]) << "brush " << i;
        EXPECT_EQ(brush.colour.b, expected[i][2]) << "brush " << i;
        EXPECT_EQ(brush.colour.a, expected[i][3]) << "brush " << i;
        EXPECT_FALSE(brush.propertiesGiven) << "brush " << i;
        // The colour checks only prove the creation order. Comparing the pointers also catches two
        // brushes of the right colours stored in each other's fields.
        EXPECT_EQ(Brushes()[i], &brush) << "brush " << i << " stored in the wrong field";
    }
    EXPECT_EQ(StatusText(), kInitialStatus);
    // Creation alone issues no drawing call.
    EXPECT_TRUE(Target()->calls.empty());
}

TEST_F(SkeletonViewTest, EnsureWhileHeldCreatesNothing)
{
    ASSERT_EQ(EnsureRenderResources(context), S_OK);
    // Kept to show that the second call leaves the same brush in place. An equal count of brushes
    // alone would not prove that the field was untouched.
    ID2D1SolidColorBrush* firstBrush = context.trackedJointBrush;
    EXPECT_EQ(EnsureRenderResources(context), S_OK);
    EXPECT_EQ(factory.createAttempts, 1);
    EXPECT_EQ(Target()->brushes.size(), 4u);
    EXPECT_EQ(context.trackedJointBrush, firstBrush);
}

TEST_F(SkeletonViewTest, DiscardReleasesEachObjectOnceAndIsSafeToRepeat)
{
    DiscardRenderResources(context);  // nothing held: nothing happens
    EXPECT_TRUE(NothingHeld());

    ASSERT_EQ(EnsureRenderResources(context), S_OK);
    DiscardRenderResources(context);
    // The second call must find null fields. If the first left a pointer behind, the object would
    // be released twice and its count would fall below zero.
    DiscardRenderResources(context);
    EXPECT_TRUE(NothingHeld());
    // Exactly zero catches both mistakes: a count above it is a missed release, a count below it
    // is one release too many.
    EXPECT_EQ(Target()->refs, 0);
    for (const auto& brush : Target()->brushes)
        EXPECT_EQ(brush->refs, 0);
}

TEST_F(SkeletonViewTest, FailedTargetDropsTheFrameShowsTheTextAndTheNextFrameTriesAgain)
{
    // Scripted results are used up in order. This one entry fails the first creation, and the
    // second attempt finds the list at its end and succeeds.
    factory.createResults = {E_OUTOFMEMORY};
    SkeletonFrame frame = EmptyFrame();
    frame.skeletons[0] = MakeBody(JointTracked);

    // The factory's own error code comes back unchanged.
    EXPECT_EQ(EnsureRenderResources(context), E_OUTOFMEMORY);
    EXPECT_TRUE(NothingHeld());
    EXPECT_TRUE(factory.targets.empty());
    EXPECT_EQ(StatusText(), kFailureText);

    ASSERT_TRUE(DrawFrame(frame));  // the next event: created and drawn
    EXPECT_EQ(factory.createAttempts, 2);
    ASSERT_EQ(factory.targets.size(), 1u);
    EXPECT_EQ(Target()->brushes.size(), 4u);
    EXPECT_EQ(Target()->CallsOf(DrawCall::Line).size(), 19u);
    EXPECT_EQ(StatusText(), kFailureText);  // a later success does not clear it
}

TEST_F(SkeletonViewTest, FailedTargetInTheCycleDrawsNothing)
{
    factory.createResults = {E_FAIL};
    SkeletonFrame frame = EmptyFrame();
    frame.skeletons[0] = MakeBody(JointTracked);
    // A mark in the stored points. Drawing the body would overwrite it with the projected head, so
    // its survival shows that the frame stopped before any projection.
    context.screenPoints[Head] = {1.0f, 2.0f};
    EXPECT_FALSE(DrawFrame(frame));
    EXPECT_EQ(context.screenPoints[Head].x, 1.0f);  // the body never reached DrawSkeleton
}

// A failed brush counts as a failed creation: nothing is kept, so no draw
// can meet a missing brush, and the next frame tries everything again.
TEST_F(SkeletonViewTest, FailedBrushGivesUpEverythingAndTheNextFrameTriesAgain)
{
    // Each of the four brushes fails in turn, so the clean-up is tried with zero, one, two and
    // three good brushes already made.
    for (size_t failing = 0; failing < 4; ++failing) {
        SCOPED_TRACE(failing);
        // A new factory for each round starts the target list empty, so the sizes checked below
        // belong to this round alone.
        FakeFactory local;
        context.d2dFactory = &local;
        // Put the first text back. Otherwise the failure text of the round before would satisfy
        // the check below even if nothing were written.
        SendMessageW(statusLine, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(kInitialStatus));
        local.brushResults.assign(4, S_OK);
        local.brushResults[failing] = E_OUTOFMEMORY;

        EXPECT_EQ(EnsureRenderResources(context), E_OUTOFMEMORY);
        EXPECT_TRUE(NothingHeld());
        ASSERT_EQ(local.targets.size(), 1u);
        EXPECT_EQ(local.targets[0]->refs, 0);
        // The failed attempt is listed too, with no reference held. With failing = 2, two brushes
        // succeed and the third fails, giving three entries and no fourth.
        EXPECT_EQ(local.targets[0]->brushes.size(), failing + 1);  // none after the failed one
        for (const auto& brush : local.targets[0]->brushes)
            EXPECT_EQ(brush->refs, 0);
        EXPECT_EQ(StatusText(), kFailureText);

        // With no scripted results left, every brush succeeds.
        local.brushResults.clear();
        EXPECT_EQ(EnsureRenderResources(context), S_OK);
        EXPECT_EQ(local.targets.size(), 2u);
        EXPECT_EQ(context.renderTarget, local.targets[1].get());
        // The target and brushes belong to the local factory, which ends with this round. They
        // have to be released, and the context pointed back to the fixture's factory, before that
        // happens.
        DiscardRenderResources(context);
        context.d2dFactory = &factory;
    }
}

TEST_F(SkeletonViewTest, WithoutAFactoryEveryFrameIsDroppedWithTheText)
{
    // No factory at all is treated like a failed creation: an error code, the text on the status
    // line and nothing held.
    context.d2dFactory = nullptr;
    SkeletonFrame frame = EmptyFrame();
    frame.skeletons[0] = MakeBody(JointTracked);
    frame.skeletons[1].trackingState = PositionOnly;

    EXPECT_TRUE(FAILED(EnsureRenderResources(context)));
    EXPECT_FALSE(DrawFrame(frame));
    EXPECT_FALSE(DrawFrame(frame));
    EXPECT_TRUE(NothingHeld());
    EXPECT_EQ(StatusText(), kFailureText);
    DiscardRenderResources(context);
}

TEST_F(SkeletonViewTest, BeginViewFrameClearsToTransparentBlackAndReadsTheClientSize)
{
    ReadyResources();
    // Resized after the target was made at 320 by 240. Getting 300 by 200 back shows that the size
    // is read from the control in each frame and not remembered from creation.
    SetWindowPos(viewControl, nullptr, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER);
    int width = 0;
    int height = 0;
    BeginViewFrame(context, &width, &height);
    EXPECT_EQ(width, 300);
    EXPECT_EQ(height, 200);
    const std::vector<DrawCall>& calls = Target()->calls;
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].kind, DrawCall::BeginDraw);
    EXPECT_EQ(calls[1].kind, DrawCall::Clear);
    // Clear was called without a colour, which Direct2D takes as transparent black.
    EXPECT_FALSE(calls[1].clearColourGiven);
}

// Expected outcomes for one bone: Wide is the tracked brush at width 6, Thin the inferred brush at
// width 1.
enum class Drawn { Nothing, Wide, Thin };

// The states are plain integers, so the table can also hold values that no joint state has.
struct BoneCase {
    int32_t first;
    int32_t second;
    Drawn drawn;
};

TEST_F(SkeletonViewTest, BoneDecisionTable)
{
    // The rows follow from rules taken in order: a not-tracked end draws nothing, two inferred
    // ends draw nothing, two tracked ends draw wide, and whatever remains draws thin. So (-1, -1)
    // passes the first three rules and ends up thin, while (3, JointNotTracked) stops at the
    // first.
    const BoneCase cases[] = {
        {JointNotTracked, JointNotTracked, Drawn::Nothing},
        {JointNotTracked, Inferred, Drawn::Nothing},
        {JointNotTracked, JointTracked, Drawn::Nothing},
        {Inferred, JointNotTracked, Drawn::Nothing},
        {JointTracked, JointNotTracked, Drawn::Nothing},
        {Inferred, Inferred, Drawn::Nothing},
        {JointTracked, JointTracked, Drawn::Wide},
        {JointTracked, Inferred, Drawn::Thin},
        {Inferred, JointTracked, Drawn::Thin},
        // Values outside 0..2 beside a reported joint give the thin line.
        {3, JointTracked, Drawn::Thin},
        {JointTracked, 3, Drawn::Thin},
        {Inferred, 3, Drawn::Thin},
        {3, Inferred, Drawn::Thin},
        {-1, -1, Drawn::Thin},
        {3, JointNotTracked, Drawn::Nothing},
        {JointNotTracked, -1, Drawn::Nothing},
    };
    ReadyResources();
    // DrawBone takes its end points from the stored screen points, not from the body's joint
    // positions, so they are set by hand here. The odd fractions would show any rounding to whole
    // pixels.
    context.screenPoints[ElbowLeft] = {10.5f, 20.0f};
    context.screenPoints[WristLeft] = {30.0f, 40.25f};
    for (const BoneCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "states " << c.first << ", " << c.second);
        SkeletonData body = MakeBody(JointTracked);
        body.jointStates[ElbowLeft] = c.first;
        body.jointStates[WristLeft] = c.second;
        // Each case must be judged on its own calls only.
        Target()->calls.clear();
        DrawBone(context, body, ElbowLeft, WristLeft);
        if (c.drawn == Drawn::Nothing) {
            EXPECT_TRUE(Target()->calls.empty());
            continue;
        }
        // Fatal, because the next line reads the first entry.
        ASSERT_EQ(Target()->calls.size(), 1u);
        const DrawCall& line = Target()->calls[0];
        EXPECT_EQ(line.kind, DrawCall::Line);
        EXPECT_TRUE(SamePoint(line.point0, context.screenPoints[ElbowLeft]));
        EXPECT_TRUE(SamePoint(line.point1, context.screenPoints[WristLeft]));
        EXPECT_EQ(line.strokeStyle, nullptr);
        if (c.drawn == Drawn::Wide) {
            EXPECT_EQ(line.brush, context.trackedBoneBrush);
            EXPECT_EQ(line.width, 6.0f);
        } else {
            EXPECT_EQ(line.brush, context.inferredBoneBrush);
            EXPECT_EQ(line.width, 1.0f);
        }
    }
}

TEST_F(SkeletonViewTest, SkeletonProjectsEveryJointDrawsBonesInTableOrderThenCircles)
{
    ReadyResources();
    SkeletonData body = MakeBody(JointTracked);
    // Per joint: a few inferred, a few not tracked, one odd value.
    body.jointStates[Head] = Inferred;
    body.jointStates[HandLeft] = Inferred;
    body.jointStates[FootRight] = JointNotTracked;
    body.jointStates[KneeLeft] = JointNotTracked;
    // An unknown state: the bone from the wrist to this hand is still drawn thin, but the hand
    // gets no circle.
    body.jointStates[HandRight] = 7;
    body.jointStates[ElbowRight] = Inferred;
    body.jointStates[WristRight] = Inferred;
    body.jointPositions[FootLeft].z = 0.0f;  // too close to project: the top-left corner

    DrawSkeleton(context, body, kViewWidth, kViewHeight);

    // Every joint is projected and stored, including the not-tracked ones that are never drawn.
    // The expected values come from SkeletonToScreen itself, so this checks the storing and the
    // view size passed on, not the projection formula.
    for (int j = 0; j < JointCount; ++j) {
        ScreenPoint expected = SkeletonToScreen(body.jointPositions[j], kViewWidth, kViewHeight);
        EXPECT_EQ(context.screenPoints[j].x, expected.x) << "joint " << j;
        EXPECT_EQ(context.screenPoints[j].y, expected.y) << "joint " << j;
    }
    EXPECT_EQ(context.screenPoints[FootLeft].x, 0.0f);
    EXPECT_EQ(context.screenPoints[FootLeft].y, 0.0f);

    // Expected calls, built from the rules: bones first, then circles.
    std::vector<DrawCall> expected;
    for (const auto& bone : kExpectedBones) {
        int32_t s1 = body.jointStates[bone[0]];
        int32_t s2 = body.jointStates[bone[1]];
        // The same rules as in the decision table, written out again here so the expected list
        // does not depend on DrawBone.
        if (s1 == JointNotTracked || s2 == JointNotTracked || (s1 == Inferred && s2 == Inferred))
            continue;
        // Only the kind is given. The other fields keep their defaults, which matters because the
        // loop below also compares radii for lines and second points for circles.
        DrawCall line = {DrawCall::Line};
        line.point0 = {context.screenPoints[bone[0]].x, context.screenPoints[bone[0]].y};
        line.point1 = {context.screenPoints[bone[1]].x, context.screenPoints[bone[1]].y};
        bool wide = s1 == JointTracked && s2 == JointTracked;
        line.brush = wide ? context.trackedBoneBrush : context.inferredBoneBrush;
        line.width = wide ? 6.0f : 1.0f;
        expected.push_back(line);
    }
    for (int j = 0; j < JointCount; ++j) {
        // Circles are stricter than bones: only the two known states get one, so the hand with
        // state 7 is left out.
        if (body.jointStates[j] != Inferred && body.jointStates[j] != JointTracked)
            continue;
        DrawCall circle = {DrawCall::Ellipse};
        circle.point0 = {context.screenPoints[j].x, context.screenPoints[j].y};
        circle.radiusX = circle.radiusY = 3.0f;
        circle.brush = body.jointStates[j] == Inferred ? context.inferredJointBrush : context.trackedJointBrush;
        circle.width = 1.0f;
        expected.push_back(circle);
    }
    // 19 bones less the three at a not-tracked knee or foot and the one
    // between the inferred elbow and wrist; 20 joints less 3 without a circle.
    EXPECT_EQ(expected.size(), 15u + 17u);

    const std::vector<DrawCall>& calls = Target()->calls;
    // Fatal, so that the loop never reads past the end of either list.
    ASSERT_EQ(calls.size(), expected.size());
    for (size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(calls[i].kind, expected[i].kind);
        EXPECT_EQ(calls[i].point0.x, expected[i].point0.x);
        EXPECT_EQ(calls[i].point0.y, expected[i].point0.y);
        EXPECT_EQ(calls[i].point1.x, expected[i].point1.x);
        EXPECT_EQ(calls[i].point1.y, expected[i].point1.y);
        EXPECT_EQ(calls[i].radiusX, expected[i].radiusX);
        EXPECT_EQ(calls[i].radiusY, expected[i].radiusY);
        EXPECT_EQ(calls[i].brush, expected[i].brush);
        EXPECT_EQ(calls[i].width, expected[i].width);
        EXPECT_EQ(calls[i].strokeStyle, nullptr);
    }
}

TEST_F(SkeletonViewTest, AllTrackedBodyDrawsNineteenWideBonesAndTwentyLightGreenCircles)
{
    ReadyResources();
    DrawSkeleton(context, MakeBody(JointTracked), kViewWidth, kViewHeight);
    const std::vector<DrawCall>& calls = Target()->calls;
    // 19 bones and then 20 circles. The circle of joint j is therefore call 19 + j, and the last
    // joint's is call 38.
    ASSERT_EQ(calls.size(), 39u);
    for (int i = 0; i < 19; ++i) {
        EXPECT_EQ(calls[i].kind, DrawCall::Line);
        EXPECT_TRUE(SamePoint(calls[i].point0, context.screenPoints[kExpectedBones[i][0]])) << "bone " << i;
        EXPECT_TRUE(SamePoint(calls[i].point1, context.screenPoints[kExpectedBones[i][1]])) << "bone " << i;
        EXPECT_EQ(calls[i].brush, context.trackedBoneBrush);
        EXPECT_EQ(calls[i].width, 6.0f);
    }
    for (int j = 0; j < JointCount; ++j) {
        const DrawCall& circle = calls[19 + j];
        EXPECT_EQ(circle.kind, DrawCall::Ellipse);
        EXPECT_TRUE(SamePoint(circle.point0, context.screenPoints[j])) << "joint " << j;
        EXPECT_EQ(circle.brush, context.trackedJointBrush);
    }
}

TEST_F(SkeletonViewTest, PositionOnlyBodyGetsOneLightGreenCircleAndKeepsScreenPoints)
{
    ReadyResources();
    // A mark that must survive: a position-only body has no joints, so its marker may not write
    // into the stored points.
    context.screenPoints[Spine] = {5.0f, 6.0f};
    DrawPositionMarker(context, {0.0f, 0.0f, 1.0f, 0.0f}, kViewWidth, kViewHeight);
    ASSERT_EQ(Target()->calls.size(), 1u);
    const DrawCall& marker = Target()->calls[0];
    EXPECT_EQ(marker.kind, DrawCall::Ellipse);
    EXPECT_EQ(marker.point0.x, 320.0f);  // column 160, row 120 of the depth grid
    EXPECT_EQ(marker.point0.y, 240.0f);
    EXPECT_EQ(marker.radiusX, 3.0f);
    EXPECT_EQ(marker.radiusY, 3.0f);
    EXPECT_EQ(marker.width, 1.0f);
    EXPECT_EQ(marker.brush, context.trackedJointBrush);
    EXPECT_EQ(marker.strokeStyle, nullptr);
    EXPECT_EQ(context.screenPoints[Spine].x, 5.0f);
    EXPECT_EQ(context.screenPoints[Spine].y, 6.0f);
}

TEST_F(SkeletonViewTest, FrameDrawsSlotBySlotTheLaterBodyOnTop)
{
    // BeginViewFrame reads the size from the control, so it must be 640 by 480 for the projections
    // expected at the end to match.
    SetWindowPos(viewControl, nullptr, 0, 0, kViewWidth, kViewHeight, SWP_NOMOVE | SWP_NOZORDER);
    SkeletonFrame frame = EmptyFrame();
    frame.skeletons[0].trackingState = PositionOnly;
    frame.skeletons[0].position = {0.0f, 0.0f, 1.0f, 0.0f};
    frame.skeletons[1] = MakeBody(JointTracked, -0.3f);
    // With every joint inferred this body would have no bones. Tracking the head alone allows
    // exactly one, because the head belongs to a single bone in the table.
    frame.skeletons[3] = MakeBody(Inferred, 0.3f);
    frame.skeletons[3].jointStates[Head] = JointTracked;  // one thin bone: Head-ShoulderCenter
    frame.skeletons[4] = MakeBody(JointTracked);
    frame.skeletons[4].trackingState = 5;  // treated as not tracked
    ASSERT_TRUE(DrawFrame(frame));

    const std::vector<DrawCall>& calls = Target()->calls;
    // begin, clear, marker, 19 + 20 for slot 1, 1 + 20 for slot 3, end
    ASSERT_EQ(calls.size(), 2u + 1u + 39u + 21u + 1u);
    EXPECT_EQ(calls[0].kind, DrawCall::BeginDraw);
    EXPECT_EQ(calls[1].kind, DrawCall::Clear);
    EXPECT_EQ(calls[2].kind, DrawCall::Ellipse);
    EXPECT_EQ(calls[2].point0.x, 320.0f);
    EXPECT_EQ(calls[3].brush, context.trackedBoneBrush);   // slot 1's first bone
    EXPECT_EQ(calls[42].brush, context.inferredBoneBrush);  // slot 3's only bone
    EXPECT_EQ(calls[42].width, 1.0f);
    EXPECT_EQ(calls[43].brush, context.inferredJointBrush); // slot 3's hip centre
    EXPECT_EQ(calls[46].brush, context.trackedJointBrush);  // slot 3's head
    EXPECT_EQ(calls.back().kind, DrawCall::EndDraw);

    // screenPoints hold the projection of the higher slot.
    for (int j = 0; j < JointCount; ++j) {
        // Slot 4 comes later but is not drawn, so slot 3 is the last to write the points.
        ScreenPoint expected = SkeletonToScreen(frame.skeletons[3].jointPositions[j], kViewWidth, kViewHeight);
        EXPECT_EQ(context.screenPoints[j].x, expected.x) << "joint " << j;
        EXPECT_EQ(context.screenPoints[j].y, expected.y) << "joint " << j;
    }
    EXPECT_TRUE(SamePoint(calls[62].point0, context.screenPoints[FootRight]));
}

TEST_F(SkeletonViewTest, TrackedBodyReachesThePoseAnglesWithItsOwnProjection)
{
    ReadyResources();
    SkeletonData first = MakeBody(JointTracked, -0.3f);
    SkeletonData second = MakeBody(JointTracked, 0.3f);
    // The two bodies otherwise differ only by a sideways shift, which leaves their shape the same.
    // Raising one hand gives the second body a shape of its own.
    second.jointPositions[HandLeft].y += 0.4f;
    DrawSkeleton(context, first, kViewWidth, kViewHeight);
    DrawSkeleton(context, second, kViewWidth, kViewHeight);

    // The same measurement made again from the second body's projection.
    AppContext again = context;
    // Cleared so that the angles compared below have to come from the new computation and not from
    // the copy.
    again.poseAngles = {};
    ComputePoseAngles(again, second);
    // Compared byte by byte, with no tolerance: the same points through the same code must give
    // the same bits.
    EXPECT_EQ(std::memcmp(&again.poseAngles, &context.poseAngles, sizeof(PoseAngles)), 0);
}

TEST_F(SkeletonViewTest, EmptyFrameIsClearedAndPresented)
{
    ReadyResources();
    // A frame without bodies still has to be cleared and ended, or the last skeleton would stay on
    // the screen.
    ASSERT_TRUE(DrawFrame(EmptyFrame()));
    const std::vector<DrawCall>& calls = Target()->calls;
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].kind, DrawCall::BeginDraw);
    EXPECT_EQ(calls[1].kind, DrawCall::Clear);
    EXPECT_EQ(calls[2].kind, DrawCall::EndDraw);
}

TEST_F(SkeletonViewTest, LostDeviceDiscardsAllFiveAndTheNextFrameStartsAfresh)
{
    // Stays in force for every EndDraw until it is set again.
    factory.endDrawResult = kRecreateTarget;
    SkeletonFrame frame = EmptyFrame();
    frame.skeletons[2] = MakeBody(JointTracked);
    ASSERT_TRUE(DrawFrame(frame));
    FakeRenderTarget* lost = Target();
    EXPECT_TRUE(NothingHeld());
    EXPECT_EQ(lost->refs, 0);
    for (const auto& brush : lost->brushes)
        EXPECT_EQ(brush->refs, 0);
    EXPECT_EQ(lost->calls.back().kind, DrawCall::EndDraw);
    // 42 calls: begin, clear, 19 bones, 20 circles and end.
    size_t lostCalls = lost->calls.size();

    factory.endDrawResult = S_OK;
    ASSERT_TRUE(DrawFrame(frame));
    ASSERT_EQ(factory.targets.size(), 2u);
    FakeRenderTarget* fresh = Target();
    EXPECT_EQ(context.renderTarget, fresh);
    ASSERT_EQ(fresh->brushes.size(), 4u);
    // Index 2 is the tracked bone brush in creation order. A pointer into the fresh target's list
    // proves that no brush of the lost target is still in use.
    EXPECT_EQ(context.trackedBoneBrush, fresh->brushes[2].get());
    EXPECT_EQ(fresh->calls.size(), lostCalls);  // the same frame drawn in full
    // The first bone, straight after begin and clear.
    EXPECT_EQ(fresh->calls[2].brush, context.trackedBoneBrush);
    EXPECT_EQ(lost->calls.size(), lostCalls);  // nothing more on the lost one
    // One reference, held by the context.
    EXPECT_EQ(fresh->refs, 1);
}

TEST_F(SkeletonViewTest, OtherEndDrawFailureKeepsTheResources)
{
    // Only the recreate code makes the view give up its resources. Any other failure is passed
    // over, so two failing frames in a row still share one target.
    factory.endDrawResult = E_FAIL;
    ASSERT_TRUE(DrawFrame(EmptyFrame()));
    ASSERT_TRUE(DrawFrame(EmptyFrame()));
    EXPECT_EQ(factory.targets.size(), 1u);
    EXPECT_EQ(context.renderTarget, Target());
    EXPECT_EQ(Target()->refs, 1);
}

}  // namespace
