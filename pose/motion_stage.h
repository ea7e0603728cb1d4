// The motion stage ("[MOTION]", opt-in): servo frames a robot can follow.
// Between the two halves of the conversion (pose/servo_frame.h) it works on
// each channel's degrees:
//   1. continuity: a channel whose degree expression can leap by a turn
//      takes the value (plus or minus whole turns) nearest the one it showed
//      in this person's previous frame (a first frame: nearest the middle of
//      its range), so a straight arm stays at its straight bound; an upper
//      arm within 15 degrees of the frontal plane, whose pitch depth noise
//      decides, takes the forward branch of it instead (from 12 to 18
//      degrees, a share of each);
//   2. smoothing: the One Euro filter (Casiez, Roussel and Vogel, CHI 2012),
//      a first-order low-pass whose cutoff is MIN_CUTOFF + BETA * |speed|,
//      the speed itself low-passed at D_CUTOFF, on each channel's degrees
//      (filtering the joints instead was measured and is worse); a step
//      faster than 2250 degrees a second (1350 with BODY_FRAME) is taken
//      at that speed;
//   3. the arm gates with hysteresis: an open gate closes only at 45 + h
//      degrees, a closed one opens only below 45 - h in two frames of the
//      person in a row (the left arm mirrored), on the pitch as part 2 gives
//      it or, with a speed cutoff of the gates' own, as that gives it;
// arms solved by the arm solver (pose/arm_solver.h) are smoothed but take
// neither part 1 nor part 3, and their words move at most 45 degrees a frame
// (1350 a second) in part 2;
// and after the [SERVO] fit, on the frames the robot gets:
//   4. a speed limit per channel, in degrees per second, from the last frame
//      delivered to the robot, whoever's it was; the rest frames of
//      REST_AFTER (pose/rest_posture.h) take the same road.
//
// Parts 1 to 3 keep their state per person, keyed by the sensor's tracking
// id, through an absence of up to a second (30 frames): the same id coming
// back goes on from where it was. The time between two frames is that of
// the tools' frame clock, dantrel-play's pace: the step of their stamps when
// it is 1 to 999 ms, otherwise one frame period, 1/30 s; at most 1 s between
// a person's frames. A channel measured from a joint with a non-finite coordinate
// keeps its last value for that frame, and nothing of it enters the state.
// Channels not computed in seated frames start afresh when standing
// resumes. With every part turned off the frames are those of
// MakeServoFrame, byte for byte.
//
// Portable: no Windows include.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pose/servo_fit.h"
#include "pose/servo_frame.h"
#include "sensor/frame_clock.h"
#include "sensor/skeleton.h"

// A step of a channel faster than its filter's top speed counts as a step of
// that speed. 45 degrees a frame at 30 frames a second is what counts as a
// slam of the servo: the solved arm words' top speed and, with BODY_FRAME,
// every channel's (MotionSettings::topSpeed). A solved arm word that crosses
// from one of the solver's two solutions to the other swings by up to half a
// turn while the arm itself barely moves: at 75 degrees a frame the filter,
// opened by that speed, took it in two or three slams of the servo; below 45
// a frame it takes four frames or more, and the speed's cutoff can then be
// raised for arms that really move without bringing the slams back.
constexpr double kSlamFreeDegreesPerSecond = 1350.0;

struct MotionSettings {
    bool enabled = false;
    bool continuous = true;
    // Defaults tuned on real motion (docs/motion.md, bench/motion.py).
    double gateHysteresis = 14.0;  // degrees
    double minCutoff = 0.5;        // Hz; 0 turns the smoothing off
    double beta = 0.015;           // per degree a second
    double dCutoff = 1.0;          // Hz
    // The smoothing of the arm words when the arm solver gives them; each
    // below 0: the key's value above. SOLVE_ARMS sets them for the keys the
    // file does not give (ApplySolveArmsMotionDefaults, pose/arm_solver.h).
    double solvedArmMinCutoff = -1.0;  // Hz
    double solvedArmBeta = -1.0;       // per degree a second
    double solvedArmDCutoff = -1.0;    // Hz
    // The speed's cutoff of the upper-arm pitches (words 15 and 18) that the
    // arm gates decide on, Hz; below 0: the channels' (they then decide on
    // the channels' own values). At 0 or above the gates have a filter of
    // their own, on the pitch made continuous against their own last value,
    // with the stage's top speed of 2250. BODY_FRAME sets it when the file
    // does not give D_CUTOFF (ApplyBodyFrameMotionDefaults, pose/body_frame.h):
    // its channels' speed follows promptly, its gates see the calm pitch of a
    // slow one, so that a prompt pitch wavering past a gate's edge for a
    // frame or two does not flick the gate shut and open again.
    double gateDCutoff = -1.0;
    // The top speed of the filter of every channel but the solved arm words
    // (kSlamFreeDegreesPerSecond for those), degrees a second; below 0: 2250,
    // faster than any arm moves. BODY_FRAME sets kSlamFreeDegreesPerSecond.
    double topSpeed = -1.0;
    double maxSpeed = 0.0;         // degrees a second; 0: no limit
    double channelMaxSpeed[21];    // by word; below 0: maxSpeed
    // Seconds without a measured body before the robot is brought to rest
    // (pose/rest_posture.h); 0: never.
    double restAfter = 0.0;
    MotionSettings()
    {
        for (double& limit : channelMaxSpeed)
            limit = -1.0;
    }
};

// Whether the settings limit the speed of any channel (MAX_SPEED or a
// MAX_SPEED_n above 0).
bool AnySpeedLimit(const MotionSettings& settings);

