/*
 * Turns a replayed recording into one HTML document that carries its own data: packed 16-bit words
 * in Base64, beside the markup, style and script that show them. BeginHtmlReplay, then
 * AddHtmlReplayFrame once per frame in recording order, then FinishHtmlReplay is the path for
 * frames that arrive one at a time; HtmlPageOfRecording runs it over frames already in memory.
 * Each frame is replayed with up to four sets of options, and the results go both to the page's
 * word lists and to the lanes' picture. The word lists have no separators, so a reader finds its
 * way by the counts per frame, the head words and the flags in the page's meta block. A change to
 * what is written per body or servo frame therefore changes the format the page's script reads.
 */
#include "tools/replay/html_page.h"

#include <cmath>
#include <cstdlib>

#include "pose/body_frame.h"
#include "pose/servo_channels.h"
#include "pose/servo_frame.h"
#include "sensor/recording.h"
#include "tools/replay/channels_svg.h"
#include "tools/replay/html_page_script.h"
#include "tools/replay/markup_text.h"
#include "tools/replay/page_settings.h"

namespace {

// Head word of a body: slot in bits 0..2, then these.
constexpr int kBodyPositionOnly = 1 << 3;
constexpr int kBodyOperator = 1 << 4;
// Head word of a servo frame: slot in bits 0..2, then these.
constexpr int kServoSeated = 1 << 3;
constexpr int kServoRightOpen = 1 << 4;
constexpr int kServoLeftOpen = 1 << 5;

// Grid points far outside the view (a joint at or behind the sensor's
// plane, absurd coordinates) are kept at the edge of the 16-bit range: they
// are drawn off the page either way.
int16_t GridWord(int32_t value)
{
    // 40000 becomes 32767; a bare cast would wrap it to -25536 and could put the point back on the
    // page's other side.
    if (value > INT16_MAX)
        return INT16_MAX;
    if (value < INT16_MIN)
        return INT16_MIN;
    return static_cast<int16_t>(value);
}

// The view tells three joint states apart and treats any other value as a
// fourth: it gets no circle, and a bone to it is drawn thin.
int StateCode(int32_t state)
{
    // The result has to stay within 0..3, because AddBody gives each joint two bits: a 4 or a -1
    // shifted into place would spill over the states of the joints after it.
    return state >= 0 && state <= 2 ? state : 3;
}

// A value rounded into a signed byte, one beyond it kept at the edge.
int ByteOf(double value)
{
    // NaN and the infinities have no defined integer rounding, so they are turned into 0 before
    // llround sees them.
    if (!std::isfinite(value))
        return 0;
    long long rounded = std::llround(value);
    // The range is kept symmetrical, so -128 does not occur: for Centimetres, -1.5 m is -150 and
    // becomes -127, as 1.5 m becomes 127.
    return rounded > 127 ? 127 : rounded < -127 ? -127 : static_cast<int>(rounded);
}

// Whole centimetres: a person's joints lie well within 1.27 m of their
// HipCenter.
int Centimetres(float metres) { return ByteOf(static_cast<double>(metres) * 100.0); }

// Grid points in 12 signed bits: the view's grid is 320 x 240, and a point
// beyond +-2047 is drawn off the page either way.
int Grid12(int32_t value)
{
    // Cut to the range first, then masked to two's complement: -5 becomes 0xFFB, and a reader has
    // to extend the sign from bit 11. Masking alone would turn 4096 into 0, a point in the view's
    // corner.
    const int32_t kept = value > 2047 ? 2047 : value < -2047 ? -2047 : value;
    return static_cast<int>(kept) & 0xFFF;
}

// The bytes of a body's tail, two to a word, the first in the low byte.
void AddBytes(HtmlPage* page, const std::vector<int>& bytes)
{
    // An odd number of bytes gets a zero as its last high byte, so that the next body's head
    // starts on a word of its own. The bytes 0x34, 0x12 give the word 0x1234, which Bytes16 writes
    // low byte first, so the bytes come out in the order they were added. The mask keeps a
    // negative byte's sign bits out of its neighbour: -1 goes in as 0xFF.
    for (size_t k = 0; k < bytes.size(); k += 2) {
        const int high = k + 1 < bytes.size() ? bytes[k + 1] : 0;
        page->bodies.push_back(static_cast<int16_t>(static_cast<uint16_t>((bytes[k] & 0xFF) | ((high & 0xFF) << 8))));
    }
}

// The 3-D joints (all twenty, centimetres from HipCenter) and then where
// the sensor stands, in units of 4 cm (up to 5 m away), in the same axes.
void Add3dJoints(const SkeletonData& body, const Vector4& floorClipPlane, bool bodyFrame, std::vector<int>* bytes)
{
    Vector4 joints[JointCount];
    Vector4 sensor = {};
    const Vector4& hip = body.jointPositions[HipCenter];
    // Both branches end with HipCenter as the origin and with joints and sensor in the same axes,
    // so the page can place them in one scene.
    if (bodyFrame) {
        ArmsFrameJoints(body.jointPositions, FloorUp(floorClipPlane), joints);
        // The sensor's origin put in place of a foot, which plays no part in
        // the frame's turn, goes through the same levelling and turn.
        Vector4 withSensor[JointCount];
        Vector4 turned[JointCount];
        for (int j = 0; j < JointCount; ++j)
            withSensor[j] = body.jointPositions[j];
        withSensor[FootLeft] = {0, 0, 0, 1};
        // A second pass rather than one for both: here FootLeft holds the sensor, so the person's
        // real left foot can come only from the first pass.
        ArmsFrameJoints(withSensor, FloorUp(floorClipPlane), turned);
        sensor = turned[FootLeft];
    } else {
        // Without the body frame the joints keep the sensor's axes and are merely moved, so that
        // the hip is the origin. The sensor, itself the origin of these coordinates, then lies at
        // minus the hip.
        for (int j = 0; j < JointCount; ++j) {
            const Vector4& p = body.jointPositions[j];
            joints[j] = {p.x - hip.x, p.y - hip.y, p.z - hip.z, 0};
        }
        sensor = {-hip.x, -hip.y, -hip.z, 0};
    }
    // Three bytes a joint in the order x, y, z: sixty bytes for twenty joints, then the sensor's
    // three.
    for (int j = 0; j < JointCount; ++j) {
        bytes->push_back(Centimetres(joints[j].x));
        bytes->push_back(Centimetres(joints[j].y));
        bytes->push_back(Centimetres(joints[j].z));
    }
    // 25 units to the metre: a hip 2.5 m in front of the sensor gives z = -2.5, which is -62.5 and
    // rounds away from zero to -63. The byte's edge, 127, stands for 5.08 m.
    bytes->push_back(ByteOf(static_cast<double>(sensor.x) * 25.0));
    bytes->push_back(ByteOf(static_cast<double>(sensor.y) * 25.0));
    bytes->push_back(ByteOf(static_cast<double>(sensor.z) * 25.0));
}

// Appends one body to page->bodies. The length follows from the head: a position-only body takes 3
// words, a tracked one 66, which are the head, 3 words of joint states and 62 words for 123 bytes
// of grid points and 3-D joints. Whoever changes one of these parts has to change the reader's
// step to the next body as well.
void AddBody(HtmlPage* page, int slot, const SkeletonData& body, bool isOperator, const Vector4& floorClipPlane)
{
    if (body.trackingState == PositionOnly) {
        DepthImagePoint point = SkeletonToDepthImage(body.position);
        page->bodies.push_back(static_cast<int16_t>(slot | kBodyPositionOnly));
        page->bodies.push_back(GridWord(point.column));
        page->bodies.push_back(GridWord(point.row));
        return;
    }
    // The operator bit is set for a tracked body alone; a position-only body has left above
    // without it, even in the operator's slot.
    page->bodies.push_back(static_cast<int16_t>(slot | (isOperator ? kBodyOperator : 0)));
    // Two bits per joint, eight joints to a word.
    for (int first = 0; first < JointCount; first += 8) {
        uint16_t word = 0;
        // Joint 9 is the second joint of the second word and so lies in its bits 2..3. The third
        // word holds joints 16 to 19 and leaves its upper byte zero; the bound on j keeps the loop
        // inside jointStates.
        for (int j = first; j < first + 8 && j < JointCount; ++j)
            word = static_cast<uint16_t>(word | (StateCode(body.jointStates[j]) << (2 * (j - first))));
        page->bodies.push_back(static_cast<int16_t>(word));
    }
    // Then three bytes a joint for its grid point (column in the low 12
    // bits), and the 3-D joints.
    std::vector<int> bytes;
    for (int j = 0; j < JointCount; ++j) {
        DepthImagePoint point = SkeletonToDepthImage(body.jointPositions[j]);
        // Column 100 and row 50 are 0x064 and 0x032, packed 0x032064, and go out as the bytes
        // 0x64, 0x20, 0x03. The middle byte is shared: its low half belongs to the column, its
        // high half to the row.
        const int packed = Grid12(point.column) | (Grid12(point.row) << 12);
        bytes.push_back(packed & 0xFF);
        bytes.push_back((packed >> 8) & 0xFF);
        bytes.push_back((packed >> 16) & 0xFF);
    }
    Add3dJoints(body, floorClipPlane, page->bodyFrameJoints, &bytes);
    AddBytes(page, bytes);
}

// Appends a fixed number of words, channel 1 first. Word 0 is left out, so channel n lies n - 1
// words after the start of the block.
void AddWords(HtmlPage* page, const ServoFrame& servo)
{
    for (int word = 1; word <= kServoChannelCount; ++word)
        page->servos.push_back(ServoFrameWord(servo, word));
}

// The low byte goes first by shifts, not by copying memory, so the text is the same whatever the
// byte order of the machine that writes the page. An empty list gives an empty string.
std::string Bytes16(const std::vector<int16_t>& words)
{
    std::vector<unsigned char> bytes;
    bytes.reserve(words.size() * 2);
    for (int16_t word : words) {
        uint16_t bits = static_cast<uint16_t>(word);
        bytes.push_back(static_cast<unsigned char>(bits & 0xFF));
        bytes.push_back(static_cast<unsigned char>(bits >> 8));
    }
    return Base64(bytes.data(), bytes.size());
}

// A length, rounded to the tenth.
std::string Seconds(int64_t micros)
{
    // Half a tenth is added before the division: 1,250,000 microseconds become 13 tenths.
    return TenthsText((micros + 50000) / 100000);
}

// A frame's time, cut to the tenth, so that it never lies after the frame.
std::string FrameSeconds(int64_t micros)
{
    // The division drops the rest: 1,290,000 microseconds give 12 tenths, where Seconds would give
    // 13. This holds for times from zero up, since integer division cuts towards zero.
    return TenthsText(micros / 100000);
}

// The [SERVO] MIN and MAX of a channel that has them, as data- attributes.
std::string FitLimits(const ServoChannelFit& channel)
{
    // Each attribute starts with its own space, so that the result can follow a closing quote
    // directly, and a channel with nothing set adds nothing at all. INT16_MIN and INT16_MAX stand
    // for a limit that is not set.
    std::string out;
    if (channel.min != INT16_MIN)
        out += " data-fit-min=\"" + std::to_string(channel.min) + "\"";
    if (channel.max != INT16_MAX)
        out += " data-fit-max=\"" + std::to_string(channel.max) + "\"";
    // The figures read the word the robot gets back through these.
    if (channel.invert)
        out += " data-fit-invert=\"1\"";
    if (channel.trim != 0)
        out += " data-fit-trim=\"" + std::to_string(channel.trim) + "\"";
    return out;
}

// The table of channel values: one row per channel, the shown body's value
// in #channel-N; the page's script adds a column per further body.
std::string ChannelRows(const ServoFit& fit)
{
    std::string out;
    for (int number = 1; number <= kServoChannelCount; ++number) {
        const ServoChannel& channel = ServoChannelInfo(number);
        std::string n = std::to_string(number);
        // Any use not named here falls through to "always". The word becomes the row's class, so a
        // new kind of channel needs a branch of its own to be told apart on the page.
        const char* use = channel.use == ChannelTemplate   ? "template"
                          : channel.use == ChannelStanding ? "standing"
                          : channel.use == ChannelRightArm ? "right-arm"
                          : channel.use == ChannelLeftArm  ? "left-arm"
                                                           : "always";
        // Channel numbers count from 1 but fit.channels from 0, hence number - 1. The value cell
        // is written empty: the rows are the same for every frame.
        out += "<tr class=\"" + std::string(use) + "\" data-channel=\"" + n + "\" data-low=\"" +
               std::to_string(channel.lowest) + "\" data-high=\"" + std::to_string(channel.highest) + "\"" +
               FitLimits(fit.channels[number - 1]) + "><th>" + n +
               "</th><td class=\"follows\">" +
               MarkupEscaped(channel.follows) + "</td><td class=\"value\" id=\"channel-" + n + "\"></td></tr>\n";
    }
    return out;
}

// The head's list of settings: a line per key (PageSettingsLines), then
// the reports of bad values and unknown keys.
std::string SettingsBlock(const HtmlPage& page)
{
    // File name, settings and reports are text from outside and go through MarkupEscaped; a "<" in
    // a settings line would otherwise open a tag. The list of settings is written even when empty,
    // the list of problems only when there is one to show.
    std::string out = "<section id=\"settings-box\"><h2>Settings</h2><p id=\"settings-file\">";
    out += page.settingsName.empty() ? std::string("No settings file (--settings): the tools' defaults.")
                                     : "From the settings file <b>" + MarkupEscaped(page.settingsName) + "</b>:";
    out += "</p>\n<ul id=\"settings\">\n";
    for (const std::string& line : page.settingsLines)
        out += "<li>" + MarkupEscaped(line) + "</li>\n";
    out += "</ul>\n";
    if (!page.settingsProblems.empty()) {
        out += "<ul id=\"settings-problems\" class=\"problems\">\n";
        for (const std::string& line : page.settingsProblems)
            out += "<li>" + MarkupEscaped(line) + "</li>\n";
        out += "</ul>\n";
    }
    return out + "</section>\n";
}

// Words 1 to 20 of the standing template, as a JSON list: the robot's
// figures before anybody is tracked.
std::string RestWords()
{
    // The template is indexed by word number, so its word 0 is skipped and entry 0 of the list is
    // channel 1. Plain integers and commas need no JSON escaping.
    std::string out = "[";
    for (int word = 1; word <= kServoChannelCount; ++word)
        out += (word > 1 ? "," : "") + std::to_string(StandingServoTemplate.words[word]);
    return out + "]";
}

// Whether the fit sets a MIN or MAX on any channel.
bool AnyFitLimit(const ServoFit& fit)
{
    // A channel that is only inverted or trimmed does not count, since the legend's entry is about
    // limits.
    for (const ServoChannelFit& channel : fit.channels)
        if (channel.min != INT16_MIN || channel.max != INT16_MAX)
            return true;
    return false;
}

// What the figures' and the lanes' colours and lines mean; gates only where
// the mapping has them, limits only where the settings set them.
std::string Legend(const HtmlPage& page)
{
    // The colours are written out as values, so a colour changed where the lanes or figures are
    // drawn has to be changed here as well.
    std::string out = "<ul id=\"legend\" class=\"legend\">"
                      "<li><span class=\"swatch\" style=\"background:#1f5fbf\"></span>the robot's right arm (R) and "
                      "body; in the lanes, the value the robot gets</li>"
                      "<li><span class=\"swatch\" style=\"background:#7a3db8\"></span>the robot's left arm (L)</li>";
    // Arms solved by the model have no entries for closed gates; grey then stands for the legs
    // alone.
    if (page.armsByModel)
        out += "<li><span class=\"swatch\" style=\"background:#a8a8a8\"></span>legs held in seated mode: the "
               "template's posture</li>";
    else
        out += "<li><span class=\"swatch\" style=\"background:#a8a8a8\"></span>an arm whose gate is closed, "
               "or legs held in seated mode: the template's posture</li>"
               "<li><span class=\"swatch\" style=\"background:#cfcfcf\"></span>in the lanes, a closed gate</li>";
    out += "<li><span class=\"swatch\" style=\"background:#e67e22\"></span>other tracked bodies</li>";
    // Shown under the same flag that makes AddHtmlPageFrame store the words without the stage, so
    // the entry appears only on a page that has them.
    if (page.unstaged)
        out += "<li><span class=\"swatch\" style=\"background:#b8cbe8\"></span>the light line behind: the value "
               "without the [MOTION] stage</li>";
    if (AnyFitLimit(page.fit))
        out += "<li><span class=\"swatch\" style=\"background:#8e44ad\"></span>a [SERVO] MIN_n or MAX_n</li>";
    if (page.speedLimited)
        out += "<li><span class=\"swatch\" style=\"background:#e74c3c\"></span>along a lane: the [MOTION] speed "
               "limit holds the channel</li>";
    out += "<li><span class=\"swatch\" style=\"background:#45bf45\"></span>the person's tracked joints "
           "(<span class=\"swatch\" style=\"background:#ffff00\"></span>inferred)</li>";
    return out + "</ul>\n";
}

}  // namespace

