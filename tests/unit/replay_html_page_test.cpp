// dantrel-replay --html: its options, and the data the page carries, read
// back from the page as its script reads them (base64 of 16-bit words).
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pose/servo_frame.h"
#include "sensor/recording.h"
#include "tools/replay/html_page.h"
#include "tools/replay/replay.h"

namespace {

// Adds the program name that ParseReplayArguments expects as the first argument, in a copy of the
// list.
bool Parse(std::vector<const char*> args, ReplayOptions* options, std::string* error)
{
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
    // The options filled by the successful call above are used again, so each message has to come
    // from the row's own arguments: the last row must report a missing recording although
    // options.recording was set before.
    for (const auto& c : cases) {
        EXPECT_FALSE(Parse(c.args, &options, &error)) << c.error;
        EXPECT_EQ(error, c.error);
    }
}

TEST(Base64, Rfc4648Vectors)
{
    const struct {
        const char* bytes;
        const char* text;
    } cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"}, {"\xff\xfe\x80", "//6A"},
    };
    // The length comes from strlen, so no row may contain a zero byte. The last row covers bytes
    // above 0x7F and the character '/': FF FE 80 splits into 63, 63, 58 and 0, which are "//6A".
    for (const auto& c : cases)
        EXPECT_EQ(Base64(c.bytes, std::strlen(c.bytes)), c.text) << c.bytes;
}

// Takes in six bits a character and gives out a byte as soon as eight are there. For "Zg==", 25
// and 32 make the twelve bits 011001100000; the top eight are 0x66, 'f', and the four left over
// are dropped at the '='. The text must hold only characters of the alphabet, as others are not
// detected.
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
            out.push_back(static_cast<unsigned char>((bits >> count) & 0xFF));
        }
    }
    return out;
}

// The text of the element with this id.
std::string Element(const std::string& page, const std::string& id)
{
    // Reads from the end of the opening tag to the next '<', so it suits elements that hold plain
    // text and no child elements. Entities such as &amp; come back still escaped.
    size_t at = page.find("id=\"" + id + "\"");
    if (at == std::string::npos)
        return "";
    size_t start = page.find('>', at) + 1;
    return page.substr(start, page.find('<', start) - start);
}

std::vector<int16_t> Words(const std::string& page, const std::string& id)
{
    std::vector<unsigned char> bytes = FromBase64(Element(page, id));
    std::vector<int16_t> words;
    // Low byte first, then read as signed: B4 AA gives 0xAAB4, a negative number, which is why the
    // state words are cast to uint16_t before they are compared. A single byte left at the end
    // would be dropped.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        words.push_back(static_cast<int16_t>(bytes[i] | (bytes[i + 1] << 8)));
    return words;
}

// Each joint gets its own x and y, so that joints written in the wrong order or twice would show
// in the comparison.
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
    first = Body(0.0f, 2.2f);
    first.jointStates[0] = JointNotTracked;
    first.jointStates[1] = Inferred;
    first.jointStates[2] = 7;                                    // neither: drawn as the view draws it
    // Joint 19 is the last one, so the comparison loop further down can stop before it and leave
    // it to checks of its own.
    first.jointPositions[19] = {4000.0f, -4000.0f, 0.01f, 1.0f};  // far outside the grid's 16 bits
    frames[0].skeletons[4].trackingState = PositionOnly;
    frames[0].skeletons[4].position = {0.5f, 0.2f, 3.0f, 1.0f};
    // Frame 1: nobody. Frame 2: two tracked bodies.
    frames[2].skeletons[0] = Body(-0.4f, 2.5f);
    frames[2].skeletons[3] = Body(0.6f, 3.0f);
    // Milliseconds, while the page gives its steps in microseconds: 33 ms becomes 33000, and the
    // gap of 1967 ms is replaced by 33333.
    const uint64_t stamps[] = {10000, 10033, 12000};
    for (size_t i = 0; i < frames.size(); ++i)
        StampFrameHeader(&frames[i], static_cast<uint32_t>(i), stamps[i]);

    ReplayOptions options;
    options.recording = "folder/it's & <i \"take\"> <script>x.skel";
    const std::vector<ReplayedFrame> servos = ReplayRecording(frames, options);
    // One servo frame for each tracked body: one in frame 0, none in frame 1, two in frame 2. The
    // body known only by its position gets none.
    ASSERT_EQ(servos.size(), 3u);
    const std::string page = HtmlPageOfRecording(frames, options);

    // The picture stands inside the page, where an XML declaration in the middle would not be
    // valid.
    EXPECT_EQ(page.find("<?xml"), std::string::npos);
    EXPECT_NE(page.find("<section id=\"lanes\"><h2>The channels over time</h2>\n<svg "), std::string::npos);
    EXPECT_EQ(page.find("id=\"lanes-note\""), std::string::npos);
    EXPECT_EQ(Element(page, "recording-name"), "it's &amp; &lt;i &quot;take&quot;&gt; &lt;script&gt;x.skel");
    EXPECT_EQ(page.find("<i "), std::string::npos);
    EXPECT_EQ(page.find("<script>x"), std::string::npos);
    EXPECT_EQ(Element(page, "page-meta"),
              "{\"first\":0,\"frames\":3,\"viewWidth\":768,\"viewHeight\":576,\"follow\":false,"
              "\"unfitted\":false,\"unstaged\":false}");
    // The second step is trusted, the third (1967 ms) counts as 1/30 s.
    EXPECT_EQ(Element(page, "page-steps"), "[0,33000,33333]");
    // One byte a frame, with the bodies in the low four bits and the servo frames in the high
    // four. Frame 0 has two bodies but one servo frame, hence 0x12.
    EXPECT_EQ(FromBase64(Element(page, "page-counts")), (std::vector<unsigned char>{0x12, 0x00, 0x22}));

    const std::vector<int16_t> bodies = Words(page, "page-bodies");
    // A tracked body takes 44 words: a head, three words of joint states and a column and row for
    // each of 20 joints. One known by position takes three. The records follow each other without
    // gaps, so they start at 0, 44, 47 and 91.
    ASSERT_EQ(bodies.size(), 44u + 3u + 2 * 44u);
    EXPECT_EQ(bodies[0], 1);  // slot 1, tracked
    // Two bits a joint: 0 (not tracked), 1 (inferred), 3 (any other value), then 2s.
    EXPECT_EQ(static_cast<uint16_t>(bodies[1]), 0xAAB4);
    // Joint 0 is in the lowest bits and eight joints fill a word, so this one holds joints 8 to 15
    // and the next only the last four, in its low byte.
    EXPECT_EQ(static_cast<uint16_t>(bodies[2]), 0xAAAA);
    EXPECT_EQ(static_cast<uint16_t>(bodies[3]), 0x00AA);
    for (int j = 0; j < JointCount - 1; ++j) {
        DepthImagePoint point = SkeletonToDepthImage(first.jointPositions[j]);
        EXPECT_EQ(bodies[4 + 2 * j], point.column) << j;
        EXPECT_EQ(bodies[5 + 2 * j], point.row) << j;
    }
    // Values too large for 16 bits stop at the limit; wrapped around, the joint would land at some
    // unrelated place. Rows grow downwards, so the very negative y ends at the maximum too.
    EXPECT_EQ(bodies[4 + 2 * 19], INT16_MAX);
    EXPECT_EQ(bodies[5 + 2 * 19], INT16_MAX);
    DepthImagePoint marker = SkeletonToDepthImage(frames[0].skeletons[4].position);
    // The 8 in the head marks a body without joints, so that a reader knows to take two words
    // after it and not 43.
    EXPECT_EQ(std::vector<int16_t>(bodies.begin() + 44, bodies.begin() + 47),
              (std::vector<int16_t>{4 | 8, static_cast<int16_t>(marker.column), static_cast<int16_t>(marker.row)}));
    EXPECT_EQ(bodies[47], 0);
    EXPECT_EQ(bodies[91], 3);

    const std::vector<int16_t> words = Words(page, "page-servos");
    ASSERT_EQ(words.size(), 3u * 21u);
    for (size_t k = 0; k < servos.size(); ++k) {
        const ReplayedFrame& servo = servos[k];
        // The head keeps the slot in its low bits, with 16 for an open right gate and 32 for an
        // open left one.
        int head = servo.slot | (servo.gates.rightOpen ? 16 : 0) | (servo.gates.leftOpen ? 32 : 0);
        EXPECT_EQ(words[21 * k], head) << k;
        for (int word = 1; word <= kServoChannelCount; ++word)
            EXPECT_EQ(words[21 * k + word], ServoFrameWord(servo.servo, word)) << k << " " << word;
    }
}

