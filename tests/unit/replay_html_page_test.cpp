// dantrel-replay --html: its options, and the data the page carries, read
// back from the page as its script reads them (base64 of 16-bit words).
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "pose/servo_frame.h"
#include "sensor/recording.h"
#include "tools/replay/html_page.h"
#include "tools/replay/page_settings.h"
#include "tools/replay/replay.h"

namespace {

// Small recordings made in memory are turned into pages, and the arrays inside are decoded and
// held against a separate ReplayRecording run with the same options. A page is built by
// BeginHtmlPage, one AddHtmlPageFrame call per frame in order, then FinishHtmlPage;
// HtmlPageOfRecording takes a whole recording in one call. Records in the arrays lie back to back
// without an index, so the offsets used here follow from the record sizes: 66 words for a tracked
// body, 3 for one known by position, and 21, 43 or 61 for a servo frame. The last tests cover the
// settings a page lists and how it writes numbers.
bool Parse(std::vector<const char*> args, ReplayOptions* options, std::string* error)
{
    // The program name takes the first place, as in main's argv, so the rows hold only what a user
    // types after it.
    args.insert(args.begin(), "dantrel-replay");
    return ParseReplayArguments(static_cast<int>(args.size()), args.data(), options, error);
}

TEST(ParseReplayArguments, Html)
{
    ReplayOptions options;
    std::string error;
    ASSERT_TRUE(Parse({"--follow", "--html", "take.html", "take.skel"}, &options, &error)) << error;
    EXPECT_EQ(options.html, "take.html");
    EXPECT_EQ(options.recording, "take.skel");
    EXPECT_TRUE(options.follow);

    // These rows share options with the parse above, which left a recording in it. The last row
    // must still be refused with "no recording given", so the parser may not take an earlier
    // call's recording for its own.
    const struct {
        std::vector<const char*> args;
        const char* error;
    } cases[] = {
        {{"walk.rec", "--html"}, "option --html needs a file name"},
        {{"--html", "--csv", "walk.rec"}, "option --html needs a file name, not '--csv'"},
        {{"--html", "a.html", "--csv", "walk.rec"}, "--html and --csv do not go together (the page replaces the output)"},
        {{"--html", "a.html", "--svg", "a.svg", "walk.rec"},
         "--html and --svg do not go together (the page replaces the output)"},
        {{"--html", "a.html", "--decode", "SERVO.LOG"},
         "--decode reads servo frames, not a recording: --html does not go with it"},
        {{"--html", "a.html"}, "no recording given"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(Parse(c.args, &options, &error)) << c.error;
        EXPECT_EQ(error, c.error);
    }
}

TEST(Base64, Rfc4648Vectors)
{
    // The first rows run through all three cases of padding: two signs, one and none. The last has
    // bytes above 0x7F, which a signed char would spoil by sign extension, and reaches the
    // alphabet's last character.
    const struct {
        const char* bytes;
        const char* text;
    } cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"}, {"\xff\xfe\x80", "//6A"},
    };
    // The length comes from strlen, so a row cannot hold a zero byte.
    for (const auto& c : cases)
        EXPECT_EQ(Base64(c.bytes, std::strlen(c.bytes)), c.text) << c.bytes;
}

// Collects six bits a character and gives out a byte whenever eight are there. For "Zg==": Z is 25
// and g is 32, together 1632 in 12 bits; shifted right by 4 that is 102, the letter f, and the
// four bits left over are dropped at the padding. The text must hold nothing but the alphabet and
// padding, as other characters are not skipped.
std::vector<unsigned char> FromBase64(const std::string& text)
{
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<unsigned char> out;
    uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        if (c == '=')
            break;
        bits = (bits << 6) | static_cast<uint32_t>(alphabet.find(c));
        count += 6;
        if (count >= 8) {
            count -= 8;
            // Older bits stay in the upper part of the number, so the mask keeps just the byte
            // that is due.
            out.push_back(static_cast<unsigned char>((bits >> count) & 0xFF));
        }
    }
    return out;
}

// The text of the element with this id.
std::string Element(const std::string& page, const std::string& id)
{
    // An id that is not on the page gives an empty text, which then decodes to no words, so the
    // size checks of the callers catch it.
    size_t at = page.find("id=\"" + id + "\"");
    if (at == std::string::npos)
        return "";
    // The text ends at the next opening bracket, so this suits elements that hold plain text and
    // no child elements.
    size_t start = page.find('>', at) + 1;
    return page.substr(start, page.find('<', start) - start);
}

// Joins the bytes in pairs, low byte first, and makes them signed: 0xB4, 0xAA becomes 0xAAB4,
// which is -21836. Tests that look at bits therefore cast back to uint16_t first.
std::vector<int16_t> Words(const std::string& page, const std::string& id)
{
    std::vector<unsigned char> bytes = FromBase64(Element(page, id));
    std::vector<int16_t> words;
    // The bound i + 1 leaves out an odd last byte instead of reading past the end.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        words.push_back(static_cast<int16_t>(bytes[i] | (bytes[i + 1] << 8)));
    return words;
}

// The bytes of a tracked body's record after its head and states words,
// the first of each word in its low byte.
std::vector<int> TailBytes(const std::vector<int16_t>& bodies, size_t at)
{
    std::vector<int> out;
    // One head word and three state words come first, so the tail is 62 words or 124 bytes: 60 of
    // grid points, 60 of 3-D joints and 3 of the sensor's place, with one left over.
    for (size_t k = at + 4; k < at + 66 && k < bodies.size(); ++k) {
        out.push_back(bodies[k] & 0xFF);
        out.push_back((bodies[k] >> 8) & 0xFF);
    }
    return out;
}

