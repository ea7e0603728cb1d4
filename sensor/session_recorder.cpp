// The recording is written as it goes, one WriteFile per frame, so that a
// run that ends badly still leaves every frame written up to then.
#include "sensor/session_recorder.h"

#include "app/status_line.h"
#include "sensor/recording_name.h"

namespace {

const wchar_t kFolderMissingText[] = L"Recording folder not found: nothing is recorded!";
const wchar_t kCreateFailedText[] = L"Couldn't create the recording: nothing is recorded!";
const wchar_t kWriteFailedText[] = L"Couldn't write the recording: recording stopped!";

RecordingStartTime StartTimeOf(const SYSTEMTIME& time)
{
    return RecordingStartTime{time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond};
}

// A new file under the first free name, kept in recordPath; the failure's
// text otherwise.
HANDLE CreateRecordingFile(AppContext& context, const wchar_t** failure)
{
    const RecordingStartTime start = StartTimeOf(context.runStartTime);
    for (int attempt = 1; attempt <= kRecordingNameAttempts; ++attempt) {
        char path[MAX_PATH];
        if (!RecordingPath(path, sizeof path, context.recordFolder, start, attempt))
            break;
        // CREATE_NEW: a recording of an earlier run under this name stays.
        HANDLE file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                  nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            lstrcpynA(context.recordPath, path, static_cast<int>(sizeof context.recordPath));
            return file;
        }
        DWORD error = GetLastError();
        if (error == ERROR_PATH_NOT_FOUND || error == ERROR_FILE_NOT_FOUND || error == ERROR_INVALID_NAME) {
            *failure = kFolderMissingText;
            return INVALID_HANDLE_VALUE;
        }
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
            break;
    }
    *failure = kCreateFailedText;
    return INVALID_HANDLE_VALUE;
}

// A write that failed may have left part of a frame, which would make the
// whole recording unreadable: the file is cut back to its whole frames.
void CutToWholeFrames(const char* path)
{
    HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    LARGE_INTEGER size;
    if (GetFileSizeEx(file, &size) && size.QuadPart % sizeof(SkeletonFrame) != 0) {
        size.QuadPart -= size.QuadPart % sizeof(SkeletonFrame);
        if (SetFilePointerEx(file, size, nullptr, FILE_BEGIN))
            SetEndOfFile(file);
    }
    CloseHandle(file);
}

void EndRecording(AppContext& context, const wchar_t* text)
{
    CloseSessionRecording(context);
    context.recordEnded = true;
    if (text)
        KeepStatus(context, text);  // the user must learn that the session goes unrecorded
}

}  // namespace

void RecordSkeletonFrame(AppContext& context, const SkeletonFrame& frame)
{
    if (context.recordFolder[0] == '\0' || context.recordEnded)
        return;
    if (context.recordFile == INVALID_HANDLE_VALUE) {
        const wchar_t* failure = nullptr;
        context.recordFile = CreateRecordingFile(context, &failure);
        if (context.recordFile == INVALID_HANDLE_VALUE) {
            EndRecording(context, failure);
            return;
        }
    }
    DWORD written = 0;
    if (!WriteFile(context.recordFile, &frame, sizeof frame, &written, nullptr) || written != sizeof frame) {
        EndRecording(context, kWriteFailedText);
        CutToWholeFrames(context.recordPath);
    }
}

void CloseSessionRecording(AppContext& context)
{
    if (context.recordFile != INVALID_HANDLE_VALUE) {
        CloseHandle(context.recordFile);
        context.recordFile = INVALID_HANDLE_VALUE;
    }
}
