/*
 * Builds the multipart body of one upload in a caller's buffer, and handles the two texts around
 * it: the error message to show and the card's reply. The capacity function sizes the buffer that
 * the assembly then fills, and both rely on the same fixed row length.
 */
#include "output/upload_body.h"

#include <cstdio>
#include <cstring>

namespace {

const char kSuccessReply[] = "SUCCESS";

}  // namespace

size_t UploadBodyLength(size_t nameLength, size_t length)
{
    return kUploadFixedLength + nameLength + length;
}

size_t UploadBodyCapacity(size_t nameLength, size_t length)
{
    // The extra byte is for the zero snprintf writes after the last row.
    const size_t needed = kUploadFixedLength + nameLength + 1;
    return length + (needed > kUploadBodySpare ? needed : kUploadBodySpare);
}

size_t AssembleUploadBody(char* buffer, size_t capacity, const char* name, const void* content, size_t length)
{
    // The head is formatted, the content and the tail placed by position:
    // the content may hold zero bytes, so no string search may find its end.
    if (capacity < length)
        return 0;
    const size_t headRoom = capacity - length;
    const int head = std::snprintf(buffer, headRoom,
                                   "--%s\r\n"
                                   "Content-Disposition: form-data; name=\"upload.cgi\";filename=\"%s\"\r\n"
                                   "--%s\r\n"
                                   "\r\n",
                                   kUploadBoundary, name, kUploadBoundary);
    if (head < 0 || static_cast<size_t>(head) >= headRoom)
        return 0;
    // The content overwrites the head's closing zero. For REMOTE.LOG with 16 bytes the head takes
    // 131, the tail starts at 147 and the body is 179 long.
    char* data = buffer + head;
    if (length > 0)
        std::memcpy(data, content, length);
    const size_t tailRoom = headRoom - static_cast<size_t>(head);
    const int tail = std::snprintf(data + length, tailRoom, "\r\n--%s--\r\n", kUploadBoundary);
    // On failure the buffer already holds part of a body, so only the returned 0 tells.
    if (tail < 0 || static_cast<size_t>(tail) >= tailRoom)
        return 0;
    return static_cast<size_t>(head) + length + static_cast<size_t>(tail);
}

size_t TrimErrorText(wchar_t* out, size_t capacity, const wchar_t* text)
{
    if (capacity == 0)
        return 0;
    size_t count = 0;
    if (text != nullptr) {
        while (count + 1 < capacity && text[count] != L'\0') {
            out[count] = text[count];
            ++count;
        }
    }
    // Runs after the cut and can empty the text; trailing spaces, code 32, stay.
    while (count > 0 && static_cast<unsigned long>(out[count - 1]) <= 31)
        --count;
    out[count] = L'\0';
    return count;
}

bool IsSuccessReply(const char* reply, size_t count)
{
    const size_t prefix = sizeof kSuccessReply - 1;
    // The count is tested first so that a short reply is not read past its end.
    return count >= prefix && std::memcmp(reply, kSuccessReply, prefix) == 0;
}