// Joint j's grid point from a tail: 12 signed bits each, the column first.
std::pair<int, int> GridPoint(const std::vector<int>& tail, int j)
{
    // Two 12-bit numbers share three bytes, so joint j starts at byte 3j. The bytes FF 0F 00 give
    // 0xFFF for the column and 0 for the row.
    const int packed = tail[3 * j] | (tail[3 * j + 1] << 8) | (tail[3 * j + 2] << 16);
    const int column = packed & 0xFFF;
    const int row = (packed >> 12) & 0xFFF;
    // Values from 2048 up stand for negative ones: 4095 is -1. The range is -2048 to 2047.
    return {column >= 2048 ? column - 4096 : column, row >= 2048 ? row - 4096 : row};
}

// A tracked body with every joint at a place of its own, 1 cm further in x and 5 cm lower for each
// index, so joints that were swapped or shifted would show. All are at the same depth z.
SkeletonData Body(float x, float z)
{
    SkeletonData body = {};
    body.trackingState = SkeletonTracked;
    for (int j = 0; j < JointCount; ++j) {
        body.jointPositions[j] = {x + 0.01f * j, 0.5f - 0.05f * j, z, 1.0f};
        body.jointStates[j] = JointTracked;
    }
    return body;
}

TEST(HtmlPage, CarriesEachFramesBodiesAndServoFrames)
{
    std::vector<SkeletonFrame> frames(3, SkeletonFrame{});
    // Frame 0: a tracked body in slot 1 with every joint state, and a body
    // known by its position only in slot 4.
    SkeletonData& first = frames[0].skeletons[1];
    // first refers into the recording itself, so the changes below reach the frame that is
    // replayed and put on the page.
    first = Body(0.0f, 2.2f);
    first.jointStates[0] = JointNotTracked;
    first.jointStates[1] = Inferred;
    first.jointStates[2] = 7;                                    // neither: drawn as the view draws it
    first.jointPositions[19] = {4000.0f, -4000.0f, 0.01f, 1.0f};  // far outside the grid's 16 bits
    frames[0].skeletons[4].trackingState = PositionOnly;
    frames[0].skeletons[4].position = {0.5f, 0.2f, 3.0f, 1.0f};
    // Frame 1: nobody. Frame 2: two tracked bodies.
    frames[2].skeletons[0] = Body(-0.4f, 2.5f);
    frames[2].skeletons[3] = Body(0.6f, 3.0f);
    // The steps are 33 ms and 1967 ms: one the frame clock takes as it is, and one of more than a
    // second.
    const uint64_t stamps[] = {10000, 10033, 12000};
    for (size_t i = 0; i < frames.size(); ++i)
        StampFrameHeader(&frames[i], static_cast<uint32_t>(i), stamps[i]);

    ReplayOptions options;
    options.recording = "folder/it's & <i \"take\"> <script>x.skel";
    const std::vector<ReplayedFrame> servos = ReplayRecording(frames, options);
    // One servo frame comes from frame 0, where the body known only by position gives none, and
    // two from frame 2.
    ASSERT_EQ(servos.size(), 3u);
    const std::string page = HtmlPageOfRecording(frames, options);

    // The picture is set inside HTML, so the XML declaration that may open a document of its own
    // must not come with it.
    EXPECT_EQ(page.find("<?xml"), std::string::npos);
    EXPECT_NE(page.find("<div class=\"lanes-box\"><svg "), std::string::npos);
    EXPECT_EQ(page.find("id=\"lanes-note\""), std::string::npos);
    EXPECT_EQ(Element(page, "recording-name"), "it's &amp; &lt;i &quot;take&quot;&gt; &lt;script&gt;x.skel");
    // The name holds a tag and a script element; neither may turn up unescaped in any part of the
    // page.
    EXPECT_EQ(page.find("<i "), std::string::npos);
    EXPECT_EQ(page.find("<script>x"), std::string::npos);
    // The whole object is compared, so a field that is added, renamed or moved must be changed
    // here too. For a whole recording firstMicros is 0 and nextMicros is -1.
    EXPECT_EQ(Element(page, "page-meta"),
              "{\"first\":0,\"frames\":3,\"viewWidth\":768,\"viewHeight\":576,\"follow\":false,"
              "\"unfitted\":false,\"unstaged\":false,\"bodyFrame\":false,\"armsByModel\":false,\"mirror\":false,\"firstMicros\":0,"
              "\"nextMicros\":-1,\"speedLimited\":false,\"rest\":[25,120,-300,115,-20,-15,-120,260,-145,35,0,0,71,-120,-30,610,"
              "435,50,-590,-415]}");
    // The second step is trusted, the third (1967 ms) counts as 1/30 s.
    EXPECT_EQ(Element(page, "page-steps"), "[0,33000,33333]");
    // One byte per frame: bodies in the low four bits, servo frames in the high four. Frame 0 has
    // two bodies and one servo frame, 0x12, and the empty frame 1 still takes its byte, without
    // which later frames would be read one too early.
    EXPECT_EQ(FromBase64(Element(page, "page-counts")), (std::vector<unsigned char>{0x12, 0x00, 0x22}));

    const std::vector<int16_t> bodies = Words(page, "page-bodies");
    // A tracked body: head, states, then bytes: grid points, the 3-D joints
    // and the sensor's place (Joints3d).
    ASSERT_EQ(bodies.size(), 66u + 3u + 2 * 66u);
    // The head's low bits are the slot; 8 marks a body known only by position and 16 the one being
    // followed.
    EXPECT_EQ(bodies[0], 1);  // slot 1, tracked
    // Two bits a joint: 0 (not tracked), 1 (inferred), 3 (any other value), then 2s.
    EXPECT_EQ(static_cast<uint16_t>(bodies[1]), 0xAAB4);
    EXPECT_EQ(static_cast<uint16_t>(bodies[2]), 0xAAAA);
    // Twenty joints need 40 bits, so only the low half of the third word is used.
    EXPECT_EQ(static_cast<uint16_t>(bodies[3]), 0x00AA);
    const std::vector<int> tail = TailBytes(bodies, 0);
    // The last joint is left out because its point does not fit in 12 bits; it is checked by
    // itself below.
    for (int j = 0; j < JointCount - 1; ++j) {
        DepthImagePoint point = SkeletonToDepthImage(first.jointPositions[j]);
        EXPECT_EQ(GridPoint(tail, j), std::make_pair(point.column, point.row)) << j;
    }
    // Far outside the grid: kept at the edge of the 12 bits.
    EXPECT_EQ(GridPoint(tail, 19), std::make_pair(2047, 2047));
    // The record of a body without joints follows at word 66: its head, 4 + 8 = 12, then column
    // and row as whole words, not packed.
    DepthImagePoint marker = SkeletonToDepthImage(frames[0].skeletons[4].position);
    EXPECT_EQ(std::vector<int16_t>(bodies.begin() + 66, bodies.begin() + 69),
              (std::vector<int16_t>{4 | 8, static_cast<int16_t>(marker.column), static_cast<int16_t>(marker.row)}));
    // Frame 1 adds no record, so frame 2 starts at 66 + 3 = 69 with slot 0, and its second body is
    // 66 words on, at 135.
    EXPECT_EQ(bodies[69], 0);
    EXPECT_EQ(bodies[135], 3);

    // A servo record is one head word and the 20 channels, in the order of the replay's own list.
    const std::vector<int16_t> words = Words(page, "page-servos");
    ASSERT_EQ(words.size(), 3u * 21u);
    for (size_t k = 0; k < servos.size(); ++k) {
        const ReplayedFrame& servo = servos[k];
        // The slot is in the low bits, 16 is added for an open right gate and 32 for an open left
        // one: slot 3 with both open is 51.
        int head = servo.slot | (servo.gates.rightOpen ? 16 : 0) | (servo.gates.leftOpen ? 32 : 0);
        EXPECT_EQ(words[21 * k], head) << k;
        for (int word = 1; word <= kServoChannelCount; ++word)
            EXPECT_EQ(words[21 * k + word], ServoFrameWord(servo.servo, word)) << k << " " << word;
    }
}

