// The robot panel of the view ("[VIEW] ROBOT=1"), as a scene: the robot
// seen from its front in the view's top right corner, from the frame the
// robot was last given, read by the robot model (pose/robot_model.h). This
// file decides what is drawn where, in view pixels; view/robot_panel.cpp
// draws the scene with Direct2D.
//
// The panel: a quarter of the view's width and half its height, at the top
// right, on #f4f4f4. In it, in drawing order: the background; the texts (R
// and L under the robot's right and left side, and a line under the
// figure); the lines of the body (#505050), of a view of the shoulders from
// above (their turn, word 11) and of the arms (right #1f5fbf, left #7a3db8,
// an arm whose gate is closed #a8a8a8, at the posture its words give); then
// the rings: the head, the circle of the view from above, and a mark by each
// part whose channel a "[SERVO]" limit or the speed limit holds.
//
// Portable: no Windows include.
#pragma once

#include <cstdint>

#include "pose/robot_model.h"
#include "pose/servo_frame.h"
#include "sensor/skeleton.h"

// What the panel shows: the frame the robot was last given, kept by the
// frame cycle (pose/pose_context.cpp) when it delivers one.
struct RobotPanelState {
    bool given = false;          // a frame was delivered this run
    ServoFrame frame = {};       // the last one, as delivered
    bool seated = false;         // its template's mode
    ServoArmGates gates = {true, true};
    uint32_t speedHeld = 0;      // bit n: the speed limit held channel n back in it
    uint32_t trackingId = 0;     // whose it is
    // Set by the frame cycle from the frame drawn last.
    bool anyoneInView = false;   // a tracked body in it
    int slot = -1;               // the slot of trackingId in it, -1 when not there
    // Set while the motion stage holds the robot at its rest posture because
    // nobody drives it ([MOTION] REST_AFTER): the panel then says "at rest".
    bool atRest = false;
};

// The colours of the panel, as 8-bit red, green, blue.
enum RobotPanelInk {
    kInkBackground,
    kInkBody,
    kInkRightArm,
    kInkLeftArm,
    kInkGatedArm,
    kInkMark,
    kInkFaint,
    kRobotPanelInkCount
};
struct RobotPanelColour {
    uint8_t red, green, blue;
};
extern const RobotPanelColour kRobotPanelColours[kRobotPanelInkCount];

struct RobotPanelRect {
    float left, top, right, bottom;
};
struct RobotPanelLine {
    ScreenPoint from, to;
    RobotPanelInk ink;
    float width;
};
struct RobotPanelRing {
    ScreenPoint centre;
    float radius;
    RobotPanelInk ink;
    float width;
};
constexpr int kRobotPanelTextLength = 64;
struct RobotPanelText {
    wchar_t text[kRobotPanelTextLength];
    RobotPanelRect box;  // the text is centred in it
    RobotPanelInk ink;
};
constexpr float kRobotPanelTextSize = 12.0f;  // pixels

constexpr int kRobotPanelMaxLines = 24;
constexpr int kRobotPanelMaxRings = 16;
constexpr int kRobotPanelMaxTexts = 3;
struct RobotPanelScene {
    RobotPanelRect background;
    RobotPanelText texts[kRobotPanelMaxTexts];  // R and L first, the line under the figure last
    int textCount = 0;
    RobotPanelLine lines[kRobotPanelMaxLines];  // body, the view from above, then the arms
    int lineCount = 0;
    RobotPanelRing rings[kRobotPanelMaxRings];  // the head, the view from above's circle, then the marks
    int ringCount = 0;
};

// The panel's rectangle in a view of this size: the right quarter of the
// width, the top half of the height.
RobotPanelRect RobotPanelArea(int viewWidth, int viewHeight);

// The line under the figure: "at rest", "no one in view", "the operator's
// frame" (followOperator) or "slot N's frame".
void RobotPanelCaption(const RobotPanelState& state, bool followOperator, wchar_t text[kRobotPanelTextLength]);

// The whole scene for the state, the fit the frames went through, and the
// view's size. Without a frame given, the background and the line of text
// only.
void BuildRobotPanelScene(const RobotPanelState& state, const ServoFit& fit, bool followOperator, int viewWidth,
                          int viewHeight, RobotPanelScene* scene);
