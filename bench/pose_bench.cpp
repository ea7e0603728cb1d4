// One tracked body through the program's per-body work: the projection of
// its 20 joints, the ten pose angles and the servo frame (the delivery is
// left out). Reports nanoseconds per body.
#include <cmath>
#include <vector>

#include <benchmark/benchmark.h>

#include "pose/body_frame.h"
#include "pose/pose_angles.h"
#include "pose/servo_frame.h"
#include "sensor/skeleton.h"

namespace {

// A few hundred postures, so the branches of the mapping are not always
// taken the same way: an upright body about 2.2 m away whose arms, head and
// thighs swing through their ranges.
std::vector<SkeletonData> Bodies()
{
    // Columns: x, y, z offsets in metres from the hip centre.
    const float rest[JointCount][3] = {
        {0.00f, 0.00f, 0.0f},   {0.00f, 0.10f, 0.0f},   {0.00f, 0.45f, 0.0f},   {0.00f, 0.65f, 0.0f},
        {-0.18f, 0.42f, 0.0f},  {-0.18f, 0.12f, 0.0f},  {-0.18f, -0.15f, 0.0f}, {-0.18f, -0.23f, 0.0f},
        {0.18f, 0.42f, 0.0f},   {0.18f, 0.12f, 0.0f},   {0.18f, -0.15f, 0.0f},  {0.18f, -0.23f, 0.0f},
        {-0.10f, -0.05f, 0.0f}, {-0.10f, -0.50f, 0.0f}, {-0.10f, -0.90f, 0.0f}, {-0.10f, -0.95f, -0.1f},
        {0.10f, -0.05f, 0.0f},  {0.10f, -0.50f, 0.0f},  {0.10f, -0.90f, 0.0f},  {0.10f, -0.95f, -0.1f},
    };
    std::vector<SkeletonData> bodies(256);
    for (size_t n = 0; n < bodies.size(); ++n) {
        double t = 0.1 * static_cast<double>(n);
        SkeletonData& body = bodies[n];
        body = SkeletonData{};
        body.trackingState = SkeletonTracked;
        for (int j = 0; j < JointCount; ++j) {
            float swing = (j >= ElbowLeft && j <= HandLeft) || (j >= ElbowRight && j <= HandRight)
                              ? static_cast<float>(0.3 * std::sin(t + j))
                              : 0.0f;
            body.jointPositions[j] = {rest[j][0] + swing, rest[j][1] + 0.5f * swing,
                                      2.2f + rest[j][2] - swing, 1.0f};
            body.jointStates[j] = JointTracked;
        }
    }
    return bodies;
}

void TrackedBody(benchmark::State& state)
{
    const std::vector<SkeletonData> bodies = Bodies();
    const bool seated = state.range(0) != 0;
    PoseAngles angles = {};
    ScreenPoint points[JointCount];
    size_t n = 0;
    for (auto _ : state) {
        const SkeletonData& body = bodies[n++ % bodies.size()];
        for (int j = 0; j < JointCount; ++j)
            points[j] = SkeletonToScreen(body.jointPositions[j], 768, 576);
        MeasurePoseAngles(points, body.jointPositions, seated, &angles);
        ServoFrame frame = MakeServoFrame(angles, seated, 30);
        benchmark::DoNotOptimize(frame);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(seated ? "ns per body, seated" : "ns per body, standing");
}

// The same bodies through the one measuring step of the program, in the
// view (as above) and in the body frame ([POSE] BODY_FRAME=1, levelled by a
// tilted floor plane), side by side.
void MeasuredBody(benchmark::State& state)
{
    const std::vector<SkeletonData> bodies = Bodies();
    PoseSettings pose;
    pose.bodyFrame = state.range(0) != 0;
    const Vector4 floor = {0.0f, 0.9659258f, -0.2588190f, 0.85f};
    PoseAngles angles = {};
    size_t n = 0;
    for (auto _ : state) {
        const SkeletonData& body = bodies[n++ % bodies.size()];
        MeasureBodyPose(pose, body.jointPositions, floor, 768, 576, false, &angles);
        ServoFrame frame = MakeServoFrame(angles, false, 30);
        benchmark::DoNotOptimize(frame);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(pose.bodyFrame ? "ns per body, body frame" : "ns per body, the view");
}

}  // namespace

BENCHMARK(TrackedBody)->Arg(0)->Arg(1);
BENCHMARK(MeasuredBody)->Arg(0)->Arg(1);

BENCHMARK_MAIN();
