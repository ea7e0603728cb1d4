// Files as the tools name them. A name is UTF-8 text: on Windows the tools
// take their command lines as Unicode and a file is opened by its wide
// (UTF-16) name, so that "Über-ゾ.skel" is found whatever the ANSI code
// page; a name that is not valid UTF-8 is opened by its bytes, in the ANSI
// code page, as before. Natively a name is bytes, passed on as they are.
//
// Output files are written whole or not at all: the bytes go to a new file
// beside the target, which replaces the target only once it is complete, so
// that a failed or interrupted write never leaves half a file where a good
// one was.
//
// The interface is portable; file_names.cpp holds the portable parts and
// the native calls, file_names_win.cpp the Windows ones.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

std::FILE* OpenNamedFile(const std::string& path, const char* mode);

// Whether both names are one file that exists: the same volume serial
// number and file index on Windows, device and inode natively, however the
// names are spelt (./x, another case, an absolute path, a hard link).
bool SameExistingFile(const std::string& a, const std::string& b);

// The text with every byte that starts no valid UTF-8 sequence replaced by
// U+FFFD, so that it can go into a document declared UTF-8.
std::string ValidUtf8(const std::string& text);

// UTF-16 (Windows) or UTF-32 (natively) text as UTF-8.
std::string Utf8FromWide(const wchar_t* text);

// The command line's arguments as UTF-8, argv[0] first.
std::vector<std::string> Utf8Arguments(int argc, wchar_t** argv);

// Calls run with the arguments as UTF-8: a tool's wmain on Windows.
int RunWithUtf8Arguments(int argc, wchar_t** argv, int (*run)(int argc, const char* const* argv));

// A file being written: the bytes go to `temporary`, beside `path`.
struct PendingFile {
    std::string path;
    std::string temporary;
    std::FILE* file = nullptr;
};

// Creates the temporary file. False with "cannot create '<path>'", also
// when path is a folder.
bool BeginPendingFile(const std::string& path, PendingFile* out, std::string* error);
// Closes it and puts it in the place of path. False with "cannot write
// '<path>'" when a write or the close failed, or the move did (a read-only
// path is never replaced); the temporary file is then removed and path
// left as it was. A long name's temporary is cut to stay within the
// platform's name and path limits.
bool FinishPendingFile(PendingFile* out, std::string* error);
// Closes and removes the temporary file; path stays as it was.
void AbandonPendingFile(PendingFile* out);

// All of it at once.
bool WriteWholeFile(const std::string& path, const void* data, size_t size, std::string* error);

// The platform's part (file_names.cpp natively, file_names_win.cpp).
namespace file_names_platform {
std::FILE* Open(const std::string& path, const char* mode);
bool SameFile(const std::string& a, const std::string& b);
// A new file, never one that exists; null when it cannot be made.
std::FILE* CreateNew(const std::string& path);
unsigned long ProcessId();
bool IsFolder(const std::string& path);
// False, keeping to, when to is read-only.
bool Replace(const std::string& from, const std::string& to);
void Remove(const std::string& path);
}  // namespace file_names_platform
