/*
 * Loads and saves whole recordings as vectors of frames, and reads or edits single fields of a
 * frame's header. A path goes through ReadWholeFile and then RecordingFromBytes, so a file and a
 * block already in memory meet the same length check. The loaders return false with a reason in
 * *error, and a recording that fails to load leaves *frames empty. The header functions copy bytes
 * in and out with memcpy, so they ask nothing of the header's alignment.
 */
#include "sensor/recording.h"

#include "sensor/file_names.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>

#include <sys/stat.h>

namespace {

std::string TooLarge(const std::string& what, const std::string& name, uint64_t size)
{
    return what + " '" + name + "' is " + std::to_string(size) + " bytes, too large to hold in memory";
}

}  // namespace

int64_t RegularFileSize(std::FILE* file)
{
#ifdef _WIN32
    // The 64-bit variant is used so that a file past 2 GB still reports its true size.
    struct _stati64 info;
    if (_fstati64(_fileno(file), &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG)
        return -1;
#else
    struct stat info;
    if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode))
        return -1;
#endif
    return static_cast<int64_t>(info.st_size);
}

// After a failed read *bytes can still hold the part that was read, so callers must go by the
// return value and not by its size.
bool ReadWholeFile(const std::string& path, const std::string& what, std::vector<unsigned char>* bytes,
                   std::string* error, bool* tooLarge)
{
    bytes->clear();
    if (tooLarge)
        *tooLarge = false;
    FILE* file = OpenNamedFile(path, "rb");
    if (!file) {
        *error = "cannot open " + what + " '" + path + "'";
        return false;
    }
    // A file larger than this process can hold is refused at once; one that
    // only just fits may still find no memory while it is read.
    const int64_t size = RegularFileSize(file);
    if (size > 0 && static_cast<uint64_t>(size) > bytes->max_size()) {
        std::fclose(file);
        *error = TooLarge(what, path, static_cast<uint64_t>(size));
        if (tooLarge)
            *tooLarge = true;
        return false;
    }
    // Failures are only noted inside the loop, so that one fclose below serves every outcome
    // before the error is reported.
    bool readFailed = false;
    bool noMemory = false;
    try {
        unsigned char chunk[65536];
        size_t got;
        // Reading runs until fread gives nothing instead of stopping at size, which is -1 for a
        // pipe and may be out of date for a file that is still growing.
        while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
            bytes->insert(bytes->end(), chunk, chunk + got);
        readFailed = std::ferror(file) != 0;
    } catch (const std::bad_alloc&) {
        noMemory = true;
    } catch (const std::length_error&) {
        noMemory = true;
    }
    std::fclose(file);
    if (noMemory) {
        // Without a known size the message gives the bytes gathered before memory ran out.
        const uint64_t told = size > 0 ? static_cast<uint64_t>(size) : bytes->size();
        bytes->clear();
        // clear() alone keeps the capacity; this asks for it back before the message is built.
        bytes->shrink_to_fit();
        *error = TooLarge(what, path, told);
        if (tooLarge)
            *tooLarge = true;
        return false;
    }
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
    // With 2664-byte frames, 5328 bytes make two frames, while 5330 leave a remainder of 2 and are
    // refused. Zero bytes pass and give an empty recording.
    if (size % sizeof(SkeletonFrame) != 0) {
        *error = "recording '" + name + "' is " + std::to_string(size) + " bytes, not a whole number of " +
                 std::to_string(sizeof(SkeletonFrame)) + "-byte frames";
        return false;
    }
    try {
        frames->resize(size / sizeof(SkeletonFrame));
    } catch (const std::bad_alloc&) {
        frames->clear();
        *error = TooLarge("recording", name, size);
        return false;
    }
    // For an empty recording either pointer may be null, which memcpy does not allow even for a
    // length of zero.
    if (size)
        std::memcpy(frames->data(), data, size);
    return true;
}

bool WriteRecording(const std::string& path, const std::vector<SkeletonFrame>& frames, std::string* error)
{
    return WriteWholeFile(path, frames.data(), frames.size() * sizeof(SkeletonFrame), error);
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
    // Two narrow copies touch only the first 12 bytes, so the flags and the floor plane never have
    // to be read and put back.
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

bool FrameFlaggedSeated(const SkeletonFrame& frame)
{
    return (ReadFrameHeader(frame).flags & kFrameFlagSeated) != 0;
}

void FlagFrameSeated(SkeletonFrame* frame, bool seated)
{
    FrameHeader header = ReadFrameHeader(*frame);
    // Only the seated bit changes: flags 0x1 become 0x9 when seated, and 0x9 go back to 0x1 when
    // not.
    header.flags = seated ? (header.flags | kFrameFlagSeated) : (header.flags & ~kFrameFlagSeated);
    std::memcpy(frame->header + offsetof(FrameHeader, flags), &header.flags, 4);
}

bool RecordingCarriesMode(const std::vector<SkeletonFrame>& frames)
{
    for (const SkeletonFrame& frame : frames)
        if (FrameFlaggedSeated(frame))
            return true;
    // An empty recording ends here too, and so leaves the mode to the tool.
    return false;
}

bool FrameMappedSeated(const SkeletonFrame& frame, bool recordingCarriesMode, bool otherwise)
{
    // Once the recording carries its mode, a clear bit means standing even if otherwise is true.
    // The caller passes the result of RecordingCarriesMode, since one frame cannot tell.
    return recordingCarriesMode ? FrameFlaggedSeated(frame) : otherwise;
}
