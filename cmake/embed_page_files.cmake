# Run as a script (cmake -P) by tools/replay/CMakeLists.txt: writes OUTPUT, a
# C++ source that holds the bytes of the page's script (SCRIPT) and styles
# (STYLE) as the arrays kHtmlPageScript and kHtmlPageStyle, each ended by a
# NUL. Bytes as numbers, so nothing in the files needs escaping and both
# builds embed exactly the files' bytes.
function(embed_bytes file name out)
    file(READ "${file}" hex HEX)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    # Sixteen bytes a line keeps the source readable in a diff.
    string(REGEX REPLACE "((0x..,){16})" "\\1\n    " bytes "${bytes}")
    set(${out} "const char ${name}[] = {\n    ${bytes}0};\n" PARENT_SCOPE)
endfunction()

embed_bytes("${SCRIPT}" kHtmlPageScript script_array)
embed_bytes("${STYLE}" kHtmlPageStyle style_array)
set(text "// Generated at build time from html_page.js and html_page.css; do not edit.\n")
string(APPEND text "#include \"tools/replay/html_page_script.h\"\n\n${script_array}\n${style_array}")
# Written only when it changes, so an unchanged page does not rebuild.
if(EXISTS "${OUTPUT}")
    file(READ "${OUTPUT}" old)
    if(old STREQUAL text)
        return()
    endif()
endif()
file(WRITE "${OUTPUT}" "${text}")
