// Portable pieces of the card upload: the multipart body and the error text.
//
// The card's upload CGI takes one multipart/form-data POST per file. The body
// is laid out exactly as the card has always been sent it, including the
// delimiter line that stands twice before the data:
//
//   "--" B CRLF
//   "Content-Disposition: form-data; name=\"upload.cgi\";filename=\"<name>\"" CRLF
//   "--" B CRLF
//   CRLF
//   <content, L bytes, zero bytes included>
//   CRLF "--" B "--" CRLF
//
// with B the 24-character boundary. The fixed rows take 153 bytes.
#pragma once

#include <cstddef>

constexpr char kUploadBoundary[] = "========================";  // 24 '='
// The one additional request header, sent without a line break (67 characters).
constexpr char kUploadHeader[] = "Content-Type: multipart/form-data;boundary=========================";
constexpr size_t kUploadHeaderLength = sizeof kUploadHeader - 1;
// Room beyond the content in the body buffer: the fixed rows, the file name
// and the closing zero of the last row.
constexpr size_t kUploadBodySpare = 256;
constexpr size_t kUploadFixedLength = 153;

// Length of the body for a file name of nameLength characters and L bytes.
size_t UploadBodyLength(size_t nameLength, size_t length);

// Size of the body buffer: L + 256 bytes, more only for a name of over 102
// characters, so that the body and the closing zero of its last row fit.
size_t UploadBodyCapacity(size_t nameLength, size_t length);

// Assembles the body into buffer (capacity bytes, normally L + 256): the head
// rows by bounded formatting, the content copied at the head's length, the
// closing delimiter placed right after the content by position. Returns the
// body length, or 0 when the body does not fit the buffer (a name too long);
// nothing is written past capacity.
size_t AssembleUploadBody(char* buffer, size_t capacity, const char* name, const void* content, size_t length);

// Error text as shown in brackets: copies at most capacity - 1 characters of
// text into out, then removes trailing characters of code 31 or less (the line
// break a system message ends with). Returns the length kept.
constexpr size_t kErrorTextCapacity = 260;
size_t TrimErrorText(wchar_t* out, size_t capacity, const wchar_t* text);

// Whether a directory reply of count bytes (not zero-terminated when it
// fills its buffer) begins with "SUCCESS", compared case-sensitively.
bool IsSuccessReply(const char* reply, size_t count);
