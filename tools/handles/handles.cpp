// dantrel-handles PID: prints the number of handles that process PID holds,
// counted from the system's handle table (NtQuerySystemInformation with
// SystemHandleInformation), since GetProcessHandleCount may answer 0 under
// Wine. Prints "unavailable" and exits 1 when the table cannot be read.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Not in the compiler's headers as a usable declaration: declared here.
typedef LONG(WINAPI* QuerySystemInformation)(ULONG infoClass, void* buffer, ULONG length, ULONG* returned);
constexpr ULONG kSystemHandleInformation = 16;
constexpr LONG kInfoLengthMismatch = static_cast<LONG>(0xC0000004);

// One row of the table: the owner's id is a 16-bit field on Windows (then
// a 16-bit back-trace index that is 0) and a 32-bit one under Wine; the low
// 16 bits hold the process id either way.
struct HandleEntry {
    USHORT ownerPid;
    USHORT ownerHigh;
    UCHAR objectType;
    UCHAR flags;
    USHORT handleValue;
    void* object;
    ULONG access;
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: dantrel-handles PID\n");
        return 2;
    }
    unsigned long pid = std::strtoul(argv[1], nullptr, 0);
    auto query = reinterpret_cast<QuerySystemInformation>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
    if (!query) {
        std::printf("unavailable\n");
        return 1;
    }
    std::vector<unsigned char> buffer(1 << 16);
    LONG status;
    ULONG returned = 0;
    while ((status = query(kSystemHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &returned)) ==
           kInfoLengthMismatch) {
        if (buffer.size() >= (64u << 20)) {
            std::printf("unavailable\n");
            return 1;
        }
        buffer.resize(buffer.size() * 2);
    }
    if (status < 0) {
        std::printf("unavailable\n");
        return 1;
    }
    ULONG count = *reinterpret_cast<ULONG*>(buffer.data());
    const HandleEntry* entries = reinterpret_cast<const HandleEntry*>(buffer.data() + sizeof(ULONG_PTR));
    size_t fit = (buffer.size() - sizeof(ULONG_PTR)) / sizeof(HandleEntry);
    unsigned long mine = 0;
    for (ULONG i = 0; i < count && i < fit; ++i)
        if (entries[i].ownerPid == (pid & 0xFFFF))
            ++mine;
    std::printf("%lu\n", mine);
    return 0;
}
