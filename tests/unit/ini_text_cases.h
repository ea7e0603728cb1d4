// Settings files and what the platform's GetPrivateProfileStringA gives for
// their keys, as measured under Wine. The portable reader is held to the
// same values natively and, file by file, beside the platform's function.
#pragma once

#include <string>
#include <vector>

struct IniLookup {
    const char* section;
    const char* key;
    const char* value;  // null: not found
};

struct IniCase {
    const char* what;
    std::string text;
    std::vector<IniLookup> lookups;
};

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
    };
}
