/*
 * Prepares text for the replay's page and picture: MarkupEscaped repairs and escapes any bytes,
 * PathFileName cuts a path down to its name, and TenthsText writes a time. The three share no
 * state.
 */
#include "tools/replay/markup_text.h"

#include "sensor/file_names.h"

std::string MarkupEscaped(const std::string& text)
{
    std::string out;
    // Repaired first, so that the loop can go byte by byte: in valid UTF-8 the bytes of a longer
    // character are all 0x80 or above, and none of them matches a case below.
    const std::string valid = ValidUtf8(text);
    for (size_t i = 0; i < valid.size(); ++i) {
        const char c = valid[i];
        // U+FFFE and U+FFFF are not characters XML allows either.
        if (valid.compare(i, 2, "\xEF\xBF") == 0 && i + 2 < valid.size() &&
            (valid[i + 2] == '\xBE' || valid[i + 2] == '\xBF')) {
            out += "\xEF\xBF\xBD";
            // The loop's own ++i takes the third byte.
            i += 2;
            continue;
        }
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r')
                out += "\xEF\xBF\xBD";
            else
                out += c;
            break;
        }
    }
    return out;
}

std::string PathFileName(const std::string& path)
{
    // A backslash separates folders on Windows only: elsewhere it is a
    // character of the name ("a\x.skel").
#ifdef _WIN32
    const size_t cut = path.find_last_of("/\\");
#else
    const size_t cut = path.find_last_of('/');
#endif
    // A path that ends in a separator gives an empty name.
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string TenthsText(int64_t tenths)
{
    const int64_t seconds = tenths / 10;
    const std::string tail = "." + std::to_string(tenths % 10);
    if (seconds < 60)
        return std::to_string(seconds) + tail + " s";
    auto two = [](int64_t value) { return (value < 10 ? "0" : "") + std::to_string(value); };
    // Minutes are padded only behind an hour: 1800 tenths give "3:00.0", 36615 give "1:01:01.5".
    const std::string minutes = seconds < 3600 ? std::to_string(seconds / 60)
                                               : std::to_string(seconds / 3600) + ":" + two(seconds / 60 % 60);
    return minutes + ":" + two(seconds % 60) + tail;
}