// Gives the page three versions of each servo frame and finds each in its own part of the record.
TEST(HtmlPage, CarriesTheFramesBeforeTheFitAndWithoutTheStage)
{
    std::vector<SkeletonFrame> frames(2, SkeletonFrame{});
    frames[0].skeletons[2] = Body(0.0f, 2.2f);
    frames[1].skeletons[2] = Body(0.1f, 2.2f);
    ReplayOptions options;
    options.recording = "walk.rec";
    options.follow = true;
    // The trim moves channel 12 by 50 tenths of a degree, which is the difference expected between
    // the first two groups at the end.
    options.fit.channels[11].trim = 50;  // channel 12
    std::vector<ReplayedFrame> servos = ReplayRecording(frames, options);
    ReplayOptions before = options;
    // The same options except for the fit, so a difference between the two replays can come from
    // the fit alone.
    before.fit = ServoFit();
    std::vector<ReplayedFrame> unfitted = ReplayRecording(frames, before);
    std::vector<ReplayedFrame> unstaged = unfitted;
    // A made-up value in the second frame only: it shows that the third group is read from the
    // third list and from the right frame.
    SetServoFrameWord(&unstaged[1].servo, 12, 123);

    HtmlPage page;
    // The two flags announce the extra groups before any frame is added, since the size of a servo
    // record depends on them.
    BeginHtmlPage(options, true, true, &page);
    for (size_t i = 0; i < frames.size(); ++i) {
        // The page takes the servo frames of one frame at a time. Taking element i works because
        // each of these frames has exactly one tracked body.
        std::vector<ReplayedFrame> these(1, servos[i]), theseUnfitted(1, unfitted[i]), theseUnstaged(1, unstaged[i]);
        // The first index passed is 7, as for a span that starts inside a recording, and the meta
        // data must give it as "first".
        AddHtmlPageFrame(&page, 7 + i, frames[i], these, &theseUnfitted, &theseUnstaged);
    }
    const std::string text = FinishHtmlPage(page, "");
    EXPECT_NE(Element(text, "page-meta").find("{\"first\":7,\"frames\":2,"), std::string::npos);
    EXPECT_NE(Element(text, "page-meta").find("\"follow\":true,\"unfitted\":true,\"unstaged\":true"),
              std::string::npos);
    const std::vector<int16_t> bodies = Words(text, "page-bodies");
    EXPECT_EQ(bodies[0], 2 | 16);  // the operator, followed
    const std::vector<int16_t> words = Words(text, "page-servos");
    // One head word and three groups of 20 make 61. In the second record the groups start after
    // offsets 61, 81 and 101, and channel 12 is added to each.
    ASSERT_EQ(words.size(), 2u * 61u);
    EXPECT_EQ(words[61 + 12], ServoFrameWord(servos[1].servo, 12));
    EXPECT_EQ(words[61 + 20 + 12], ServoFrameWord(unfitted[1].servo, 12));
    EXPECT_EQ(words[61 + 40 + 12], 123);
    EXPECT_EQ(words[61 + 12] - words[61 + 20 + 12], 50);
}

