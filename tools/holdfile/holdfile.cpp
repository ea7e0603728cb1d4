// holdfile: opens a file and holds it open until told to stop, so tests can
// show how the program's own opens meet other processes' share modes. Share
// modes only apply between Windows processes, so this runs under the same
// Wine as the program.
//
//   holdfile.exe <file> <mode> <ready file> <stop file> [seconds]
//
// mode: "read"        read access, sharing reading only (no write sharing)
//       "read-write"  read access, sharing reading and writing
//       "write"       write access, sharing reading
// Once the file is open, the ready file is created; the hold ends when the
// stop file appears or after the given seconds (default 60), so a test that
// dies never leaves it running for long. Exit code 0 after a hold, 2 for
// bad arguments, 3 when the file cannot be opened.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct Mode {
    const char* name;
    DWORD access;
    DWORD share;
};

// mode name, desired access, share mode
const Mode kModes[] = {
    {"read", GENERIC_READ, FILE_SHARE_READ},
    {"read-write", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE},
    {"write", GENERIC_WRITE, FILE_SHARE_READ},
};

bool FileExists(const char* path)
{
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 5 || argc > 6) {
        std::fprintf(stderr, "usage: holdfile <file> read|read-write|write <ready file> <stop file> [seconds]\n");
        return 2;
    }
    const Mode* mode = nullptr;
    for (const Mode& m : kModes)
        if (std::strcmp(argv[2], m.name) == 0)
            mode = &m;
    if (!mode) {
        std::fprintf(stderr, "holdfile: unknown mode %s\n", argv[2]);
        return 2;
    }
    DWORD seconds = argc == 6 ? static_cast<DWORD>(std::strtoul(argv[5], nullptr, 10)) : 60;

    HANDLE file = CreateFileA(argv[1], mode->access, mode->share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "holdfile: cannot open %s (error %lu)\n", argv[1], GetLastError());
        return 3;
    }
    HANDLE ready = CreateFileA(argv[3], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (ready != INVALID_HANDLE_VALUE)
        CloseHandle(ready);

    ULONGLONG deadline = GetTickCount64() + 1000ull * seconds;
    while (!FileExists(argv[4]) && GetTickCount64() < deadline)
        Sleep(20);
    CloseHandle(file);
    return 0;
}
