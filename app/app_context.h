// The one application record. wWinMain owns it as a local value for the
// whole run and hands it by reference to every operation; each subsystem
// owns the fields it writes (see the comments) and releases what it created.
#pragma once

#include <windows.h>
#include <d2d1.h>
#include <dwrite.h>

#include <string>
#include <vector>

#include "pose/arm_solver.h"
#include "pose/body_frame.h"
#include "pose/motion_stage.h"
#include "pose/pose_angles.h"
#include "output/robot_rate.h"
#include "pose/servo_fit.h"
#include "sensor/operator_choice.h"
#include "sensor/sensor_api.h"
#include "sensor/skeleton.h"
#include "view/robot_panel_layout.h"

constexpr int kDirectoryLength = 260;  // with the terminating zero
constexpr int kCardUrlLength = 1024;   // with the terminating zero
constexpr int kStatusTextLength = 512; // with the terminating zero

// Dialog resources.
constexpr int kDialogTemplateId = 110;
constexpr int kIconGroupId = 107;
constexpr int kViewControlId = 1003;
constexpr int kStatusControlId = -1;
constexpr int kSeatedCheckBoxId = 1012;

// Posted by the delivery thread to the dialog when a new status text waits
// (output/delivery_link.h); the dialog's thread takes it into the status line.
constexpr UINT kLinkStatusMessage = WM_APP + 1;

// Posted by the sensor watch thread (sensor/sensor_watch.h, RECONNECT=1);
// wParam says what waits.
constexpr UINT kSensorWatchMessage = WM_APP + 34;

// The dialog's timer that brings the robot to rest while the sensor gives no
// frames (app/rest_timer.h).
constexpr UINT_PTR kRestTimerId = 0x5245;  // "RE": apart from any other timer of the dialog

struct RestTimerRecord {
    bool running = false;       // StartRestTimer to StopRestTimer
    bool covering = false;      // its ticks are frames: no sensor frame came for a while
    uint64_t framesSeen = 0;    // motionState.frames at the last tick
    uint64_t lastFrameUs = 0;   // real time of the last frame, in microseconds
};

struct DeliveryLink;  // output/delivery_link.cpp
struct SensorWatch;   // sensor/sensor_watch.cpp

// The delivery thread of [REMOTE] LINK=1 and who hears of its status texts.
struct DeliveryLinkRecord {
    DeliveryLink* running = nullptr;             // StartDeliveryLink to StopDeliveryLink
    // Called on the delivery thread when a new status text waits; it must
    // not wait for another thread. Unset: kLinkStatusMessage to the dialog.
    void (*statusHook)(void* user) = nullptr;
    void* statusHookUser = nullptr;
};