TEST(HtmlPage, CarriesTheChannelsTheSpeedLimitHolds)
{
    // The right arm swings from hanging to raised forward and back in a
    // frame: at 60 degrees a second the robot trails it.
    std::vector<SkeletonFrame> frames(6, SkeletonFrame{});
    // Every other frame brings the right elbow 30 cm closer to the sensor, and the steps of 33 ms
    // are short enough to be taken as they are. At 60 degrees a second the robot may move about 2
    // degrees in one, near 20 in the servo words.
    for (size_t i = 0; i < frames.size(); ++i) {
        frames[i].skeletons[0] = Body(0.0f, 2.2f);
        if (i % 2 == 1)
            frames[i].skeletons[0].jointPositions[ElbowRight].z = 1.9f;
        StampFrameHeader(&frames[i], static_cast<uint32_t>(i), 1000 + 33 * i);
    }
    ReplayOptions options;
    options.motion.enabled = true;
    // This replay has to run before the limit is set, as both use the same options; it shows where
    // the arm would go without one.
    const std::vector<ReplayedFrame> free = ReplayRecording(frames, options);
    options.motion.maxSpeed = 60;
    const std::vector<ReplayedFrame> limited = ReplayRecording(frames, options);
    const std::string page = HtmlPageOfRecording(frames, options);
    EXPECT_NE(Element(page, "page-meta").find("\"speedLimited\":true"), std::string::npos);
    // Per frame: head, the words, those without the stage, then the held channels.
    const std::vector<int16_t> words = Words(page, "page-servos");
    // The record has 43 words: the head, 20 with the stage, 20 without it and 2 for the held
    // channels.
    ASSERT_EQ(words.size(), frames.size() * 43u);
    int held = 0;
    for (size_t k = 0; k < frames.size(); ++k) {
        // Each half is cast to uint16_t before it is widened: a negative word would otherwise fill
        // the upper bits with ones. Channel n is bit n - 1, so channels 17 to 20 are in the second
        // word.
        const uint32_t bits = static_cast<uint16_t>(words[43 * k + 41]) |
                              (static_cast<uint32_t>(static_cast<uint16_t>(words[43 * k + 42])) << 16);
        for (int word = 1; word <= kServoChannelCount; ++word) {
            // The page compares with a replay that has no limit, and a difference of one tenth of
            // a degree does not yet count as held.
            const int apart = std::abs(ServoFrameWord(limited[k].servo, word) - ServoFrameWord(free[k].servo, word));
            EXPECT_EQ((bits >> (word - 1)) & 1u, apart > 1 ? 1u : 0u) << k << " " << word;
            held += apart > 1;
        }
    }
    // If the limit held nothing, a mask of zeros would pass every check above.
    EXPECT_GT(held, 0);
    // A speed of 0 means no limit, so the page must say so although the stage is still on.
    options.motion.maxSpeed = 0;
    EXPECT_NE(Element(HtmlPageOfRecording(frames, options), "page-meta").find("\"speedLimited\":false"),
              std::string::npos);
}

TEST(HtmlPage, RestFramesAreNeitherGatedNorHeldByTheLimit)
{
    // The arm raised forward, then nobody: with REST_AFTER the robot goes
    // back to rest at MAX_SPEED. The rest frames are the limit's own way to
    // the template: no gate holds their arms, and no channel of theirs is
    // marked as held by the speed limit.
    std::vector<SkeletonFrame> frames(40, SkeletonFrame{});
    // Three frames with a person and 37 without: well over a second with nobody, against the 0.1 s
    // after which the robot goes to rest.
    for (size_t i = 0; i < frames.size(); ++i) {
        if (i < 3) {
            frames[i].skeletons[0] = Body(0.0f, 2.2f);
            frames[i].skeletons[0].jointPositions[ElbowRight].z = 1.9f;
        }
        StampFrameHeader(&frames[i], static_cast<uint32_t>(i), 1000 + 33 * i);
    }
    ReplayOptions options;
    options.motion.enabled = true;
    options.motion.maxSpeed = 60;
    options.motion.restAfter = 0.1;
    const std::vector<ReplayedFrame> replayed = ReplayRecording(frames, options);
    const std::vector<int16_t> words = Words(HtmlPageOfRecording(frames, options), "page-servos");
    ASSERT_EQ(words.size(), replayed.size() * 43u);
    int rests = 0;
    // The page's records run in step with the replay's list, so index k finds the same frame in
    // both.
    for (size_t k = 0; k < replayed.size(); ++k) {
        if (replayed[k].slot != kRestSlot)
            continue;
        ++rests;
        const int head = words[43 * k];
        // The rest slot must fit in the three low bits of the head, beside the gates in bits 4 and
        // 5.
        EXPECT_EQ(head & 7, kRestSlot) << k;
        EXPECT_EQ(head & (3 << 4), 3 << 4) << "both arms free in rest frame " << k;
        // These two words are the mask of held channels, and zero means none.
        EXPECT_EQ(words[43 * k + 41], 0) << k;
        EXPECT_EQ(words[43 * k + 42], 0) << k;
    }
    // The checks are skipped for frames with a person, so this makes sure that rest frames did
    // come.
    EXPECT_GT(rests, 1);
}

