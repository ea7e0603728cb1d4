#!/usr/bin/env python3
"""Writes dialog template 110 of Dantrel.exe as an extended dialog template.

windres would store the dialog's class name in capitals, and the class that
the program registers is "DantrelAppDlgWndClass"; class names compare without
regard to case, but the template is meant to hold the name as written. So the
template is assembled here, byte for byte, and linked in as resource 110 of
type RT_DIALOG.

Usage: make_dialog.py OUTPUT
"""

import struct
import sys

WS_CHILD, WS_VISIBLE, WS_GROUP, WS_TABSTOP = 0x40000000, 0x10000000, 0x00020000, 0x00010000
WS_CAPTION, WS_SYSMENU, WS_MINIMIZEBOX, WS_CLIPCHILDREN = 0x00C00000, 0x00080000, 0x00020000, 0x02000000
DS_SHELLFONT = 0x40 | 0x08  # DS_SETFONT | DS_FIXEDSYS
WS_EX_APPWINDOW, WS_EX_CONTROLPARENT, WS_EX_CLIENTEDGE = 0x00040000, 0x00010000, 0x00000200
SS_LEFT, SS_BLACKFRAME, SS_SUNKEN, BS_AUTOCHECKBOX = 0x0, 0x7, 0x1000, 0x3
BUTTON, STATIC = 0x0080, 0x0082  # predefined class atoms

DIALOG = dict(
    style=WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN | DS_SHELLFONT,
    exstyle=WS_EX_APPWINDOW | WS_EX_CONTROLPARENT,
    rect=(0, 0, 512, 424),
    klass="DantrelAppDlgWndClass",
    caption="Dantrel",
    font=(8, 400, 0, 1, "MS Shell Dlg"),  # points, weight, italic, charset (DEFAULT_CHARSET), face
)

# id, class atom, text, x, y, width, height, style, extended style
CONTROLS = [
    (1003, STATIC, "", 0, 0, 512, 384, WS_CHILD | WS_VISIBLE | SS_BLACKFRAME, 0),
    (-1, STATIC, "Click 'Seated' to change skeletal pipeline type!", 0, 413, 511, 11,
     WS_CHILD | WS_VISIBLE | SS_LEFT | SS_SUNKEN | WS_GROUP, WS_EX_CLIENTEDGE),
    (1012, BUTTON, "Seated", 238, 391, 55, 8, WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX | WS_TABSTOP, 0),
]


def text(value):
    return value.encode("utf-16-le") + b"\0\0"


def atom(value):
    return struct.pack("<HH", 0xFFFF, value)


def pad(data):
    return data + b"\0" * (-len(data) % 4)


def template():
    x, y, cx, cy = DIALOG["rect"]
    out = struct.pack("<HHIIIHhhhh", 1, 0xFFFF, 0, DIALOG["exstyle"], DIALOG["style"], len(CONTROLS), x, y, cx, cy)
    out += b"\0\0"  # no menu
    out += text(DIALOG["klass"]) + text(DIALOG["caption"])
    point, weight, italic, charset, face = DIALOG["font"]
    out += struct.pack("<HHBB", point, weight, italic, charset) + text(face)
    for ident, klass, caption, x, y, w, h, style, exstyle in CONTROLS:
        out = pad(out)
        out += struct.pack("<IIIhhhhi", 0, exstyle, style, x, y, w, h, ident)
        out += atom(klass) + text(caption) + b"\0\0"  # no creation data
    return out


if __name__ == "__main__":
    with open(sys.argv[1], "wb") as f:
        f.write(template())
