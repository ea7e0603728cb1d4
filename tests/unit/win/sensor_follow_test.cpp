// The frame cycle following one operator ("[KINECT] FOLLOW=1"): the real
// ProcessSkeletonFrame over a fake sensor that hands out the frames of a
// table, the view on the Direct2D test doubles (view_fake_d2d.h), and
// "SERVO.LOG" written into a folder of the test's own.
//
// The view control and status line are message-only windows, as in the
// view's own tests.
#include <windows.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sensor/sensor_session.h"
#include "sensor/session_recorder.h"
#include "tests/unit/win/view_fake_d2d.h"
#include "tools/replay/replay.h"
#include "view/skeleton_view.h"

namespace fs = std::filesystem;

namespace {

using fake_d2d::DrawCall;
using fake_d2d::FakeFactory;
using fake_d2d::FakeRenderTarget;

constexpr int kViewWidth = 320;
constexpr int kViewHeight = 240;
const HRESULT kRecreateTarget = static_cast<HRESULT>(D2DERR_RECREATE_TARGET);

// A sensor whose next skeleton frame is whatever the test put in `next`.
struct FakeSensor {
    SensorInterface base;
    SkeletonFrame next;
};

HRESULT __stdcall FakeGetNextSkeletonFrame(SensorInterface* self, DWORD, SkeletonFrame* frame)
{
    *frame = reinterpret_cast<FakeSensor*>(self)->next;
    return S_OK;
}

HRESULT __stdcall FakeSmoothSkeletonFrame(SensorInterface*, SkeletonFrame*, const void*)
{
    return S_OK;
}

SensorInterfaceVtbl MakeFakeVtbl()
{
    SensorInterfaceVtbl vtbl = {};
    vtbl.GetNextSkeletonFrame = FakeGetNextSkeletonFrame;
    vtbl.SmoothSkeletonFrame = FakeSmoothSkeletonFrame;
    return vtbl;
}
const SensorInterfaceVtbl kFakeVtbl = MakeFakeVtbl();

// A person at depth z, shifted sideways by x; `pose` bends the right arm so
// that every person gives a servo frame of its own.
SkeletonData Person(uint32_t id, float x, float z, float pose)
{
    SkeletonData body;
    std::memset(&body, 0, sizeof body);
    body.trackingState = SkeletonTracked;
    body.trackingId = id;
    body.position = {x, 0.0f, z, 1.0f};
    for (int j = 0; j < JointCount; ++j) {
        body.jointPositions[j] = {x - 0.3f + 0.03f * j, 0.6f - 0.07f * j, z, 1.0f};
        body.jointStates[j] = JointTracked;
    }
    body.jointPositions[Head] = {x, 0.7f, z, 1.0f};
    body.jointPositions[ElbowRight] = {x + 0.3f, 0.3f + pose, z - pose, 1.0f};
    return body;
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class FollowCycle : public ::testing::Test {
protected:
    FakeFactory factory;
    FakeSensor sensor = {};
    AppContext context;
    HWND viewControl = nullptr;
    HWND statusLine = nullptr;
    fs::path work;

    void SetUp() override
    {
        viewControl = CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 0, kViewWidth, kViewHeight, HWND_MESSAGE,
                                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(kViewControlId)), nullptr, nullptr);
        statusLine = CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 0, 100, 10, HWND_MESSAGE,
                                     reinterpret_cast<HMENU>(static_cast<INT_PTR>(kStatusControlId)), nullptr, nullptr);
        ASSERT_NE(viewControl, nullptr);
        ASSERT_NE(statusLine, nullptr);
        context.window = GetAncestor(viewControl, GA_PARENT);
        context.d2dFactory = &factory;
        sensor.base.vtbl = &kFakeVtbl;
        context.sensor = &sensor.base;

        static int counter = 0;
        work = fs::temp_directory_path() /
               ("dantrel-follow-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter));
        fs::create_directories(work / "ADDON");
        context.outputType = 0;
        context.servoSpeed = 30;  // as dantrel-replay takes it by default
        std::string directory = work.string() + "\\";
        std::strcpy(context.directory, directory.c_str());
    }

    void TearDown() override
    {
        DiscardRenderResources(context);
        context.sensor = nullptr;
        context.d2dFactory = nullptr;
        DestroyWindow(statusLine);
        DestroyWindow(viewControl);
        std::error_code ignored;
        fs::remove_all(work, ignored);
    }

    // One cycle over this frame; returns the render target's calls of it.
    std::vector<DrawCall> Cycle(const SkeletonFrame& frame)
    {
        sensor.next = frame;
        if (factory.LastTarget())
            factory.LastTarget()->calls.clear();
        ProcessSkeletonFrame(context);
        return factory.LastTarget() ? factory.LastTarget()->calls : std::vector<DrawCall>();
    }

    std::string ServoLog() const { return ReadFile(work / "ADDON" / "SERVO.LOG"); }
};

