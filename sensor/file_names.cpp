/*
 * Opens, compares and replaces files by UTF-8 name, and converts text to UTF-8 for names and
 * arguments. An output file goes through BeginPendingFile, writes to its stream, then either
 * FinishPendingFile or AbandonPendingFile; WriteWholeFile runs that whole sequence for one buffer.
 * The PendingFile carries the state between the steps: a non-null file is an open stream, and a
 * non-empty temporary is a name still to be moved or removed. Calls that differ by platform go
 * through file_names_platform, whose native versions stand at the end.
 */
#include "sensor/file_names.h"

#include <algorithm>
#include <cstdint>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Its digit count also sets the room kept for the number at the end of a temporary name.
constexpr unsigned kTemporaryAttempts = 100;
// The longest name of a file in a folder (NAME_MAX, and Windows' component
// limit), and the longest path the platform's calls take (MAX_PATH less its
// terminating zero).
constexpr size_t kLongestName = 255;
constexpr size_t kLongestPath = 259;

// Where path's own name starts.
size_t NameStart(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? 0 : slash + 1;
}

// The temporary name's stem: path and the tail, with path's own name cut
// (at a character's start) when the whole would pass a limit that the
// target itself keeps, so that a long legal name still gets its temporary.
std::string TemporaryStem(const std::string& path, const std::string& tail, size_t tailRoom)
{
    const size_t start = NameStart(path);
    const size_t name = path.size() - start;
    size_t over = 0;
    // A name of 250 bytes with a tailRoom of 15 would reach 265, so 10 bytes have to go. A target
    // that is itself over the limit is not cut.
    if (name + tailRoom > kLongestName && name <= kLongestName)
        over = name + tailRoom - kLongestName;
    if (path.size() + tailRoom > kLongestPath && path.size() <= kLongestPath)
        over = std::max(over, path.size() + tailRoom - kLongestPath);
    // A cut that would use up the whole name is not made; the full name is then left for the
    // platform to accept or refuse.
    if (over == 0 || over >= name)
        return path + tail;
    // path[keep] is the first byte dropped. If it is a continuation byte, the cut falls inside a
    // character, so keep moves back to the lead byte and the character is dropped whole.
    size_t keep = path.size() - over;
    while (keep > start && (static_cast<unsigned char>(path[keep]) & 0xC0) == 0x80)
        --keep;  // never half a UTF-8 character
    return path.substr(0, keep) + tail;
}

void AppendUtf8(uint32_t code, std::string* out)
{
    // The code must be a real character of at most 0x10FFFF, which both callers see to. 0xFFFD
    // takes the three-byte branch and gives EF BF BD.
    if (code < 0x80) {
        *out += static_cast<char>(code);
    } else if (code < 0x800) {
        *out += static_cast<char>(0xC0 | (code >> 6));
        *out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        *out += static_cast<char>(0xE0 | (code >> 12));
        *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        *out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        *out += static_cast<char>(0xF0 | (code >> 18));
        *out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        *out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The length of the valid UTF-8 sequence at text[i], or 0 when there is none
// (a stray continuation byte, an overlong form, a surrogate, past U+10FFFF,
// a sequence cut short).
size_t Utf8SequenceLength(const std::string& text, size_t i)
{
    const auto byte = [&text](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80)
        return 1;
    size_t length;
    uint32_t code;
    uint32_t lowest;
    // C0 and C1 could only start overlong forms, and leads from F5 up only codes past U+10FFFF, so
    // they are turned away here.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code = lead & 0x1F, lowest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code = lead & 0x0F, lowest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code = lead & 0x07, lowest = 0x10000;
    } else {
        return 0;
    }
    if (i + length > text.size())
        return 0;
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    // The lead byte alone does not rule these out: E0 80 80 decodes to 0, below 0x800, and ED A0
    // 80 to the surrogate 0xD800.
    if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

}  // namespace

std::string ValidUtf8(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const size_t length = Utf8SequenceLength(text, i);
        if (length == 0) {
            AppendUtf8(0xFFFD, &out);
            // Only one byte is skipped, so a good character after a broken start survives: E2 41
            // becomes U+FFFD and "A".
            ++i;
        } else {
            out.append(text, i, length);
            i += length;
        }
    }
    return out;
}

