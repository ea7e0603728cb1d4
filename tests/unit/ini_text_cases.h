// Settings files and what the platform's GetPrivateProfileStringA gives for
// their keys, as measured under Wine. The portable reader is held to the
// same values natively and, file by file, beside the platform's function.
#pragma once

#include <string>
#include <vector>

#include "output/ini_text.h"

struct IniLookup {
    const char* section;
    const char* key;
    const char* value;  // null: not found
};

struct IniCase {
    const char* what;
    std::string text;
    std::vector<IniLookup> lookups;
    unsigned codePage = 1252;  // the ANSI code page the values were measured in
};

// The reader's view of code page 932: its lead bytes, as Windows has them.
inline IniCodePage CodePage932()
{
    static bool lead[256] = {};
    for (int b = 0x81; b <= 0x9F; ++b)
        lead[b] = true;
    for (int b = 0xE0; b <= 0xFC; ++b)
        lead[b] = true;
    IniCodePage codePage;
    codePage.leadBytes = lead;
    return codePage;
}

inline std::vector<IniCase> IniCases()
{
    using namespace std::string_literals;
    return {
        {"CR LF lines", "[SERVO]\r\nTRIM_1=5\r\nMIN_1=-20\r\n", {{"SERVO", "TRIM_1", "5"}, {"SERVO", "MIN_1", "-20"}}},
        {"LF lines, no end of line", "[SERVO]\nTRIM_1=5\nMAX_1=7", {{"SERVO", "TRIM_1", "5"}, {"SERVO", "MAX_1", "7"}}},
        {"lone CR lines", "[SERVO]\rTRIM_1=5\rMAX_1=7\r", {{"SERVO", "TRIM_1", "5"}, {"SERVO", "MAX_1", "7"}}},
        {"names in any case", "[servo]\r\ntrim_1=5\r\nMin_2=3\r\n",
         {{"SERVO", "TRIM_1", "5"}, {"Servo", "MIN_2", "3"}}},
        {"missing section or key", "[REMOTE]\r\nTRIM_1=5\r\n[SERVO]\r\nTRIM_2=6\r\n",
         {{"SERVO", "TRIM_1", nullptr}, {"SERVO", "TRIM_2", "6"}, {"KINECT", "TRIM_2", nullptr}}},
        {"no sections", "TRIM_1=5\r\n", {{"SERVO", "TRIM_1", nullptr}}},
        {"empty file", "", {{"SERVO", "TRIM_1", nullptr}}},
        {"white space around names and values",
         "  [ SERVO ]  \r\n  TRIM_1  =  5  \r\n\tMIN_1\t=\t-3\t\r\nMAX_1 = 1 2 \r\n",
         {{"SERVO", "TRIM_1", "5"}, {"SERVO", "MIN_1", "-3"}, {"SERVO", "MAX_1", "1 2"}}},
        {"quotes", "[SERVO]\r\nA=\"5\"\r\nB='6'\r\nC=\" 7 \"\r\nD=\"8\r\nE=9\"\r\nF=\"\"\r\nG=\"'\r\nH=\"\r\n"
                   "I=\"a\"b\"\r\nJ=  \"10\"  \r\n",
         {{"SERVO", "A", "5"}, {"SERVO", "B", "6"}, {"SERVO", "C", " 7 "}, {"SERVO", "D", "\"8"},
          {"SERVO", "E", "9\""}, {"SERVO", "F", ""}, {"SERVO", "G", "\"'"}, {"SERVO", "H", "\""},
          {"SERVO", "I", "a\"b"}, {"SERVO", "J", "10"}}},
        {"empty value and no value", "[SERVO]\r\nTRIM_1=\r\nTRIM_2\r\nTRIM_3=4\r\n",
         {{"SERVO", "TRIM_1", ""}, {"SERVO", "TRIM_2", nullptr}, {"SERVO", "TRIM_3", "4"}}},
        {"a key's name alone hides a later line of the name", "[SERVO]\r\nTRIM_1\r\n  trim_1 \r\nTRIM_1=5\r\nMIN_1\r\n",
         {{"SERVO", "TRIM_1", nullptr}, {"SERVO", "MIN_1", nullptr}}},
        {"first key of a name", "[SERVO]\r\nTRIM_1=1\r\ntrim_1=2\r\n", {{"SERVO", "TRIM_1", "1"}}},
        {"first section of a name", "[SERVO]\r\nTRIM_1=1\r\n[REMOTE]\r\nTYPE=0\r\n[servo]\r\nTRIM_1=2\r\nTRIM_2=3\r\n",
         {{"SERVO", "TRIM_1", "1"}, {"SERVO", "TRIM_2", nullptr}, {"REMOTE", "TYPE", "0"}}},
        {"comments", "; [SERVO]\r\n[SERVO]\r\n;TRIM_1=5\r\n  ; TRIM_2=6\r\nTRIM_3=7 ; seven\r\n",
         {{"SERVO", "TRIM_1", nullptr}, {"SERVO", "TRIM_2", nullptr}, {"SERVO", "TRIM_3", "7 ; seven"},
          {"SERVO", ";TRIM_1", "5"}}},
        {"an '=' in the value", "[SERVO]\r\nTRIM_1==5\r\n", {{"SERVO", "TRIM_1", "=5"}}},
        {"text after the section's bracket", "[SERVO] robot one\r\nTRIM_1=5\r\n", {{"SERVO", "TRIM_1", "5"}}},
        {"section name up to the last bracket", "[SERVO]]\r\nTRIM_1=5\r\n",
         {{"SERVO", "TRIM_1", nullptr}, {"SERVO]", "TRIM_1", "5"}}},
        {"unclosed section", "[SERVO\r\nTRIM_1=5\r\n", {{"SERVO", "TRIM_1", nullptr}, {"[SERVO", "TRIM_1", nullptr}}},
        {"unclosed section ends the one before", "[SERVO]\r\nTRIM_1=5\r\n[REMOTE\r\nTRIM_2=6\r\n",
         {{"SERVO", "TRIM_1", "5"}, {"SERVO", "TRIM_2", "6"}}},
        {"UTF-8 byte order mark", "\xEF\xBB\xBF[SERVO]\r\nTRIM_1=5\r\n", {{"SERVO", "TRIM_1", "5"}}},
        {"zero byte ends a value", "[SERVO]\r\nTRIM_1=5\0MAX_1=9\r\nMIN_1=3\r\n"s,
         {{"SERVO", "TRIM_1", "5"}, {"SERVO", "MAX_1", nullptr}, {"SERVO", "MIN_1", "3"}}},
        // ^Z (0x1A), which DOS put at the end of a text file, is white space.
        {"a final ^Z with no line end", "[SERVO]\r\nINVERT_15=1\r\nTRIM_12=100\x1A",
         {{"SERVO", "TRIM_12", "100"}, {"SERVO", "INVERT_15", "1"}}},
        {"^Z around names and values", "\x1A[SERVO]\x1A\r\n\x1ATRIM_1\x1A=\x1A" "1\r\nTRIM_2=\x1A\"2\"\x1A\r\n"
                                       "MIN_1=2\x1AMAX_1=3\r\n[SER\x1AVO]\r\nTRIM_3=3\r\n",
         {{"SERVO", "TRIM_1", "1"}, {"SERVO", "TRIM_2", "2"}, {"SERVO", "MIN_1", "2\x1AMAX_1=3"},
          {"SERVO", "MAX_1", nullptr}, {"SERVO", "TRIM_3", nullptr}, {"SER\x1AVO", "TRIM_3", "3"}}},
        {"other control characters stay", "[SERVO]\r\nTRIM_1=\x1C\x1F" "1\x1E\r\n",
         {{"SERVO", "TRIM_1", "\x1C\x1F" "1\x1E"}}},
        {"UTF-8 byte order mark before a line of no section", "\xEF\xBB\xBFTYPE=1\r\n[SERVO]\r\nTRIM_1=5\r\n",
         {{"", "TYPE", "1"}, {"SERVO", "TRIM_1", "5"}}},
        {"two byte order marks", "\xEF\xBB\xBF\xEF\xBB\xBF[SERVO]\r\nTRIM_1=5\r\n", {{"SERVO", "TRIM_1", nullptr}}},
        {"a section twice, the second after another", "[SERVO]\r\n[REMOTE]\r\nTYPE=2\r\n[SERVO]\r\nTRIM_1=5\r\n",
         {{"SERVO", "TRIM_1", nullptr}, {"REMOTE", "TYPE", "2"}}},
        // A file with the mark is read as UTF-8 and its values come back in
        // the ANSI code page, with the platform's best fit.
        {"UTF-8 values in code page 1252",
         "\xEF\xBB\xBF[SERVO]\r\n"
         "A=\xEF\xBC\x8B\xEF\xBC\x91\xEF\xBC\x90\r\n"      // +10 in full width
         "B=\xE3\x80\x80" "100\xE3\x80\x80\r\n"           // a full-width space around it
         "C=\xC3\xA9\xC2\xA0\r\n"                           // é and a no-break space
         "D=\xF0\x9F\x98\x80\r\n"                           // beyond the first plane
         "E=\"\xEF\xBC\x91\"\r\n"                           // quotes go first
         "F=\xEF\xBC\x82" "1\xEF\xBC\x82\r\n"             // full-width quotes stay
         "G=\xC2\x85\xE2\x82\xAC\r\n"                       // U+0085, the euro sign
         "\xEF\xBC\xB4RIM_1=1\r\n",                           // a full-width T: another key
         {{"SERVO", "A", "+10"}, {"SERVO", "B", " 100 "}, {"SERVO", "C", "\xE9\xA0"}, {"SERVO", "D", "??"},
          {"SERVO", "E", "1"}, {"SERVO", "F", "\"1\""}, {"SERVO", "G", "?\x80"}, {"SERVO", "TRIM_1", nullptr}}},
        {"bytes that are not UTF-8 in a UTF-8 file",
         "\xEF\xBB\xBF[SERVO]\r\nA=\xFF\xFE" "1\xC3\r\nB=\xE3\x80" "1\r\nC=\xED\xA0\x80\r\nD=\xF0\x80\x80\x80\r\n"
         "E=\xC1\xBF\r\nF=\xF8\x88\x80\x80\x80\r\nG=\xF0\x9F" "1\r\nH=\xED\xA0" "1\r\n",
         {{"SERVO", "A", "??1?"}, {"SERVO", "B", "?1"}, {"SERVO", "C", "??"}, {"SERVO", "D", "???"},
          {"SERVO", "E", "??"}, {"SERVO", "F", "?????"}, {"SERVO", "G", "?1"}, {"SERVO", "H", "?1"}}},
        {"bytes above 127 without the mark stay as they are", "[SERVO]\r\nA=\xA0" "100\xA0\r\nB=\x81\x40" "1\r\n"
                                                            "C=\xE3\x80\x80" "1\r\n",
         {{"SERVO", "A", "\xA0" "100\xA0"}, {"SERVO", "B", "\x81\x40" "1"}, {"SERVO", "C", "\xE3\x80\x80" "1"}}},
        // Shift-JIS under a Japanese code page: a lead byte and the byte after
        // it are one character, whatever that byte is.
        {"Shift-JIS: a trail byte that is '=' or ']'",
         "[SERVO]\r\n\x83\x3D=5\r\nTRIM_1=\x83\x5D" "1\r\n[SERVO\x83\x5D]\r\nTRIM_2=3\r\n[\x83\x5D\r\nTRIM_3=4\r\n",
         {{"SERVO", "\x83\x3D", "5"}, {"SERVO", "\x83", nullptr}, {"SERVO", "TRIM_1", "\x83\x5D" "1"},
          {"SERVO\x83\x5D", "TRIM_2", "3"}, {"SERVO\x83\x5D", "TRIM_3", "4"}, {"SERVO\x83", "TRIM_2", nullptr}},
         932},
        {"Shift-JIS: a full-width space and a lead byte before a line end",
         "[SERVO]\r\nTRIM_1=\x81\x40" "1\x81\x40\r\nTRIM_2=1\x83\nTRIM_3=4\r\nTRIM_4=\x82\xA0\r\n",
         {{"SERVO", "TRIM_1", "\x81\x40" "1\x81\x40"}, {"SERVO", "TRIM_3", nullptr}, {"SERVO", "TRIM_4", "\x82\xA0"}},
         932},
    };
}
