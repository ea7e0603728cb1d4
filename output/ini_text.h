// Reading values out of the text of an INI file the way the platform's
// private-profile functions do, for the portable tools that take a settings
// file (the program itself uses the platform's functions):
// - lines end in CR LF, LF or a lone CR; a UTF-8 byte order mark is skipped;
// - "[NAME]" opens a section, NAME being what lies between the first '[' and
//   the last ']', white space around it dropped; text after the ']' is
//   ignored; a line with '[' but no ']' opens nothing;
// - "KEY=VALUE": the key before the first '=', both sides trimmed of white
//   space, and one pair of matching quotes (" or ') around the value
//   removed; a line without '=' holds no value, and one that is a key's
//   name alone hides every later line of that name (the key is missing);
// - section and key names match without regard to ASCII case; only the
//   first section of a name counts, and in it the first key of a name;
// - there is no comment syntax of its own: a line ";KEY=1" has the key
//   ";KEY", so a key commented out that way is never found.
//
// Portable: no Windows include.
#pragma once

#include <string>

// True with the value of key in section of the INI text; false when the
// section or the key is missing.
bool FindIniValue(const std::string& text, const std::string& section, const std::string& key, std::string* value);
