/*
 * Turns the last delivered servo frame into a picture of the robot, held as lists of lines, rings
 * and texts in view pixels; nothing is drawn here. BuildRobotPanelScene clears the scene, sizes
 * the panel from the view and fixes one Placement that maps figure units to pixels. It then
 * appends the caption, body, arms, rings and marks to fixed-size lists through AddLine, AddRing
 * and AddText. Within a list, the order of appending is the order of painting, so later entries
 * cover earlier ones; DrawScene paints the texts first, then the lines, then the rings.
 */
#include "view/robot_panel_layout.h"

#include <algorithm>
#include <cmath>
#include <cwchar>

// Columns: red, green, blue; in the order of RobotPanelInk.
const RobotPanelColour kRobotPanelColours[kRobotPanelInkCount] = {
    {0xf4, 0xf4, 0xf4},  // background
    {0x50, 0x50, 0x50},  // body and head
    {0x1f, 0x5f, 0xbf},  // right upper arm and forearm
    {0x7a, 0x3d, 0xb8},  // left
    {0xa8, 0xa8, 0xa8},  // an arm whose gate is closed; seated legs
    {0xe0, 0x60, 0x00},  // a channel held by a limit
    {0xc8, 0xc8, 0xc8},  // the circle of the view from above
};

namespace {

// All of these are pixels unless marked otherwise. They do not shrink with the panel, while
// anything in figure units is multiplied by the placement's scale.
constexpr float kMargin = 6.0f;
constexpr float kCaptionHeight = 18.0f;
constexpr float kLabelHalf = 10.0f;
constexpr float kArmWidth = 5.0f;
constexpr float kBodyWidth = 4.0f;
constexpr float kHeadRadius = 0.17f;  // figure units
constexpr float kMarkRadius = 7.0f;
constexpr float kMarkWidth = 2.0f;
constexpr float kTopViewRadius = 13.0f;
constexpr float kTopViewInset = 20.0f;  // its centre from the panel's top right corner
// R and L in figure units, out beside the feet where no arm reaches.
constexpr RobotFrontPoint kLabelRight = {-1.15, 1.95};
constexpr RobotFrontPoint kLabelLeft = {1.15, 1.95};

// Figure units to view pixels.
struct Placement {
    float originX, originY, scale;
    // Both axes keep their direction: y grows downwards in figure units too, and negative x, the
    // robot's right, lands on the viewer's left because the robot is seen from its front.
    ScreenPoint operator()(const RobotFrontPoint& p) const
    {
        return {originX + scale * static_cast<float>(p.x), originY + scale * static_cast<float>(p.y)};
    }
};

Placement PlaceFigure(const RobotPanelRect& area)
{
    // The figure gets what the margins and the caption leave: a panel of 192 by 288 gives 180 by
    // 258.
    const float width = area.right - area.left - 2.0f * kMargin;
    const float height = area.bottom - area.top - 2.0f * kMargin - kCaptionHeight;
    const float figureHeight = static_cast<float>(kRobotFigureBottom - kRobotFigureTop);
    // The tighter direction sets the scale, so the figure keeps its proportions. A very small
    // panel makes width or height negative; the clamp to zero then collapses the figure to a
    // point, where a negative scale would turn it upside down and swap its sides.
    const float scale = std::max(0.0f, std::min(width / static_cast<float>(2.0 * kRobotFigureHalfWidth),
                                                height / figureHeight));
    Placement place;
    place.scale = scale;
    place.originX = (area.left + area.right) / 2.0f;
    // Centres the figure in the height left above the caption. Subtracting the scaled top puts the
    // figure's highest point, not its y of zero, at the start of that space.
    place.originY = area.top + kMargin + (height - scale * figureHeight) / 2.0f -
                    scale * static_cast<float>(kRobotFigureTop);
    return place;
}

void AddLine(RobotPanelScene* scene, const ScreenPoint& from, const ScreenPoint& to, RobotPanelInk ink, float width)
{
    // A line beyond the array's capacity is dropped without notice, so a new part of the figure
    // may need a larger kRobotPanelMaxLines. Rings and texts behave the same way.
    if (scene->lineCount < kRobotPanelMaxLines)
        scene->lines[scene->lineCount++] = {from, to, ink, width};
}

void AddRing(RobotPanelScene* scene, const ScreenPoint& centre, float radius, RobotPanelInk ink, float width)
{
    if (scene->ringCount < kRobotPanelMaxRings)
        scene->rings[scene->ringCount++] = {centre, radius, ink, width};
}

void AddText(RobotPanelScene* scene, const wchar_t* text, const RobotPanelRect& box)
{
    if (scene->textCount >= kRobotPanelMaxTexts)
        return;
    RobotPanelText& t = scene->texts[scene->textCount++];
    // wcsncpy writes no terminator when the text fills the count, so the last element is set by
    // hand; a longer text is cut.
    std::wcsncpy(t.text, text, kRobotPanelTextLength - 1);
    t.text[kRobotPanelTextLength - 1] = L'\0';
    t.box = box;
    t.ink = kInkBody;
}

void AddLabel(RobotPanelScene* scene, const wchar_t* text, const ScreenPoint& at)
{
    AddText(scene, text, {at.x - kLabelHalf, at.y - kLabelHalf, at.x + kLabelHalf, at.y + kLabelHalf});
}

void AddBody(RobotPanelScene* scene, const RobotFrontFigure& f, bool seated, const Placement& at)
{
    const ScreenPoint centre = at(f.shoulderCentre);
    const ScreenPoint head = at(f.head);
    const float headRadius = kHeadRadius * at.scale;
    // The neck stops at the head's ring.
    const float dx = head.x - centre.x;
    const float dy = head.y - centre.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    // The share of the way from shoulder centre to head at which the neck ends. With the head 30
    // pixels away and a radius of 10 it is 20/30, so the line ends on the ring. When the head is
    // within its own radius the share is zero, which also avoids dividing by a zero length.
    const float cut = length > headRadius ? (length - headRadius) / length : 0.0f;
    AddLine(scene, centre, {centre.x + cut * dx, centre.y + cut * dy}, kInkBody, kBodyWidth);
    AddLine(scene, at(f.shoulderRight), at(f.shoulderLeft), kInkBody, kBodyWidth);
    AddLine(scene, centre, at(f.hipCentre), kInkBody, kBodyWidth);
    AddLine(scene, at(f.hipRight), at(f.hipLeft), kInkBody, kBodyWidth);
    // Seated, the legs are the template's: not driven, drawn grey.
    const RobotPanelInk legs = seated ? kInkGatedArm : kInkBody;
    AddLine(scene, at(f.hipRight), at(f.kneeRight), legs, kBodyWidth);
    AddLine(scene, at(f.kneeRight), at(f.ankleRight), legs, kBodyWidth);
    AddLine(scene, at(f.hipLeft), at(f.kneeLeft), legs, kBodyWidth);
    AddLine(scene, at(f.kneeLeft), at(f.ankleLeft), legs, kBodyWidth);
}

ScreenPoint TopViewCentre(const RobotPanelRect& area)
{
    return {area.right - kTopViewInset, area.top + kTopViewInset};
}

void AddTopView(RobotPanelScene* scene, const RobotFrontFigure& f, const RobotPanelRect& area)
{
    const ScreenPoint c = TopViewCentre(area);
    // Shorter than the circle's radius, so that a turn vector of length 1 ends inside the ring.
    const float r = kTopViewRadius - 2.0f;
    AddLine(scene, {c.x - r, c.y}, {c.x + r, c.y}, kInkFaint, 2.0f);  // the hips
    AddLine(scene, {c.x + r * static_cast<float>(f.turnRight.x), c.y + r * static_cast<float>(f.turnRight.y)},
            {c.x + r * static_cast<float>(f.turnLeft.x), c.y + r * static_cast<float>(f.turnLeft.y)}, kInkBody,
            kBodyWidth);
}

void AddArms(RobotPanelScene* scene, const RobotFrontFigure& f, const ServoArmGates& gates, const Placement& at)
{
    const RobotPanelInk right = gates.rightOpen ? kInkRightArm : kInkGatedArm;
    const RobotPanelInk left = gates.leftOpen ? kInkLeftArm : kInkGatedArm;
    AddLine(scene, at(f.shoulderRight), at(f.elbowRight), right, kArmWidth);
    AddLine(scene, at(f.elbowRight), at(f.wristRight), right, kArmWidth);
    AddLine(scene, at(f.shoulderLeft), at(f.elbowLeft), left, kArmWidth);
    AddLine(scene, at(f.elbowLeft), at(f.wristLeft), left, kArmWidth);
}

// A ring by the part each held channel moves, once a part; the fixed
// channels (2 to 4, 7 to 9, 13, 14) move no part that is drawn.
void AddMarks(RobotPanelScene* scene, const RobotFrontFigure& f, uint32_t held, const RobotPanelRect& area,
              const Placement& at)
{
    // Bit n of a mask stands for channel n. Channels sharing a part share a mask, so 15 and 16
    // held together give a single ring at the right shoulder.
    struct Part {
        uint32_t channels;
        const RobotFrontPoint* point;  // null: the view from above
    } const parts[] = {
        {1u << 12, &f.head},
        {1u << 11, nullptr},
        {1u << 15 | 1u << 16, &f.shoulderRight},
        {1u << 17, &f.elbowRight},
        {1u << 18 | 1u << 19, &f.shoulderLeft},
        {1u << 20, &f.elbowLeft},
        {1u << 1 | 1u << 5, &f.hipRight},
        {1u << 6 | 1u << 10, &f.hipLeft},
    };
    for (const Part& part : parts) {
        if (!(held & part.channels))
            continue;
        // The head is recognised by its address, so the table must point into this same figure.
        // Its mark is 4 pixels wider in radius than the head's own ring, which leaves both
        // visible.
        if (part.point == &f.head)
            AddRing(scene, at(f.head), kHeadRadius * at.scale + 4.0f, kInkMark, kMarkWidth);
        else if (!part.point)
            AddRing(scene, TopViewCentre(area), kTopViewRadius + 3.0f, kInkMark, kMarkWidth);
        else
            AddRing(scene, at(*part.point), kMarkRadius, kInkMark, kMarkWidth);
    }
}

}  // namespace

