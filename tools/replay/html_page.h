// dantrel-replay --html: one self-contained page that plays a recording as
// the robot will get it. The settings it was made with, the person as the
// program's view draws them, the robot facing the viewer (a front and a
// side view drawn from the channels), a 3-D view of both, the channels over
// time with a cursor, a readout and a zoom, and the current frame's values;
// play and pause at the recording's pace, a slider, buttons and the arrow
// keys, and the address (#frame=N, #t=TIME, #from=TIME&to=TIME) naming the
// moment.
//
// The page is fed one frame at a time and keeps only compact data per frame:
// the projected joints and their states (16-bit grid points), the servo
// words and the flags. The data sit in the page as base64 of little-endian
// 16-bit words, read by the page's own script; nothing from the recording
// reaches the markup or the script but numbers and the escaped file name.
// Both builds write the same bytes.
//
// A tracked body's grid points take three bytes a joint (12 signed bits
// each). Each tracked body also carries its 3-D joints for the page's 3-D
// view: all twenty, in whole centimetres from HipCenter, a signed byte per
// coordinate, x towards the person's right, y up, z away from the sensor;
// then where the sensor stands, in units of 4 cm.
//
// Figures are SVG elements whose joints are circles with ids
// (person-SLOT-Joint, robot-Joint, robot-side-Joint, and in the 3-D view
// p3d-Joint and r3d-Joint, with floor3d and sensor3d); the current frame's number is the text of
// #frame-number and channel n's value, in degrees with one decimal, the text
// of #channel-n. See html_page.js for the drawing conventions.
//
// Portable: no Windows include.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sensor/frame_clock.h"
#include "sensor/skeleton.h"
#include "tools/replay/channels_svg.h"
#include "tools/replay/replay.h"

// Longer recordings are not put into one page: a browser would have to
// hold too much. Take a span of them.
constexpr double kHtmlPageLongestSeconds = 30 * 60;
// A page that would be larger than this is not written.
constexpr size_t kHtmlPageLargestBytes = 25u * 1000u * 1000u;

struct HtmlPage {
    // From the options at the start.
    std::string title;
    int32_t viewWidth = 0;
    int32_t viewHeight = 0;
    bool follow = false;
    bool unfitted = false;   // a second set of words before the [SERVO] fit
    bool unstaged = false;   // a third set without the [MOTION] stage
    // The person's 3-D joints are in the arms' body frame (levelled by the
    // floor plane and turned to face the sensor, as BODY_FRAME measures
    // them) instead of the sensor's axes. Set from [POSE] BODY_FRAME; a
    // setting that measures the arms in that frame sets it too.
    bool bodyFrameJoints = false;
    // The arm words 15 to 20 are written by the robot model (SOLVE_ARMS):
    // no arm gates, and a word at the end of its range is held by the
    // robot's reach. Every robot figure reads the words by the model either
    // way (html_page.js).
    bool armsByModel = false;
    bool mirror = false;     // [POSE] MIRROR: the robot copies the person's mirror image
    // [MOTION] sets a speed limit: each servo frame carries two more words,
    // the channels the limit holds (bit n - 1 for channel n), set where the
    // word differs by more than a tenth from the one without the limit.
    bool speedLimited = false;
    ServoFit fit;            // the [SERVO] fit, for saying which limit holds a channel
    std::string settingsName;                    // the settings file's name, empty without one
    std::vector<std::string> settingsLines;      // PageSettingsLines
    std::vector<std::string> settingsProblems;   // as the tools report them
    // Gathered frame by frame.
    size_t firstIndex = 0;
    size_t frameCount = 0;
    // The recording's frame clock, started where the page's first frame
    // stands in the recording; the page's times count from that frame, and
    // firstMicros is its time in the recording.
    FrameClock clock;
    int64_t firstMicros = 0;
    int64_t lastMicros = 0;
    // A page of a span (--from, --to) of a longer recording, which has
    // recordingFrames frames; nextMicros is the time of its frame after the
    // span (below 0: the span runs to the recording's end).
    bool span = false;
    uint64_t recordingFrames = 0;
    int64_t nextMicros = -1;
    bool anySeated = false;
    bool anyStanding = false;
    std::string timeSteps;             // microseconds from the frame before, comma-separated
    std::vector<uint8_t> counts;       // per frame: bodies drawn (low 4 bits), servo frames (high 4)
    std::vector<int16_t> bodies;       // per body: head word, then joint states and grid points
    std::vector<int16_t> servos;       // per servo frame: head word, then 20 words per set
};

