/*
 * Gives the frames of a recording one at a time from either of two sources: an open file, or a
 * vector filled at opening when the input has no length. A null file selects the vector, while
 * next and frameCount count frames alike for both. Opening closes whatever the stream held before,
 * so one stream can serve several recordings in turn.
 */
#include "sensor/recording_stream.h"

#include "sensor/file_names.h"
#include "sensor/recording.h"

namespace {

constexpr size_t kReadBuffer = 1 << 20;

// Takes a 64-bit offset because fseek's long has only 32 bits on Windows.
bool SeekTo(std::FILE* file, uint64_t offset)
{
#ifdef _WIN32
    return _fseeki64(file, static_cast<__int64>(offset), SEEK_SET) == 0;
#else
    return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

std::string CannotRead(const RecordingStream& stream)
{
    return "cannot read recording '" + stream.path + "'";
}

}  // namespace

bool OpenRecordingStream(const std::string& path, RecordingStream* stream, std::string* error)
{
    CloseRecordingStream(stream);
    stream->path = path;
    std::FILE* file = OpenNamedFile(path, "rb");
    if (!file) {
        *error = "cannot open recording '" + path + "'";
        return false;
    }
    const int64_t size = RegularFileSize(file);
    // ReadRecording opens the path again by itself, so this handle is closed first.
    if (size < 0) {
        std::fclose(file);
        if (!ReadRecording(path, &stream->whole, error))
            return false;
        stream->frameCount = stream->whole.size();
        return true;
    }
    const uint64_t bytes = static_cast<uint64_t>(size);
    if (bytes % sizeof(SkeletonFrame) != 0) {
        std::fclose(file);
        *error = "recording '" + path + "' is " + std::to_string(bytes) + " bytes, not a whole number of " +
                 std::to_string(sizeof(SkeletonFrame)) + "-byte frames";
        return false;
    }
    stream->buffer.resize(kReadBuffer);
    // setvbuf has to come before the first read, and the buffer must stay in place until the file
    // is closed.
    std::setvbuf(file, stream->buffer.data(), _IOFBF, stream->buffer.size());
    stream->file = file;
    stream->frameCount = bytes / sizeof(SkeletonFrame);
    return true;
}

bool ReadRecordingFrame(RecordingStream* stream, SkeletonFrame* frame, std::string* error)
{
    error->clear();
    if (stream->next >= stream->frameCount)
        return false;
    if (!stream->file) {
        *frame = stream->whole[static_cast<size_t>(stream->next++)];
        return true;
    }
    // The file can shrink while it is read; a frame short of its length is
    // a failed read, never a frame.
    if (std::fread(frame, sizeof *frame, 1, stream->file) != 1) {
        *error = CannotRead(*stream);
        return false;
    }
    ++stream->next;
    return true;
}

bool SeekRecordingFrame(RecordingStream* stream, uint64_t index, std::string* error)
{
    if (index > stream->frameCount) {
        *error = CannotRead(*stream);
        return false;
    }
    // A seek to the current position is skipped, which keeps the data already buffered. Otherwise
    // index 3 goes to byte 7992. An index equal to frameCount is accepted, and the next read then
    // reports the end.
    if (stream->file && index != stream->next && !SeekTo(stream->file, index * sizeof(SkeletonFrame))) {
        *error = CannotRead(*stream);
        return false;
    }
    stream->next = index;
    return true;
}

void CloseRecordingStream(RecordingStream* stream)
{
    // The file goes first because it still uses the stream's buffer, released below.
    if (stream->file)
        std::fclose(stream->file);
    stream->file = nullptr;
    stream->frameCount = 0;
    stream->next = 0;
    // Assigning a new vector gives up the memory, which clear() would keep.
    stream->whole = std::vector<SkeletonFrame>();
    stream->buffer = std::vector<char>();
}
