// The robot panel on the test doubles of Direct2D (view_fake_d2d.h): its
// brushes are the view's drawing resources, it is drawn after the people
// without changing a call of theirs, and its calls follow the scene of
// view/robot_panel_layout.h. The controls are message-only windows, as in
// view_skeleton_view_test.cpp.
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "output/robot_served.h"
#include "pose/pose_context.h"
#include "pose/rest_posture.h"
#include "view/robot_panel.h"
#include "view/skeleton_view.h"
#include "tests/unit/win/view_fake_d2d.h"

namespace {

using fake_d2d::DrawCall;
using fake_d2d::FakeBrush;
using fake_d2d::FakeFactory;
using fake_d2d::FakeRenderTarget;

constexpr int kViewSize[2] = {320, 240};

// A person with both arms straight out sideways, 2 m from the sensor.
SkeletonData ArmsOut()
{
    SkeletonData body;
    std::memset(&body, 0, sizeof body);
    body.trackingState = SkeletonTracked;
    body.trackingId = 7;
    body.position = {0.0f, 0.0f, 2.0f, 1.0f};
    const float joints[JointCount][2] = {
        {0.0f, -0.1f}, {0.0f, 0.1f},  {0.0f, 0.4f},  {0.0f, 0.6f},   {-0.2f, 0.35f}, {-0.5f, 0.35f}, {-0.75f, 0.35f},
        {-0.8f, 0.35f}, {0.2f, 0.35f}, {0.5f, 0.35f}, {0.75f, 0.35f}, {0.8f, 0.35f},  {-0.1f, -0.15f}, {-0.1f, -0.5f},
        {-0.1f, -0.85f}, {-0.1f, -0.9f}, {0.1f, -0.15f}, {0.1f, -0.5f}, {0.1f, -0.85f}, {0.1f, -0.9f},
    };
    for (int j = 0; j < JointCount; ++j) {
        body.jointPositions[j] = {joints[j][0], joints[j][1], 2.0f, 1.0f};
        body.jointStates[j] = JointTracked;
    }
    return body;
}

class RobotPanelTest : public ::testing::Test {
protected:
    FakeFactory factory;
    AppContext context;
    HWND viewControl = nullptr;
    HWND statusLine = nullptr;
    std::filesystem::path work;  // holds ADDON: the panel shows only frames delivered

    void SetUp() override
    {
        static int counter = 0;
        work = std::filesystem::temp_directory_path() /
               ("dantrel-panel-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter));
        std::filesystem::create_directories(work / "ADDON");
        viewControl = CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 0, kViewSize[0], kViewSize[1], HWND_MESSAGE,
                                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(kViewControlId)), nullptr, nullptr);
        statusLine = CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 0, 100, 10, HWND_MESSAGE,
                                     reinterpret_cast<HMENU>(static_cast<INT_PTR>(kStatusControlId)), nullptr, nullptr);
        ASSERT_NE(viewControl, nullptr);
        ASSERT_NE(statusLine, nullptr);
        Prepare(context);
    }

    // The arms solved, so that arms straight out sideways are not gated.
    void Prepare(AppContext& c)
    {
        c.window = GetAncestor(viewControl, GA_PARENT);
        c.d2dFactory = &factory;
        c.outputType = 0;
        const std::string folder = work.string() + "\\";
        ASSERT_LT(folder.size(), sizeof c.directory);
        std::strcpy(c.directory, folder.c_str());
        c.pose.solveArms = true;
    }

    void TearDown() override
    {
        DiscardRenderResources(context);
        context.d2dFactory = nullptr;
        DestroyWindow(statusLine);
        DestroyWindow(viewControl);
        std::error_code ignored;
        std::filesystem::remove_all(work, ignored);
    }

    FakeRenderTarget* Target() const { return factory.LastTarget(); }

    // The frame cycle after the fetch, as the sensor session runs it.
    static void DrawFrame(AppContext& c, const SkeletonFrame& frame)
    {
        ASSERT_EQ(EnsureRenderResources(c), S_OK);
        int width = 0;
        int height = 0;
        BeginViewFrame(c, &width, &height);
        BeginPoseFrame(c, frame);
        for (const SkeletonData& body : frame.skeletons)
            if (body.trackingState == SkeletonTracked)
                DrawSkeleton(c, body, width, height);
        EndPoseFrame(c);
        DrawRobotPanel(c, frame, width, height);
        EndViewFrame(c);
    }
    void DrawFrame(const SkeletonFrame& frame) { DrawFrame(context, frame); }

    // A frame with the person in slot 1 and nobody else.
    static SkeletonFrame PersonFrame()
    {
        SkeletonFrame frame;
        std::memset(&frame, 0, sizeof frame);
        frame.skeletons[1] = ArmsOut();
        return frame;
    }

    const FakeBrush* Brush(RobotPanelInk ink) const
    {
        return static_cast<const FakeBrush*>(context.robotPanelBrushes[ink]);
    }

    std::vector<DrawCall> PanelCalls(DrawCall::Kind kind, RobotPanelInk ink) const
    {
        std::vector<DrawCall> found;
        for (const DrawCall& call : Target()->CallsOf(kind))
            if (call.brush == context.robotPanelBrushes[ink])
                found.push_back(call);
        return found;
    }
};

