// The card upload's multipart body, its buffer, the directory reply test and
// the error text shown in brackets.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "output/upload_body.h"

namespace {

const std::string kBoundary(24, '=');

std::string Head(const std::string& name)
{
    return "--" + kBoundary + "\r\n" +
           "Content-Disposition: form-data; name=\"upload.cgi\";filename=\"" + name + "\"\r\n" +
           "--" + kBoundary + "\r\n" +
           "\r\n";
}

const std::string kTail = "\r\n--" + kBoundary + "--\r\n";

// Assembles into a buffer of exactly the capacity the upload allocates,
// followed by guard bytes that must stay untouched.
std::string Assemble(const std::string& name, const std::string& content, size_t* capacityOut = nullptr)
{
    const size_t capacity = UploadBodyCapacity(name.size(), content.size());
    std::vector<char> buffer(capacity + 16, '\x5A');
    const size_t length = AssembleUploadBody(buffer.data(), capacity, name.c_str(), content.data(), content.size());
    for (size_t i = capacity; i < buffer.size(); ++i)
        EXPECT_EQ(buffer[i], '\x5A') << "written past the buffer at " << i;
    if (capacityOut != nullptr)
        *capacityOut = capacity;
    return std::string(buffer.data(), length);
}

TEST(UploadHeader, IsTheOneSixtySevenCharacterContentType)
{
    EXPECT_EQ(std::string(kUploadHeader), "Content-Type: multipart/form-data;boundary=" + kBoundary);
    EXPECT_EQ(kUploadHeaderLength, 67u);
    EXPECT_EQ(std::strlen(kUploadHeader), 67u);
    EXPECT_EQ(std::string(kUploadBoundary), kBoundary);
}

struct BodyCase {
    const char* name;
    size_t contentLength;
    size_t bodyLength;
};

TEST(AssembleUploadBody, LaysOutTheRowsByteForByte)
{
    // name, L, body length
    const BodyCase cases[] = {
        {"SERVO.LOG", 128, 290},
        {"REMOTE.LOG", 16, 179},
        {"X", 0, 154},
    };
    for (const BodyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Content with zero bytes at the start, inside and at the end, and
        // bytes that look like line breaks and delimiters.
        std::string content;
        for (size_t i = 0; i < c.contentLength; ++i)
            content.push_back(static_cast<char>(i % 3 == 0 ? 0 : (i * 37) & 0xFF));
        if (c.contentLength >= 8)
            content.replace(1, 6, "\r\n--==");

        size_t capacity = 0;
        const std::string body = Assemble(c.name, content, &capacity);
        EXPECT_EQ(capacity, c.contentLength + 256);
        ASSERT_EQ(body.size(), c.bodyLength);
        EXPECT_EQ(body.size(), UploadBodyLength(std::strlen(c.name), c.contentLength));
        EXPECT_EQ(body, Head(c.name) + content + kTail);
    }
}

TEST(AssembleUploadBody, PlacesTheClosingDelimiterAtTheContentOffsetPlusLength)
{
    const std::string content(128, '\0');  // a reset servo frame: all zeros
    const std::string body = Assemble("SERVO.LOG", content);
    const size_t offset = Head("SERVO.LOG").size();
    EXPECT_EQ(offset, 130u);
    ASSERT_EQ(body.size(), offset + 128 + 32);
    EXPECT_EQ(body.substr(offset, 128), content);
    EXPECT_EQ(body.substr(offset + 128), kTail);
}

TEST(AssembleUploadBody, PutsTwoDelimiterLinesBeforeTheData)
{
    const std::string body = Assemble("REMOTE.LOG", std::string(16, '\0'));
    const std::string delimiter = "--" + kBoundary + "\r\n";
    EXPECT_EQ(body.compare(0, delimiter.size(), delimiter), 0);
    const size_t disposition = body.find("\r\n", 0) + 2;
    const size_t second = body.find("\r\n", disposition) + 2;
    EXPECT_EQ(body.compare(second, delimiter.size(), delimiter), 0);
    EXPECT_EQ(body.compare(second + delimiter.size(), 2, "\r\n"), 0);
    EXPECT_EQ(second + delimiter.size() + 2, Head("REMOTE.LOG").size());
    EXPECT_EQ(body.find("Content-Type"), std::string::npos);  // the part has none of its own
}

TEST(AssembleUploadBody, FitsLongNamesInALargerBufferAndRefusesTooSmallOnes)
{
    const std::string name102(102, 'N');
    const std::string name103(103, 'N');
    EXPECT_EQ(UploadBodyCapacity(name102.size(), 10), 10u + 256);
    EXPECT_GT(UploadBodyCapacity(name103.size(), 10), 10u + 256);
    EXPECT_EQ(Assemble(name103, "0123456789"), Head(name103) + "0123456789" + kTail);

    // In a buffer of L + 256 a 103-character name does not fit: nothing is
    // assembled and nothing written past the buffer.
    std::vector<char> buffer(10 + 256 + 8, '\x5A');
    EXPECT_EQ(AssembleUploadBody(buffer.data(), 10 + 256, name103.c_str(), "0123456789", 10), 0u);
    for (size_t i = 266; i < buffer.size(); ++i)
        EXPECT_EQ(buffer[i], '\x5A');
    EXPECT_EQ(AssembleUploadBody(buffer.data(), 5, "A", "0123456789", 10), 0u);
}

struct TrimCase {
    const wchar_t* text;
    const wchar_t* shown;
};

TEST(TrimErrorText, DropsTrailingControlCharactersOnly)
{
    // text from the platform, text shown in brackets
    const TrimCase cases[] = {
        {L"The server name or address could not be resolved\r\n", L"The server name or address could not be resolved"},
        {L"Timed out.\r\n\r\n", L"Timed out."},
        {L"tab and space kept \t", L"tab and space kept "},
        {L"\x1f\x01\r\n", L""},
        {L"", L""},
        {nullptr, L""},
        {L"inner\r\nbreak.\n", L"inner\r\nbreak."},
        {L"\x7f", L"\x7f"},  // DEL is above 31
    };
    for (const TrimCase& c : cases) {
        wchar_t out[kErrorTextCapacity];
        const size_t length = TrimErrorText(out, kErrorTextCapacity, c.text);
        EXPECT_EQ(std::wstring(out), std::wstring(c.shown));
        EXPECT_EQ(length, std::wstring(c.shown).size());
    }
}

TEST(TrimErrorText, KeepsAtMost259Characters)
{
    std::wstring text(300, L'x');
    text[258] = L'\n';  // becomes the last kept character, then trimmed
    std::vector<wchar_t> out(kErrorTextCapacity + 4, L'#');
    EXPECT_EQ(TrimErrorText(out.data(), kErrorTextCapacity, text.c_str()), 258u);
    EXPECT_EQ(std::wstring(out.data()), std::wstring(258, L'x'));
    for (size_t i = kErrorTextCapacity; i < out.size(); ++i)
        EXPECT_EQ(out[i], L'#');

    const std::wstring exact(259, L'y');
    EXPECT_EQ(TrimErrorText(out.data(), kErrorTextCapacity, exact.c_str()), 259u);
    EXPECT_EQ(std::wstring(out.data()), exact);
}

struct ReplyCase {
    const char* reply;
    size_t count;
    bool success;
};

TEST(IsSuccessReply, WantsTheCaseSensitivePrefix)
{
    // reply bytes, bytes in the 16-byte buffer, leads to the upload
    const ReplyCase cases[] = {
        {"SUCCESS", 16, true},
        {"SUCCESS\r\n", 16, true},
        {"SUCCESSSUCCESSSU", 16, true},  // the first 16 of a 40-byte reply, no zero
        {"success", 16, false},
        {"ERROR", 16, false},
        {"", 16, false},
        {"SUCCES", 16, false},
        {"SUCCESS", 6, false},
        {" SUCCESS", 16, false},
    };
    for (const ReplyCase& c : cases) {
        char buffer[16] = {};
        std::memcpy(buffer, c.reply, std::strlen(c.reply) < 16 ? std::strlen(c.reply) : 16);
        EXPECT_EQ(IsSuccessReply(buffer, c.count), c.success) << c.reply;
    }
}

}  // namespace
