/*
 * Draws a recording's servo channels as an SVG page, one lane per driven channel over a common
 * time axis. Document lays out the page and takes three callables that fill in the closed gates,
 * the value lines and the bodies' band. ChannelsSvg supplies them from whole frames, drawn as
 * polylines. For frames arriving one at a time, call BeginChannelsPicture, AddPictureFrame in
 * recording order, then FinishChannelsPicture. That path keeps short recordings whole and hands
 * them to ChannelsSvg, and reduces longer ones to value ranges per pixel column.
 */
#include "tools/replay/channels_svg.h"

#include <cmath>
#include <cstdint>

#include "pose/servo_channels.h"
#include "pose/servo_frame_text.h"
#include "sensor/file_names.h"
#include "sensor/frame_clock.h"
#include "sensor/recording.h"
#include "tools/replay/markup_text.h"

namespace {

// Page layout in pixels.
constexpr int kPlotLeft = 250;
constexpr int kPlotMargin = 30;  // right of the plot
// Top of the first lane when the legend fits on one row; Document moves it down by kLegendRow for
// each further row.
constexpr int kFirstLaneTop = 84;
constexpr int kLegendRow = 16;
constexpr int kLaneHeight = 56;
constexpr int kLaneGap = 12;
constexpr int kLanePad = 3;  // keeps a line at the range's ends inside the lane
constexpr int kBodiesHeight = 14;

// Taken as the length of a recording's only frame, which has no earlier step to copy.
constexpr double kFallbackFrameSeconds = 1.0 / 30.0;

const char* const kFont = "DejaVu Sans, Arial, Helvetica, sans-serif";
const char* const kLineColour = "#1f5fbf";
const char* const kUnstagedColour = "#b8cbe8";
const char* const kOtherBodyColour = "#e67e22";
const char* const kGateColour = "#cfcfcf";
const char* const kOneBodyColour = "#b8c7dc";

// value rounded to the given decimals, without printf, so that every C
// library gives the same text.
std::string Fixed(double value, int decimals)
{
    // The work is done on an integer scaled by 10 to the decimals, rounded half away from zero:
    // -0.25 with one decimal becomes -3 and prints as -0.3.
    int64_t scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    int64_t scaled = std::llround(value * static_cast<double>(scale));
    // The sign comes from the scaled integer, because -3 / 10 is 0 and would lose it. A value that
    // rounds to 0 gets no minus.
    std::string text = scaled < 0 ? "-" : "";
    int64_t magnitude = scaled < 0 ? -scaled : scaled;
    text += std::to_string(magnitude / scale);
    if (decimals > 0) {
        // The remainder loses its leading zeros, so they are put back: 1.05 with three decimals
        // leaves 50, written as 050.
        std::string fraction = std::to_string(magnitude % scale);
        text += "." + std::string(static_cast<size_t>(decimals) - fraction.size(), '0') + fraction;
    }
    return text;
}

std::string Px(double value) { return Fixed(value, 1); }

// Only the text itself is escaped. The extra attributes are inserted as they are, so they must be
// valid markup and begin with a space.
std::string Text(double x, double y, const std::string& anchor, int size, const std::string& text,
                 const std::string& extra = "")
{
    return "<text x=\"" + Px(x) + "\" y=\"" + Px(y) + "\" text-anchor=\"" + anchor + "\" font-size=\"" +
           std::to_string(size) + "\"" + extra + ">" + MarkupEscaped(text) + "</text>\n";
}

std::string Rect(const std::string& cls, double x, double y, double width, double height, const std::string& fill)
{
    return "<rect class=\"" + cls + "\" x=\"" + Px(x) + "\" y=\"" + Px(y) + "\" width=\"" + Px(width) +
           "\" height=\"" + Px(height) + "\" fill=\"" + fill + "\"/>\n";
}

std::string Line(double x1, double y1, double x2, double y2, const std::string& stroke, const std::string& extra = "")
{
    return "<line x1=\"" + Px(x1) + "\" y1=\"" + Px(y1) + "\" x2=\"" + Px(x2) + "\" y2=\"" + Px(y2) +
           "\" stroke=\"" + stroke + "\"" + extra + "/>\n";
}

// Per frame of the recording: its time, the servo frame the line follows
// (the last body's), the others, and how many bodies are tracked.
struct FrameView {
    // A frame covers the time from start to end, and end is the next frame's start, so
    // neighbouring frames meet without a gap.
    double start = 0;
    double end = 0;
    const ReplayedFrame* shown = nullptr;
    std::vector<const ReplayedFrame*> others;
    int trackedBodies = 0;
};

// Joins frames and servo frames by frameIndex. The result points into servos, so that vector must
// outlive the view and must not be changed while the view is in use.
std::vector<FrameView> ViewFrames(const std::vector<SkeletonFrame>& frames, const std::vector<ReplayedFrame>& servos)
{
    std::vector<double> times = RecordingFrameTimes(frames);
    std::vector<FrameView> view(frames.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        view[i].start = times[i];
        // The last frame has no successor, so it is given the length of the step before it: with
        // times 0, 0.5 and 1.5 it ends at 2.5.
        double lastStep = i > 0 ? times[i] - times[i - 1] : kFallbackFrameSeconds;
        view[i].end = i + 1 < frames.size() ? times[i + 1] : times[i] + lastStep;
        for (const SkeletonData& body : frames[i].skeletons)
            view[i].trackedBodies += body.trackingState == SkeletonTracked ? 1 : 0;
    }
    for (const ReplayedFrame& servo : servos) {
        if (servo.frameIndex >= view.size())
            continue;
        FrameView& frame = view[servo.frameIndex];
        // Each later servo frame of the same recording frame takes over as shown and pushes the
        // earlier one into others, so the order of servos decides which body the line follows.
        if (frame.shown)
            frame.others.push_back(frame.shown);
        frame.shown = &servo;
    }
    return view;
}

// Seconds between time labels: a round step that gives at most about 12.
double TickStep(double seconds)
{
    // Must stay ascending, as the first step that fits is taken: 20 seconds would need 20 steps of
    // 1, so the labels come every 2 seconds.
    const double steps[] = {0.1, 0.2, 0.5, 1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 1200, 1800, 3600};
    for (double step : steps) {
        if (seconds / step <= 12)
            return step;
    }
    return 7200;
}

struct Lane {
    const ServoChannel* channel;
    double top;
    double low;   // degrees
    double high;

