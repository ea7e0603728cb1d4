// A skeleton recording read frame by frame, in memory that does not grow
// with the recording: what the tools use for sessions of hours.
//
// Opening knows the file's length: a file that is not a whole number of
// frames is refused before the first frame is read, with the same reason
// ReadRecording gives. Something that is not a regular file (a pipe, a
// device) has no length to tell, and is read whole as ReadRecording reads
// it. Wide file names as everywhere (sensor/file_names.h).
//
// Portable: no Windows include.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "sensor/skeleton.h"

struct RecordingStream {
    std::FILE* file = nullptr;
    std::string path;
    uint64_t frameCount = 0;
    uint64_t next = 0;                 // index of the frame the next read gives
    std::vector<SkeletonFrame> whole;  // a recording without a length, read whole
    std::vector<char> buffer;          // the file's read buffer
};

// Returns false with a one-line reason in *error: "cannot open recording
// '<path>'", "cannot read ...", "... not a whole number of 2664-byte frames".
bool OpenRecordingStream(const std::string& path, RecordingStream* stream, std::string* error);

// The next frame into *frame. False at the end (*error empty) or when the
// read fails part way ("cannot read recording '<path>'" in *error).
bool ReadRecordingFrame(RecordingStream* stream, SkeletonFrame* frame, std::string* error);

// Makes frame index the next one read (index <= frameCount).
bool SeekRecordingFrame(RecordingStream* stream, uint64_t index, std::string* error);

void CloseRecordingStream(RecordingStream* stream);