struct AppContext {
    HWND window = nullptr;                                  // app
    bool seatedMode = false;                                // settings, seated box
    SensorInterface* sensor = nullptr;                      // sensor session
    ID2D1HwndRenderTarget* renderTarget = nullptr;          // view
    ID2D1SolidColorBrush* trackedJointBrush = nullptr;      // view
    ID2D1SolidColorBrush* inferredJointBrush = nullptr;     // view
    ID2D1SolidColorBrush* trackedBoneBrush = nullptr;       // view
    ID2D1SolidColorBrush* inferredBoneBrush = nullptr;      // view
    ScreenPoint screenPoints[JointCount] = {};              // view (DrawSkeleton)
    int32_t projectedWidth = 0;                             // view (DrawSkeleton): the view size of screenPoints
    int32_t projectedHeight = 0;                            // view (DrawSkeleton)
    ID2D1Factory* d2dFactory = nullptr;                     // app
    HANDLE skeletonEvent = INVALID_HANDLE_VALUE;            // sensor session
    int16_t servoSpeed = 0;                                 // settings
    int16_t servoTorque = 0;                                // settings; held only
    int32_t outputType = 0;                                 // settings
    char directory[kDirectoryLength] = {};                  // settings
    char cardUrl[kCardUrlLength] = {};                      // settings; never written back
    PoseAngles poseAngles = {};                             // pose (ComputePoseAngles)
    ServoFit servoFit;                                      // settings "[SERVO]"; never written back
    MotionSettings motion;                                  // settings "[MOTION]"; never written back
    MotionState motionState;                                // pose: the motion stage's people; only with motion
    RestTimerRecord restTimer;                              // app (rest timer); only with [MOTION] REST_AFTER
    double motionRate = 1.0;                                // dantrel-play --rate: the stage runs in time of delivery
    PoseSettings pose;                                      // settings "[POSE]"; never written back
    ArmSolverState armSolver;                               // pose: the arm solver's people; only with SOLVE_ARMS
    Vector4 floorClipPlane = {};                            // pose (BeginPoseFrame): the frame header's floor
    bool followOperator = false;                            // settings ("FOLLOW"); never written back
    OperatorState operatorState = {};                       // sensor session; only with followOperator
    ID2D1SolidColorBrush* operatorBrush = nullptr;          // view; only with followOperator
    bool linkMode = false;                                  // settings ([REMOTE] LINK); never written back
    DeliveryLinkRecord link;                                // output (delivery link)
    char recordFolder[kDirectoryLength] = {};               // settings ([KINECT] RECORD); empty: no recording
    SYSTEMTIME runStartTime = {};                           // settings: when the run began; names the recording
    HANDLE recordFile = INVALID_HANDLE_VALUE;               // session recorder; the open recording
    char recordPath[MAX_PATH] = {};                         // session recorder; its path
    bool recordEnded = false;                               // session recorder: closed or failed, no more frames
    std::vector<std::string> settingsReports;               // settings: each bad value or unknown key, a line
    wchar_t keptStatus[kStatusTextLength] = {};             // status line: texts kept for the run
    wchar_t shownStatus[kStatusTextLength] = {};            // status line: the newest text shown after them
    wchar_t sensorStatus[kStatusTextLength] = {};           // status line: no sensor tracks (RECONNECT), before the rest
    bool reconnect = false;                                 // settings ([KINECT] RECONNECT); never written back
    SensorWatch* sensorWatch = nullptr;                     // sensor watch: its thread, with RECONNECT
    bool robotPanel = false;                                // settings ([VIEW] ROBOT); never written back
    RobotPanelState robotPanelState;                        // pose (BuildServoFrame), view: what the robot was last given
    ID2D1SolidColorBrush* robotPanelBrushes[kRobotPanelInkCount] = {};  // view; only with robotPanel
    IDWriteFactory* writeFactory = nullptr;                 // view; only with robotPanel
    IDWriteTextFormat* robotPanelTextFormat = nullptr;      // view; only with robotPanel
    uint64_t frameArrivalUs = 0;                            // sensor session: the frame under way fetched; only with robotPanel
    RobotDeliveries robotDeliveries;                        // output: servo frames delivered on this thread; only with robotPanel
    wchar_t robotStatus[kStatusTextLength] = {};            // status line: the robot's text, last; only with robotPanel
    SkeletonFrame viewFrame = {};                           // view: the frame drawn last, for the rest timer's redraw; only with robotPanel
    bool frameUnderWay = false;                             // sensor session, rest timer: a frame's cycle runs (FrameCycleMark)
};

// Marks a frame's cycle as under way for as long as it runs. A failed
// upload's message box runs a message loop of its own inside the cycle; the
// rest timer's messages that it dispatches must not start another frame
// inside this one (app/rest_timer.cpp).
struct FrameCycleMark {
    explicit FrameCycleMark(AppContext& context) : context(context) { context.frameUnderWay = true; }
    ~FrameCycleMark() { context.frameUnderWay = false; }
    FrameCycleMark(const FrameCycleMark&) = delete;
    FrameCycleMark& operator=(const FrameCycleMark&) = delete;
    AppContext& context;
};