    // Maps degrees to a page position, with high at the upper pad and low at the lower one. Of the
    // 56 pixels 50 are used, so in a lane from -90 to 90 the value 0 lies at top + 28. The range
    // must not be empty, since it is the divisor.
    double Y(double degrees) const
    {
        double inner = kLaneHeight - 2 * kLanePad;
        return top + kLanePad + (high - degrees) / (high - low) * inner;
    }
};

// The picture's width is --svg's or the page's (channels_svg.h); a narrow
// picture is shown near its own size, and its labels are a size larger.
int PlotWidth(int width) { return width - kPlotMargin - kPlotLeft; }

// The horizontal scale shared by everything drawn in the plot. X divides by seconds, so that must
// not be 0; Document puts 1 in place of an empty duration.
struct Page {
    double seconds;  // length of the time axis
    int width;
    double PlotRight() const { return width - kPlotMargin; }
    double PlotWidth() const { return ::PlotWidth(width); }
    int LabelSize() const { return width < kChannelsSvgWidth ? 12 : 11; }
    int NoteSize() const { return width < kChannelsSvgWidth ? 12 : 10; }
    double X(double t) const { return kPlotLeft + t / seconds * PlotWidth(); }
};

// Without a servo frame there is no gate to show, so the answer is false and the lane stays
// unshaded there. Channels that belong to neither arm have no gate either.
bool GateClosed(const ServoChannel& channel, const ReplayedFrame* servo)
{
    if (!servo)
        return false;
    if (channel.use == ChannelRightArm)
        return !servo->gates.rightOpen;
    if (channel.use == ChannelLeftArm)
        return !servo->gates.leftOpen;
    return false;
}

// The runs of frames for which closed(frame) holds, as rectangles over the
// lane's height.
template <typename Closed>
std::string Spans(const std::vector<FrameView>& view, const Page& page, const std::string& cls, double top,
                  double height, const std::string& fill, Closed closed)
{
    std::string out;
    size_t i = 0;
    while (i < view.size()) {
        if (!closed(view[i])) {
            ++i;
            continue;
        }
        // The rectangle runs from the start of the first matching frame to the end of the last
        // one, so a single frame still has a width.
        size_t first = i;
        while (i < view.size() && closed(view[i]))
            ++i;
        double x = page.X(view[first].start);
        out += Rect(cls, x, top, page.X(view[i - 1].end) - x, height, fill);
    }
    return out;
}

// Servo words count tenths of a degree: 455 is 45.5 degrees.
double Degrees(const ReplayedFrame& servo, int word)
{
    return ServoFrameWord(servo.servo, word) / 10.0;
}

// The line of one lane: a polyline per run of frames with a tracked body.
// Inner points of a level stretch add nothing and are left out.
std::string LaneLine(const std::vector<FrameView>& view, const Page& page, const Lane& lane,
                     const char* cls = "servo", const char* colour = kLineColour, bool others = true)
{
    std::string out;
    int word = lane.channel->number;
    size_t i = 0;
    while (i < view.size()) {
        if (!view[i].shown) {
            ++i;
            continue;
        }
        size_t first = i;
        while (i < view.size() && view[i].shown)
            ++i;
        std::string points;
        for (size_t k = first; k < i; ++k) {
            double value = Degrees(*view[k].shown, word);
            // A point is dropped only when both neighbours have exactly its value. Of 10, 10, 10,
            // 20 just the second goes: the third must stay, or the line would slope from the first
            // point on. The ends of a run are always kept.
            bool level = k > first && k + 1 < i && Degrees(*view[k - 1].shown, word) == value &&
                         Degrees(*view[k + 1].shown, word) == value;
            if (level)
                continue;
            points += (points.empty() ? "" : " ") + Px(page.X(view[k].start)) + "," + Px(lane.Y(value));
        }
        // A run of one frame gets a short stroke so that it shows.
        if (i - first == 1)
            points += " " + Px(page.X(view[first].end)) + "," + Px(lane.Y(Degrees(*view[first].shown, word)));
        out += "<polyline class=\"" + std::string(cls) + "\" fill=\"none\" stroke=\"" + std::string(colour) +
               "\" stroke-width=\"1.6\" stroke-linejoin=\"round\" points=\"" + points + "\"/>\n";
    }
    // The other bodies are drawn as separate dots, not as lines, and after the polylines so that
    // they lie on top.
    for (const FrameView& frame : view) {
        if (!others)
            break;
        for (const ReplayedFrame* other : frame.others) {
            out += "<circle class=\"other-body\" cx=\"" + Px(page.X(frame.start)) + "\" cy=\"" +
                   Px(lane.Y(Degrees(*other, word))) + "\" r=\"1.6\" fill=\"" + kOtherBodyColour + "\"/>\n";
        }
    }
    return out;
}

std::string Degree(double degrees) { return Fixed(degrees, 0) + "\xC2\xB0"; }

// A lane's frame: its labels, grid, gate threshold and border, with the
// closed gates (gates) under and the lines (lines) over them.
// The [SERVO] MIN_n and MAX_n of the lane's channel that are set, as
// lines across it where the word the robot gets stops. MAX's label sits
// above its line and MIN's below, each on the other side where its own
// would leave the lane; two labels that would still cover each other (the
// limits close together at an edge of the lane) are written as one.
std::string LimitLines(const Page& page, const Lane& lane, const ServoChannelFit& fit)
{
    // At most two labels can arise, one for each limit, which is why the overlap test below
    // compares with labels[0] alone.
    struct Label {
        double baseline;
        std::string text;
    };
    std::string out;
    std::vector<Label> labels;
    const std::string n = std::to_string(lane.channel->number);
    const int size = page.LabelSize();
    // A label's letters reach about 0.8 of its size above the baseline and
    // 0.2 below.
    const double ascent = 0.8 * size, descent = 0.2 * size;
    // INT16_MAX and INT16_MIN mark a limit that is not set. Set limits are in tenths of a degree,
    // like the servo words.
    const struct {
        bool set;
        int16_t value;
        const char* name;
        bool above;
    } limits[] = {{fit.max != INT16_MAX, fit.max, "MAX_", true}, {fit.min != INT16_MIN, fit.min, "MIN_", false}};
    for (const auto& limit : limits) {
        if (!limit.set)
            continue;
        const double y = lane.Y(limit.value / 10.0);
        out += Line(kPlotLeft, y, page.PlotRight(), y, "#8e44ad",
                    " stroke-dasharray=\"6 3\" class=\"fit-limit\" data-limit=\"" + std::string(limit.name) + n + "\"");
        const double above = y - 3, below = y + size;
        // At label size 11 a label fits above its line from y = top + 11.8 on, and below it up to
        // y = top + 42.8. A MAX line at the lane's upper pad, top + 3, therefore gets its label
        // below.
        const bool fitsAbove = above - ascent >= lane.top, fitsBelow = below + descent <= lane.top + kLaneHeight;
        const double baseline = (limit.above ? fitsAbove || !fitsBelow : !fitsBelow && fitsAbove) ? above : below;
        const std::string text = std::string(limit.name) + n + " " + Degree(limit.value / 10.0);
        // Baselines closer than one letter height plus a pixel would collide, which is 12 pixels
        // at size 11. The second text is then appended to the first label.
        if (!labels.empty() && std::fabs(baseline - labels[0].baseline) < ascent + descent + 1)
            labels[0].text += ", " + text;
        else
            labels.push_back({baseline, text});
    }
    for (const Label& label : labels)
        out += Text(kPlotLeft + 4, label.baseline, "start", size, label.text, " fill=\"#8e44ad\" class=\"fit-limit-label\"");
    return out;
}

// SVG paints in document order, so the sequence here decides what covers what: background, time
// grid, closed gates, reference lines, border and limits, and the value lines last.
std::string LaneSvg(const Page& page, const Lane& lane, const std::vector<double>& ticks, const std::string& gates,
                    const std::string& lines, const ReplayOptions& options)
{
    const ServoChannel& channel = *lane.channel;
    // Solved arms have no gates.
    const bool gated = !options.pose.solveArms;
    std::string out = "<g class=\"lane\" data-channel=\"" + std::to_string(channel.number) + "\" data-low=\"" +
                      Fixed(lane.low, 0) + "\" data-high=\"" + Fixed(lane.high, 0) + "\">\n";
    double middle = lane.top + kLaneHeight / 2.0;
    out += Text(12, middle - 3, "start", 14, std::to_string(channel.number), " font-weight=\"bold\"");
    out += Text(40, middle - 3, "start", 13, channel.follows);
    if (gated && (channel.use == ChannelRightArm || channel.use == ChannelLeftArm)) {
        out += Text(40, middle + 13, "start", page.LabelSize(),
                    channel.use == ChannelRightArm ? "right-arm gate" : "left-arm gate", " fill=\"#666\"");
    }
    out += Rect("plot", kPlotLeft, lane.top, page.PlotWidth(), kLaneHeight, "#fbfbfb");
    for (double t : ticks)
        out += Line(page.X(t), lane.top, page.X(t), lane.top + kLaneHeight, "#ececec");
    out += gates;
    if (lane.low < 0 && lane.high > 0)
        out += Line(kPlotLeft, lane.Y(0), page.PlotRight(), lane.Y(0), "#a0a0a0", " stroke-dasharray=\"4 3\"");
    // The gate's threshold on the pitch that opens and closes it.
    if (gated && (channel.number == 15 || channel.number == 18)) {
        double threshold = channel.number == 15 ? 45 : -45;
        out += Line(kPlotLeft, lane.Y(threshold), page.PlotRight(), lane.Y(threshold), "#c0392b",
                    " stroke-dasharray=\"2 3\"");
        out += Text(page.PlotRight() - 4, lane.Y(threshold) - 3, "end", page.NoteSize(), "gate " + Degree(threshold),
                    " fill=\"#c0392b\"");
    }
    out += "<rect x=\"" + Px(kPlotLeft) + "\" y=\"" + Px(lane.top) + "\" width=\"" + Px(page.PlotWidth()) +
           "\" height=\"" + Px(kLaneHeight) + "\" fill=\"none\" stroke=\"#b0b0b0\"/>\n";
    out += Text(kPlotLeft - 6, lane.Y(lane.high) + 8, "end", page.LabelSize(), Degree(lane.high));
    out += Text(kPlotLeft - 6, lane.Y(lane.low), "end", page.LabelSize(), Degree(lane.low));
    if (lane.low < 0 && lane.high > 0)
        out += Text(kPlotLeft - 6, lane.Y(0) + 4, "end", page.LabelSize(), Degree(0));
    // Channel numbers start at 1, the fit's array at 0.
    out += LimitLines(page, lane, options.fit.channels[channel.number - 1]);
    out += lines;
    return out + "</g>\n";
}

// The legend's items from the plot's left (a narrow picture's from its
// left edge), on as many rows as the width needs; *rows is set to their
// number.
std::string LegendSvg(double y, bool follow, bool gated, int width, int* rows)
{
    std::string out;
    // Must be the same left edge that a wrapped row returns to.
    const double left = width < kChannelsSvgWidth ? 12 : kPlotLeft;
    double x = left;
    *rows = 1;
    // Each item's width, then where the next begins.
    auto next = [&](double itemWidth) {
        x += itemWidth;
        // Wraps when fewer than 300 pixels remain for the next item. From x = 250 the first step
        // of 330 leads to 580, so the second item moves to a new row if the page is narrower than
        // 880.
        if (x + 300 > width) {
            x = left;
            y += kLegendRow;
            ++*rows;
        }
    };
    out += Line(x, y - 4, x + 22, y - 4, kLineColour, " stroke-width=\"2\"");
    out += Text(x + 28, y, "start", 12,
                follow ? "servo value (the operator's body)" : "servo value (the last tracked body of each frame)");
    next(330);
    // When the arms are solved this item is left out and the next one takes its place, since x has
    // not moved on.
    if (gated) {
        out += Rect("legend", x, y - 10, 22, 12, kGateColour);
        out += Text(x + 28, y, "start", 12, "arm gate closed: held at the template's value");
        next(320);
    }
    out += "<circle cx=\"" + Px(x + 11) + "\" cy=\"" + Px(y - 4) + "\" r=\"3\" fill=\"" + kOtherBodyColour + "\"/>\n";
    out += Text(x + 28, y, "start", 12, "other tracked bodies");
    return out;
}

// Widens the sheet's lowest and highest value of each channel by this servo frame. The arrays are
// indexed by the channel number from 1, and anyValue tells a channel without values from one whose
// range happens to include 0.
void TakeValues(PictureSheet* sheet, const ReplayedFrame& servo)
{
    for (int word = 1; word <= kServoChannelCount; ++word) {
        int value = ServoFrameWord(servo.servo, word);
        if (!sheet->anyValue[word] || value < sheet->low[word])
            sheet->low[word] = value;
        if (!sheet->anyValue[word] || value > sheet->high[word])
            sheet->high[word] = value;
        sheet->anyValue[word] = true;
    }
}

// The page: title, legend, a lane per channel (gates(lane) and
// lines(lane) draw in it), the bodies' band (bodies(top)) and the time axis.
template <typename Gates, typename Lines, typename Bodies>
std::string Document(const ReplayOptions& options, const PictureSheet& sheet, Gates gates, Lines lines, Bodies bodies)
{
    // The lanes of the mode the frames were mapped in; frames of both modes
    // get the standing lanes, which hold every channel either mode sets.
    const bool seated = sheet.anySeated && !sheet.anyStanding;
    // With no frames at all neither flag is set, and the page is labelled and laid out as
    // standing.
    const char* mode = sheet.anySeated && sheet.anyStanding ? "seated and standing" : seated ? "seated" : "standing";
    const double duration = sheet.duration;
    Page page{duration > 0 ? duration : 1.0, sheet.width};
    int legendRows = 1;
    // Built before the lanes are placed, because its number of rows decides where the first lane
    // begins.
    const std::string legend = LegendSvg(70, options.follow, !options.pose.solveArms, page.width, &legendRows);

    std::vector<Lane> lanes;
    const double firstLaneTop = kFirstLaneTop + kLegendRow * (legendRows - 1);
    double top = firstLaneTop;
    for (int number = 1; number <= kServoChannelCount; ++number) {
        const ServoChannel& channel = ServoChannelInfo(number);
        if (!ServoChannelDriven(channel, seated))
            continue;
        // A lane spans its channel's range, widened in steps of 10 degrees to
        // take in every value of the channel: a [SERVO] fit can invert, trim
        // and shift it.
        // and the [SERVO] limits, which are drawn in it too.
        int low = channel.lowest;
        int high = channel.highest;
        const ServoChannelFit& fit = options.fit.channels[number - 1];
        // The values here are tenths, so 100 is 10 degrees. An unset limit must be skipped, as it
        // would stretch the lane to thousands of degrees.
        while (fit.min != INT16_MIN && fit.min < low)
            low -= 100;
        while (fit.max != INT16_MAX && fit.max > high)
            high += 100;
        if (sheet.anyValue[number]) {
            while (sheet.low[number] < low)
                low -= 100;
            // A highest value of 935 in a lane ending at 900 raises the end to 1000, which is 100
            // degrees.
            while (sheet.high[number] > high)
                high += 100;
        }
        lanes.push_back({&channel, top, low / 10.0, high / 10.0});
        top += kLaneHeight + kLaneGap;
    }
    double bodiesTop = top;
    double axisTop = bodiesTop + kBodiesHeight + 6;
    int height = static_cast<int>(axisTop) + 44;

    // Ticks at round times of the recording (a span's frames start at
    // sheet.start), placed from the first frame.
    std::vector<double> ticks;
    std::vector<double> tickTimes;
    double step = TickStep(page.seconds);
    // Ticks fall on multiples of the step in recording time. A 20-second span starting at 12.5 has
    // a step of 2, so its first tick is labelled 14 and stands at 1.5. The small tolerance keeps a
    // tick that rounding puts just outside either end.
    for (int64_t k = static_cast<int64_t>(std::ceil(sheet.start / step - 1e-9));
         k * step <= sheet.start + page.seconds + 1e-9; ++k) {
        ticks.push_back(k * step - sheet.start);
        tickTimes.push_back(k * step);
    }

    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(page.width) + "\" height=\"" +
           std::to_string(height) + "\" viewBox=\"0 0 " + std::to_string(page.width) + " " + std::to_string(height) +
           "\" font-family=\"" + kFont + "\" data-seconds=\"" + Fixed(page.seconds, 6) + "\" data-frames=\"" +
           std::to_string(sheet.frames) + "\">\n";
    out += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    // The page's picture writes its length as the page's summary does; --svg's
    // keeps seconds.
    const std::string length = page.width < kChannelsSvgWidth ? TenthsText(std::llround(duration * 10))
                                                              : Fixed(duration, 1) + " s";
    std::string title = PathFileName(options.recording) + ": " + std::to_string(sheet.frames) +
                        (sheet.frames == 1 ? " frame, " : " frames, ") + length + ", " + mode + " mode" +
                        (options.follow ? ", following the operator" : "");
    out += "<title>" + MarkupEscaped(title) + "</title>\n";
    out += Text(12, 28, "start", page.width < kChannelsSvgWidth ? 15 : 18, title, " font-weight=\"bold\" class=\"title\"");
    out += Text(12, 50, "start", 12, "servo channels the mapping sets, in degrees; lanes span each channel's range",
                " fill=\"#444\"");
    out += legend;

    for (const Lane& lane : lanes)
        out += LaneSvg(page, lane, ticks, gates(page, lane), lines(page, lane), options);

    out += "<g class=\"bodies\">\n";
    out += "<text x=\"12\" y=\"" + Px(bodiesTop + 11) + "\" font-size=\"12\">tracked bodies: <tspan fill=\"#5a7396\">" +
           "one</tspan> / <tspan fill=\"" + kOtherBodyColour + "\">several</tspan></text>\n";
    out += Rect("plot", kPlotLeft, bodiesTop, page.PlotWidth(), kBodiesHeight, "#fbfbfb");
    out += bodies(page, bodiesTop);
    out += "</g>\n";

    out += "<g class=\"time-axis\">\n";
    out += Line(kPlotLeft, axisTop, page.PlotRight(), axisTop, "#606060");
    for (size_t k = 0; k < ticks.size(); ++k) {
        const double t = ticks[k];
        out += Line(page.X(t), axisTop, page.X(t), axisTop + 5, "#606060");
        out += Text(page.X(t), axisTop + 18, "middle", page.LabelSize(), Fixed(tickTimes[k], step < 1 ? 1 : 0));
    }
    out += Text(kPlotLeft + page.PlotWidth() / 2.0, axisTop + 36, "middle", 12, "time in seconds");
    out += "</g>\n";
    if (sheet.frames == 0)
        out += Text(kPlotLeft + page.PlotWidth() / 2.0, firstLaneTop + 30, "middle", 16, "no frames");
    return out + "</svg>\n";
}

// The vertical stroke of every column's range, one path per lane.
using ColumnRanges = ColumnRange (PictureColumn::*)[kServoChannelCount + 1];

// The member pointer selects which of a column's three sets of ranges is drawn, so one function
// serves the line, the other bodies and the values without the motion stage.
std::string ColumnPath(const std::vector<PictureColumn>& columns, const Lane& lane, ColumnRanges ranges,
                       const char* cls, const char* colour, const char* width)
{
    const int word = lane.channel->number;
    std::string d;
    for (size_t c = 0; c < columns.size(); ++c) {
        const ColumnRange& range = (columns[c].*ranges)[word];
        if (!range.any)
            continue;
        // The centre of the column's pixel, so the stroke spreads evenly to both sides.
        const double x = kPlotLeft + static_cast<double>(c) + 0.5;
        d += "M" + Px(x) + "," + Px(lane.Y(range.high / 10.0)) + "V" + Px(lane.Y(range.low / 10.0));
    }
    if (d.empty())
        return "";
    // The round caps are needed: a column whose low and high are equal gives a stroke of zero
    // length, which shows only as the dot its caps make.
    return "<path class=\"" + std::string(cls) + "\" fill=\"none\" stroke=\"" + colour + "\" stroke-width=\"" + width +
           "\" stroke-linecap=\"round\" d=\"" + d + "\"/>\n";
}

// The runs of columns for which holds(column) is true, as rectangles.
template <typename Holds>
std::string ColumnSpans(const std::vector<PictureColumn>& columns, const std::string& cls, double top, double height,
                        const std::string& fill, Holds holds)
{
    std::string out;
    size_t c = 0;
    while (c < columns.size()) {
        if (!holds(columns[c])) {
            ++c;
            continue;
        }
        size_t first = c;
        while (c < columns.size() && holds(columns[c]))
            ++c;
        // Columns are one pixel wide, so indices turn directly into pixels: columns 10 to 14 give
        // a rectangle at x = 260 that is 5 wide.
        out += Rect(cls, kPlotLeft + static_cast<double>(first), top, static_cast<double>(c - first), height, fill);
    }
    return out;
}

}  // namespace

