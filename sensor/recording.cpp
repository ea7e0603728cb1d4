#include "sensor/recording.h"

#include <cstdio>
#include <cstring>

bool ReadWholeFile(const std::string& path, const std::string& what, std::vector<unsigned char>* bytes,
                   std::string* error)
{
    bytes->clear();
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        *error = "cannot open " + what + " '" + path + "'";
        return false;
    }
    unsigned char chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes->insert(bytes->end(), chunk, chunk + got);
    bool readFailed = std::ferror(file) != 0;
    std::fclose(file);
    if (readFailed) {
        *error = "cannot read " + what + " '" + path + "'";
        return false;
    }
    return true;
}

bool ReadRecording(const std::string& path, std::vector<SkeletonFrame>* frames, std::string* error)
{
    frames->clear();
    std::vector<unsigned char> bytes;
    if (!ReadWholeFile(path, "recording", &bytes, error))
        return false;
    return RecordingFromBytes(bytes.data(), bytes.size(), path, frames, error);
}

bool RecordingFromBytes(const void* data, size_t size, const std::string& name, std::vector<SkeletonFrame>* frames,
                        std::string* error)
{
    frames->clear();
    if (size % sizeof(SkeletonFrame) != 0) {
        *error = "recording '" + name + "' is " + std::to_string(size) + " bytes, not a whole number of " +
                 std::to_string(sizeof(SkeletonFrame)) + "-byte frames";
        return false;
    }
    frames->resize(size / sizeof(SkeletonFrame));
    if (size)
        std::memcpy(frames->data(), data, size);
    return true;
}

bool WriteRecording(const std::string& path, const std::vector<SkeletonFrame>& frames, std::string* error)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        *error = "cannot create '" + path + "'";
        return false;
    }
    size_t want = frames.size();
    size_t wrote = want ? std::fwrite(frames.data(), sizeof(SkeletonFrame), want, file) : 0;
    bool closed = std::fclose(file) == 0;
    if (wrote != want || !closed) {
        *error = "cannot write '" + path + "'";
        return false;
    }
    return true;
}

FrameHeader ReadFrameHeader(const SkeletonFrame& frame)
{
    FrameHeader header;
    std::memcpy(&header, frame.header, sizeof header);
    return header;
}

void WriteFrameHeader(SkeletonFrame* frame, const FrameHeader& header)
{
    std::memcpy(frame->header, &header, sizeof header);
}

void StampFrameHeader(SkeletonFrame* frame, uint32_t frameNumber, uint64_t timestampMs)
{
    std::memcpy(frame->header + offsetof(FrameHeader, timestampMs), &timestampMs, 8);
    std::memcpy(frame->header + offsetof(FrameHeader, frameNumber), &frameNumber, 4);
}

uint32_t FrameHeaderNumber(const SkeletonFrame& frame)
{
    return ReadFrameHeader(frame).frameNumber;
}

uint64_t FrameHeaderTimestampMs(const SkeletonFrame& frame)
{
    return ReadFrameHeader(frame).timestampMs;
}
