// dantrel-replay's --decode and --svg: their options, and the picture's
// lanes, gate spans, body marks and title.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "pose/servo_channels.h"
#include "sensor/file_names.h"
#include "tools/replay/channels_svg.h"
#include "tools/replay/markup_text.h"
#include "tools/replay/replay.h"

namespace {

// Argument lists go through ParseReplayArguments and are held against option values or the exact
// error text; hand-made frames go through ChannelsSvg, and the picture it returns is searched as
// plain text. The helpers count substrings, cut out one lane's group and read numeric attributes,
// so the checks depend on the spelling and order of the markup. Servo makes the replayed frames
// directly, with the index, slot and gates a case needs, so no replay runs here. The sensor frames
// carry no stamps, which puts them on the clock of 30 frames a second and fixes the expected
// lengths.
bool Parse(std::vector<const char*> args, ReplayOptions* options, std::string* error)
{
    // The vector is a copy, so the insertion leaves the caller's table row alone. It ends without
    // the null pointer that main's argv has, so the count is the only end the parser is given.
    args.insert(args.begin(), "dantrel-replay");
    return ParseReplayArguments(static_cast<int>(args.size()), args.data(), options, error);
}

TEST(ParseReplayArguments, DecodeAndSvg)
{
    ReplayOptions options;
    std::string error;
    // One options object goes through all three parses. The second leaves csv and decode set, and
    // the third still has to accept --svg with a recording, so nothing from an earlier parse may
    // count.
    ASSERT_TRUE(Parse({"--decode", "SERVO.LOG"}, &options, &error)) << error;
    EXPECT_EQ(options.decode, "SERVO.LOG");
    EXPECT_FALSE(options.csv);
    // A single leading dash is still a file name; two dashes, as in the '--csv' row of the misuse
    // table, are refused as one.
    ASSERT_TRUE(Parse({"--csv", "--decode", "-odd.log"}, &options, &error)) << error;
    EXPECT_EQ(options.decode, "-odd.log");
    EXPECT_TRUE(options.csv);

    // The recording's name stands between options here: --svg takes only the one argument after
    // it, and walk.rec is left as the recording.
    ASSERT_TRUE(Parse({"--seated", "--svg", "out.svg", "walk.rec", "--speed", "300"}, &options, &error)) << error;
    EXPECT_EQ(options.svg, "out.svg");
    EXPECT_EQ(options.recording, "walk.rec");
    EXPECT_TRUE(options.seated);
    EXPECT_EQ(options.servoSpeed, 300);
}

TEST(ParseReplayArguments, DecodeAndSvgMisused)
{
    // Each row gives the arguments after the program name and the whole message expected. The
    // options that clash with --decode stand before it in some rows and after it in others, as the
    // order must not matter.
    const struct {
        std::vector<const char*> args;
        const char* error;
    } cases[] = {
        {{"--decode"}, "option --decode needs a file name"},
        {{"--decode", ""}, "option --decode needs a file name"},
        {{"walk.rec", "--svg"}, "option --svg needs a file name"},
        {{"--decode", "--csv", "SERVO.LOG"}, "option --decode needs a file name, not '--csv'"},
        {{"--decode", "SERVO.LOG", "walk.rec"},
         "--decode reads servo frames, not a recording: 'walk.rec' does not go with it"},
        {{"--seated", "--decode", "SERVO.LOG"},
         "--decode reads servo frames, not a recording: --seated does not go with it"},
        {{"--decode", "SERVO.LOG", "--view", "640x480"},
         "--decode reads servo frames, not a recording: --view does not go with it"},
        {{"--decode", "SERVO.LOG", "--settings", "Quorvel.ini"},
         "--decode reads servo frames, not a recording: --settings does not go with it"},
        {{"--decode", "SERVO.LOG", "--follow"},
         "--decode reads servo frames, not a recording: --follow does not go with it"},
        {{"--svg", "a.svg", "--decode", "SERVO.LOG"},
         "--decode reads servo frames, not a recording: --svg does not go with it"},
        {{"--svg", "a.svg", "--csv", "walk.rec"}, "--svg and --csv do not go together (the picture replaces the output)"},
        {{"--svg", "a.svg"}, "no recording given"},
    };
    for (const auto& c : cases) {
        // Fresh options and error for each row, so a row cannot pass on what the one before it
        // left.
        ReplayOptions options;
        std::string error;
        EXPECT_FALSE(Parse(c.args, &options, &error)) << c.error;
        EXPECT_EQ(error, c.error);
    }
}

// Counts occurrences by searching again one character after the last hit, so overlapping ones
// count too: "aa" is found twice in "aaa".
size_t Count(const std::string& text, const std::string& what)
{
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

// The text of one lane's group.
std::string LaneOf(const std::string& svg, int channel)
{
    // The quote after the number belongs to the search: without it channel 1 would also match
    // channel 12.
    size_t start = svg.find("<g class=\"lane\" data-channel=\"" + std::to_string(channel) + "\"");
    if (start == std::string::npos)
        return "";
    // The cut ends at the first closing tag, so a group nested inside a lane would shorten the
    // text and hide what follows it.
    return svg.substr(start, svg.find("</g>", start) - start);
}

// Gives every body the same servo words, those of a default pose, so the pictures of these tests
// differ only by frame index, slot and gates unless a test changes bytes itself.
ReplayedFrame Servo(size_t frame, int slot, bool rightOpen, bool leftOpen)
{
    ReplayedFrame out = {frame, slot, MakeServoFrame(PoseAngles{}, false, 30)};
    out.gates = {rightOpen, leftOpen};
    return out;
}

TEST(ChannelsSvg, LanesGateSpansAndBodies)
{
    // Ten frames at 30 a second: the right-arm gate closed in frames 2..4 and
    // 7, the left one in frame 9; two bodies in frames 5 and 6; nobody in 8.
    std::vector<SkeletonFrame> frames(10, SkeletonFrame{});
    // One flat list for all bodies, in frame order and with the lower slot first inside a frame.
    std::vector<ReplayedFrame> servos;
    for (size_t i = 0; i < frames.size(); ++i) {
        // Frame 8 gets neither a tracked skeleton nor servo words; this is the break that splits
        // each line in two.
        if (i == 8)
            continue;
        frames[i].skeletons[0].trackingState = SkeletonTracked;
        // The third argument is the right gate, open except where noted: i = 3 fails the first
        // half and i = 7 the second, so both come out closed. The left gate is closed at i = 9
        // alone.
        servos.push_back(Servo(i, 0, !(i >= 2 && i <= 4) && i != 7, i != 9));
        if (i == 5 || i == 6) {
            frames[i].skeletons[3].trackingState = SkeletonTracked;
            // The second body has both gates open, so it adds no closed span to those counted
            // below.
            servos.push_back(Servo(i, 3, true, true));
        }
    }
    for (bool seated : {false, true}) {
        ReplayOptions options;
        options.seated = seated;
        options.recording = "/tmp/walk & <wave>.rec";
        std::string svg = ChannelsSvg(frames, servos, options);
        // Seated mode draws 7 lanes and standing mode 12. Channel 1 has a lane in standing mode
        // only, and channel 2 in neither.
        EXPECT_EQ(Count(svg, "<g class=\"lane\""), seated ? 7u : 12u);
        EXPECT_EQ(LaneOf(svg, 1).empty(), seated);
        EXPECT_EQ(LaneOf(svg, 2), "");
        // Channels 16 and 17 follow the right gate, closed in two runs (2 to 4, and 7); 19 and 20
        // follow the left gate, closed in one (9). Neighbouring closed frames must join into one
        // span.
        for (int channel : {16, 17})
            EXPECT_EQ(Count(LaneOf(svg, channel), "class=\"gate-closed\""), 2u) << channel;
        for (int channel : {19, 20})
            EXPECT_EQ(Count(LaneOf(svg, channel), "class=\"gate-closed\""), 1u) << channel;
        for (int channel : {12, 15, 18})
            EXPECT_EQ(Count(LaneOf(svg, channel), "class=\"gate-closed\""), 0u) << channel;
        // Frames 0..7 and 9 are two runs of the line in every lane; the other
        // bodies of frames 5 and 6 are dots.
        EXPECT_EQ(Count(LaneOf(svg, 15), "<polyline class=\"servo\""), 2u);
        EXPECT_EQ(Count(LaneOf(svg, 15), "class=\"other-body\""), 2u);
        // Frames 5 and 6 make one run with two bodies. One body is seen in 0 to 4, in 7 and in 9,
        // which gives three runs, as both the pair and the empty frame break them.
        EXPECT_EQ(Count(svg, "class=\"several-bodies\""), 1u);
        EXPECT_EQ(Count(svg, "class=\"one-body\""), 3u);
        EXPECT_NE(svg.find(std::string("<title>walk &amp; &lt;wave&gt;.rec: 10 frames, 0.3 s, ") +
                           (seated ? "seated" : "standing") + " mode</title>"),
                  std::string::npos);
        // Ten frames of 1/30 s each are 0.333333 s: the last frame's own period counts, where the
        // time of frame 9 alone would give 0.3.
        EXPECT_NE(svg.find("data-seconds=\"0.333333\""), std::string::npos);
        EXPECT_EQ(Count(svg, "servo-unstaged"), 0u);
        // With the frames without the motion stage: their line behind, in
        // every lane, and no dots of theirs.
        const std::string both = ChannelsSvg(frames, servos, options, &servos);
        EXPECT_EQ(Count(LaneOf(both, 15), "<polyline class=\"servo-unstaged\""), 2u);
        // SVG paints in document order, so the line that comes first in the text lies behind. The
        // closing quote in the second search keeps it from matching servo-unstaged.
        EXPECT_LT(LaneOf(both, 15).find("servo-unstaged"), LaneOf(both, 15).find("class=\"servo\""));
        EXPECT_EQ(Count(LaneOf(both, 15), "class=\"other-body\""), 2u);
    }
}

TEST(ChannelsSvg, LanesWidenToFittedValues)
{
    // A [SERVO] fit can put a channel outside the mapping's range: the lane
    // grows in steps of 10 degrees to take it in.
    std::vector<SkeletonFrame> frames(2, SkeletonFrame{});
    std::vector<ReplayedFrame> servos = {Servo(0, 0, true, true), Servo(1, 0, true, true)};
    // Word n sits at bytes 2n and 2n + 1, low byte first: 0xFED4 read as a signed 16-bit number is
    // -300, and 0x0385 is 901.
    servos[0].servo.bytes[2] = 0xD4;  // word 1 = -300
    servos[0].servo.bytes[3] = 0xFE;
    servos[1].servo.bytes[24] = 0x85;  // word 12 = 901
    servos[1].servo.bytes[25] = 0x03;
    ReplayOptions options;
    options.recording = "fitted.rec";
    std::string svg = ChannelsSvg(frames, servos, options);
    // The words are tenths of a degree. -300 is exactly -30, so the lane ends there; 901 is 90.1,
    // just past 90, and takes a whole step to 100.
    EXPECT_NE(svg.find("data-channel=\"1\" data-low=\"-30\" data-high=\"30\""), std::string::npos);
    EXPECT_NE(svg.find("data-channel=\"12\" data-low=\"-90\" data-high=\"100\""), std::string::npos);
    // No byte of channel 16 was changed, and its lane keeps -60 to 80.
    EXPECT_NE(svg.find("data-channel=\"16\" data-low=\"-60\" data-high=\"80\""), std::string::npos);
}

TEST(ChannelsSvg, GatesOnlyWhereTheyActAndTheServoLimitsInTheirLanes)
{
    std::vector<SkeletonFrame> frames(2, SkeletonFrame{});
    std::vector<ReplayedFrame> servos = {Servo(0, 0, true, true), Servo(1, 0, true, true)};
    ReplayOptions options;
    options.recording = "limits.rec";
    // The fit's array counts from 0 and the channels from 1, so channel 12 is element 11.
    options.fit.channels[11].min = -200;  // channel 12
    options.fit.channels[14].max = 1200;  // channel 15: beyond its range, which widens to take it in
    // Each comparison sets "text absent" equal to solved: the gate marks must be there with solved
    // arms off and gone with them on. The limits are checked in both passes, as they do not depend
    // on that setting.
    for (bool solved : {false, true}) {
        options.pose.solveArms = solved;
        const std::string svg = ChannelsSvg(frames, servos, options);
        for (int channel : {15, 18})
            EXPECT_EQ(LaneOf(svg, channel).find("gate ") == std::string::npos, solved) << channel;
        for (int channel : {16, 17, 19, 20})
            EXPECT_EQ(LaneOf(svg, channel).find("-arm gate") == std::string::npos, solved) << channel;
        EXPECT_EQ(svg.find("arm gate closed") == std::string::npos, solved);
        // Two limits were set, so two marks are expected in the whole picture; a channel left
        // without limits draws none.
        EXPECT_EQ(Count(svg, "data-limit="), 2u);
        EXPECT_NE(LaneOf(svg, 12).find("data-limit=\"MIN_12\""), std::string::npos);
        EXPECT_NE(LaneOf(svg, 15).find("data-limit=\"MAX_15\""), std::string::npos);
        EXPECT_NE(svg.find("data-channel=\"15\" data-low=\"-90\" data-high=\"120\""), std::string::npos);
    }
}

// The number in name="..." of the element that starts at or after at.
double Attribute(const std::string& svg, size_t at, const std::string& name)
{
    // The space before the name keeps "y" from matching the end of a longer attribute name, and
    // the 3 skips that space, the equals sign and the quote. The element must have the attribute,
    // as the search would otherwise run on into a later element.
    size_t start = svg.find(" " + name + "=\"", at) + name.size() + 3;
    return std::stod(svg.substr(start, svg.find('"', start) - start));
}

// The labels of a lane's [SERVO] limits stay inside the lane and clear of
// each other, wherever the limits lie and however close together.
TEST(ChannelsSvg, TheServoLimitsLabelsStayInTheirLaneAndApart)
{
    std::vector<SkeletonFrame> frames(2, SkeletonFrame{});
    std::vector<ReplayedFrame> servos = {Servo(0, 0, true, true), Servo(1, 0, true, true)};
    // The channel's own range is read from the table, so the cases at the lane's ends follow it if
    // the range changes.
    const ServoChannel& twelve = ServoChannelInfo(12);
    const struct {
        const char* name;
        int channel;
        // Tenths of a degree. INT16_MIN and INT16_MAX stand for no limit on that side, so the two
        // last rows have a single label.
        int16_t min, max;
    } cases[] = {
        {"30 degrees either way", 15, -300, 300},
        {"one value", 15, 300, 300},
        {"both at the lane's top", 12, static_cast<int16_t>(twelve.highest - 50), twelve.highest},
        {"both at the lane's bottom", 12, twelve.lowest, static_cast<int16_t>(twelve.lowest + 50)},
        {"at the lane's ends", 12, twelve.lowest, twelve.highest},
        {"MAX alone at the bottom", 12, INT16_MIN, twelve.lowest},
        {"MIN alone at the top", 12, twelve.highest, INT16_MAX},
    };
    for (const auto& c : cases) {
        for (int width : {kChannelsSvgWidth, kChannelsPageWidth}) {
            SCOPED_TRACE(std::string(c.name) + ", width " + std::to_string(width));
            ReplayOptions options;
            options.recording = "limits.rec";
            options.fit.channels[c.channel - 1].min = c.min;
            options.fit.channels[c.channel - 1].max = c.max;
            const std::string lane = LaneOf(ChannelsSvg(frames, servos, options, nullptr, 0, width), c.channel);
            const size_t plot = lane.find("<rect class=\"plot\"");
            ASSERT_NE(plot, std::string::npos);
            const double top = Attribute(lane, plot, "y"), bottom = top + Attribute(lane, plot, "height");
            std::vector<std::pair<double, double>> boxes;
            std::string texts;
            for (size_t at = lane.find("class=\"fit-limit-label\""); at != std::string::npos;
                 at = lane.find("class=\"fit-limit-label\"", at + 1)) {
                // The hit lies inside the tag, so the search goes back to the tag's start;
                // attributes written before class are then found as well.
                const size_t text = lane.rfind("<text", at);
                const double y = Attribute(lane, text, "y"), size = Attribute(lane, text, "font-size");
                // The height of a label is estimated from its baseline: with y = 50 and a font
                // size of 10 the box runs from 42 to 52. Smaller y is higher up.
                boxes.push_back({y - 0.8 * size, y + 0.2 * size});
                texts += lane.substr(at, lane.find("</text>", at) - at) + "\n";
            }
            // Without a label the loops below would check nothing and the case would pass.
            ASSERT_FALSE(boxes.empty());
            for (size_t i = 0; i < boxes.size(); ++i) {
                EXPECT_GE(boxes[i].first, top) << texts;
                EXPECT_LE(boxes[i].second, bottom) << texts;
                // Starting at i + 1 takes each pair once. Two boxes are clear of each other when
                // one ends at or above the top of the other; touching is allowed.
                for (size_t k = i + 1; k < boxes.size(); ++k)
                    EXPECT_TRUE(boxes[i].second <= boxes[k].first || boxes[k].second <= boxes[i].first) << texts;
            }
            const std::string n = std::to_string(c.channel);
            // A label is expected exactly when its limit is set. The space after the number ends
            // it, so MIN_1 could not pass for MIN_12.
            EXPECT_EQ(texts.find("MIN_" + n + " ") != std::string::npos, c.min != INT16_MIN) << texts;
            EXPECT_EQ(texts.find("MAX_" + n + " ") != std::string::npos, c.max != INT16_MAX) << texts;
        }
    }
}

TEST(ChannelsSvg, NoFramesStillDrawsTheLanes)
{
    ReplayOptions options;
    options.recording = "/rec/empty.rec";
    options.follow = true;
    std::string svg = ChannelsSvg({}, {}, options);
    EXPECT_EQ(Count(svg, "<g class=\"lane\""), 12u);
    EXPECT_EQ(Count(svg, "<polyline"), 0u);
    EXPECT_NE(svg.find("<title>empty.rec: 0 frames, 0.0 s, standing mode, following the operator</title>"), std::string::npos);
    // The closing tag and its line end are seven characters, and nothing may follow them.
    EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
}

// The page's picture gives a length past a minute as m:ss.s, as the page's
// summary does; --svg's keeps its seconds.
TEST(ChannelsSvg, ThePagesPictureTitlesALengthPastAMinuteInMinutes)
{
    const struct {
        size_t frames;  // 30 a second: their stamps are all 0
        int width;
        const char* length;
    } cases[] = {
        {2100, kChannelsSvgWidth, "70.0 s"},  {2100, kChannelsPageWidth, "1:10.0"},
        {1797, kChannelsSvgWidth, "59.9 s"},  {1797, kChannelsPageWidth, "59.9 s"},
        {1800, kChannelsPageWidth, "1:00.0"}, {108000, kChannelsPageWidth, "1:00:00.0"},
    };
    ReplayOptions options;
    options.recording = "long.rec";
    for (const auto& c : cases) {
        // No servo frames are needed: the length comes from the sensor frames, 2100 of them at 30
        // a second being 70 s.
        const std::vector<SkeletonFrame> frames(c.frames, SkeletonFrame{});
        const std::string svg = ChannelsSvg(frames, {}, options, nullptr, 0, c.width);
        const std::string title = "long.rec: " + std::to_string(c.frames) + " frames, " + c.length + ", standing mode";
        EXPECT_NE(svg.find("<title>" + title + "</title>"), std::string::npos) << title;
        // The title is written twice, as the document's title element and as visible text, and
        // both must give the same length.
        EXPECT_NE(svg.find("class=\"title\">" + title + "</text>"), std::string::npos) << title;
    }
}

// The title names the file without its folders: '\\' separates them on
// Windows only, and is a character of a name elsewhere.
TEST(ChannelsSvg, TheTitleNamesTheFileWithoutItsFolders)
{
    const struct {
        const char* path;
        const char* name;
    } cases[] = {
        {"runs/day.skel", "day.skel"},
        {"day.skel", "day.skel"},
#ifdef _WIN32
        {"C:\\runs\\day.skel", "day.skel"},
        {"runs/a\\x.skel", "x.skel"},
#else
        {"a\\x.skel", "a\\x.skel"},
        {"/runs/a\\x.skel", "a\\x.skel"},
#endif
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PathFileName(c.path), c.name) << c.path;
        ReplayOptions options;
        options.recording = c.path;
        // The search runs from the opening tag to the colon after the name, so a folder left in
        // front or a name cut short would fail.
        EXPECT_NE(ChannelsSvg({}, {}, options).find(std::string("<title>") + c.name + ": "), std::string::npos)
            << c.path;
    }
}

TEST(ChannelsSvg, TheTitleHoldsAnyFileNameAsValidEscapedUtf8)
{
    // A name in the ANSI code page (0xFF, Latin-1 Ü), markup characters and a
    // control character: the document declared UTF-8 stays readable.
    ReplayOptions options;
    // The literal is split because a hex escape takes in every hex digit that follows: the b would
    // otherwise become part of \xDC.
    options.recording = "/runs/a\xFF&<\xDC" "b\x01.skel";
    const std::string svg = ChannelsSvg({}, {}, options);
    // ValidUtf8 must give the picture back unchanged, which covers the whole document and not only
    // the title.
    EXPECT_EQ(ValidUtf8(svg), svg);
    // These three bytes are U+FFFD in UTF-8. Each byte that cannot stay is replaced by one such
    // character, the control character 0x01 included.
    const std::string replacement = "\xEF\xBF\xBD";
    EXPECT_NE(svg.find("<title>a" + replacement + "&amp;&lt;" + replacement + "b" + replacement + ".skel: "),
              std::string::npos);
    // Sequences of two and three bytes that are already valid pass through untouched.
    options.recording = "/runs/\xC3\x9C" "ber-\xE3\x82\xBE.skel";
    EXPECT_NE(ChannelsSvg({}, {}, options).find("<title>\xC3\x9C" "ber-\xE3\x82\xBE.skel: "), std::string::npos);
    // Valid UTF-8 that XML does not allow: U+FFFE and U+FFFF; U+FFFD and
    // U+10000 are allowed and stay.
    options.recording = "/runs/x\xEF\xBF\xBEy\xEF\xBF\xBFz\xEF\xBF\xBD\xF0\x90\x80\x80.skel";
    // Three replacement characters are expected, but only the first two were put in; the third is
    // the U+FFFD the name already held.
    EXPECT_NE(ChannelsSvg({}, {}, options)
                  .find("<title>x" + replacement + "y" + replacement + "z" + replacement + "\xF0\x90\x80\x80.skel: "),
              std::string::npos);
}

}  // namespace