TEST_F(RobotPanelTest, ItsBrushesComeAndGoWithTheView)
{
    context.robotPanel = true;
    ASSERT_EQ(EnsureRenderResources(context), S_OK);
    ASSERT_EQ(Target()->brushes.size(), 4u + kRobotPanelInkCount);
    for (int ink = 0; ink < kRobotPanelInkCount; ++ink) {
        const FakeBrush& brush = *Target()->brushes[4 + ink];
        EXPECT_EQ(context.robotPanelBrushes[ink], &brush);
        EXPECT_FLOAT_EQ(brush.colour.r, kRobotPanelColours[ink].red / 255.0f) << ink;
        EXPECT_FLOAT_EQ(brush.colour.g, kRobotPanelColours[ink].green / 255.0f) << ink;
        EXPECT_FLOAT_EQ(brush.colour.b, kRobotPanelColours[ink].blue / 255.0f) << ink;
    }
    EXPECT_NE(context.robotPanelTextFormat, nullptr) << "DirectWrite made no text format";

    // A lost device discards them with the others; the next frame makes them anew.
    Target()->endDrawResult = static_cast<HRESULT>(D2DERR_RECREATE_TARGET);
    FakeRenderTarget* first = Target();
    DrawFrame(PersonFrame());
    for (int ink = 0; ink < kRobotPanelInkCount; ++ink) {
        EXPECT_EQ(context.robotPanelBrushes[ink], nullptr);
        EXPECT_EQ(first->brushes[4 + ink]->refs, 0) << ink;
    }
    EXPECT_EQ(context.robotPanelTextFormat, nullptr);
    EXPECT_EQ(context.writeFactory, nullptr);
    DiscardRenderResources(context);  // again: nothing more
    ASSERT_EQ(EnsureRenderResources(context), S_OK);
    EXPECT_NE(context.robotPanelBrushes[kInkMark], nullptr);
}

TEST_F(RobotPanelTest, AFailedPanelBrushFailsTheDrawingResources)
{
    context.robotPanel = true;
    factory.brushResults = {S_OK, S_OK, S_OK, S_OK, S_OK, S_OK, E_OUTOFMEMORY};
    EXPECT_EQ(EnsureRenderResources(context), E_OUTOFMEMORY);
    EXPECT_EQ(context.renderTarget, nullptr);
    EXPECT_EQ(context.trackedJointBrush, nullptr);
    for (ID2D1SolidColorBrush* brush : context.robotPanelBrushes)
        EXPECT_EQ(brush, nullptr);
    for (const auto& brush : Target()->brushes)
        EXPECT_EQ(brush->refs, 0);
}

