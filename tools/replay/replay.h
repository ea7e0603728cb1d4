// dantrel-replay's portable core: its options, and a recording run through
// the program's own projection, pose angles and servo frame, frame by frame
// and slot by slot, with no drawing and no smoothing.
//
// Portable: no Windows include. Lives in dantrel_core so the unit tests run
// it natively and under Wine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pose/arm_solver.h"
#include "pose/body_frame.h"
#include "pose/motion_stage.h"
#include "pose/rest_posture.h"
#include "pose/pose_angles.h"
#include "pose/servo_fit.h"
#include "pose/servo_frame.h"
#include "sensor/frame_span.h"
#include "sensor/operator_choice.h"
#include "sensor/skeleton.h"

struct ReplayOptions {
    // The mode of each frame: its seated bit when the recording carries its
    // mode (sensor/recording.h), standing otherwise; --seated or --standing
    // force one for every frame.
    bool seated = false;
    bool standing = false;
    int16_t servoSpeed = 30;   // low 16 bits of --speed, as the program holds "SERVO_SPEED"
    int32_t viewWidth = 768;   // the view's pixel size in the program under Wine
    int32_t viewHeight = 576;
    bool csv = false;
    bool follow = false;       // one operator, as "[KINECT] FOLLOW=1"
    double rate = 1.0;         // --rate: the motion stage's time, as dantrel-play --rate delivers
    bool help = false;
    std::string recording;
    std::string settings;      // --settings FILE: its "[SERVO]" section fits the frames
    ServoFit fit;              // filled by LoadReplaySettings; unfitted by default
    MotionSettings motion;     // its "[MOTION]" section; off by default
    PoseSettings pose;         // its "[POSE]" section; off by default
    std::vector<std::string> settingsProblems;  // bad values of the file, one line each
    std::string settingsText;  // the file as LoadReplaySettings read it, for the page to name its keys
    std::string svg;           // --svg: where the picture of the channels goes
    std::string html;          // --html: where the page that plays the recording goes
    std::string decode;        // --decode: a file of servo frames to print instead of a recording
    FrameSpan span;            // --from, --to: the frames replayed, as if cut into a file of their own
    bool info = false;         // --info: what the recording holds, instead of a replay
};

// Parses argv[1..argc-1]. Returns false with a one-line reason in *error.
bool ParseReplayArguments(int argc, const char* const* argv, ReplayOptions* options, std::string* error);

// Usage text for --help, several lines.
const char* ReplayUsage();

// Reads the "[SERVO]", "[MOTION]" and "[POSE]" sections of options->settings
// (when given) into options->fit, options->motion and options->pose, by the same rules as the
// program's settings file; bad values go to options->settingsProblems. Returns
// false with a one-line reason when the file cannot be read or is in UTF-16,
// which this reader does not take.
bool LoadReplaySettings(ReplayOptions* options, std::string* error);

// The slot of a rest frame ("[MOTION] REST_AFTER", pose/rest_posture.h),
// which no body gives.
constexpr int kRestSlot = SkeletonSlotCount;

struct ReplayedFrame {
    size_t frameIndex;
    int slot;                            // the body's, or kRestSlot
    ServoFrame servo;
    ServoArmGates gates = {true, true};  // the mapping's arm gates for this body
    bool seated = false;                 // mapped in seated mode
};

// The mode replay maps this frame in, by the rule of ReplayOptions.
bool ReplaySeated(const SkeletonFrame& frame, bool recordingCarriesMode, const ReplayOptions& options);

// One servo frame per Tracked body, in frame then slot order: what
// "SERVO.LOG" receives, in turn, when the program sees these frames. With
// follow, one per frame with a tracked body: the operator's, chosen as the
// program chooses it, who is kept from frame to frame. With the motion stage
// enabled, the frames go through it as in the program; with REST_AFTER a
// frame without a measured body may give a rest frame, slot kRestSlot.
std::vector<ReplayedFrame> ReplayRecording(const std::vector<SkeletonFrame>& frames, const ReplayOptions& options);

// What the replay keeps from frame to frame, as the program keeps it over a
// run; a fresh one starts a replay.
struct ReplayState {
    bool carriesMode = false;  // RecordingCarriesMode of the frames replayed
    PoseAngles angles = {};    // kept from body to body, as poseAngles in the program
    OperatorState operatorState;
    MotionState motion;
    ArmSolverState arms;       // only with SOLVE_ARMS
};

// One frame of a replay (frameIndex counts from the first frame replayed):
// its servo frames, as ReplayRecording gives them for it. Every output of
// the tool is fed from this, one frame at a time.
std::vector<ReplayedFrame> ReplayOneFrame(ReplayState* state, const SkeletonFrame& frame, size_t frameIndex,
                                          const ReplayOptions& options);

// The --csv form: a header line, then per servo frame the frame index, the
// slot and words 1..20 as signed integers; lines end in "\n".
std::string ReplayCsvHeader();
std::string ReplayCsvLine(const ReplayedFrame& frame);