// Turns three bytes at a time into four characters of six bits each, and pads the last group with
// "=" so that the length is a multiple of four: the four bytes "ABCD" become "QUJDRA==". With size
// 0 nothing is read, so the data pointer of an empty vector will do.
std::string Base64(const void* data, size_t size)
{
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    std::string out;
    // The exact final length: 4 bytes give (4 + 2) / 3 * 4 = 8.
    out.reserve((size + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        uint32_t group = (uint32_t(bytes[i]) << 16) | (uint32_t(bytes[i + 1]) << 8) | bytes[i + 2];
        out += kAlphabet[(group >> 18) & 63];
        out += kAlphabet[(group >> 12) & 63];
        out += kAlphabet[(group >> 6) & 63];
        out += kAlphabet[group & 63];
    }
    // One or two bytes are left. One gives two characters and "==", two give three characters and
    // "="; the bits that no byte fills stay zero.
    if (i < size) {
        uint32_t group = uint32_t(bytes[i]) << 16;
        if (i + 1 < size)
            group |= uint32_t(bytes[i + 1]) << 8;
        out += kAlphabet[(group >> 18) & 63];
        out += kAlphabet[(group >> 12) & 63];
        out += i + 1 < size ? kAlphabet[(group >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// Starts from a fresh HtmlPage, so whatever was set on the page before this call is lost. The
// speed limit's flag and a span's clock have to be put in afterwards, as BeginHtmlReplay does.
void BeginHtmlPage(const ReplayOptions& options, bool unfitted, bool unstaged, HtmlPage* page)
{
    *page = HtmlPage();
    page->title = PathFileName(options.recording);
    page->viewWidth = options.viewWidth;
    page->viewHeight = options.viewHeight;
    page->follow = options.follow;
    page->unfitted = unfitted;
    page->unstaged = unstaged;
    // Solved arms are measured in the arms' body frame, and their words read by
    // the robot model.
    page->bodyFrameJoints = options.pose.bodyFrame || options.pose.solveArms;
    page->armsByModel = options.pose.solveArms;
    page->mirror = options.pose.mirror;
    page->fit = options.fit;
    page->settingsProblems = options.settingsProblems;
    if (!options.settings.empty())
        page->settingsName = PathFileName(options.settings);
    page->settingsLines = PageSettingsLines(options.settingsText, options);
}

// The channels whose word differs from the one without the speed limit by
// more than a tenth: bit n - 1 for channel n, in two words.
void AddSpeedHeld(HtmlPage* page, const ServoFrame& servo, const ServoFrame* unlimited)
{
    // Stays zero when there is no frame to compare with; the two words are written all the same,
    // so that a servo record keeps its length.
    uint32_t held = 0;
    // Words count tenths, and a difference of exactly 1 is let pass. For channel 3, 455 against
    // 450 sets bit 2, while 451 against 450 sets nothing.
    for (int word = 1; unlimited && word <= kServoChannelCount; ++word)
        if (std::abs(ServoFrameWord(servo, word) - ServoFrameWord(*unlimited, word)) > 1)
            held |= 1u << (word - 1);
    // Channels 1 to 16 are in the first word, the rest from bit 0 of the second: channel 17 is
    // that word's lowest bit.
    page->servos.push_back(static_cast<int16_t>(static_cast<uint16_t>(held & 0xFFFF)));
    page->servos.push_back(static_cast<int16_t>(static_cast<uint16_t>(held >> 16)));
}

// Appends one frame to each of the page's lists: a time step, its bodies, its servo records and
// one count byte. Frames have to come in recording order, because the clock and the time steps
// both build on the frame before. The three optional lists hold the same frame replayed with other
// options and are matched to servos by position.
void AddHtmlPageFrame(HtmlPage* page, size_t index, const SkeletonFrame& frame,
                      const std::vector<ReplayedFrame>& servos, const std::vector<ReplayedFrame>* unfitted,
                      const std::vector<ReplayedFrame>* unstaged, const std::vector<ReplayedFrame>* unlimited)
{
    if (page->frameCount == 0)
        page->firstIndex = index;
    ++page->frameCount;
    // NextFrameTime moves page->clock on, so it may be called just once per frame. With a clock
    // handed over from before a span, the result is the time in the whole recording, and
    // firstMicros keeps where the span begins.
    const int64_t recordingMicros = FrameTimeMicros(NextFrameTime(&page->clock, frame));
    if (page->frameCount == 1)
        page->firstMicros = recordingMicros;
    const int64_t micros = recordingMicros - page->firstMicros;
    if (!page->timeSteps.empty())
        page->timeSteps += ",";
    // Steps and not times, which keeps the text short. They are differences of whole microseconds,
    // so adding them up gives back each time without rounding errors piling up: frames at 33333
    // and 66667 give 33333 and 33334.
    page->timeSteps += std::to_string(micros - page->lastMicros);
    page->lastMicros = micros;

    // With one operator followed, the replay gives only the operator's frame.
    const int operatorSlot = page->follow && !servos.empty() ? servos.front().slot : -1;
    // Counts what AddBody wrote, position-only bodies included, so it can differ from the number
    // of servo frames.
    int bodies = 0;
    for (int slot = 0; slot < SkeletonSlotCount; ++slot) {
        const SkeletonData& body = frame.skeletons[slot];
        if (body.trackingState != SkeletonTracked && body.trackingState != PositionOnly)
            continue;
        AddBody(page, slot, body, slot == operatorSlot, ReadFrameHeader(frame).floorClipPlane);
        ++bodies;
    }
    // One record per servo frame: the head, the channel words, then, as the page's flags say, the
    // words without the fit, those without the stage and the two words of held channels. When a
    // list is absent or too short the frame's own words fill its place; leaving them out would
    // shift the reading of everything after them.
    for (size_t k = 0; k < servos.size(); ++k) {
        const ReplayedFrame& servo = servos[k];
        // Slot 2, seated, with the right gate open and the left one closed gives 2 + 8 + 16 = 26.
        int head = servo.slot | (servo.seated ? kServoSeated : 0) | (servo.gates.rightOpen ? kServoRightOpen : 0) |
                   (servo.gates.leftOpen ? kServoLeftOpen : 0);
        page->servos.push_back(static_cast<int16_t>(head));
        AddWords(page, servo.servo);
        // The same bodies in the same order: the fit and the stage change
        // no body's place.
        if (page->unfitted)
            AddWords(page, unfitted && k < unfitted->size() ? (*unfitted)[k].servo : servo.servo);
        if (page->unstaged)
            AddWords(page, unstaged && k < unstaged->size() ? (*unstaged)[k].servo : servo.servo);
        if (page->speedLimited)
            AddSpeedHeld(page, servo.servo, unlimited && k < unlimited->size() ? &(*unlimited)[k].servo : nullptr);
        (servo.seated ? page->anySeated : page->anyStanding) = true;
    }
    // Bodies in the low four bits, servo frames in the high four: two bodies and one servo frame
    // give 0x12. Both numbers have to stay below 16.
    page->counts.push_back(static_cast<uint8_t>(bodies | (static_cast<int>(servos.size()) << 4)));
}

// Puts the page together from what the frames left in it. The fields span, recordingFrames and
// nextMicros are read here and have to be set after the page was begun, since beginning it resets
// them.
std::string FinishHtmlPage(const HtmlPage& page, const std::string& lanesSvg, const std::string& lanesNote)
{
    std::string lanes = lanesSvg;
    // An XML declaration belongs at the start of a file of its own, not inside an HTML body. It is
    // cut off with the line breaks after it; if its end is missing, nothing of the lanes is kept.
    if (lanes.compare(0, 5, "<?xml") == 0) {
        size_t end = lanes.find("?>");
        lanes.erase(0, end == std::string::npos ? lanes.size() : end + 2);
        while (!lanes.empty() && (lanes[0] == '\n' || lanes[0] == '\r'))
            lanes.erase(0, 1);
    }
    const std::string name = MarkupEscaped(page.title);
    // A recording in which no servo frame was made has neither flag set and is called standing.
    const char* mode = page.anySeated && page.anyStanding ? "seated and standing" : page.anySeated ? "seated" : "standing";
    // The length shown is the last frame's time after the first, without the time the last frame
    // itself lasts: 31 frames a thirtieth of a second apart are 1.0 s.
    std::string summary = std::to_string(page.frameCount) + (page.frameCount == 1 ? " frame, " : " frames, ") +
                          Seconds(page.lastMicros) + ", " + mode + " mode" +
                          (page.follow ? ", following the operator" : "");
    // Both frame numbers are inclusive: 50 frames from number 100 on are "100 to 149". The check
    // on frameCount keeps the subtraction from going below zero. A negative nextMicros means that
    // no frame follows the span.
    if (page.span && page.frameCount > 0)
        summary += "; a span of a longer recording: its frames " + std::to_string(page.firstIndex) + " to " +
                   std::to_string(page.firstIndex + page.frameCount - 1) + " of " +
                   std::to_string(page.recordingFrames) + ", from " + FrameSeconds(page.firstMicros) + " to " +
                   (page.nextMicros >= 0 ? FrameSeconds(page.nextMicros) : std::string("the end"));

    std::string out;
    // An estimate to spare reallocations: a 16-bit word takes 8/3 characters in Base64, so three
    // are enough. If it falls short, the string simply grows.
    out.reserve(lanes.size() + page.bodies.size() * 3 + page.servos.size() * 3 + page.timeSteps.size() + 65536);
    out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
    // Nothing is fetched: no script, style, picture or connection from
    // anywhere but the page itself.
    out += "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; script-src 'unsafe-inline'; "
           "style-src 'unsafe-inline'; img-src data:\">\n";
    out += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    out += "<title>" + name + " - dantrel-replay</title>\n";
    out += "<style>\n" + std::string(kHtmlPageStyle) + "</style>\n</head>\n<body>\n";
    out += "<header><h1 id=\"recording-name\">" + name + "</h1><p id=\"summary\">" + MarkupEscaped(summary) +
           "</p>\n" + SettingsBlock(page) + "</header>\n";
    out += "<p id=\"address-error\" class=\"error\" role=\"alert\" hidden></p>\n";
    // The slider starts with the range 0 to 0 and the frame's number and time start empty; the
    // markup holds no frame's values, and the number of frames is in the meta block further down.
    out += "<div id=\"stage\">\n<div id=\"controls\"><button id=\"play\" type=\"button\">Play</button>"
           "<button id=\"frame-prev\" type=\"button\" title=\"one frame back (left arrow)\">&#9664; frame</button>"
           "<input id=\"slider\" type=\"range\" min=\"0\" max=\"0\" value=\"0\" step=\"1\" aria-label=\"time\">"
           "<button id=\"frame-next\" type=\"button\" title=\"one frame on (right arrow)\">frame &#9654;</button>"
           "<label>speed <select id=\"speed\"><option value=\"0.25\">0.25&#215;</option><option value=\"0.5\">0.5&#215;"
           "</option><option value=\"1\" selected>1&#215;</option><option value=\"2\">2&#215;</option>"
           "<option value=\"4\">4&#215;</option></select></label>"
           "<span class=\"now\">frame <b id=\"frame-number\"></b> at <b id=\"frame-time\"></b>"
           " <span id=\"frame-bodies\"></span></span></div>\n"
           "<p id=\"keys\" class=\"note\">Keys: &#8592; and &#8594; one frame back and on (with Shift 10 frames), "
           "PageUp and PageDown 10 s, Home and End the first and last frame, Space plays and pauses. "
           "In the lanes: click or drag to move there, Shift and drag to look closer at a span.</p>\n";
    // The person's, the robot's two and the 3-D figure are written as empty svg elements; what
    // they show is in the data blocks near the page's end.
    out += "<div id=\"figures\">\n<section class=\"figure\"><h2>The person, as the view draws them</h2>"
           "<svg id=\"person\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + std::to_string(page.viewWidth) +
           " " + std::to_string(page.viewHeight) + "\" data-width=\"" + std::to_string(page.viewWidth) +
           "\" data-height=\"" + std::to_string(page.viewHeight) + "\"></svg></section>\n";
    out += "<section class=\"figure\"><h2>The robot, facing you</h2><div class=\"robot\">"
           "<svg id=\"robot-front\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 300 360\"></svg>"
           "<svg id=\"robot-side\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 220 360\"></svg></div></section>\n";
    out += "<section class=\"figure\"><h2>In 3-D: the person and the robot</h2>"
           "<svg id=\"view3d\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 480 300\"></svg>"
           "<div class=\"views\"><button id=\"view-front\" type=\"button\">front</button>"
           "<button id=\"view-side\" type=\"button\">side</button><button id=\"view-top\" type=\"button\">top</button>"
           " <span class=\"note\">drag to turn</span></div></section>\n</div>\n"
           "<p class=\"note\" id=\"robot-note\"></p><p class=\"note\" id=\"robot-faces\"></p>\n</div>\n";
    // The lanes go in as markup, so any text inside them must be escaped already; the note below
    // is plain text and is escaped here.
    out += "<div id=\"data\">\n<section id=\"lanes\"><h2>The channels over time</h2>\n"
           "<div id=\"lane-tools\"><button id=\"zoom-out\" type=\"button\" title=\"twice the span, around the frame "
           "shown\">zoom out</button><button id=\"zoom-in\" type=\"button\" title=\"half the span, around the frame "
           "shown\">zoom in</button><button id=\"zoom-whole\" type=\"button\" disabled>whole recording</button> "
           "<span id=\"span-args\"></span> <span id=\"lane-readout\" aria-live=\"polite\"></span></div>\n"
           "<div class=\"lanes-box\">" + lanes + "</div>\n" + Legend(page);
    if (!lanesNote.empty())
        out += "<p class=\"note\" id=\"lanes-note\">" + MarkupEscaped(lanesNote) + "</p>\n";
    out += "</section>\n";
    out += "<section class=\"values\"><h2>Channels of this frame, in degrees</h2><table id=\"channels\"><thead><tr>"
           "<th>ch</th><th>follows</th><th id=\"shown-body\">value</th></tr></thead><tbody>\n" +
           ChannelRows(page.fit) + "</tbody></table></section>\n</div>\n";
    // Numbers, booleans and a list of numbers, so nothing here needs JSON escaping; a string added
    // to it would. The flags unfitted, unstaged and speedLimited also tell a reader how long a
    // servo record is, and have to match what AddHtmlPageFrame wrote.
    out += "<script type=\"application/json\" id=\"page-meta\">{\"first\":" + std::to_string(page.firstIndex) +
           ",\"frames\":" + std::to_string(page.frameCount) + ",\"viewWidth\":" + std::to_string(page.viewWidth) +
           ",\"viewHeight\":" + std::to_string(page.viewHeight) + ",\"follow\":" + (page.follow ? "true" : "false") +
           ",\"unfitted\":" + (page.unfitted ? "true" : "false") + ",\"unstaged\":" +
           (page.unstaged ? "true" : "false") + ",\"bodyFrame\":" + (page.bodyFrameJoints ? "true" : "false") +
           ",\"armsByModel\":" + (page.armsByModel ? "true" : "false") + ",\"mirror\":" +
           (page.mirror ? "true" : "false") + ",\"firstMicros\":" + std::to_string(page.firstMicros) +
           ",\"nextMicros\":" + std::to_string(page.nextMicros) + ",\"speedLimited\":" +
           (page.speedLimited ? "true" : "false") + ",\"rest\":" + RestWords() + "}</script>\n";
    out += "<script type=\"application/json\" id=\"page-steps\">[" + page.timeSteps + "]</script>\n";
    // The counts are the key to the two lists after them: without them nothing shows where a
    // frame's bodies or servo records end. Base64 has no "<", so the data cannot close its script
    // element early.
    out += "<script type=\"text/plain\" id=\"page-counts\">" + Base64(page.counts.data(), page.counts.size()) +
           "</script>\n";
    out += "<script type=\"text/plain\" id=\"page-bodies\">" + Bytes16(page.bodies) + "</script>\n";
    out += "<script type=\"text/plain\" id=\"page-servos\">" + Bytes16(page.servos) + "</script>\n";
    // The script comes last because an inline script runs as soon as it is parsed: the elements
    // and data blocks above it exist by then.
    out += "<script>\n" + std::string(kHtmlPageScript) + "</script>\n</body>\n</html>\n";
    return out;
}

// Prepares up to four replays of the same frames: as set, without the fit, without the motion
// stage and without the speed limit. Each has its own options and state, and differs from the
// first in that one respect, so a difference in the words shows what the setting did.
void BeginHtmlReplay(HtmlReplay* replay, const ReplayOptions& options, bool carriesMode, uint64_t frameCount,
                     double seconds, const FrameClock& clockBeforeFirst, double startSeconds)
{
    replay->options = options;
    // Asks whether a settings file was named, not whether it changes any channel; with a file that
    // sets no fit the two sets of words are simply equal.
    replay->fitted = !options.settings.empty();
    replay->staged = options.motion.enabled;
    replay->unfittedOptions = options;
    replay->unfittedOptions.fit = ServoFit();
    replay->unstagedOptions = options;
    replay->unstagedOptions.motion = MotionSettings();
    replay->limited = options.motion.enabled && AnySpeedLimit(options.motion);
    replay->unlimitedOptions = options;
    // The common limit and those of single channels are both taken out. One left in place would
    // hold its channel in this replay too, and AddSpeedHeld would find no difference there.
    replay->unlimitedOptions.motion.maxSpeed = 0;
    for (double& limit : replay->unlimitedOptions.motion.channelMaxSpeed)
        limit = -1.0;
    // Without rest frames either: they would move at their own speed there,
    // and a rest frame is the limit's own way to the template.
    replay->unlimitedOptions.motion.restAfter = 0.0;
    replay->state = ReplayState();
    // Set before the copies are made, so that all four replays start from the same state and read
    // the mode alike.
    replay->state.carriesMode = carriesMode;
    replay->unfittedState = replay->state;
    replay->unstagedState = replay->state;
    replay->unlimitedState = replay->state;
    replay->added = 0;
    // Has to come before the two lines below it, as it resets the page and would wipe out the flag
    // and the clock.
    BeginHtmlPage(options, replay->fitted, replay->staged, &replay->page);
    replay->page.speedLimited = replay->limited;
    replay->page.clock = clockBeforeFirst;
    BeginChannelsPicture(&replay->picture, options, frameCount, seconds, carriesMode, replay->staged, startSeconds,
                         kChannelsPageWidth);
}

// Runs the frame through each replay that is in use and hands the results to the page and to the
// picture. It has to be called for every frame in order, since each replay carries its state from
// one frame to the next.
void AddHtmlReplayFrame(HtmlReplay* replay, size_t recordingIndex, const SkeletonFrame& frame)
{
    // The replays count from 0 whatever part of the recording is shown; recordingIndex is used
    // only for the page's numbering. For a span from frame 100, the first call has index 0 and
    // recordingIndex 100.
    const size_t index = replay->added++;
    const std::vector<ReplayedFrame> servos = ReplayOneFrame(&replay->state, frame, index, replay->options);
    std::vector<ReplayedFrame> unfitted;
    std::vector<ReplayedFrame> unstaged;
    if (replay->fitted)
        unfitted = ReplayOneFrame(&replay->unfittedState, frame, index, replay->unfittedOptions);
    std::vector<ReplayedFrame> unlimited;
    if (replay->staged)
        unstaged = ReplayOneFrame(&replay->unstagedState, frame, index, replay->unstagedOptions);
    if (replay->limited)
        unlimited = ReplayOneFrame(&replay->unlimitedState, frame, index, replay->unlimitedOptions);
    // A null pointer says that this replay is not in use; an empty list can also mean a frame
    // without servo frames.
    AddHtmlPageFrame(&replay->page, recordingIndex, frame, servos, replay->fitted ? &unfitted : nullptr,
                     replay->staged ? &unstaged : nullptr, replay->limited ? &unlimited : nullptr);
    AddPictureFrame(&replay->picture, frame, servos, unstaged);
}

// Finishes the picture first, because the page takes the lanes as ready text.
std::string FinishHtmlReplay(HtmlReplay* replay)
{
    return FinishHtmlPage(replay->page, FinishChannelsPicture(&replay->picture));
}

// For a whole recording held in memory: the frames' times are worked out beforehand, because the
// picture needs its full length before the first frame is added.
std::string HtmlPageOfRecording(const std::vector<SkeletonFrame>& frames, const ReplayOptions& options)
{
    const std::vector<double> times = RecordingFrameTimes(frames);
    double seconds = 0;
    // The last frame has no successor to end it, so it is given the length of the step before it:
    // times 0, 0.033 and 0.070 end at 0.107. A single frame lasts a thirtieth of a second, and no
    // frames give 0.
    if (!times.empty())
        seconds = times.back() + (times.size() > 1 ? times.back() - times[times.size() - 2] : 1.0 / 30.0);
    HtmlReplay replay;
    BeginHtmlReplay(&replay, options, RecordingCarriesMode(frames), frames.size(), seconds);
    // The whole recording is shown, so a frame's place in the list is also its number in the
    // recording.
    for (size_t index = 0; index < frames.size(); ++index)
        AddHtmlReplayFrame(&replay, index, frames[index]);
    return FinishHtmlReplay(&replay);
}