TEST_F(RobotPanelTest, DrawnAfterThePeopleWhoseCallsStayAsTheyWere)
{
    AppContext plain;
    Prepare(plain);
    DrawFrame(plain, PersonFrame());
    const std::vector<DrawCall> without = Target()->calls;
    ASSERT_EQ(Target()->brushes.size(), 4u);
    DiscardRenderResources(plain);
    context.robotPanel = true;
    DrawFrame(PersonFrame());
    const std::vector<DrawCall>& with = Target()->calls;

    // Every call of the people's, in order, then the panel's, then EndDraw.
    ASSERT_GT(with.size(), without.size());
    for (size_t k = 0; k + 1 < without.size(); ++k) {
        EXPECT_EQ(with[k].kind, without[k].kind) << k;
        EXPECT_EQ(with[k].point0.x, without[k].point0.x) << k;
        EXPECT_EQ(with[k].point1.y, without[k].point1.y) << k;
        EXPECT_EQ(with[k].width, without[k].width) << k;
    }
    const DrawCall& fill = with[without.size() - 1];
    EXPECT_EQ(fill.kind, DrawCall::Fill);
    EXPECT_EQ(fill.brush, context.robotPanelBrushes[kInkBackground]);
    EXPECT_EQ(fill.rect.left, 240.0f);
    EXPECT_EQ(fill.rect.top, 0.0f);
    EXPECT_EQ(fill.rect.right, 320.0f);
    EXPECT_EQ(fill.rect.bottom, 120.0f);
    EXPECT_EQ(with.back().kind, DrawCall::EndDraw);

    // The arms straight out, in their colours; the person's slot named.
    ASSERT_EQ(PanelCalls(DrawCall::Line, kInkRightArm).size(), 2u);
    ASSERT_EQ(PanelCalls(DrawCall::Line, kInkLeftArm).size(), 2u);
    for (const DrawCall& line : PanelCalls(DrawCall::Line, kInkRightArm)) {
        EXPECT_LT(line.point1.x, line.point0.x);
        EXPECT_NEAR(line.point1.y, line.point0.y, 0.5f);
    }
    std::vector<std::wstring> texts;
    for (const DrawCall& call : Target()->CallsOf(DrawCall::Text)) {
        EXPECT_TRUE(call.formatGiven);
        texts.push_back(call.text);
    }
    EXPECT_EQ(texts, (std::vector<std::wstring>{L"R", L"L", L"slot 1's frame"}));
}

TEST_F(RobotPanelTest, TheFrameTheRobotGotAfterTheFitAndTheLimits)
{
    context.robotPanel = true;
    // Channel 16 held at 20 degrees of abduction, channel 19 inverted.
    context.servoFit.channels[16 - 1].min = 700;
    context.servoFit.channels[19 - 1].invert = true;
    NoteSensorFrameArrival(context);
    DrawFrame(PersonFrame());
    const RobotPanelState& state = context.robotPanelState;
    ASSERT_TRUE(state.given);
    EXPECT_EQ(state.trackingId, 7u);
    EXPECT_EQ(state.slot, 1);
    EXPECT_EQ(ServoFrameWord(state.frame, 16), 700);
    ASSERT_EQ(PanelCalls(DrawCall::Ellipse, kInkMark).size(), 1u);
    const std::vector<DrawCall> right = PanelCalls(DrawCall::Line, kInkRightArm);
    const std::vector<DrawCall> left = PanelCalls(DrawCall::Line, kInkLeftArm);
    ASSERT_EQ(right.size(), 2u);
    ASSERT_EQ(left.size(), 2u);
    // The right upper arm 70 degrees below level, the left still level.
    const double degrees = std::atan2(right[0].point1.y - right[0].point0.y, right[0].point0.x - right[0].point1.x) *
                           180.0 / 3.141592653589793;
    EXPECT_NEAR(degrees, 70.0, 0.5);
    EXPECT_NEAR(left[0].point1.y, left[0].point0.y, 0.5f);

    // The delivery is timed, and the status line tells of it.
    EXPECT_EQ(context.robotDeliveries.count, 1);
    ShowRobotServed(context);
    wchar_t status[128] = {};
    GetWindowTextW(statusLine, status, 128);
    EXPECT_EQ(std::wstring(status).find(L"Robot: 1 frame/s, "), 0u) << std::wstring(status);
    EXPECT_NE(std::wstring(status).find(L" ms after the sensor"), std::wstring::npos) << std::wstring(status);

    // Nobody in the next frame: the robot keeps that frame, and the line says so.
    SkeletonFrame empty;
    std::memset(&empty, 0, sizeof empty);
    Target()->calls.clear();
    DrawFrame(empty);
    EXPECT_EQ(PanelCalls(DrawCall::Line, kInkRightArm).size(), 2u);
    ASSERT_FALSE(Target()->CallsOf(DrawCall::Text).empty());
    EXPECT_EQ(Target()->CallsOf(DrawCall::Text).back().text, L"no one in view");
}

TEST_F(RobotPanelTest, ArmsRaisedForwardWithoutTheSolverAreGatedAndGrey)
{
    context.robotPanel = true;
    context.pose.solveArms = false;
    SkeletonFrame frame = PersonFrame();
    // The right elbow brought forward 60 degrees above hanging: the gate
    // closes; the left arm hangs, its gate open.
    SkeletonData& body = frame.skeletons[1];
    body.jointPositions[ElbowLeft] = {-0.2f, 0.05f, 2.0f, 1.0f};
    body.jointPositions[WristLeft] = {-0.2f, -0.25f, 2.0f, 1.0f};
    body.jointPositions[ElbowRight] = {0.2f, 0.35f - 0.15f, 2.0f - 0.26f, 1.0f};
    body.jointPositions[WristRight] = {0.2f, 0.35f - 0.3f, 2.0f - 0.52f, 1.0f};
    DrawFrame(frame);
    EXPECT_FALSE(context.robotPanelState.gates.rightOpen);
    EXPECT_TRUE(PanelCalls(DrawCall::Line, kInkRightArm).empty());
    EXPECT_EQ(PanelCalls(DrawCall::Line, kInkGatedArm).size(), 2u);
    EXPECT_EQ(PanelCalls(DrawCall::Line, kInkLeftArm).size(), 2u);
}