// The 3-D joints of a page's only body, in centimetres, in the sensor's
// order of joints, then the sensor's place in units of 4 cm, read as the
// script reads them.
std::vector<int> Joints3d(const std::string& page)
{
    const std::vector<int> tail = TailBytes(Words(page, "page-bodies"), 0);
    std::vector<int> out;
    // The first 60 bytes of the tail are the grid points, so the joints run from 60 to 119 and the
    // sensor from 120 to 122. Byte 123 is not read.
    for (size_t k = 60; k < 123 && k < tail.size(); ++k)
        out.push_back(static_cast<int8_t>(tail[k]));
    return out;
}

// A person standing squarely, arms out at different heights, turned by
// degrees about the vertical through HipCenter, 2.5 m from the sensor.
SkeletonFrame TurnedPerson(double degrees)
{
    // Metres from HipCenter, in the order of the sensor's joints. No two are alike and the two
    // arms differ, so a mirrored or swapped body cannot pass for the right one.
    const float joints[JointCount][3] = {
        {0, 0, 0}, {0, 0.3f, 0}, {0, 0.55f, 0}, {0, 0.75f, 0}, {-0.2f, 0.5f, 0}, {-0.45f, 0.45f, 0.05f},
        {-0.7f, 0.4f, -0.1f}, {-0.75f, 0.4f, -0.1f}, {0.2f, 0.5f, 0}, {0.3f, 0.3f, -0.2f}, {0.35f, 0.1f, -0.4f},
        {0.35f, 0.05f, -0.45f}, {-0.1f, -0.05f, 0}, {-0.12f, -0.5f, 0}, {-0.12f, -0.9f, 0}, {-0.12f, -0.95f, -0.1f},
        {0.1f, -0.05f, 0}, {0.15f, -0.5f, -0.1f}, {0.15f, -0.9f, 0}, {0.15f, -0.95f, -0.1f}};
    const double turn = degrees * 3.14159265358979323846 / 180.0;
    SkeletonFrame frame = {};
    SkeletonData& body = frame.skeletons[0];
    body.trackingState = SkeletonTracked;
    for (int j = 0; j < JointCount; ++j) {
        const double x = joints[j][0], z = joints[j][2];
        // Turns x and z and leaves the height alone, then moves the hip to 0.3, 0.1 and 2.5 m. At
        // 90 degrees the joint at x = -0.2, z = 0 comes to 0.2 m behind the hip.
        body.jointPositions[j] = {static_cast<float>(0.3 + x * std::cos(turn) + z * std::sin(turn)), 0.1f + joints[j][1],
                                  static_cast<float>(2.5 - x * std::sin(turn) + z * std::cos(turn)), 1.0f};
        body.jointStates[j] = JointTracked;
    }
    StampFrameHeader(&frame, 0, 1000);
    return frame;
}

// The flags, when given, set on the page directly, as a setting other than
// BODY_FRAME would set them.
std::string PageOfOneFrame(const SkeletonFrame& frame, const ReplayOptions& options, bool armsByModel = false,
                           bool bodyFrameJoints = false)
{
    HtmlPage page;
    BeginHtmlPage(options, false, false, &page);
    // The flags are added to what the options chose, so false leaves a setting in force and cannot
    // turn it off.
    page.armsByModel = page.armsByModel || armsByModel;
    page.bodyFrameJoints = page.bodyFrameJoints || bodyFrameJoints;
    // A new state for each page, so the frame is replayed with no frames before it.
    ReplayState state;
    AddHtmlPageFrame(&page, 0, frame, ReplayOneFrame(&state, frame, 0, options), nullptr, nullptr);
    return FinishHtmlPage(page, "");
}

TEST(HtmlPage, Carries3dJointsInTheSensorsAxesOrInTheBodyFrame)
{
    ReplayOptions view;
    ReplayOptions bodyFrame;
    bodyFrame.pose.bodyFrame = true;
    ReplayOptions mirrored = bodyFrame;
    mirrored.pose.mirror = true;
    // In the sensor's axes: all twenty joints less HipCenter, whole
    // centimetres, then the sensor less HipCenter (0.3, 0.1, 2.5 m) in 4 cm.
    const std::vector<int> square = Joints3d(PageOfOneFrame(TurnedPerson(0), view));
    // The offsets of TurnedPerson in centimetres: -0.45 m becomes -45. They are also what the body
    // frame must give back for a turned person.
    const std::vector<int> expected = {0,   0,   0,   0,   30,  0,   0,   55,  0,   0,   75,  0,   -20, 50,  0,
                                       -45, 45,  5,   -70, 40,  -10, -75, 40,  -10, 20,  50,  0,   30,  30,  -20,
                                       35,  10,  -40, 35,  5,   -45, -10, -5,  0,   -12, -50, 0,   -12, -90, 0,
                                       -12, -95, -10, 10,  -5,  0,   15,  -50, -10, 15,  -90, 0,   15,  -95, -10};
    ASSERT_EQ(square.size(), expected.size() + 3);
    EXPECT_EQ(std::vector<int>(square.begin(), square.begin() + 60), expected);
    // Half steps go away from zero: -0.3 / 0.04 = -7.5 becomes -8, -2.5 becomes -3 and -62.5
    // becomes -63.
    EXPECT_EQ(std::vector<int>(square.begin() + 60, square.end()), (std::vector<int>{-8, -3, -63}));
    const struct {
        const char* what;
        const ReplayOptions* options;
        bool flag;  // bodyFrameJoints set on the page itself
        double turn;
        // False asks for a real difference: at 30 degrees the joint at x = -45 comes to about -36
        // in the sensor's axes, so worst is far over 1.
        bool same;  // as the square person's
    } cases[] = {
        {"turned, the sensor's axes", &view, false, 30, false},
        {"turned, the body frame", &bodyFrame, false, 30, true},
        {"turned the other way, the body frame", &bodyFrame, false, -40, true},
        {"the body frame with MIRROR: the person, not the mirror image", &mirrored, false, 30, true},
        {"the flag alone, without BODY_FRAME", &view, true, 30, true},
    };
    for (const auto& c : cases) {
        const std::vector<int> turned = Joints3d(PageOfOneFrame(TurnedPerson(c.turn), *c.options, false, c.flag));
        ASSERT_EQ(turned.size(), expected.size() + 3) << c.what;
        // The sensor stays as far away, whichever the axes.
        const double away = std::sqrt(double(turned[60] * turned[60] + turned[61] * turned[61] + turned[62] * turned[62]));
        // The true distance is about 2.52 m and the tolerance is two steps of 4 cm, room for three
        // values that were each rounded.
        EXPECT_NEAR(away * 0.04, std::sqrt(0.3 * 0.3 + 0.1 * 0.1 + 2.5 * 2.5), 0.08) << c.what;
        int worst = 0;
        for (size_t k = 0; k < expected.size(); ++k)
            worst = std::max(worst, std::abs(turned[k] - expected[k]));
        // The body frame's joints are rounded afresh: within a centimetre.
        EXPECT_EQ(worst <= 1, c.same) << c.what << ": " << worst << " cm apart at worst";
    }
}

