// The script and the styles of dantrel-replay's --html page, embedded in the
// page as they are (see html_page.h).
//
// Portable: no Windows include.
#pragma once

extern const char kHtmlPageScript[];
extern const char kHtmlPageStyle[];