TEST_F(RobotPanelTest, WithoutTheSettingNothingOfThePanel)
{
    DrawFrame(PersonFrame());
    EXPECT_TRUE(Target()->CallsOf(DrawCall::Fill).empty());
    EXPECT_TRUE(Target()->CallsOf(DrawCall::Text).empty());
    EXPECT_FALSE(context.robotPanelState.given);
    EXPECT_EQ(context.robotDeliveries.count, 0);
    EXPECT_EQ(context.frameArrivalUs, 0u);
    EXPECT_EQ(context.writeFactory, nullptr);
}

TEST_F(RobotPanelTest, TheRestFramesAreShownAndTheRobotAtRestIsSaid)
{
    context.robotPanel = true;
    context.motion.enabled = true;
    context.motion.restAfter = 0.1;
    context.motion.maxSpeed = 300.0;  // at rest within a second
    DrawFrame(PersonFrame());
    ASSERT_TRUE(context.robotPanelState.given);
    const auto peoplesLines = [&]() {
        std::vector<DrawCall> lines;
        for (const DrawCall& line : Target()->CallsOf(DrawCall::Line))
            if (line.brush == context.trackedBoneBrush || line.brush == context.inferredBoneBrush)
                lines.push_back(line);
        return lines;
    };
    const std::vector<DrawCall> drawn = peoplesLines();
    ASSERT_FALSE(drawn.empty());

    // The sensor's frames stop: a frame of the rest timer draws the view
    // again, the person as last drawn (drawn, not measured: nothing more is
    // delivered), the panel with the rest frame just delivered and nobody in
    // view.
    const ServoFrame delivered = context.robotPanelState.frame;
    Target()->calls.clear();
    ASSERT_EQ(PoseTimerFrame(context, 110000), RestDelivery::Delivered);
    const ServoFrame rest = context.robotPanelState.frame;
    EXPECT_NE(std::memcmp(rest.bytes, delivered.bytes, sizeof rest.bytes), 0);
    RedrawRobotPanel(context);
    EXPECT_EQ(Target()->CallsOf(DrawCall::Clear).size(), 1u);
    const std::vector<DrawCall> redrawn = peoplesLines();
    ASSERT_EQ(redrawn.size(), drawn.size());
    for (size_t k = 0; k < drawn.size(); ++k) {
        EXPECT_EQ(redrawn[k].point0.x, drawn[k].point0.x) << k;
        EXPECT_EQ(redrawn[k].point1.y, drawn[k].point1.y) << k;
    }
    EXPECT_EQ(std::memcmp(context.robotPanelState.frame.bytes, rest.bytes, sizeof rest.bytes), 0);
    EXPECT_EQ(PanelCalls(DrawCall::Line, kInkRightArm).size(), 2u);
    ASSERT_FALSE(Target()->CallsOf(DrawCall::Text).empty());
    EXPECT_EQ(Target()->CallsOf(DrawCall::Text).back().text, L"no one in view");
    EXPECT_EQ(Target()->CallsOf(DrawCall::EndDraw).size(), 1u);

    // Sensor frames without anybody bring the robot the rest of the way; at
    // rest the panel shows the template and says so.
    SkeletonFrame empty;
    std::memset(&empty, 0, sizeof empty);
    for (int k = 0; k < 60 && CurrentRestPhase(context.motionState) != RestPhase::AtRest; ++k)
        DrawFrame(empty);
    ASSERT_EQ(CurrentRestPhase(context.motionState), RestPhase::AtRest);
    const ServoFrame atRest = ServoTemplateFrame(false, context.servoSpeed);
    EXPECT_EQ(std::memcmp(context.robotPanelState.frame.bytes, atRest.bytes, sizeof atRest.bytes), 0);
    Target()->calls.clear();
    DrawFrame(empty);
    ASSERT_FALSE(Target()->CallsOf(DrawCall::Text).empty());
    EXPECT_EQ(Target()->CallsOf(DrawCall::Text).back().text, L"at rest");
}

}  // namespace