// Starts a page for a replay with these options (the flags above from its
// settings; the settings file is read again for the lines it names). unfitted: the frames
// before the [SERVO] fit will be given too (the table says which limit holds a word by them);
// unstaged: the frames without the [MOTION] stage will.
void BeginHtmlPage(const ReplayOptions& options, bool unfitted, bool unstaged, HtmlPage* page);

// One frame of the recording, in order: index counts from the recording's
// first frame. servos are ReplayRecording's results for this frame (with
// the fit and the stage, what --csv gives), in slot order; unfitted and
// unstaged the same bodies replayed without the fit and without the stage,
// given when BeginHtmlPage was told so (null otherwise).
// unlimited: the same without the speed limit, when page->speedLimited.
void AddHtmlPageFrame(HtmlPage* page, size_t index, const SkeletonFrame& frame,
                      const std::vector<ReplayedFrame>& servos, const std::vector<ReplayedFrame>* unfitted,
                      const std::vector<ReplayedFrame>* unstaged,
                      const std::vector<ReplayedFrame>* unlimited = nullptr);

// The page as HTML text. lanesSvg is the picture of the channels over time
// (ChannelsSvg's), shown inline with the page's cursor over it; its XML
// declaration is dropped. lanesNote, when not empty, is said under it.
std::string FinishHtmlPage(const HtmlPage& page, const std::string& lanesSvg, const std::string& lanesNote = "");

// The page of a replay fed one frame at a time, as dantrel-replay --html
// makes it: besides the replay with the options, the one before the
// [SERVO] fit (when a settings file is given: the mapping's range is read
// from it), the one without the [MOTION] stage (when it is enabled: drawn
// behind the lanes), the one without the speed limit (when one is set: the
// channels it holds), and the lanes' picture (channels_svg.h).
struct HtmlReplay {
    ReplayOptions options;
    ReplayOptions unfittedOptions;
    ReplayOptions unstagedOptions;
    ReplayOptions unlimitedOptions;  // the stage without its speed limit
    ReplayState state;
    ReplayState unfittedState;
    ReplayState unstagedState;
    ReplayState unlimitedState;
    bool fitted = false;
    bool staged = false;
    bool limited = false;
    size_t added = 0;
    HtmlPage page;
    ChannelsPicture picture;
};

// frameCount frames will follow, the last ending seconds after the first
// begins; carriesMode as for ReplaySeated.
// clockBeforeFirst: the frame clock as it stood before the first frame
// given, and startSeconds that frame's time (tools/common/span_look.h), so
// that a page of a span shows and takes the recording's times.
void BeginHtmlReplay(HtmlReplay* replay, const ReplayOptions& options, bool carriesMode, uint64_t frameCount,
                     double seconds, const FrameClock& clockBeforeFirst = FrameClock(), double startSeconds = 0);
// The next frame; recordingIndex is its number in the recording.
void AddHtmlReplayFrame(HtmlReplay* replay, size_t recordingIndex, const SkeletonFrame& frame);
std::string FinishHtmlReplay(HtmlReplay* replay);

// The same road for frames held in memory (the tests).
std::string HtmlPageOfRecording(const std::vector<SkeletonFrame>& frames, const ReplayOptions& options);

// The same base64 the page decodes (RFC 4648, with padding).
std::string Base64(const void* data, size_t size);