// Draws from complete vectors. unstaged may be null, and then no second line is drawn; servos and
// unstaged are both matched to frames by frameIndex.
std::string ChannelsSvg(const std::vector<SkeletonFrame>& frames, const std::vector<ReplayedFrame>& servos,
                        const ReplayOptions& options, const std::vector<ReplayedFrame>* unstaged, double startSeconds,
                        int width)
{
    PictureSheet sheet;
    sheet.start = startSeconds;
    sheet.width = width;
    const bool carriesMode = RecordingCarriesMode(frames);
    // The conditional picks one of the two flags to set, so after the loop both are true if the
    // recording mixes modes.
    for (const SkeletonFrame& frame : frames)
        (ReplaySeated(frame, carriesMode, options) ? sheet.anySeated : sheet.anyStanding) = true;
    for (const ReplayedFrame& servo : servos)
        TakeValues(&sheet, servo);
    std::vector<FrameView> view = ViewFrames(frames, servos);
    std::vector<FrameView> behind;
    if (unstaged)
        behind = ViewFrames(frames, *unstaged);
    sheet.frames = frames.size();
    sheet.duration = view.empty() ? 0 : view.back().end;
    return Document(
        options, sheet,
        [&](const Page& page, const Lane& lane) {
            return Spans(view, page, "gate-closed", lane.top, kLaneHeight, kGateColour,
                         [&](const FrameView& frame) { return GateClosed(*lane.channel, frame.shown); });
        },
        [&](const Page& page, const Lane& lane) {
            // Without the motion stage, in a light tone behind the line with it.
            std::string out;
            if (unstaged)
                out += LaneLine(behind, page, lane, "servo-unstaged", kUnstagedColour, false);
            return out + LaneLine(view, page, lane);
        },
        [&](const Page& page, double top) {
            return Spans(view, page, "one-body", top, kBodiesHeight, kOneBodyColour,
                         [](const FrameView& frame) { return frame.trackedBodies == 1; }) +
                   Spans(view, page, "several-bodies", top, kBodiesHeight, kOtherBodyColour,
                         [](const FrameView& frame) { return frame.trackedBodies > 1; });
        });
}

