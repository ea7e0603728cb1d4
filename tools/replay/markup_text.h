// Text from a recording or its name, made safe for the SVG and HTML that
// dantrel-replay writes.
//
// Portable: no Windows include.
#pragma once

#include <cstdint>
#include <string>

// Valid UTF-8 whatever bytes the text has, the markup characters & < > and
// " escaped (attributes are always in double quotes), and the characters
// XML does not allow (the control characters, U+FFFE and U+FFFF) shown as
// U+FFFD.
std::string MarkupEscaped(const std::string& text);

// The last part of a path, after the last '/', or on Windows the last '/'
// or '\'.
std::string PathFileName(const std::string& path);

// Tenths of a second as the page writes a time, in its summary and in its
// lanes picture: seconds below a minute ("12.3 s"), m:ss.s past it
// ("3:00.0"), h:mm:ss.s past an hour.
std::string TenthsText(int64_t tenths);
