// dantrel-replay's options and its run over recordings: one servo frame per
// Tracked body, in frame then slot order, through the program's own mapping.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pose/servo_channels.h"
#include "sensor/recording.h"
#include "tools/replay/replay.h"

namespace {

// Takes the arguments by value, so the program name can be put in front without changing the
// caller's list. The parser then sees what main() would get: for {"walk.rec"} a count of 2, with
// the recording at index 1. The vector has no null pointer after its last entry, so the parser
// must stop at the count.
bool Parse(std::vector<const char*> args, ReplayOptions* options, std::string* error)
{
    args.insert(args.begin(), "dantrel-replay");
    return ParseReplayArguments(static_cast<int>(args.size()), args.data(), options, error);
}

// Pins what a bare recording name gives. Later tests lean on these values: wherever a test leaves
// speed and view alone, it passes 30, 768 and 576 by hand to build its expected frame.
TEST(ParseReplayArguments, Defaults)
{
    ReplayOptions options;
    std::string error;
    ASSERT_TRUE(Parse({"walk.rec"}, &options, &error)) << error;
    EXPECT_FALSE(options.seated);
    EXPECT_FALSE(options.csv);
    EXPECT_FALSE(options.follow);
    EXPECT_EQ(options.servoSpeed, 30);
    EXPECT_EQ(options.viewWidth, 768);
    EXPECT_EQ(options.viewHeight, 576);
    EXPECT_EQ(options.recording, "walk.rec");
}

TEST(ParseReplayArguments, OptionsInAnyOrder)
{
    ReplayOptions options;
    std::string error;
    // The recording stands between options on purpose: a name is taken wherever it appears, and
    // the values after --view and --speed must not be mistaken for it.
    ASSERT_TRUE(Parse({"--csv", "a.rec", "--view", "641x481", "--follow", "--seated", "--speed", "300"}, &options,
                      &error))
        << error;
    EXPECT_TRUE(options.seated);
    EXPECT_TRUE(options.csv);
    EXPECT_TRUE(options.follow);
    EXPECT_EQ(options.servoSpeed, 300);
    EXPECT_EQ(options.viewWidth, 641);
    EXPECT_EQ(options.viewHeight, 481);
    EXPECT_EQ(options.recording, "a.rec");

    // After "--" a name may start with a dash.
    ASSERT_TRUE(Parse({"--", "-odd.rec"}, &options, &error)) << error;
    // The options object still holds "a.rec" from the first parse. The second call must replace
    // that name, and must not count it as a first recording and fail with "more than one
    // recording".
    EXPECT_EQ(options.recording, "-odd.rec");
}

// A speed outside 16 bits is wrapped, neither refused nor clamped. 65566 is 65536 + 30 and gives
// 30; 32768 has just the top bit set and gives -32768. The 30-digit case does not fit in 64 bits,
// so the parser has to reduce the value as it reads the digits, or keep the low bits in some other
// way.
TEST(ParseReplayArguments, SpeedKeepsTheLow16Bits)
{
    const struct {
        const char* text;
        int16_t speed;
    } cases[] = {
        {"30", 30}, {"+30", 30}, {"0", 0}, {"65535", -1}, {"-1", -1}, {"65566", 30},
        {"-65536", 0}, {"32768", -32768}, {"123456789012345678901234567890", 2770},  // that number mod 65536
    };
    for (const auto& c : cases) {
        ReplayOptions options;
        std::string error;
        ASSERT_TRUE(Parse({"--speed", c.text, "r.rec"}, &options, &error)) << c.text << ": " << error;
        EXPECT_EQ(options.servoSpeed, c.speed) << c.text;
    }
}

// A refused command line must return false and leave a one-line message that quotes the offending
// text or names the option. An option at the end of the line, such as "r.rec --speed", is reported
// as lacking its value, while an empty string is a value that is present but bad.
TEST(ParseReplayArguments, BadInputIsNamed)
{
    // The messages are matched as substrings, so the wording around them may change without
    // breaking a case. The view cases cover a missing half, a zero side, a sign, a capital X and a
    // side that is too large.
    const struct {
        std::vector<const char*> args;
        const char* mentions;
    } cases[] = {
        {{"--fast", "r.rec"}, "unknown option '--fast'"},
        {{"-s", "r.rec"}, "unknown option '-s'"},
        {{"--speed", "abc", "r.rec"}, "bad number 'abc'"},
        {{"--speed", "", "r.rec"}, "bad number ''"},
        {{"--speed", "3.5", "r.rec"}, "bad number '3.5'"},
        {{"--speed", "12 ", "r.rec"}, "bad number '12 '"},
        {{"--speed", "-", "r.rec"}, "bad number '-'"},
        {{"r.rec", "--speed"}, "--speed needs a value"},
        {{"--view", "640", "r.rec"}, "bad view size '640'"},
        {{"--view", "640x", "r.rec"}, "bad view size"},
        {{"--view", "0x480", "r.rec"}, "bad view size"},
        {{"--view", "-640x480", "r.rec"}, "bad view size"},
        {{"--view", "640X480", "r.rec"}, "bad view size"},
        {{"--view", "99999x480", "r.rec"}, "bad view size"},
        {{"r.rec", "--view"}, "--view needs a value"},
        {{}, "no recording given"},
        {{"--csv"}, "no recording given"},
        {{"a.rec", "b.rec"}, "more than one recording"},
        {{"--seated", "--standing", "a.rec"}, "--seated and --standing do not go together"},
        {{"--decode", "s.log", "--standing"}, "--standing does not go with it"},
    };
    for (const auto& c : cases) {
        ReplayOptions options;
        std::string error;
        EXPECT_FALSE(Parse(c.args, &options, &error)) << c.mentions;
        EXPECT_NE(error.find(c.mentions), std::string::npos) << "error was: " << error;
        // A message must hold no line break, whatever argument text it quotes.
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

// A body standing upright about 2.2 m from the sensor; arms hanging down.
SkeletonData StandingBody()
{
    // Zeroing first leaves trackingId and position at 0, as the table below fills the joints
    // alone. A test that depends on identity or distance has to set those two itself.
    SkeletonData body = {};
    body.trackingState = SkeletonTracked;
    // The rows follow the numeric order of the joint indices, because the loop below copies row j
    // to joint j. Moving a row gives its position to another joint without any compile error.
    const float joints[JointCount][3] = {
        // Columns: x, y, z in metres.
        {0.00f, 0.00f, 2.2f},  {0.00f, 0.10f, 2.2f},  {0.00f, 0.45f, 2.2f},  {0.00f, 0.65f, 2.2f},   // hip c., spine, shoulder c., head
        {-0.18f, 0.42f, 2.2f}, {-0.18f, 0.12f, 2.2f}, {-0.18f, -0.15f, 2.2f}, {-0.18f, -0.23f, 2.2f}, // left arm
        {0.18f, 0.42f, 2.2f},  {0.18f, 0.12f, 2.2f},  {0.18f, -0.15f, 2.2f},  {0.18f, -0.23f, 2.2f},  // right arm
        {-0.10f, -0.05f, 2.2f}, {-0.10f, -0.50f, 2.2f}, {-0.10f, -0.90f, 2.2f}, {-0.10f, -0.95f, 2.1f}, // left leg
        {0.10f, -0.05f, 2.2f},  {0.10f, -0.50f, 2.2f},  {0.10f, -0.90f, 2.2f},  {0.10f, -0.95f, 2.1f},  // right leg
    };
    for (int j = 0; j < JointCount; ++j) {
        body.jointPositions[j] = {joints[j][0], joints[j][1], joints[j][2], 1.0f};
        body.jointStates[j] = JointTracked;
    }
    return body;
}

// The same body with its right upper arm pointing at the sensor: word 15 is
// 900 and the right-arm gate closed.
SkeletonData PointingBody()
{
    SkeletonData body = StandingBody();
    // Elbow and wrist take the shoulder's x and y and differ from it in z alone, so the arm is
    // straight along the sensor's axis. The lengths of the standing body are kept: 2.2 - 1.9 =
    // 0.30 m for the upper arm and 1.9 - 1.63 = 0.27 m for the forearm. The hand joint stays where
    // it hung.
    body.jointPositions[ElbowRight] = {0.18f, 0.42f, 1.9f, 1.0f};
    body.jointPositions[WristRight] = {0.18f, 0.42f, 1.63f, 1.0f};
    return body;
}

// Three results are expected from three frames, but not one each: two come from frame 0, none from
// frame 1 and one from frame 2. frameIndex therefore has to be the place in the recording, not a
// count of the results.
TEST(ReplayRecording, EveryTrackedBodyInFrameThenSlotOrder)
{
    std::vector<SkeletonFrame> frames(3);
    for (SkeletonFrame& frame : frames)
        frame = SkeletonFrame{};
    // Frame 0: slots 1 and 4 tracked, slot 0 position only, slot 2 an odd state.
    frames[0].skeletons[0].trackingState = PositionOnly;
    frames[0].skeletons[1] = StandingBody();
    // This slot gets complete, valid joints before its state is overwritten with 3. If bodies were
    // chosen by their joints, or by any nonzero state, it would show up as an extra result between
    // slots 1 and 4.
    frames[0].skeletons[2] = PointingBody();
    frames[0].skeletons[2].trackingState = 3;
    frames[0].skeletons[4] = PointingBody();
    // Frame 1: nobody. Frame 2: slot 0 tracked.
    frames[2].skeletons[0] = PointingBody();

    ReplayOptions options;
    std::vector<ReplayedFrame> out = ReplayRecording(frames, options);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].frameIndex, 0u);
    EXPECT_EQ(out[0].slot, 1);
    EXPECT_EQ(out[1].frameIndex, 0u);
    EXPECT_EQ(out[1].slot, 4);
    EXPECT_EQ(out[2].frameIndex, 2u);
    EXPECT_EQ(out[2].slot, 0);

    // Slot 1's arm hangs down (gate open), slot 4's points at the sensor.
    EXPECT_EQ(ServoFrameWord(out[0].servo, 15), 0);
    // 610 and 435 are what words 16 and 17 hold while the right-arm gate is closed. With the gate
    // open word 16 is measured from the arm, so this line asks just that it differs from 610.
    EXPECT_NE(ServoFrameWord(out[0].servo, 16), 610);
    EXPECT_EQ(ServoFrameWord(out[1].servo, 15), 900);
    EXPECT_EQ(ServoFrameWord(out[1].servo, 16), 610);
    EXPECT_EQ(ServoFrameWord(out[1].servo, 17), 435);
}

// Rebuilds the expected frame by calling the projection, the angle measurement and the mapping in
// turn, then compares bytes. A replay that kept its own copy of any of these steps, or ignored an
// option, would drift from the result here.
TEST(ReplayRecording, UsesTheProgramsProjectionAndMapping)
{
    std::vector<SkeletonFrame> frames(1, SkeletonFrame{});
    frames[0].skeletons[3] = StandingBody();
    for (bool seated : {false, true}) {
        ReplayOptions options;
        options.seated = seated;
        // Speed and view size all differ from their defaults, so a replay that used a default in
        // place of the option can be caught.
        options.servoSpeed = -1;
        options.viewWidth = 641;
        options.viewHeight = 481;
        std::vector<ReplayedFrame> out = ReplayRecording(frames, options);
        ASSERT_EQ(out.size(), 1u);

        ScreenPoint points[JointCount];
        for (int j = 0; j < JointCount; ++j)
            points[j] = SkeletonToScreen(frames[0].skeletons[3].jointPositions[j], 641, 481);
        // The angles start from zero, so a field that the measurement leaves unset has a defined
        // value in the expected frame.
        PoseAngles angles = {};
        MeasurePoseAngles(points, frames[0].skeletons[3].jointPositions, seated, &angles);
        ServoFrame expected = MakeServoFrame(angles, seated, -1);
        for (int b = 0; b < kServoFrameBytes; ++b)
            ASSERT_EQ(out[0].servo.bytes[b], expected.bytes[b]) << "byte " << b << " seated " << seated;
        // Fixed values that do not come from the rebuilt frame, so an error shared by both sides
        // above can still show. Speed -1 puts 0xFF in the first byte, and word 2 tells the two
        // modes apart: -830 seated, 120 standing.
        EXPECT_EQ(out[0].servo.bytes[0], 0xFF);
        EXPECT_EQ(ServoFrameWord(out[0].servo, 2), seated ? -830 : 120);
    }
}

// With [POSE], each body is measured by the program's own step, with the
// floor plane of its frame's header.
TEST(ReplayRecording, MeasuresByThePoseSettingsWithTheFramesFloorPlane)
{
    std::vector<SkeletonFrame> frames(2, SkeletonFrame{});
    // The first plane has a unit normal tilted by 15 degrees, as 0.9659258 and 0.2588190 are the
    // cosine and sine of that angle. The second has no normal at all, so no levelling can be
    // derived from it.
    const Vector4 floors[2] = {{0.0f, 0.9659258f, -0.2588190f, 0.85f}, {0.0f, 0.0f, 0.0f, 0.0f}};
    for (int k = 0; k < 2; ++k) {
        frames[k].skeletons[1] = PointingBody();
        // Both frames get the same body, with the left arm bent outwards and towards the sensor.
        // As the floor plane is the sole difference between them, any difference in the output
        // must come from it.
        frames[k].skeletons[1].jointPositions[ElbowLeft] = {-0.30f, 0.20f, 2.1f, 1.0f};
        FrameHeader header = {};
        header.floorClipPlane = floors[k];
        WriteFrameHeader(&frames[k], header);
    }
    for (bool mirror : {false, true}) {
        ReplayOptions options;
        options.pose.bodyFrame = true;
        options.pose.mirror = mirror;
        std::vector<ReplayedFrame> out = ReplayRecording(frames, options);
        ASSERT_EQ(out.size(), 2u);
        for (int k = 0; k < 2; ++k) {
            PoseAngles angles = {};
            // The arguments repeat the defaults that options leaves in place: a 768 by 576 view,
            // standing, and speed 30 in the next line. Changing those defaults means changing
            // these numbers too.
            MeasureBodyPose(options.pose, frames[k].skeletons[1].jointPositions, floors[k], 768, 576, false, &angles);
            ServoFrame expected = MakeServoFrame(angles, false, 30);
            EXPECT_EQ(std::memcmp(out[k].servo.bytes, expected.bytes, kServoFrameBytes), 0) << "frame " << k;
        }
        // The tilted floor levels the body; the unusable one leaves it as seen.
        EXPECT_NE(std::memcmp(out[0].servo.bytes, out[1].servo.bytes, kServoFrameBytes), 0) << "mirror " << mirror;
    }
}

// Degenerate bodies and unusable floor planes: a frame for each body, every
// channel within its range.
TEST(ReplayRecording, DegenerateBodiesInTheBodyFrameGiveFramesInRange)
{
    const float nan = std::nanf("");
    // Three kinds of collapse: a body with all joints at the origin, so at depth 0, one whose
    // shoulders coincide and one whose hips coincide. In the last two the line across the body has
    // length zero and gives no direction.
    SkeletonData zero = {};
    zero.trackingState = SkeletonTracked;
    SkeletonData shoulders = StandingBody();
    shoulders.jointPositions[ShoulderLeft] = shoulders.jointPositions[ShoulderRight];
    SkeletonData hips = StandingBody();
    hips.jointPositions[HipLeft] = hips.jointPositions[HipRight];
    // In order: no normal, not a number, a normal pointing down, a normal whose squared length
    // overflows a float (3e38 squared is far above the largest float), and a plain level floor.
    // The last makes sure that the collapsed bodies also meet a usable plane.
    const Vector4 floors[] = {{0.0f, 0.0f, 0.0f, 0.0f}, {nan, nan, nan, nan}, {0.0f, -1.0f, 0.0f, 0.85f},
                              {3e38f, 3e38f, 3e38f, 3e38f}, {0.0f, 1.0f, 0.0f, 0.85f}};
    std::vector<SkeletonFrame> frames;
    for (const Vector4& floor : floors) {
        SkeletonFrame frame = {};
        frame.skeletons[0] = zero;
        frame.skeletons[2] = shoulders;
        frame.skeletons[5] = hips;
        FrameHeader header = {};
        header.floorClipPlane = floor;
        WriteFrameHeader(&frame, header);
        frames.push_back(frame);
    }
    for (bool seated : {false, true}) {
        for (bool mirror : {false, true}) {
            ReplayOptions options;
            options.pose.bodyFrame = true;
            options.pose.mirror = mirror;
            options.seated = seated;
            std::vector<ReplayedFrame> out = ReplayRecording(frames, options);
            // Five floors with three bodies each give 15 results, so a body that cannot be
            // measured must still produce a servo frame and may not be dropped.
            ASSERT_EQ(out.size(), 3 * frames.size());
            for (const ReplayedFrame& f : out) {
                for (int n = 1; n <= kServoChannelCount; ++n) {
                    // Channel numbers start at 1 and match the word numbers in the frame. Whether
                    // a channel is driven depends on the mode, so the range check leaves out the
                    // ones that seated or standing mode does not drive.
                    const ServoChannel& channel = ServoChannelInfo(n);
                    if (!ServoChannelDriven(channel, seated))
                        continue;
                    const int word = ServoFrameWord(f.servo, n);
                    EXPECT_TRUE(word >= channel.lowest && word <= channel.highest)
                        << "frame " << f.frameIndex << " slot " << f.slot << " word " << n << " = " << word;
                }
            }
        }
    }
}

// A recording made from the sensor carries its mode in each frame's seated
// flag; one that carries none is standing unless --seated says otherwise.
TEST(ReplayRecording, EachFrameIsMappedInTheModeItsFlagCarries)
{
    const int seatedWord2 = -830;  // channel 2 of the seated template
    const int standingWord2 = 120;
    std::vector<SkeletonFrame> flagged(4, SkeletonFrame{});
    for (SkeletonFrame& frame : flagged)
        frame.skeletons[0] = StandingBody();
    FlagFrameSeated(&flagged[1], true);
    FlagFrameSeated(&flagged[2], true);
    // Byte 12 of the header is the low byte of the flags field, which the last checks of this test
    // read back. Setting bit 0 there must not alter the mode.
    flagged[2].header[12] |= 0x1;  // other flags change nothing
    // Copies frame 0, the one kind of frame here to which FlagFrameSeated was not applied. Taking
    // frame 1 or 2 would carry the seated flag into the unflagged recording.
    std::vector<SkeletonFrame> unflagged(2, flagged[0]);
    // A case points to its recording and does not own it, so both vectors must outlive the table.
    // The length of word2 is also the expected number of results.
    struct Case {
        const char* what;
        const std::vector<SkeletonFrame>* frames;
        bool seated, standing;
        std::vector<int> word2;
    };
    const Case cases[] = {
        {"flags decide", &flagged, false, false, {standingWord2, seatedWord2, seatedWord2, standingWord2}},
        {"--seated forces", &flagged, true, false, {seatedWord2, seatedWord2, seatedWord2, seatedWord2}},
        {"--standing forces", &flagged, false, true, {standingWord2, standingWord2, standingWord2, standingWord2}},
        {"no flag: standing", &unflagged, false, false, {standingWord2, standingWord2}},
        {"no flag, --seated", &unflagged, true, false, {seatedWord2, seatedWord2}},
    };
    for (const Case& c : cases) {
        ReplayOptions options;
        options.seated = c.seated;
        options.standing = c.standing;
        const std::vector<ReplayedFrame> out = ReplayRecording(*c.frames, options);
        ASSERT_EQ(out.size(), c.word2.size()) << c.what;
        for (size_t i = 0; i < out.size(); ++i) {
            EXPECT_EQ(ServoFrameWord(out[i].servo, 2), c.word2[i]) << c.what << ", frame " << i;
            EXPECT_EQ(out[i].seated, c.word2[i] == seatedWord2) << c.what << ", frame " << i;
            // Replays the same frame alone with its reported mode forced. Exactly one of the two
            // switches is set, so the frame's own flag has no say, and equal bytes show that the
            // whole mapping followed the mode, not just word 2.
            ReplayOptions forced;
            forced.seated = out[i].seated;
            forced.standing = !out[i].seated;
            // The whole frame is the one that mode gives.
            EXPECT_EQ(std::memcmp(ReplayRecording({(*c.frames)[i]}, forced)[0].servo.bytes, out[i].servo.bytes,
                                  kServoFrameBytes), 0) << c.what << ", frame " << i;
        }
    }
    // Two of the four frames carry the flag, so a recording counts as carrying its mode without
    // having it in each frame.
    EXPECT_TRUE(RecordingCarriesMode(flagged));
    EXPECT_FALSE(RecordingCarriesMode(unflagged));
    EXPECT_EQ(ReadFrameHeader(flagged[2]).flags, kFrameFlagSeated | 0x1u);
    // Clearing must remove the seated bit alone and keep bit 0. It comes last because it changes a
    // frame that the table above still points to.
    FlagFrameSeated(&flagged[2], false);
    EXPECT_EQ(ReadFrameHeader(flagged[2]).flags, 0x1u);
}

// The operator is held by tracking id, not by slot or distance, for as long as that person stays
// in the frames. The empty frame 5 ends the hold: in frame 6 A at 0.8 m beats B at 1.2 m, whereas
// a hold kept through the gap would give B in slot 3.
TEST(ReplayRecording, FollowGivesTheOperatorsFrameOnlyKeptAcrossFrames)
{
    // Two people: A (id 7, arm down) and B (id 9, arm pointing). A starts
    // nearer; B comes nearer; A changes slot; A leaves; A comes back nearest.
    struct Step {
        int slotA;  // -1: A not in the frame
        float zA;
        int slotB;
        float zB;
        int expectedSlot;  // the operator's slot, -1 for no servo frame
        bool expectA;
    };
    const Step steps[] = {
        {0, 2.0f, 3, 2.5f, 0, true},    // the nearer one starts
        {0, 2.0f, 3, 1.2f, 0, true},    // the other comes nearer: A stays
        {5, 2.0f, 3, 1.2f, 5, true},    // A changes slot
        {-1, 0.0f, 3, 1.2f, 3, false},  // A leaves: B
        {1, 0.8f, 3, 1.2f, 3, false},   // A back and nearer: B stays
        {-1, 0.0f, -1, 0.0f, -1, false}, // nobody: nothing
        {1, 0.8f, 3, 1.2f, 1, true},    // afresh: the nearest
    };
    std::vector<SkeletonFrame> frames;
    for (const Step& step : steps) {
        SkeletonFrame frame = {};
        if (step.slotA >= 0) {
            frame.skeletons[step.slotA] = StandingBody();
            frame.skeletons[step.slotA].trackingId = 7;
            // Nearness is set through position alone. The joints stay where the body builders put
            // them, so the servo words tell A from B and do not change with the distance.
            frame.skeletons[step.slotA].position.z = step.zA;
        }
        if (step.slotB >= 0) {
            frame.skeletons[step.slotB] = PointingBody();
            frame.skeletons[step.slotB].trackingId = 9;
            frame.skeletons[step.slotB].position.z = step.zB;
        }
        frames.push_back(frame);
    }
    ReplayOptions options;
    options.follow = true;
    std::vector<ReplayedFrame> out = ReplayRecording(frames, options);
    // The same frames without following give each tracked body's servo frame, from which the
    // operator's one is looked up below.
    ReplayOptions every;
    std::vector<ReplayedFrame> all = ReplayRecording(frames, every);

    // Steps through the results separately from the frames, because a frame with nobody in it adds
    // no result: seven steps give six.
    size_t next = 0;
    for (size_t k = 0; k < frames.size(); ++k) {
        if (steps[k].expectedSlot < 0)
            continue;
        ASSERT_LT(next, out.size()) << "frame " << k;
        EXPECT_EQ(out[next].frameIndex, k);
        EXPECT_EQ(out[next].slot, steps[k].expectedSlot) << "frame " << k;
        EXPECT_EQ(ServoFrameWord(out[next].servo, 15), steps[k].expectA ? 0 : 900) << "frame " << k;
        // The same bytes as that body gives without following.
        auto same = std::find_if(all.begin(), all.end(), [&](const ReplayedFrame& r) {
            return r.frameIndex == k && r.slot == steps[k].expectedSlot;
        });
        ASSERT_NE(same, all.end());
        EXPECT_EQ(std::memcmp(same->servo.bytes, out[next].servo.bytes, kServoFrameBytes), 0) << "frame " << k;
        ++next;
    }
    // Catches surplus results, such as a frame for the person who is not followed, which the loop
    // would not reach.
    EXPECT_EQ(next, out.size());
}

TEST(ReplayRecording, CsvLines)
{
    EXPECT_EQ(ReplayCsvHeader(),
              "frame,slot,w1,w2,w3,w4,w5,w6,w7,w8,w9,w10,w11,w12,w13,w14,w15,w16,w17,w18,w19,w20\n");
    // All angles at zero, standing, give the words below; 610 and 435 in words 16 and 17 show the
    // right-arm gate closed, in keeping with 900 in word 15. The speed of 30 appears nowhere in
    // the line, which holds the frame, the slot and words 1 to 20.
    ReplayedFrame frame = {12345, 5, MakeServoFrame(PoseAngles{}, false, 30)};
    EXPECT_EQ(ReplayCsvLine(frame),
              "12345,5,0,120,-300,115,0,0,-120,260,-145,0,900,900,71,-120,900,610,435,-900,-590,-415\n");
}

}  // namespace