// What SERVO.LOG holds after the body in this slot was delivered.
std::string ServoFrameOf(const SkeletonFrame& frame, int slot)
{
    ReplayOptions options;
    options.viewWidth = kViewWidth;
    options.viewHeight = kViewHeight;
    for (const ReplayedFrame& replayed : ReplayRecording({frame}, options))
        if (replayed.slot == slot)
            return std::string(reinterpret_cast<const char*>(replayed.servo.bytes), sizeof replayed.servo.bytes);
    ADD_FAILURE() << "no tracked body in slot " << slot;
    return {};
}

// The calls of one tracked body as DrawSkeleton makes them: 19 bones and
// 20 circles of an all-tracked body.
constexpr size_t kBodyCalls = 19 + 20;

bool IsRing(const DrawCall& call)
{
    return call.kind == DrawCall::Ellipse && call.radiusX == 14.0f;
}

TEST_F(FollowCycle, OnlyTheOperatorIsDeliveredEveryBodyIsDrawnAndTheRingPrecedesTheOperator)
{
    context.followOperator = true;
    const SkeletonData a = Person(7, -0.5f, 2.5f, 0.0f);
    const SkeletonData b = Person(9, 0.5f, 3.0f, 0.2f);
    struct Step {
        const char* what;
        int slotA;  // -1: A is not in view
        float zA;
        int slotB;
        float zB;
        int operatorSlot;  // -1: no operator, nothing delivered
    };
    const Step steps[] = {
        {"A nearer: A", 3, 2.5f, 1, 3.0f, 3},
        {"B comes nearer: still A", 3, 2.5f, 1, 1.5f, 3},
        {"A changes slot: still A", 0, 2.5f, 1, 1.5f, 0},
        {"A leaves: B", -1, 0.0f, 1, 1.5f, 1},
        {"A back, nearest: still B", 4, 1.0f, 1, 1.5f, 1},
        {"nobody: nothing delivered", -1, 0.0f, -1, 0.0f, -1},
        {"both back: the nearest", 4, 2.0f, 1, 1.5f, 1},
    };
    std::string lastDelivered;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        SkeletonFrame frame;
        std::memset(&frame, 0, sizeof frame);
        if (step.slotA >= 0) {
            frame.skeletons[step.slotA] = a;
            frame.skeletons[step.slotA].position.z = step.zA;
        }
        if (step.slotB >= 0) {
            frame.skeletons[step.slotB] = b;
            frame.skeletons[step.slotB].position.z = step.zB;
        }
        std::vector<DrawCall> calls = Cycle(frame);
        ASSERT_FALSE(calls.empty());

        // begin, clear, the ring if any, every tracked body in full, end
        int tracked = (step.slotA >= 0) + (step.slotB >= 0);
        size_t rings = step.operatorSlot >= 0 ? 1 : 0;
        ASSERT_EQ(calls.size(), 3 + rings + tracked * kBodyCalls);
        size_t ringIndex = calls.size();
        for (size_t i = 0; i < calls.size(); ++i)
            if (IsRing(calls[i]))
                ringIndex = i;
        if (step.operatorSlot >= 0) {
            // Right before the operator's first bone, round its head.
            int bodiesBefore = step.operatorSlot > std::min(step.slotA, step.slotB) &&
                               std::min(step.slotA, step.slotB) >= 0;
            ASSERT_EQ(ringIndex, 2 + bodiesBefore * kBodyCalls);
            const DrawCall& ring = calls[ringIndex];
            ScreenPoint head = SkeletonToScreen(frame.skeletons[step.operatorSlot].jointPositions[Head], kViewWidth,
                                                kViewHeight);
            EXPECT_EQ(ring.point0.x, head.x);
            EXPECT_EQ(ring.point0.y, head.y);
            EXPECT_EQ(ring.radiusY, 14.0f);
            EXPECT_EQ(ring.width, 2.0f);
            EXPECT_EQ(ring.brush, context.operatorBrush);
            EXPECT_EQ(calls[ringIndex + 1].brush, context.trackedBoneBrush);
            lastDelivered = ServoFrameOf(frame, step.operatorSlot);
        }
        // The operator's frame, or the one before when nobody is tracked.
        EXPECT_EQ(ServoLog(), lastDelivered);
    }
}

TEST_F(FollowCycle, OffDeliversEveryBodyAndDrawsNoRing)
{
    SkeletonFrame frame;
    std::memset(&frame, 0, sizeof frame);
    frame.skeletons[1] = Person(9, 0.5f, 3.0f, 0.2f);
    frame.skeletons[3] = Person(7, -0.5f, 2.5f, 0.0f);  // nearer, in the higher slot
    for (int round = 0; round < 2; ++round) {
        std::vector<DrawCall> calls = Cycle(frame);
        ASSERT_EQ(calls.size(), 3 + 2 * kBodyCalls);
        for (const DrawCall& call : calls)
            EXPECT_FALSE(IsRing(call));
        EXPECT_EQ(ServoLog(), ServoFrameOf(frame, 3));  // the last slot's, as ever
        frame.skeletons[1].position.z = 1.0f;  // nearness changes nothing
    }
    EXPECT_EQ(factory.LastTarget()->brushes.size(), 4u);
    EXPECT_EQ(context.operatorBrush, nullptr);
    EXPECT_FALSE(context.operatorState.held);
}