// Resets the picture completely, so one object can be used again for another recording. frameCount
// must be known in advance, as it decides here how the frames will be kept.
void BeginChannelsPicture(ChannelsPicture* picture, const ReplayOptions& options, uint64_t frameCount,
                          double seconds, bool carriesMode, bool unstaged, double startSeconds, int width)
{
    *picture = ChannelsPicture();
    picture->options = options;
    picture->frameCount = frameCount;
    picture->seconds = seconds;
    picture->startSeconds = startSeconds;
    picture->carriesMode = carriesMode;
    picture->withUnstaged = unstaged;
    picture->width = width;
    const int columns = PlotWidth(width);
    // An empty columns vector is the sign, tested by AddPictureFrame and FinishChannelsPicture,
    // that frames are stored whole. A width of 1000 has 720 plot columns: 720 frames are stored,
    // 721 are reduced to columns.
    if (frameCount > static_cast<uint64_t>(columns))
        picture->columns.resize(static_cast<size_t>(columns));
}

// Takes the next frame with the servo frames that belong to it, the last of them being the body
// the line follows. Frames must come in order, because the clock derives each time from the state
// the previous ones left.
void AddPictureFrame(ChannelsPicture* picture, const SkeletonFrame& frame, const std::vector<ReplayedFrame>& servos,
                     const std::vector<ReplayedFrame>& unstaged)
{
    if (picture->columns.empty()) {
        picture->frames.push_back(frame);
        const size_t index = picture->frames.size() - 1;
        // Copied so that the index can be rewritten: ChannelsSvg looks frames up by their position
        // in picture->frames, which need not be the index they arrived with.
        for (ReplayedFrame servo : servos) {
            servo.frameIndex = index;
            picture->servos.push_back(servo);
        }
        for (ReplayedFrame servo : unstaged) {
            servo.frameIndex = index;
            picture->unstaged.push_back(servo);
        }
        return;
    }
    PictureSheet& sheet = picture->sheet;
    (ReplaySeated(frame, picture->carriesMode, picture->options) ? sheet.anySeated : sheet.anyStanding) = true;
    const double start = NextFrameTime(&picture->clock, frame);
    if (picture->added > 0)
        picture->lastStep = start - picture->lastStart;
    picture->lastStart = start;
    ++picture->added;
    const double page = picture->seconds > 0 ? picture->seconds : 1.0;
    const double columns = static_cast<double>(picture->columns.size());
    // The frame's share of the duration picks its column: 45 of 90 seconds with 720 columns gives
    // 360. A start at or past the given length goes into the last column, so the index stays in
    // range.
    double at = std::floor(start / page * columns);
    size_t c = at < 0 ? 0 : at >= columns ? picture->columns.size() - 1 : static_cast<size_t>(at);
    PictureColumn& column = picture->columns[c];
    int tracked = 0;
    for (const SkeletonData& body : frame.skeletons)
        tracked += body.trackingState == SkeletonTracked ? 1 : 0;
    // The flags only ever turn on, so a single frame is enough to mark its column. A column can
    // have both set.
    column.oneBody = column.oneBody || tracked == 1;
    column.severalBodies = column.severalBodies || tracked > 1;
    for (size_t k = 0; k < servos.size(); ++k) {
        const ReplayedFrame& servo = servos[k];
        TakeValues(&sheet, servo);
        // The last body's is the line; the others are dots.
        ColumnRange* ranges = k + 1 == servos.size() ? column.shown : column.others;
        for (int word = 1; word <= kServoChannelCount; ++word)
            ranges[word].Take(ServoFrameWord(servo.servo, word));
        if (k + 1 == servos.size()) {
            // Only the followed body's gates count, as in ChannelsSvg, where GateClosed looks at
            // the shown servo frame.
            column.rightClosed = column.rightClosed || !servo.gates.rightOpen;
            column.leftClosed = column.leftClosed || !servo.gates.leftOpen;
        }
    }
    // Just the last body is kept, because the line without the motion stage is drawn without the
    // other bodies.
    if (!unstaged.empty())
        for (int word = 1; word <= kServoChannelCount; ++word)
            column.unstaged[word].Take(ServoFrameWord(unstaged.back().servo, word));
}

