// dantrel-genrec's routine: what the frames show, that the same options
// give the same bytes on every platform, and its options.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pose/body_frame.h"
#include "sensor/recording.h"
#include "tools/genrec/genrec.h"

namespace {

constexpr double kPi = 3.141592653589793;

GenrecOptions Defaults(bool seated = false)
{
    GenrecOptions options;
    options.output = "x.rec";
    options.seated = seated;
    return options;
}

double Distance(const Vector4& a, const Vector4& b)
{
    double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Angle in degrees between a limb (from -> to) and straight down.
double AngleFromDown(const Vector4& from, const Vector4& to)
{
    double dx = to.x - from.x, dy = to.y - from.y, dz = to.z - from.z;
    double length = std::sqrt(dx * dx + dy * dy + dz * dz);
    return std::acos(-dy / length) * 180.0 / kPi;
}

const SkeletonFrame& At(const std::vector<SkeletonFrame>& frames, double seconds)
{
    return frames[static_cast<size_t>(seconds * 30.0)];
}

uint64_t Fnv1a(const void* data, size_t size)
{
    const unsigned char* p = static_cast<const unsigned char*>(data);
    uint64_t hash = 14695981039346656037ull;
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ p[i]) * 1099511628211ull;
    return hash;
}

TEST(Genrec, PortableSineIsCloseToTheLibrarySine)
{
    for (double x = -20.0; x <= 20.0; x += 0.0137) {
        EXPECT_NEAR(PortableSin(x), std::sin(x), 1e-13) << x;
        EXPECT_NEAR(PortableCos(x), std::cos(x), 1e-13) << x;
    }
}

// A change to the routine changes these figures on purpose: regenerate them
// from the failure message. They are the same natively and under Wine,
// which is what makes the demo recording the same in both builds.
TEST(Genrec, SameBytesOnEveryPlatform)
{
    std::vector<SkeletonFrame> standing = GenerateFrames(Defaults());
    std::vector<SkeletonFrame> seated = GenerateFrames(Defaults(true));
    EXPECT_EQ(Fnv1a(standing.data(), standing.size() * sizeof(SkeletonFrame)), 0x1269da382bf5d06cull);
    EXPECT_EQ(Fnv1a(seated.data(), seated.size() * sizeof(SkeletonFrame)), 0xe3c056f294dd4097ull);
}

TEST(Genrec, FramesAreNumberedAndTimed)
{
    std::vector<SkeletonFrame> frames = GenerateFrames(Defaults());
    ASSERT_EQ(frames.size(), static_cast<size_t>(RoutineSeconds(false) * 30.0));
    ASSERT_EQ(frames.size(), 720u);
    for (size_t k : {size_t{0}, size_t{1}, size_t{2}, size_t{719}}) {
        EXPECT_EQ(FrameHeaderNumber(frames[k]), k);
        EXPECT_EQ(FrameHeaderTimestampMs(frames[k]), static_cast<uint64_t>(k * 1000.0 / 30.0 + 0.5));
    }
    // The sensor runtime's layout: 64-bit time at 0, number at 8, no flags,
    // a level sensor 0.85 m above the floor.
    const uint8_t second[16] = {33, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(frames[1].header, second, sizeof second));
    FrameHeader header = ReadFrameHeader(frames[719]);
    EXPECT_EQ(header.timestampMs, 23967u);
    EXPECT_EQ(header.flags, 0u);
    EXPECT_EQ(header.floorClipPlane.y, 1.0f);
    EXPECT_EQ(header.floorClipPlane.w, 0.85f);
    EXPECT_EQ(header.normalToGravity.x, 0.0f);
    EXPECT_EQ(header.normalToGravity.y, 1.0f);
    EXPECT_EQ(header.normalToGravity.z, 0.0f);

    GenrecOptions longer = Defaults();
    longer.seconds = 30.0;
    longer.fps = 15.0;
    std::vector<SkeletonFrame> repeated = GenerateFrames(longer);
    ASSERT_EQ(repeated.size(), 450u);
    // 24 s into the run the routine starts again: nobody in view.
    EXPECT_EQ(repeated[24 * 15 + 1].skeletons[0].trackingState, SkeletonNotTracked);
    EXPECT_EQ(0, std::memcmp(&repeated[24 * 15 + 40].skeletons, &repeated[40].skeletons, sizeof repeated[40].skeletons));
}

TEST(Genrec, StandingRoutineShowsWhatItDescribes)
{
    std::vector<SkeletonFrame> frames = GenerateFrames(Defaults());
    auto state = [&](double t, int slot) { return At(frames, t).skeletons[slot].trackingState; };

    // Nobody, then the person appears as PositionOnly, then Tracked in slot 0.
    for (int slot = 0; slot < SkeletonSlotCount; ++slot) {
        EXPECT_EQ(state(0.5, slot), SkeletonNotTracked);
        EXPECT_EQ(state(23.5, slot), SkeletonNotTracked);
    }
    EXPECT_EQ(state(1.2, 0), PositionOnly);
    EXPECT_EQ(state(2.0, 0), SkeletonTracked);
    EXPECT_EQ(state(22.5, 0), PositionOnly);
    // The second person in slot 2: PositionOnly first, then Tracked.
    EXPECT_EQ(state(11.0, 2), SkeletonNotTracked);
    EXPECT_EQ(state(13.0, 2), PositionOnly);
    EXPECT_EQ(state(15.0, 2), SkeletonTracked);
    EXPECT_EQ(state(21.5, 2), SkeletonNotTracked);
    for (int slot : {1, 3, 4, 5})
        for (double t = 0.0; t < 24.0; t += 0.5)
            EXPECT_EQ(state(t, slot), SkeletonNotTracked);

    const SkeletonData& neutral = At(frames, 2.0).skeletons[0];
    // About 2 to 2.5 m away, and the whole body inside the depth image.
    EXPECT_GT(neutral.position.z, 2.0f);
    EXPECT_LT(neutral.position.z, 2.5f);
    for (int j = 0; j < JointCount; ++j) {
        DepthImagePoint p = SkeletonToDepthImage(neutral.jointPositions[j]);
        EXPECT_TRUE(p.column >= 0 && p.column < 320 && p.row >= 0 && p.row < 240) << "joint " << j;
        EXPECT_EQ(neutral.jointStates[j], JointTracked);
        EXPECT_EQ(neutral.jointPositions[j].w, 1.0f);
    }
    // Realistic proportions: head to feet about 1.55 m for 1.75 m, right on +x.
    double tall = neutral.jointPositions[Head].y - neutral.jointPositions[FootLeft].y;
    EXPECT_GT(tall, 1.45);
    EXPECT_LT(tall, 1.65);
    EXPECT_GT(neutral.jointPositions[ShoulderRight].x, neutral.jointPositions[ShoulderLeft].x);
    EXPECT_NEAR(Distance(neutral.jointPositions[ShoulderLeft], neutral.jointPositions[ElbowLeft]), 0.28, 1e-5);

    // Arms sideways past 45 degrees, in the frontal plane.
    const SkeletonData& sideways = At(frames, 4.0).skeletons[0];
    EXPECT_GT(AngleFromDown(sideways.jointPositions[ShoulderRight], sideways.jointPositions[ElbowRight]), 95.0);
    EXPECT_GT(AngleFromDown(sideways.jointPositions[ShoulderLeft], sideways.jointPositions[ElbowLeft]), 95.0);
    EXPECT_GT(sideways.jointPositions[ElbowRight].x, sideways.jointPositions[ShoulderRight].x + 0.25f);
    // Arms towards the sensor past 45 degrees: the elbows come closer to it.
    const SkeletonData& forward = At(frames, 7.0).skeletons[0];
    EXPECT_GT(AngleFromDown(forward.jointPositions[ShoulderLeft], forward.jointPositions[ElbowLeft]), 95.0);
    EXPECT_LT(forward.jointPositions[ElbowLeft].z, forward.jointPositions[ShoulderLeft].z - 0.25f);
    EXPECT_EQ(forward.jointStates[HandLeft], Inferred);
    // Elbows bent: the forearm at about 90 degrees to the upper arm.
    const SkeletonData& bent = At(frames, 10.0).skeletons[0];
    Vector4 s = bent.jointPositions[ShoulderRight], e = bent.jointPositions[ElbowRight], w = bent.jointPositions[WristRight];
    double dot = (e.x - s.x) * (w.x - e.x) + (e.y - s.y) * (w.y - e.y) + (e.z - s.z) * (w.z - e.z);
    EXPECT_NEAR(std::acos(dot / (Distance(s, e) * Distance(e, w))) * 180.0 / kPi, 90.0, 1.0);
    // Head tilted: off the vertical through the shoulder centre.
    const SkeletonData& tilted = At(frames, 11.75).skeletons[0];
    EXPECT_LT(tilted.jointPositions[Head].x, tilted.jointPositions[ShoulderCenter].x - 0.05f);
    // Shoulders turned: one shoulder nearer the sensor than the other.
    const SkeletonData& turned = At(frames, 14.25).skeletons[0];
    EXPECT_GT(std::fabs(turned.jointPositions[ShoulderLeft].z - turned.jointPositions[ShoulderRight].z), 0.18f);
    // Left thigh raised towards the sensor, its foot Inferred.
    const SkeletonData& thigh = At(frames, 17.5).skeletons[0];
    EXPECT_GT(AngleFromDown(thigh.jointPositions[HipLeft], thigh.jointPositions[KneeLeft]), 60.0);
    EXPECT_EQ(thigh.jointStates[FootLeft], Inferred);
    EXPECT_EQ(thigh.jointStates[FootRight], JointTracked);
    // A leg out of view.
    const SkeletonData& out = At(frames, 21.0).skeletons[0];
    EXPECT_EQ(out.jointStates[FootRight], JointNotTracked);
    EXPECT_EQ(out.jointStates[KneeRight], Inferred);

    // A PositionOnly body has a position and no joints.
    const SkeletonData& only = At(frames, 13.0).skeletons[2];
    EXPECT_GT(only.position.z, 3.0f);
    for (int j = 0; j < JointCount; ++j)
        EXPECT_EQ(only.jointStates[j], JointNotTracked);
}

TEST(Genrec, SeatedVariantTracksTheUpperBodyOnly)
{
    std::vector<SkeletonFrame> frames = GenerateFrames(Defaults(true));
    EXPECT_EQ(frames.size(), static_cast<size_t>(RoutineSeconds(true) * 30.0 + 0.5));
    const SkeletonData& body = At(frames, 2.0).skeletons[0];
    ASSERT_EQ(body.trackingState, SkeletonTracked);
    for (int j : {HipCenter, Spine, HipLeft, KneeLeft, AnkleLeft, FootLeft, HipRight, KneeRight, AnkleRight, FootRight})
        EXPECT_EQ(body.jointStates[j], JointNotTracked) << j;
    for (int j : {ShoulderCenter, Head, ShoulderLeft, ElbowLeft, WristLeft, HandLeft, ShoulderRight, HandRight})
        EXPECT_EQ(body.jointStates[j], JointTracked) << j;
    // Sitting: the knees are in front of the hips at their height.
    EXPECT_LT(body.jointPositions[KneeLeft].z, body.jointPositions[HipLeft].z - 0.35f);
    EXPECT_NEAR(body.jointPositions[KneeLeft].y, body.jointPositions[HipLeft].y, 1e-5);
    EXPECT_EQ(At(frames, 15.0).skeletons[2].trackingState, SkeletonTracked);
}

TEST(Genrec, SlotFramesHoldTheGivenStates)
{
    GenrecOptions options = Defaults();
    options.slots = {1, 2, 0, 2, 0, 7};
    options.frames = 3;
    std::vector<SkeletonFrame> frames = GenerateFrames(options);
    ASSERT_EQ(frames.size(), 3u);
    for (int slot = 0; slot < SkeletonSlotCount; ++slot)
        EXPECT_EQ(frames[2].skeletons[slot].trackingState, options.slots[static_cast<size_t>(slot)]);
    EXPECT_EQ(FrameHeaderNumber(frames[2]), 2u);
    EXPECT_NE(frames[0].skeletons[0].position.z, 0.0f);
    EXPECT_EQ(frames[0].skeletons[0].jointPositions[Head].z, 0.0f) << "PositionOnly has no joints";
    EXPECT_NE(frames[0].skeletons[1].jointPositions[Head].z, 0.0f);
    EXPECT_NE(frames[0].skeletons[5].jointPositions[Head].z, 0.0f) << "an unknown state still carries a body";
    SkeletonData empty;
    std::memset(&empty, 0, sizeof empty);
    EXPECT_EQ(0, std::memcmp(&frames[0].skeletons[2], &empty, sizeof empty));
    // Bodies stand apart.
    EXPECT_GT(frames[0].skeletons[3].position.x, frames[0].skeletons[1].position.x + 0.5f);
}

TEST(Genrec, Arguments)
{
    struct Case {
        std::vector<const char*> args;
        const char* error;  // null: accepted
    };
    const Case cases[] = {
        {{"-o", "a.rec"}, nullptr},
        {{"--output", "a.rec", "--seated", "--fps", "15", "--seconds", "2.5", "--distance", "2", "--height", "1.6",
          "--one-person"},
         nullptr},
        {{"-o", "a.rec", "--slots", "1,2,0,2,0,0", "--frames", "4"}, nullptr},
        {{"-o", "a.rec", "--slots", "0,0,0,0,0,0x80000000"}, nullptr},
        {{"--describe"}, nullptr},
        {{"--help"}, nullptr},
        {{}, "no --output file"},
        {{"-o"}, "-o needs a value"},
        {{"-o", "a.rec", "--fps", "0"}, "--fps '0' is out of range"},
        {{"-o", "a.rec", "--fps", "abc"}, "--fps 'abc' is out of range"},
        {{"-o", "a.rec", "--distance", "9"}, "--distance '9' is out of range"},
        {{"-o", "a.rec", "--height", "0.5"}, "--height '0.5' is out of range"},
        {{"-o", "a.rec", "--slots", "1,2,0"}, "--slots '1,2,0' must be six comma-separated numbers"},
        {{"-o", "a.rec", "--slots", "1,2,0,2,0,x"}, "--slots '1,2,0,2,0,x' must be six comma-separated numbers"},
        {{"-o", "a.rec", "--frames", "2"}, "--frames goes with --slots"},
        {{"-o", "a.rec", "--arms", "--seated"}, "--arms scenes are standing: leave out --seated"},
        {{"-o", "a.rec", "--arms", "--slots", "1,0,0,0,0,0"}, "--arms and --slots are two kinds of recording: give one of them"},
        {{"-o", "a.rec", "--slots", "1,0,0,0,0,0", "--frames", "3", "--arms"},
         "--arms and --slots are two kinds of recording: give one of them"},
        {{"-o", "a.rec", "--slots", "1,2,0,2,0,0", "--frames", "1.5"}, "--frames '1.5' must be a whole number from 1"},
        {{"-o", "a.rec", "--turn", "-45", "--offset", "0.8", "--tilt", "-15"}, nullptr},
        {{"-o", "a.rec", "--turn", "90", "--offset", "-2", "--tilt", "30"}, nullptr},
        {{"-o", "a.rec", "--turn", "91"}, "--turn '91' is out of range"},
        {{"-o", "a.rec", "--offset", "2.5"}, "--offset '2.5' is out of range"},
        {{"-o", "a.rec", "--tilt", "-31"}, "--tilt '-31' is out of range"},
        {{"-o", "a.rec", "--tilt"}, "--tilt needs a value"},
        {{"-o", "a.rec", "--loud"}, "unknown option '--loud'"},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv = {"dantrel-genrec"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        GenrecOptions options;
        std::string error;
        bool ok = ParseGenrecArguments(static_cast<int>(argv.size()), argv.data(), &options, &error);
        if (c.error) {
            EXPECT_FALSE(ok) << c.error;
            EXPECT_EQ(error, c.error);
        } else {
            EXPECT_TRUE(ok) << error;
        }
    }
    GenrecOptions options;
    std::string error;
    const char* argv[] = {"g", "-o", "a.rec", "--slots", "0,0,0,0,0,0x80000000", "--seated"};
    ASSERT_TRUE(ParseGenrecArguments(6, argv, &options, &error));
    EXPECT_EQ(options.slots[5], INT32_MIN);
    EXPECT_TRUE(options.seated);
    EXPECT_EQ(options.output, "a.rec");
}

constexpr double kDegree = 3.14159265358979323846 / 180.0;

// A scene turned, off centre and seen by a tilted sensor: the same person
// moving the same way, the floor plane in every header, and in the body
// frame the same angles as the scene seen square.
TEST(Genrec, PlacedSceneIsTheSamePostureSeenElsewhere)
{
    GenrecOptions placed = Defaults();
    placed.turn = 30.0;
    placed.offset = 0.5;
    placed.tilt = -12.0;
    const std::vector<SkeletonFrame> square = GenerateFrames(Defaults());
    const std::vector<SkeletonFrame> moved = GenerateFrames(placed);
    ASSERT_EQ(moved.size(), square.size());
    const FrameHeader header = ReadFrameHeader(moved[100]);
    EXPECT_EQ(header.floorClipPlane.x, 0.0f);
    EXPECT_FLOAT_EQ(header.floorClipPlane.y, static_cast<float>(std::cos(12.0 * kDegree)));
    EXPECT_FLOAT_EQ(header.floorClipPlane.z, static_cast<float>(-std::sin(12.0 * kDegree)));
    EXPECT_EQ(header.floorClipPlane.w, 0.85f);
    EXPECT_EQ(header.normalToGravity.z, header.floorClipPlane.z);

    PoseSettings bodyFrame;
    bodyFrame.bodyFrame = true;
    int compared = 0;
    for (size_t k = 0; k < square.size(); k += 7) {
        for (int slot = 0; slot < SkeletonSlotCount; ++slot) {
            const SkeletonData& a = square[k].skeletons[slot];
            const SkeletonData& b = moved[k].skeletons[slot];
            ASSERT_EQ(a.trackingState, b.trackingState) << "frame " << k;
            if (a.trackingState != SkeletonTracked)
                continue;
            // The hip centre was moved; the turn is about it.
            EXPECT_NEAR(b.jointPositions[HipCenter].x, a.jointPositions[HipCenter].x + 0.5f, 1e-5) << "frame " << k;
            PoseAngles expected = {};
            PoseAngles got = {};
            MeasureBodyPose(bodyFrame, a.jointPositions, ReadFrameHeader(square[k]).floorClipPlane, 768, 576, false,
                            &expected);
            MeasureBodyPose(bodyFrame, b.jointPositions, header.floorClipPlane, 768, 576, false, &got);
            // Modulo a turn: an arm hanging exactly straight in the routine
            // sits on the arc tangent's cut, where rounding picks the side.
            // An arm held straight out sideways has no pitch to measure: its
            // y-z part is below the coordinates' rounding.
            auto pitchless = [&](JointIndex shoulder, JointIndex elbow) {
                return std::hypot(a.jointPositions[elbow].y - a.jointPositions[shoulder].y,
                                  a.jointPositions[elbow].z - a.jointPositions[shoulder].z) < 0.02;
            };
            if (pitchless(ShoulderRight, ElbowRight))
                got.channel[rightUpperArmPitch] = expected.channel[rightUpperArmPitch];
            if (pitchless(ShoulderLeft, ElbowLeft))
                got.channel[leftUpperArmPitch] = expected.channel[leftUpperArmPitch];
            for (int i = 0; i < kServoChannelCount; ++i) {
                double turn = 2.0 * 3.14159265358979323846;
                double apart = std::remainder(static_cast<double>(got.channel[i]) - expected.channel[i], turn);
                EXPECT_NEAR(apart, 0.0, 2e-4) << "frame " << k << " entry " << i;
            }
            ++compared;
        }
    }
    EXPECT_GT(compared, 50);
}

TEST(Genrec, PhasesCoverTheRoutine)
{
    for (bool seated : {false, true}) {
        std::vector<RoutinePhase> phases = RoutinePhases(seated);
        ASSERT_FALSE(phases.empty());
        EXPECT_EQ(phases.front().start, 0.0);
        EXPECT_EQ(phases.back().end, RoutineSeconds(seated));
        for (size_t i = 1; i < phases.size(); ++i)
            EXPECT_LE(phases[i - 1].start, phases[i].start);
    }
}

}  // namespace