// Looks only at the fields the script draws by, in the order they are written, so the fragments
// depend on their neighbours.
TEST(HtmlPage, MetaTellsTheScriptHowToDraw)
{
    ReplayOptions plain;
    ReplayOptions both;
    both.pose.bodyFrame = true;
    both.pose.mirror = true;
    ReplayOptions solved;
    solved.pose.solveArms = true;
    const struct {
        const ReplayOptions* options;
        // Set on the page itself after BeginHtmlPage; false keeps what the options gave, which is
        // why solved arms still show true.
        bool armsByModel;
        const char* tail;
    } cases[] = {
        // Solved arms: the joints in the arms' body frame, the words by the robot model.
        {&solved, false, "\"bodyFrame\":true,\"armsByModel\":true,\"mirror\":false,\"firstMicros\":0,\"nextMicros\":-1,"},
        {&plain, false, "\"bodyFrame\":false,\"armsByModel\":false,\"mirror\":false,\"firstMicros\":0,\"nextMicros\":-1,"},
        {&both, false, "\"bodyFrame\":true,\"armsByModel\":false,\"mirror\":true,\"firstMicros\":0,\"nextMicros\":-1,"},
        {&plain, true, "\"bodyFrame\":false,\"armsByModel\":true,\"mirror\":false,\"firstMicros\":0,\"nextMicros\":-1,"},
    };
    for (const auto& c : cases) {
        const std::string meta = Element(PageOfOneFrame(TurnedPerson(0), *c.options, c.armsByModel), "page-meta");
        EXPECT_NE(meta.find(c.tail), std::string::npos) << meta;
    }
}

TEST(HtmlPage, SummaryGivesTimesPastAMinuteAsMinutesAndNamesASpan)
{
    const struct {
        size_t frames;
        // The time of the last frame, rounded to a tenth before the form is chosen: 59.94 s gives
        // 59.9 s, but 59.96 s becomes 60.0 and is written 1:00.0.
        int64_t lastMicros;
        bool span;
        // The index of the span's first frame; the last is first + frames - 1, so 360 and 240
        // frames give 599.
        size_t first;
        uint64_t recordingFrames;
        int64_t firstMicros;
        // When the frame after the span comes, which is where "to" is taken from; -1 says that
        // none follows, and the summary reads "to the end".
        int64_t nextMicros;
        const char* summary;
    } cases[] = {
        {5400, 179966667, false, 0, 0, 0, -1, "5400 frames, 3:00.0, standing mode"},
        {1, 0, false, 0, 0, 0, -1, "1 frame, 0.0 s, standing mode"},
        {1800, 59940000, false, 0, 0, 0, -1, "1800 frames, 59.9 s, standing mode"},
        {1800, 59960000, false, 0, 0, 0, -1, "1800 frames, 1:00.0, standing mode"},
        {100, 3723400000, false, 0, 0, 0, -1, "100 frames, 1:02:03.4, standing mode"},
        {240, 7966667, true, 360, 720, 12000000, 20000000,
         "240 frames, 8.0 s, standing mode; a span of a longer recording: its frames 360 to 599 of 720, "
         "from 12.0 s to 20.0 s"},
        {900, 29966667, true, 1800, 3600, 60033000, -1,
         "900 frames, 30.0 s, standing mode; a span of a longer recording: its frames 1800 to 2699 of 3600, "
         "from 1:00.0 to the end"},
    };
    for (const auto& c : cases) {
        HtmlPage page;
        // No frame is added: the fields are set by hand, so long recordings can be tried without
        // making their frames.
        BeginHtmlPage(ReplayOptions(), false, false, &page);
        page.frameCount = c.frames;
        page.lastMicros = c.lastMicros;
        page.span = c.span;
        page.firstIndex = c.first;
        page.recordingFrames = c.recordingFrames;
        page.firstMicros = c.firstMicros;
        page.nextMicros = c.nextMicros;
        EXPECT_EQ(Element(FinishHtmlPage(page, ""), "summary"), c.summary);
    }
}