std::string FinishChannelsPicture(ChannelsPicture* picture)
{
    const ReplayOptions& options = picture->options;
    if (picture->columns.empty())
        return ChannelsSvg(picture->frames, picture->servos, options,
                           picture->withUnstaged ? &picture->unstaged : nullptr, picture->startSeconds,
                           picture->width);
    PictureSheet& sheet = picture->sheet;
    sheet.start = picture->startSeconds;
    sheet.width = picture->width;
    sheet.frames = static_cast<size_t>(picture->added);
    // The last frame is given the length of the step before it, as ViewFrames does.
    sheet.duration = picture->added == 0 ? 0 : picture->lastStart + picture->lastStep;
    const std::vector<PictureColumn>& columns = picture->columns;
    return Document(
        options, sheet,
        [&](const Page&, const Lane& lane) {
            const ServoChannel& channel = *lane.channel;
            // Returns an explicit empty string, since every return of a lambda without a declared
            // type must have the same one.
            if (channel.use != ChannelRightArm && channel.use != ChannelLeftArm)
                return std::string();
            const bool right = channel.use == ChannelRightArm;
            return ColumnSpans(columns, "gate-closed", lane.top, kLaneHeight, kGateColour,
                               [&](const PictureColumn& c) { return right ? c.rightClosed : c.leftClosed; });
        },
        [&](const Page&, const Lane& lane) {
            std::string out;
            if (picture->withUnstaged)
                out += ColumnPath(columns, lane, &PictureColumn::unstaged, "servo-unstaged", kUnstagedColour, "1.6");
            out += ColumnPath(columns, lane, &PictureColumn::shown, "servo", kLineColour, "1.6");
            return out + ColumnPath(columns, lane, &PictureColumn::others, "other-body", kOtherBodyColour, "2.4");
        },
        [&](const Page&, double top) {
            // The order matters for a column that has both flags: the band for several bodies
            // comes later and covers the one for a single body.
            return ColumnSpans(columns, "one-body", top, kBodiesHeight, kOneBodyColour,
                               [](const PictureColumn& c) { return c.oneBody; }) +
                   ColumnSpans(columns, "several-bodies", top, kBodiesHeight, kOtherBodyColour,
                               [](const PictureColumn& c) { return c.severalBodies; });
        });
}
