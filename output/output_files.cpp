// Delivery of the output files. Each delivery opens, writes and closes its
// file: nothing stays open, so the robot side can read between deliveries.
// Files are opened without truncation, so a longer existing file keeps its
// bytes past the length written. The ADDON folder is never created.
#include "output/output_files.h"

#include "output/delivery_link.h"
#include "output/flashair.h"
#include "output/output_format.h"
#include "pose/servo_frame.h"

namespace {

const char kServoFileName[] = "SERVO.LOG";
const char kRemoteFileName[] = "REMOTE.LOG";
const DWORD kResetPauseMs = 1000;

bool WriteLocalFile(const char* path, size_t length, const void* content)
{
    // Others may read while the file is open here; a writer elsewhere, or a
    // reader that shares no writing, makes the open fail and the file is
    // skipped until the next delivery.
    HANDLE file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    BOOL wrote = WriteFile(file, content, static_cast<DWORD>(length), &written, nullptr);
    BOOL closed = CloseHandle(file);
    return wrote && written == length && closed;
}

}  // namespace

bool WriteOutputFile(const char* name, size_t length, const void* content, AppContext& context)
{
    // With the delivery link the file is only handed over; its thread
    // delivers it (output/delivery_link.h).
    if (context.link.running)
        return HandOverToLink(context, name, length, content);
    if (OutputGoesToCard(context.outputType))
        return UploadToCard(context.cardUrl, name, content, length, true, true);
    return WriteLocalOutputFile(context.directory, name, length, content);
}

bool WriteLocalOutputFile(const char* directory, const char* name, size_t length, const void* content)
{
    char path[kOutputPathLength];
    // A directory too long for the path is skipped like a failed open.
    if (!JoinOutputPath(path, sizeof path, directory, name))
        return false;
    return WriteLocalFile(path, length, content);
}

void WriteStartMarker(AppContext& context)
{
    if (!WritesRunMarkers(context.outputType))
        return;
    RemoteMarker marker = MakeStartMarker();
    WriteOutputFile(kRemoteFileName, sizeof marker.bytes, marker.bytes, context);
}

void ResetOutputFiles(AppContext& context)
{
    if (!WritesRunMarkers(context.outputType))
        return;
    Sleep(kResetPauseMs);
    RemoteMarker stop = MakeStopMarker();
    WriteOutputFile(kRemoteFileName, sizeof stop.bytes, stop.bytes, context);
    // Whatever became of the marker, the servo frame is cleared too.
    const uint8_t zeros[kServoFrameBytes] = {};
    WriteOutputFile(kServoFileName, sizeof zeros, zeros, context);
}