TEST_F(FollowCycle, TheOperatorBrushIsCreatedAfterTheFourAndReleasedWithThem)
{
    context.followOperator = true;
    ASSERT_EQ(EnsureRenderResources(context), S_OK);
    FakeRenderTarget* target = factory.LastTarget();
    ASSERT_EQ(target->brushes.size(), 5u);
    EXPECT_EQ(context.operatorBrush, target->brushes[4].get());
    EXPECT_EQ(target->brushes[4]->colour.r, 0.0f);
    EXPECT_EQ(target->brushes[4]->colour.g, 0.6f);
    EXPECT_EQ(target->brushes[4]->colour.b, 1.0f);
    EXPECT_EQ(target->brushes[4]->colour.a, 1.0f);
    DiscardRenderResources(context);
    DiscardRenderResources(context);
    EXPECT_EQ(context.operatorBrush, nullptr);
    for (const auto& brush : target->brushes)
        EXPECT_EQ(brush->refs, 0);

    // A lost device gives up the fifth as well; the next frame makes all anew.
    factory.endDrawResult = kRecreateTarget;
    SkeletonFrame frame;
    std::memset(&frame, 0, sizeof frame);
    frame.skeletons[2] = Person(1, 0.0f, 2.0f, 0.0f);
    Cycle(frame);
    FakeRenderTarget* lost = factory.LastTarget();
    EXPECT_EQ(context.operatorBrush, nullptr);
    EXPECT_EQ(context.renderTarget, nullptr);
    for (const auto& brush : lost->brushes)
        EXPECT_EQ(brush->refs, 0);
    factory.endDrawResult = S_OK;
    std::vector<DrawCall> calls = Cycle(frame);
    EXPECT_NE(factory.LastTarget(), lost);
    ASSERT_EQ(calls.size(), 4 + kBodyCalls);
    EXPECT_EQ(calls[2].brush, context.operatorBrush);
    EXPECT_NE(context.operatorBrush, nullptr);
}

TEST_F(FollowCycle, AFailedOperatorBrushGivesUpEverythingAndDeliversNothing)
{
    context.followOperator = true;
    factory.brushResults = {S_OK, S_OK, S_OK, S_OK, E_OUTOFMEMORY};
    SkeletonFrame frame;
    std::memset(&frame, 0, sizeof frame);
    frame.skeletons[0] = Person(1, 0.0f, 2.0f, 0.0f);
    Cycle(frame);
    ASSERT_EQ(factory.targets.size(), 1u);
    FakeRenderTarget* failed = factory.LastTarget();
    EXPECT_EQ(failed->refs, 0);
    EXPECT_TRUE(failed->calls.empty());
    for (const auto& brush : failed->brushes)
        EXPECT_EQ(brush->refs, 0);
    EXPECT_EQ(context.renderTarget, nullptr);
    EXPECT_EQ(context.operatorBrush, nullptr);
    EXPECT_FALSE(fs::exists(work / "ADDON" / "SERVO.LOG"));
    EXPECT_FALSE(context.operatorState.held);  // a dropped frame chooses nobody
}

// With RECORD, a recording holds exactly the frames the run measured and
// delivered: one dropped for want of drawing resources is not in it.
TEST_F(FollowCycle, AFrameDroppedForWantOfDrawingResourcesIsNotRecorded)
{
    const fs::path folder = work / "recordings";
    fs::create_directories(folder);
    std::strcpy(context.recordFolder, (folder.string() + "\\").c_str());
    context.runStartTime.wYear = 2026;
    context.runStartTime.wMonth = 12;
    context.runStartTime.wDay = 22;
    factory.brushResults = {E_OUTOFMEMORY};
    SkeletonFrame dropped;
    std::memset(&dropped, 0, sizeof dropped);
    dropped.skeletons[0] = Person(1, 0.0f, 2.0f, 0.0f);
    Cycle(dropped);
    EXPECT_FALSE(fs::exists(work / "ADDON" / "SERVO.LOG"));
    EXPECT_EQ(fs::directory_iterator(folder), fs::directory_iterator()) << "nothing recorded of the dropped frame";

    factory.brushResults.clear();
    SkeletonFrame drawn = dropped;
    drawn.skeletons[0] = Person(1, 0.1f, 2.0f, 0.2f);
    Cycle(drawn);
    EXPECT_EQ(ServoLog(), ServoFrameOf(drawn, 0));
    CloseSessionRecording(context);
    const std::string recorded = ReadFile(folder / "20261222-000000.skel");
    EXPECT_EQ(recorded, std::string(reinterpret_cast<const char*>(&drawn), sizeof drawn));
}

}  // namespace
