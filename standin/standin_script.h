// The stand-in sensor library's script: plain text, one `key = value` per
// line, `#` starts a comment. It says how many sensors the library reports,
// how each call answers, and which recording it plays. docs/standin.md
// lists the keys.
//
// Portable: no Windows include, so the parser is unit-tested natively.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct StandinScript {
    bool countFails = false;            // sensors = fail
    int sensors = 1;
    std::vector<int32_t> status;        // by index; a missing entry is 0 (ready)
    std::vector<bool> createFails;      // by index; a missing entry is ok
    bool initializeFails = false;
    bool trackingFails = false;
    std::string recording;              // as written; empty: the bundled demo
    double fps = 30.0;
    bool loop = true;
    bool fetchFails = false;
    bool smoothing = false;
    std::string calls;                  // as written; empty: no calls file
    std::string signals;                // as written; empty: no signal times logged
    // unplug = A B [C D ...]: seconds after the script was first read at
    // which the sensor is unplugged (A, C, ...) and plugged back (B, D, ...).
    std::vector<double> unplug;
    int initializeMs = 0;               // initialize_ms: how long initialising takes
};

// Parses a whole script. Returns false when any line is bad, with one
// problem per bad line ("line 3: unknown key 'sensor'") in *problems.
// *script then still holds the values of the good lines, so that the
// problems can go to the calls file the script names.
bool ParseStandinScript(const std::string& text, StandinScript* script, std::vector<std::string>* problems);

// The status and create answer for a sensor index (indices past the lists
// take the defaults).
int32_t StandinStatusFor(const StandinScript& script, int index);
bool StandinCreateFails(const StandinScript& script, int index);

// Whether the sensor is unplugged at this time (seconds after the script
// was first read): within [A, B) of one of the unplug pairs.
bool StandinUnpluggedAt(const StandinScript& script, double seconds);

// Whether a sensor object created at `created` has been through an unplug
// by `now`: as with the real runtime, such an object never works again.
bool StandinLostSince(const StandinScript& script, double created, double now);

// A path from the script, taken relative to the script's folder unless it
// is absolute (a drive letter, or a leading slash or backslash).
std::string ResolveStandinPath(const std::string& scriptFolder, const std::string& path);

// The folder part of a script path ("" when it has none).
std::string StandinScriptFolder(const std::string& scriptPath);