TEST(HtmlPage, CarriesTheFramesBeforeTheFitAndWithoutTheStage)
{
    std::vector<SkeletonFrame> frames(2, SkeletonFrame{});
    frames[0].skeletons[2] = Body(0.0f, 2.2f);
    frames[1].skeletons[2] = Body(0.1f, 2.2f);
    ReplayOptions options;
    options.recording = "walk.rec";
    options.follow = true;
    options.fit.channels[11].trim = 50;  // channel 12
    std::vector<ReplayedFrame> servos = ReplayRecording(frames, options);
    ReplayOptions before = options;
    before.fit = ServoFit();
    std::vector<ReplayedFrame> unfitted = ReplayRecording(frames, before);
    std::vector<ReplayedFrame> unstaged = unfitted;
    // Set by hand to a value that no other layer has, so that a page which mixed up the unfitted
    // and the unstaged frames would fail below.
    SetServoFrameWord(&unstaged[1].servo, 12, 123);

    HtmlPage page;
    BeginHtmlPage(options, true, true, &page);
    for (size_t i = 0; i < frames.size(); ++i) {
        std::vector<ReplayedFrame> these(1, servos[i]), theseUnfitted(1, unfitted[i]), theseUnstaged(1, unstaged[i]);
        // One body a frame, so servos[i] belongs to frame i. Numbering starts at 7 to show that
        // the page keeps the number of its first frame.
        AddHtmlPageFrame(&page, 7 + i, frames[i], these, &theseUnfitted, &theseUnstaged);
    }
    const std::string text = FinishHtmlPage(page, "");
    EXPECT_NE(Element(text, "page-meta").find("{\"first\":7,\"frames\":2,"), std::string::npos);
    EXPECT_NE(Element(text, "page-meta").find("\"follow\":true,\"unfitted\":true,\"unstaged\":true"),
              std::string::npos);
    const std::vector<int16_t> bodies = Words(text, "page-bodies");
    EXPECT_EQ(bodies[0], 2 | 16);  // the operator, followed
    const std::vector<int16_t> words = Words(text, "page-servos");
    // With both extra layers a record is one head and three runs of 20 channels, 61 words. The
    // second record starts at 61, and channel 12 of its layers is at 12, 32 and 52 from there.
    ASSERT_EQ(words.size(), 2u * 61u);
    EXPECT_EQ(words[61 + 12], ServoFrameWord(servos[1].servo, 12));
    EXPECT_EQ(words[61 + 20 + 12], ServoFrameWord(unfitted[1].servo, 12));
    EXPECT_EQ(words[61 + 40 + 12], 123);
    // The only difference between the two layers is the trim of 50, so the first run is the fitted
    // one.
    EXPECT_EQ(words[61 + 12] - words[61 + 20 + 12], 50);
}

}  // namespace
