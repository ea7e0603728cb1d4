// Skeleton recordings: files of back-to-back SkeletonFrame records, 2664
// bytes each, in the sensor's own layout. The 48-byte header of each frame
// is free for the recorder; Dantrel writes a frame number (uint32 at offset
// 0) and a timestamp in milliseconds (uint32 at offset 4) and never reads it.
//
// Portable: no Windows include.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sensor/skeleton.h"

// The whole content of a file. Returns false with "cannot open <what>
// '<path>'" or "cannot read ..." in *error.
bool ReadWholeFile(const std::string& path, const std::string& what, std::vector<unsigned char>* bytes,
                   std::string* error);

// Reads a whole recording. Returns false with a one-line reason in *error
// (unreadable file, a length that is not a whole number of frames).
bool ReadRecording(const std::string& path, std::vector<SkeletonFrame>* frames, std::string* error);

// The same for a recording already in memory (a resource, a file read
// through a wide path); name appears in the reason.
bool RecordingFromBytes(const void* data, size_t size, const std::string& name, std::vector<SkeletonFrame>* frames,
                        std::string* error);

// Writes frames back to back. Returns false with a reason in *error.
bool WriteRecording(const std::string& path, const std::vector<SkeletonFrame>& frames, std::string* error);

// Stamps the recorder's header fields of a frame.
void StampFrameHeader(SkeletonFrame* frame, uint32_t frameNumber, uint32_t timestampMs);

// Reads them back (tools and tests only; the program never does).
uint32_t FrameHeaderNumber(const SkeletonFrame& frame);
uint32_t FrameHeaderTimestampMs(const SkeletonFrame& frame);