// The right quarter of the view's width and the top half of its height, in whole pixels: a view of
// 768 by 576 gives left 576, right 768, bottom 288. Negative sizes count as zero.
RobotPanelRect RobotPanelArea(int viewWidth, int viewHeight)
{
    const int width = std::max(0, viewWidth);
    const int height = std::max(0, viewHeight);
    return {static_cast<float>(width - width / 4), 0.0f, static_cast<float>(width), static_cast<float>(height / 2)};
}

// The first matching case wins, so rest is reported even with nobody in view. A negative slot here
// means that somebody is tracked, but not the body the frame came from. wcscpy checks no bound:
// the buffer must hold the longest fixed text, 24 characters and the terminator.
void RobotPanelCaption(const RobotPanelState& state, bool followOperator, wchar_t text[kRobotPanelTextLength])
{
    if (state.atRest)
        std::wcscpy(text, L"at rest");
    else if (!state.anyoneInView)
        std::wcscpy(text, L"no one in view");
    else if (!state.given)
        std::wcscpy(text, L"nothing delivered yet");
    else if (state.slot < 0)
        std::wcscpy(text, L"the last frame delivered");
    else if (followOperator)
        std::wcscpy(text, L"the operator's frame");
    else
        std::swprintf(text, kRobotPanelTextLength, L"slot %d's frame", state.slot);
}

