// dantrel-genrec's portable core: the scripted routine of a person in front
// of the sensor, written as a skeleton recording, and the tool's options.
//
// The routine is deterministic and the same bytes come out of the native
// and the Windows build: the arithmetic is double precision with no fused
// operations, and sine and cosine are computed here rather than taken from
// the platform's maths library, whose last bits differ between platforms.
//
// Portable: no Windows include. Lives in dantrel_core so the unit tests run
// it natively and under Wine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sensor/skeleton.h"

struct GenrecOptions {
    std::string output;
    bool seated = false;
    double fps = 30.0;
    double seconds = 0.0;    // 0: one pass of the routine
    double distance = 2.3;   // metres from the sensor to the person's hips
    double height = 1.75;    // metres
    bool secondPerson = true;
    bool arms = false;       // --arms: the arm scenes instead of the routine
    double turn = 0.0;       // --turn: degrees about the vertical through each person's hips
    double offset = 0.0;     // --offset: metres sideways
    double tilt = 0.0;       // --tilt: degrees the sensor is tilted up (negative: down)
    std::vector<int32_t> slots;  // --slots: fixed-pose frames with these six slot states
    int frames = 1;              // with --slots
    bool describe = false;
    bool help = false;
};

// Parses argv[1..argc-1]. Returns false with a one-line reason in *error.
bool ParseGenrecArguments(int argc, const char* const* argv, GenrecOptions* options, std::string* error);

// Usage text for --help, several lines.
const char* GenrecUsage();

// One step of the routine, for --describe and the documentation.
struct RoutinePhase {
    double start;  // seconds
    double end;
    const char* what;
};

// The phases of the standing or the seated routine (or, with arms, of the
// arm scenes), in time order.
std::vector<RoutinePhase> RoutinePhases(bool seated, bool arms = false);

// Length of one pass of the routine, in seconds.
double RoutineSeconds(bool seated, bool arms = false);

// The frames the options ask for: the routine, or with --slots the
// fixed-pose frames. Every frame header carries its number (from 0) and
// its time in milliseconds.
std::vector<SkeletonFrame> GenerateFrames(const GenrecOptions& options);

// Sine and cosine that give the same bits on every platform (to about
// 1e-14 of the true value).
double PortableSin(double radians);
double PortableCos(double radians);