TEST(HtmlPage, RowsCarryTheServoFitsLimits)
{
    ReplayOptions options;
    options.fit.channels[11].min = -500;  // channel 12
    options.fit.channels[15].max = 450;   // channel 16
    const std::string page = PageOfOneFrame(TurnedPerson(0), options);
    // The page's rows give their range in tenths of a degree, -900 to 900, where the lanes of the
    // picture have whole degrees.
    EXPECT_NE(page.find("data-channel=\"12\" data-low=\"-900\" data-high=\"900\" data-fit-min=\"-500\">"),
              std::string::npos);
    EXPECT_NE(page.find("data-fit-max=\"450\">"), std::string::npos);
    // -32768 is the lowest 16-bit number and stands for no limit; a row without one must leave the
    // attribute out.
    EXPECT_EQ(page.find("data-fit-min=\"-32768"), std::string::npos);
}

TEST(PageSettings, NameTheKeysTheFileGivesAndTheDefaultsUsed)
{
    const struct {
        const char* what;
        const char* text;  // null: no settings file
        // The expected order is part of the check: keys the file gives come first, by section as
        // SERVO, MOTION, POSE and in file order within each, then the defaults of MOTION and POSE.
        // With the stage off, its other defaults are not named. Of two lines for one key the first
        // counts, whatever the case of its letters, so trim_16=150 wins over TRIM_16=20.
        std::vector<std::string> lines;
    } cases[] = {
        {"no file", nullptr,
         {"MOTION ENABLED=0 (default)", "POSE BODY_FRAME=0 (default)", "POSE MIRROR=0 (default)",
          "POSE SOLVE_ARMS=0 (default)"}},
        {"the stage, a fit, MIRROR and a key misspelt",
         "[MOTION]\nENABLED=1\nMAX_SPEED=120\nMIN_CUTOF=2\n[SERVO]\ntrim_16=150\nTRIM_16=20\n[POSE]\nMIRROR=1\n",
         {"SERVO TRIM_16=150", "MOTION ENABLED=1", "MOTION MAX_SPEED=120", "POSE MIRROR=1",
          "MOTION CONTINUOUS=1 (default)", "MOTION GATE_HYSTERESIS=14 (default)", "MOTION MIN_CUTOFF=0.5 (default)",
          "MOTION BETA=0.015 (default)", "MOTION D_CUTOFF=1 (default)", "POSE BODY_FRAME=0 (default)",
          "POSE SOLVE_ARMS=0 (default)"}},
        {"the body frame's defaults and a bad value",
         "[POSE]\nBODY_FRAME=1\n[MOTION]\nENABLED=1\nBETA=fast\n",
         {"MOTION ENABLED=1", "MOTION BETA=fast (bad value 'fast' (a number from 0 to 10), 0.015 used)",
          "POSE BODY_FRAME=1", "MOTION CONTINUOUS=1 (default)",
          "MOTION GATE_HYSTERESIS=16 (the body frame's default)",
          "MOTION MIN_CUTOFF=1.1 (the body frame's default)",
          "MOTION D_CUTOFF=10 (the body frame's default; the arm gates' 0.55)", "MOTION MAX_SPEED=0 (default), no limit",
          "POSE MIRROR=0 (default)", "POSE SOLVE_ARMS=0 (default)"}},
        // A name in full-width letters only folds into MAX_SPEED: it is not
        // read (the tools call it unknown), so the default is named.
        {"a key's name in full-width letters",
         "\xEF\xBB\xBF[MOTION]\nENABLED=1\n\xEF\xBC\xAD\xEF\xBC\xA1\xEF\xBC\xB8_SPEED=60\n",
         {"MOTION ENABLED=1", "MOTION CONTINUOUS=1 (default)", "MOTION GATE_HYSTERESIS=14 (default)",
          "MOTION MIN_CUTOFF=0.5 (default)", "MOTION BETA=0.015 (default)", "MOTION D_CUTOFF=1 (default)",
          "MOTION MAX_SPEED=0 (default), no limit", "POSE BODY_FRAME=0 (default)", "POSE MIRROR=0 (default)",
          "POSE SOLVE_ARMS=0 (default)"}},
        {"the rest posture's key, given a bad value", "[MOTION]\nENABLED=1\nMAX_SPEED=60\nREST_AFTER=0.01\n",
         {"MOTION ENABLED=1", "MOTION MAX_SPEED=60",
          "MOTION REST_AFTER=0.01 (bad value '0.01' (0, or seconds from 0.1 to 60), 0 used)",
          "MOTION CONTINUOUS=1 (default)", "MOTION GATE_HYSTERESIS=14 (default)", "MOTION MIN_CUTOFF=0.5 (default)",
          "MOTION BETA=0.015 (default)", "MOTION D_CUTOFF=1 (default)", "POSE BODY_FRAME=0 (default)",
          "POSE MIRROR=0 (default)", "POSE SOLVE_ARMS=0 (default)"}},
        {"the solved arms' speed cutoff", "[POSE]\nSOLVE_ARMS=1\n[MOTION]\nENABLED=1\n",
         {"MOTION ENABLED=1", "POSE SOLVE_ARMS=1", "MOTION CONTINUOUS=1 (default)",
          "MOTION GATE_HYSTERESIS=14 (default)", "MOTION MIN_CUTOFF=0.5 (default)", "MOTION BETA=0.015 (default)",
          "MOTION D_CUTOFF=1 (default; the solved arm words' 10)", "MOTION MAX_SPEED=0 (default), no limit",
          "POSE BODY_FRAME=0 (default)", "POSE MIRROR=0 (default)"}},
        // An empty value is read as a key not given: the value used is named.
        {"empty values", "[MOTION]\nENABLED=1\nD_CUTOFF=\nMAX_SPEED=120\nMAX_SPEED_17=\nCONTINUOUS=\n"
                         "[SERVO]\nTRIM_3=\nMIN_17=\nMAX_17=400\n[POSE]\nMIRROR=\nBODY_FRAME=1\n",
         {"SERVO TRIM_3=0 (empty: default)", "SERVO MIN_17= (empty: default, no limit)", "SERVO MAX_17=400",
          "MOTION ENABLED=1", "MOTION D_CUTOFF=10 (empty: the body frame's default; the arm gates' 0.55)", "MOTION MAX_SPEED=120",
          "MOTION MAX_SPEED_17=120 (empty: MAX_SPEED's)", "MOTION CONTINUOUS=1 (empty: default)",
          "POSE MIRROR=0 (empty: default)", "POSE BODY_FRAME=1", "MOTION GATE_HYSTERESIS=16 (the body frame's default)",
          "MOTION MIN_CUTOFF=1.1 (the body frame's default)", "MOTION BETA=0.02 (the body frame's default)",
          "POSE SOLVE_ARMS=0 (default)"}},
        {"an empty REST_AFTER", "[MOTION]\nENABLED=1\nREST_AFTER=\n",
         {"MOTION ENABLED=1", "MOTION REST_AFTER=0 (empty: default, off)", "MOTION CONTINUOUS=1 (default)",
          "MOTION GATE_HYSTERESIS=14 (default)", "MOTION MIN_CUTOFF=0.5 (default)", "MOTION BETA=0.015 (default)",
          "MOTION D_CUTOFF=1 (default)", "MOTION MAX_SPEED=0 (default), no limit",
          "POSE BODY_FRAME=0 (default)", "POSE MIRROR=0 (default)", "POSE SOLVE_ARMS=0 (default)"}},
        {"an empty ENABLED and the stage's keys", "[MOTION]\nENABLED=\nMIN_CUTOFF=\nMAX_SPEED_2=\n",
         {"MOTION ENABLED=0 (empty: default)", "MOTION MIN_CUTOFF=0.5 (empty: default)",
          "MOTION MAX_SPEED_2=0 (empty: MAX_SPEED's), no limit", "POSE BODY_FRAME=0 (default)",
          "POSE MIRROR=0 (default)", "POSE SOLVE_ARMS=0 (default)"}},
        // Solved arms have no gates: their speed cutoff is not named.
        {"the body frame with solved arms", "[POSE]\nSOLVE_ARMS=1\nBODY_FRAME=1\n[MOTION]\nENABLED=1\n",
         {"MOTION ENABLED=1", "POSE SOLVE_ARMS=1", "POSE BODY_FRAME=1", "MOTION CONTINUOUS=1 (default)",
          "MOTION GATE_HYSTERESIS=16 (the body frame's default)",
          "MOTION MIN_CUTOFF=1.1 (the body frame's default; the solved arm words' 0.5)",
          "MOTION BETA=0.02 (the body frame's default; the solved arm words' 0.015)",
          "MOTION D_CUTOFF=10 (the body frame's default)", "MOTION MAX_SPEED=0 (default), no limit",
          "POSE MIRROR=0 (default)"}},
    };
    for (const auto& c : cases) {
        ReplayOptions options;
        std::string text;
        if (c.text) {
            text = c.text;
            // All rows use one file name, and opening with "wb" empties the file each time; binary
            // mode also keeps the line ends as written on Windows.
            options.settings = testing::TempDir() + "page_settings.ini";
            std::FILE* file = std::fopen(options.settings.c_str(), "wb");
            ASSERT_NE(file, nullptr);
            std::fputs(c.text, file);
            // Closing writes out what is buffered, so it has to come before the settings are
            // loaded.
            std::fclose(file);
            std::string error;
            // A misspelt key or a bad value does not make loading fail: the default is used.
            ASSERT_TRUE(LoadReplaySettings(&options, &error)) << error;
        }
        // Both arguments are needed: the text tells which keys were given and how, the loaded
        // options which value is in use.
        EXPECT_EQ(PageSettingsLines(text, options), c.lines) << c.what;
        // The page names the same lines, and the reports as the tools give them.
        HtmlPage page;
        // BeginHtmlPage is handed the options and not the text, so the file stays on disk until it
        // has run.
        BeginHtmlPage(options, false, false, &page);
        EXPECT_EQ(page.settingsLines, c.lines) << c.what;
        EXPECT_EQ(page.settingsProblems, options.settingsProblems) << c.what;
        if (c.text)
            std::remove(options.settings.c_str());
    }
}

TEST(PageSettings, NumbersAsThePageShowsThem)
{
    // Six decimals at most, with no zeros at the end: 1234.0000004 becomes 1234, and half a
    // millionth goes up to 0.000001 instead of vanishing.
    const struct {
        double value;
        const char* text;
    } cases[] = {{0.015, "0.015"}, {14, "14"}, {1.1, "1.1"}, {0, "0"}, {-2.5, "-2.5"}, {0.55, "0.55"},
                 {1234.0000004, "1234"}, {0.0000005, "0.000001"}};
    for (const auto& c : cases)
        EXPECT_EQ(PageNumber(c.value), c.text) << c.value;
}

}  // namespace