// Reads the "[MOTION]" keys through lookup (as for "[SERVO]": trimmed,
// unquoted values). A bad value keeps its key's default and adds a line to
// problems naming the key and the default, when the stage is enabled.
using MotionLookup = std::function<bool(const std::string& key, std::string* value)>;
MotionSettings MotionSettingsFromKeys(const MotionLookup& lookup, std::vector<std::string>* problems);

// A decimal number: an optional sign, digits with an optional fraction, at
// most 64 characters. False for anything else.
bool ParseMotionNumber(const std::string& text, double* value);

struct OneEuroFilter {
    bool started = false;
    double value = 0.0;
    double speed = 0.0;
};

// The last frame delivered to the robot, each channel held in tenths of a
// degree with its fraction, so that a slow limit still moves at its speed,
// and as the word delivered.
struct SpeedLimitState {
    bool held = false;
    uint64_t stampUs = 0;
    uint64_t frame = 0;        // the sensor frame it was delivered in
    double tenths[21] = {};
    int32_t words[21] = {};
    uint32_t heldBack = 0;     // bit n: channel n was held short of its word in the frame delivered last
};

struct MotionTrack {
    bool used = false;
    bool measured = false;     // in the frame under way
    int missed = 0;            // frames since this person's last one
    uint32_t trackingId = 0;
    uint64_t stampUs = 0;      // of this person's last frame
    bool held[21] = {};        // the channel has a last value
    double shown[21] = {};     // each channel's last value, unclamped
    OneEuroFilter filters[21];
    OneEuroFilter gateFilters[2];  // words 15 and 18 as the gates see them, with a speed cutoff of their own
    ServoArmGates gates = {true, true};
    float gatePitch[2] = {};   // the clamped t of words 15 and 18 the gates last saw
};

// Whether the robot is driven or brought to rest (pose/rest_posture.h).
enum class RestPhase {
    Driven,      // a body was measured in the latest frame
    Unattended,  // nobody measured, rest not (yet) due: the robot holds its last frame
    Returning,   // rest frames on their way to the rest posture
    AtRest,      // the robot is at its rest posture; nothing more is delivered
};

struct RestState {
    uint64_t measuredFrame = 0;     // the last frame (MotionState::frames) with a body measured
    uint64_t measuredUs = 0;        // its time
    RestPhase phase = RestPhase::Unattended;
    // Frames of the program's own timer (no sensor frames) move the time
    // on by the real time elapsed; the sensor frames after them keep going
    // forward from there by this much.
    bool timerAhead = false;
    uint64_t timerOffsetUs = 0;
};

struct MotionState {
    MotionTrack tracks[SkeletonSlotCount];
    // The last frame delivered to the robot, whoever's it was: the speed
    // limit of every frame starts from it, with and without FOLLOW.
    SpeedLimitState robot;
    // The frames' time by the tools' frame clock (sensor/frame_clock.h), by
    // which dantrel-play paces its deliveries: a step of the stamps from 1 to
    // 999 ms as it is, any other one frame period. In microseconds, so that
    // frames played fast stay apart.
    FrameClock clock;
    uint64_t frameStampUs = 0;
    uint64_t previousFrameUs = 0;  // the time of the frame before it
    uint64_t frames = 0;       // frames begun: the sensor's and, with REST_AFTER, the rest timer's
    RestState rest;            // only with REST_AFTER
};

// A frame begins: its stamp (the frame header's milliseconds), which the
// frame clock turns into the frame's time. At a rate (dantrel-play --rate)
// the stage runs in the time of delivery, that time divided by the rate, so
// that the speed limit holds for the frames as the robot gets them.
void BeginMotionFrame(MotionState* state, uint64_t stampMs, double rate = 1.0);

// One tracked body's frame through parts 1 to 3, before the fit.
// The gates it used go to *gates when given.
ServoFrame MotionServoFrame(const MotionSettings& settings, MotionState* state, uint32_t trackingId,
                            const PoseAngles& angles, bool seated, int16_t servoSpeed, ServoArmGates* gates = nullptr);

// Part 4, after the fit: each channel moves from the last frame delivered
// to the robot, whoever's it was, towards the frame's word by at most its
// limit times the time since that delivery (none within one sensor frame:
// its frames are delivered at the same moment). The word never moves away
// from its target.
void LimitMotionSpeed(const MotionSettings& settings, MotionState* state, ServoFrame* frame);

// The limit of channel word (1 to 20) in degrees a second: MAX_SPEED_n,
// else MAX_SPEED; 0: none.
double ChannelSpeedLimit(const MotionSettings& settings, int word);

// The road of part 4 with the limits given (degrees a second by word; 0 or
// below: none): the frame moves from the last frame delivered to the robot
// and becomes it. LimitMotionSpeed is this with ChannelSpeedLimit. Starting
// (startsNow), the robot has stood at its last frame until the frame before
// this one, as at rest: it moves for the time since that frame, not since
// its last delivery, and for one frame period (1/30 s) at the most.
void LimitRobotSpeed(const double (&perSecond)[21], MotionState* state, ServoFrame* frame, bool startsNow = false);

// The frame the robot gets for one body: today's frame, or with the stage
// enabled parts 1 to 3; then the "[SERVO]" fit; then part 4. The program and
// the tools all take this one road, so that they give the same bytes. The
// arm gates used go to *gates when given. With and without FOLLOW the limit
// starts from the last frame delivered, so FOLLOW is not asked for here.
ServoFrame RobotServoFrame(const MotionSettings& settings, MotionState* state, const ServoFit& fit,
                           uint32_t trackingId, const PoseAngles& angles, bool seated, int16_t servoSpeed,
                           ServoArmGates* gates = nullptr);

// The frame is over: everybody not measured in it for more than a second
// (or 30 frames) is forgotten.
void EndMotionFrame(MotionState* state);
