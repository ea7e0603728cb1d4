// The robot panel of the view ("[VIEW] ROBOT=1"): the robot seen from its
// front in the view's top right corner, from the frame it was last given,
// drawn after the people so that nothing of their drawing changes outside
// it. The scene is decided in view/robot_panel_layout.h; here it is drawn,
// with the panel's brushes and text format, which the view creates and
// discards with its other drawing resources. Without the setting nothing of
// this runs and every pixel is as without it.
#pragma once

#include "app/app_context.h"

// Creates the panel's brushes (one for each colour of the scene) and its
// text format; called by EnsureRenderResources after its own brushes, with
// the target held. A failed brush fails the drawing resources as the view's
// own do; a text format that cannot be made only leaves the texts out.
HRESULT CreateRobotPanelResources(AppContext& context);

// Releases the brushes, the text format and the text factory; safe to repeat.
void DiscardRobotPanelResources(AppContext& context);

// A servo frame was delivered (written, or handed to the delivery link): the
// panel keeps it with the gates it was made with, whose it is, and the
// channels the speed limit held back in it; its delivery is timed for the
// status line. Nothing without the setting.
void KeepRobotPanelFrame(AppContext& context, uint32_t trackingId, const ServoFrame& frame,
                         const ServoArmGates& gates);

// Draws the panel on the frame being drawn (after its bodies, before
// EndViewFrame). Nothing without the setting or without a target.
void DrawRobotPanel(AppContext& context, const SkeletonFrame& frame, int viewWidth, int viewHeight);

// A rest frame of the program's own timer went out while the sensor gives no
// frames: the view is drawn again, with nobody in it and the panel showing
// that frame. Nothing without the setting.
void RedrawRobotPanel(AppContext& context);