void BuildRobotPanelScene(const RobotPanelState& state, const ServoFit& fit, bool followOperator, int viewWidth,
                          int viewHeight, RobotPanelScene* scene)
{
    *scene = RobotPanelScene();
    const RobotPanelRect area = RobotPanelArea(viewWidth, viewHeight);
    scene->background = area;
    const Placement at = PlaceFigure(area);
    if (state.given) {
        AddLabel(scene, L"R", at(kLabelRight));
        AddLabel(scene, L"L", at(kLabelLeft));
    }
    wchar_t caption[kRobotPanelTextLength];
    RobotPanelCaption(state, followOperator, caption);
    // Added before the early return, so a panel that has been given no frame still says why it is
    // empty.
    AddText(scene, caption,
            {area.left + kMargin, area.bottom - kMargin - kCaptionHeight, area.right - kMargin, area.bottom - kMargin});
    if (!state.given)
        return;

    // Sized 21 so that a word's index is its channel number, 1 to 20.
    int16_t words[21];
    RobotModelWords(state.frame, fit, words);
    const RobotFrontFigure figure = RobotFrontView(words, state.seated);
    AddBody(scene, figure, state.seated, at);
    // Seated frames carry no shoulder turn: no view from above.
    if (!state.seated)
        AddTopView(scene, figure, area);
    AddArms(scene, figure, state.gates, at);
    AddRing(scene, at(figure.head), kHeadRadius * at.scale, kInkBody, kBodyWidth);
    if (!state.seated)
        AddRing(scene, TopViewCentre(area), kTopViewRadius, kInkFaint, 1.0f);
    // Joins the channels at a limit, worked out now from the frame and the fit, with those the
    // speed limit held back, stored when the frame was kept. Coming last, the marks are painted
    // over the other rings.
    AddMarks(scene, figure, ServoLimitHeldChannels(state.frame, fit) | state.speedHeld, area, at);
}
