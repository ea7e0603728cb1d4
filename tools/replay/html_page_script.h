// The script and the styles of dantrel-replay's --html page (html_page.js and
// html_page.css, embedded by the build as they are; see html_page.h).
//
// Portable: no Windows include.
#pragma once

extern const char kHtmlPageScript[];
extern const char kHtmlPageStyle[];