std::string Utf8FromWide(const wchar_t* text)
{
    std::string out;
    for (const wchar_t* p = text; *p != L'\0'; ++p) {
        uint32_t code = static_cast<uint32_t>(*p);
        if (sizeof(wchar_t) == 2) {
            code &= 0xFFFF;
            // p[1] is at worst the terminating zero, which is no second half. D83D DE00 gives
            // 0x10000 + 0xF400 + 0x200 = 0x1F600.
            const uint32_t next = static_cast<uint32_t>(p[1]) & 0xFFFF;
            if (code >= 0xD800 && code <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) {
                code = 0x10000 + ((code - 0xD800) << 10) + (next - 0xDC00);
                ++p;
            }
        }
        if ((code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
            code = 0xFFFD;  // half a pair, or no character at all
        AppendUtf8(code, &out);
    }
    return out;
}

std::vector<std::string> Utf8Arguments(int argc, wchar_t** argv)
{
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i)
        args.push_back(Utf8FromWide(argv[i]));
    return args;
}

int RunWithUtf8Arguments(int argc, wchar_t** argv, int (*run)(int argc, const char* const* argv))
{
    // The pointers refer into these strings, so args must stay unchanged until run returns. The
    // null added at the end makes argv[argc] null, as main expects.
    const std::vector<std::string> args = Utf8Arguments(argc, argv);
    std::vector<const char*> pointers;
    for (const std::string& arg : args)
        pointers.push_back(arg.c_str());
    pointers.push_back(nullptr);
    return run(argc, pointers.data());
}

std::FILE* OpenNamedFile(const std::string& path, const char* mode)
{
    return file_names_platform::Open(path, mode);
}

bool SameExistingFile(const std::string& a, const std::string& b)
{
    return file_names_platform::SameFile(a, b);
}

bool BeginPendingFile(const std::string& path, PendingFile* out, std::string* error)
{
    *out = PendingFile();
    out->path = path;
    // Asked before anything is written, since otherwise a folder as target would show only when
    // the finished file is moved.
    if (file_names_platform::IsFolder(path)) {
        *error = "cannot create '" + path + "'";
        return false;
    }
    // Beside the target, so that the move stays on its volume.
    const std::string tail = ".part-" + std::to_string(file_names_platform::ProcessId()) + "-";
    // Room is kept for the longest attempt number, so no attempt outgrows the limits: process 1234
    // gives ".part-1234-", 11 characters, plus 3 for "100".
    const std::string stem = TemporaryStem(path, tail, tail.size() + std::to_string(kTemporaryAttempts).size());
    // CreateNew refuses a name that exists, so a leftover temporary file costs one attempt and is
    // not overwritten.
    for (unsigned attempt = 1; attempt <= kTemporaryAttempts && !out->file; ++attempt) {
        out->temporary = stem + std::to_string(attempt);
        out->file = file_names_platform::CreateNew(out->temporary);
    }
    if (!out->file) {
        *error = "cannot create '" + path + "'";
        // Cleared so that a later AbandonPendingFile does not remove a file that this call did not
        // create.
        out->temporary.clear();
        return false;
    }
    return true;
}

bool FinishPendingFile(PendingFile* out, std::string* error)
{
    // Also the answer after a failed begin, or when the file was already finished or abandoned.
    if (!out->file) {
        *error = "cannot write '" + out->path + "'";
        return false;
    }
    // The error flag must be read before fclose ends the stream. fclose writes out what is still
    // buffered, so a full disk may show only there, and both results count before the move.
    const bool written = std::ferror(out->file) == 0;
    const bool closed = std::fclose(out->file) == 0;
    out->file = nullptr;
    if (!written || !closed || !file_names_platform::Replace(out->temporary, out->path)) {
        file_names_platform::Remove(out->temporary);
        out->temporary.clear();
        *error = "cannot write '" + out->path + "'";
        return false;
    }
    out->temporary.clear();
    return true;
}

void AbandonPendingFile(PendingFile* out)
{
    // Works in any state, also after a failed begin or a finish. The close comes first because
    // Windows does not delete a file held open without delete sharing.
    if (out->file) {
        std::fclose(out->file);
        out->file = nullptr;
    }
    if (!out->temporary.empty())
        file_names_platform::Remove(out->temporary);
    out->temporary.clear();
}

bool WriteWholeFile(const std::string& path, const void* data, size_t size, std::string* error)
{
    PendingFile file;
    if (!BeginPendingFile(path, &file, error))
        return false;
    // With size 0 data may be null, and an empty file is still made. A write that fails later, out
    // of the buffer, is caught by FinishPendingFile.
    if (size > 0 && std::fwrite(data, 1, size, file.file) != size) {
        AbandonPendingFile(&file);
        *error = "cannot write '" + path + "'";
        return false;
    }
    return FinishPendingFile(&file, error);
}

#ifndef _WIN32
namespace file_names_platform {

std::FILE* Open(const std::string& path, const char* mode)
{
    return std::fopen(path.c_str(), mode);
}

bool SameFile(const std::string& a, const std::string& b)
{
    struct stat first;
    struct stat second;
    // An inode number is unique only within its device, so both must match. A name that cannot be
    // looked up equals nothing, not even itself.
    return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

std::FILE* CreateNew(const std::string& path)
{
    // O_EXCL with O_CREAT makes the existence test and the creation one step, so two processes
    // cannot both get the same name.
    const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (descriptor < 0)
        return nullptr;
    std::FILE* file = fdopen(descriptor, "wb");
    // Without a stream nothing else would close the descriptor; once fdopen succeeds, fclose does.
    if (!file)
        close(descriptor);
    return file;
}

unsigned long ProcessId()
{
    return static_cast<unsigned long>(getpid());
}

bool IsFolder(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool Replace(const std::string& from, const std::string& to)
{
    // A file without write permission is kept, as MoveFileEx keeps a
    // read-only one, also when the tool runs as root.
    struct stat info;
    // rename asks for write permission on the folder, not on the file it replaces, hence this
    // test: mode 0444 is refused, 0644 passes. A missing target goes straight to the rename.
    if (stat(to.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return false;
    return std::rename(from.c_str(), to.c_str()) == 0;
}

void Remove(const std::string& path)
{
    std::remove(path.c_str());
}

}  // namespace file_names_platform
#endif
