// The Windows part of output/ini_text.h: the ANSI code page the
// private-profile functions read a settings file in.
#include "output/ini_text.h"

#include <windows.h>

namespace {

std::string WideToAnsi(const wchar_t* wide, int wideLength)
{
    if (wideLength <= 0)
        return std::string();
    const int length = WideCharToMultiByte(CP_ACP, 0, wide, wideLength, nullptr, 0, nullptr, nullptr);
    if (length <= 0)
        return std::string();
    std::string out(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide, wideLength, &out[0], length, nullptr, nullptr);
    return out;
}

std::string Utf16ToAnsi(const std::u16string& text)
{
    static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 wide characters");
    return WideToAnsi(reinterpret_cast<const wchar_t*>(text.data()), static_cast<int>(text.size()));
}

// Through the wide form and back, as the platform reads and returns text.
std::string AnsiRoundTrip(const std::string& text)
{
    if (text.empty())
        return text;
    const int wideLength = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (wideLength <= 0)
        return text;
    std::wstring wide(static_cast<size_t>(wideLength), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &wide[0], wideLength);
    return WideToAnsi(wide.data(), wideLength);
}

struct LeadBytes {
    bool table[256] = {};
    bool any = false;
    LeadBytes()
    {
        for (int b = 0; b < 256; ++b) {
            table[b] = IsDBCSLeadByte(static_cast<BYTE>(b)) != 0;
            any = any || table[b];
        }
    }
};

}  // namespace

IniCodePage PlatformIniCodePage()
{
    static const LeadBytes leadBytes;
    IniCodePage codePage;
    codePage.leadBytes = leadBytes.any ? leadBytes.table : nullptr;
    codePage.fromUtf16 = Utf16ToAnsi;
    // A single-byte code page gives back the bytes it read.
    codePage.roundTrip = leadBytes.any ? AnsiRoundTrip : nullptr;
    return codePage;
}
