// The Windows part of sensor/file_names.h: names are turned into UTF-16 and
// the wide functions are called; a name that is not valid UTF-8 goes to the
// ANSI functions as the bytes it is.
#include "sensor/file_names.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

namespace {

// The wide form of a UTF-8 name; false when it is not valid UTF-8.
bool WideName(const std::string& path, std::wstring* wide)
{
    if (path.empty()) {
        wide->clear();
        return true;
    }
    const int length =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), static_cast<int>(path.size()), nullptr, 0);
    if (length <= 0)
        return false;
    wide->assign(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), static_cast<int>(path.size()), &(*wide)[0],
                        length);
    return true;
}

HANDLE OpenForIdentity(const std::string& path)
{
    std::wstring wide;
    // No access asked for: only the file's identity is read. Folders too.
    if (WideName(path, &wide))
        return CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    return CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

bool Identity(const std::string& path, BY_HANDLE_FILE_INFORMATION* info)
{
    HANDLE file = OpenForIdentity(path);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const bool ok = GetFileInformationByHandle(file, info) != 0;
    CloseHandle(file);
    return ok;
}

}  // namespace

namespace file_names_platform {

std::FILE* Open(const std::string& path, const char* mode)
{
    std::wstring wide;
    std::wstring wideMode;
    if (!WideName(path, &wide) || !WideName(mode, &wideMode))
        return std::fopen(path.c_str(), mode);
    return _wfopen(wide.c_str(), wideMode.c_str());
}

bool SameFile(const std::string& a, const std::string& b)
{
    BY_HANDLE_FILE_INFORMATION first;
    BY_HANDLE_FILE_INFORMATION second;
    return Identity(a, &first) && Identity(b, &second) && first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
           first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow;
}

std::FILE* CreateNew(const std::string& path)
{
    std::wstring wide;
    HANDLE handle = WideName(path, &wide)
                        ? CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr)
                        : CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return nullptr;
    // The descriptor owns the handle from here on, and the stream the descriptor.
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (descriptor < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE* file = _fdopen(descriptor, "wb");
    if (!file)
        _close(descriptor);
    return file;
}

unsigned long ProcessId()
{
    return GetCurrentProcessId();
}

bool IsFolder(const std::string& path)
{
    std::wstring wide;
    const DWORD attributes =
        WideName(path, &wide) ? GetFileAttributesW(wide.c_str()) : GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool Replace(const std::string& from, const std::string& to)
{
    std::wstring wideFrom;
    std::wstring wideTo;
    // Windows refuses to replace a read-only file; Wine does not, so it is
    // asked first.
    const bool wide = WideName(from, &wideFrom) && WideName(to, &wideTo);
    const DWORD attributes = wide ? GetFileAttributesW(wideTo.c_str()) : GetFileAttributesA(to.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
        return false;
    if (wide)
        return MoveFileExW(wideFrom.c_str(), wideTo.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

void Remove(const std::string& path)
{
    std::wstring wide;
    if (WideName(path, &wide))
        DeleteFileW(wide.c_str());
    else
        DeleteFileA(path.c_str());
}

}  // namespace file_names_platform
