// Skeleton recordings: files of back-to-back SkeletonFrame records, 2664
// bytes each, in the sensor's own layout. The 48-byte header of each frame
// is laid out as the sensor runtime fills it (FrameHeader below); a
// recording made from the sensor keeps it as the runtime gave it, and the
// program itself never reads it.
//
// Portable: no Windows include.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "sensor/skeleton.h"

// The size of a regular file, or -1 for anything else (a folder, a pipe, a
// device), whose reading then decides: a folder's "size" is no length.
int64_t RegularFileSize(std::FILE* file);

// The whole content of a file. Returns false with "cannot open <what>
// '<path>'", "cannot read ..." or "... too large to hold in memory" in
// *error; *tooLarge, when given, tells the last of these apart.
bool ReadWholeFile(const std::string& path, const std::string& what, std::vector<unsigned char>* bytes,
                   std::string* error, bool* tooLarge = nullptr);

// Reads a whole recording. Returns false with a one-line reason in *error
// (unreadable file, a length that is not a whole number of frames).
bool ReadRecording(const std::string& path, std::vector<SkeletonFrame>* frames, std::string* error);

// The same for a recording already in memory (a resource, a file read
// through a wide path); name appears in the reason.
bool RecordingFromBytes(const void* data, size_t size, const std::string& name, std::vector<SkeletonFrame>* frames,
                        std::string* error);

// Writes frames back to back, whole or not at all (sensor/file_names.h).
// Returns false with a reason in *error.
bool WriteRecording(const std::string& path, const std::vector<SkeletonFrame>& frames, std::string* error);

// The frame header as the sensor runtime fills it, little-endian:
//   offset  0, 8 bytes: timestamp in milliseconds
//   offset  8, 4 bytes: frame number
//   offset 12, 4 bytes: flags
//   offset 16, 16 bytes: floor clip plane (a, b, c, d of a x + b y + c z + d = 0)
//   offset 32, 16 bytes: normal to gravity (x, y, z, w)
struct FrameHeader {
    uint64_t timestampMs;
    uint32_t frameNumber;
    uint32_t flags;
    Vector4 floorClipPlane;
    Vector4 normalToGravity;
};
static_assert(sizeof(FrameHeader) == sizeof(SkeletonFrame::header), "FrameHeader layout");
static_assert(offsetof(FrameHeader, frameNumber) == 8, "FrameHeader layout");
static_assert(offsetof(FrameHeader, floorClipPlane) == 16, "FrameHeader layout");
static_assert(offsetof(FrameHeader, normalToGravity) == 32, "FrameHeader layout");

FrameHeader ReadFrameHeader(const SkeletonFrame& frame);
void WriteFrameHeader(SkeletonFrame* frame, const FrameHeader& header);

// Stamps the frame number and the timestamp alone; the other header bytes
// stay as they are.
void StampFrameHeader(SkeletonFrame* frame, uint32_t frameNumber, uint64_t timestampMs);

// The runtime sets this bit of a frame's flags in every frame it delivers
// while seated tracking is enabled (the stand-in too), so a recording made
// from the sensor carries its mode frame by frame.
constexpr uint32_t kFrameFlagSeated = 0x8;
bool FrameFlaggedSeated(const SkeletonFrame& frame);
void FlagFrameSeated(SkeletonFrame* frame, bool seated);

// Whether any frame carries the seated bit: only then does the bit tell the
// mode of each frame (clear: standing). A recording in which no frame has it
// (made standing, or by a recorder that did not keep the flags) says nothing
// of its mode, and the tools take it as they always have.
bool RecordingCarriesMode(const std::vector<SkeletonFrame>& frames);

// The mode a tool maps a frame in: its bit when the recording carries its
// mode, otherwise the tool's own choice.
bool FrameMappedSeated(const SkeletonFrame& frame, bool recordingCarriesMode, bool otherwise);

// Reads them back (tools and tests only; the program never does).
uint32_t FrameHeaderNumber(const SkeletonFrame& frame);
uint64_t FrameHeaderTimestampMs(const SkeletonFrame& frame);
