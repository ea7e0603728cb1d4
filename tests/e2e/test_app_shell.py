"""The executable, its resources and its dialog, used as a person uses them."""

import os
import struct
import subprocess
import unittest

from harness import EXE, SessionTestCase, wait_for

# Window and dialog styles of the template.
WS_CAPTION, WS_SYSMENU, WS_MINIMIZEBOX, WS_CLIPCHILDREN = 0x00C00000, 0x00080000, 0x00020000, 0x02000000
DS_SETFONT, DS_FIXEDSYS = 0x40, 0x08
WS_EX_APPWINDOW, WS_EX_CONTROLPARENT, WS_EX_CLIENTEDGE = 0x00040000, 0x00010000, 0x00000200
WS_CHILD, WS_VISIBLE, WS_GROUP, WS_TABSTOP = 0x40000000, 0x10000000, 0x00020000, 0x00010000
SS_LEFT, SS_BLACKFRAME, SS_SUNKEN, BS_AUTOCHECKBOX = 0x0, 0x7, 0x1000, 0x3


def resource(kind, name):
    return subprocess.run(["wrestool", "-x", "--raw", "-t", str(kind), "-n", str(name), EXE],
                          stdout=subprocess.PIPE, check=True).stdout


class Reader:
    def __init__(self, data):
        self.data, self.pos = data, 0

    def take(self, fmt):
        values = struct.unpack_from("<" + fmt, self.data, self.pos)
        self.pos += struct.calcsize("<" + fmt)
        return values if len(values) > 1 else values[0]

    def align(self):
        self.pos = (self.pos + 3) & ~3

    def sz_or_ord(self):
        first = self.take("H")
        if first == 0xFFFF:
            return self.take("H")
        chars = []
        while first:
            chars.append(chr(first))
            first = self.take("H")
        return "".join(chars)


def parse_dialog_ex(data):
    r = Reader(data)
    version, signature, _help, exstyle, style, count, x, y, cx, cy = r.take("HHIIIHhhhh")
    menu, klass, title = r.sz_or_ord(), r.sz_or_ord(), r.sz_or_ord()
    point, weight, italic, charset = r.take("HHBB")
    face = r.sz_or_ord()
    dialog = dict(version=version, signature=signature, exstyle=exstyle, style=style, rect=(x, y, cx, cy),
                  menu=menu, klass=klass, title=title, font=(point, weight, italic, charset, face), controls=[])
    for _ in range(count):
        r.align()
        _help, c_exstyle, c_style, cx_, cy_, w, h, ident = r.take("IIIhhhhi")
        c_class, text = r.sz_or_ord(), r.sz_or_ord()
        extra = r.take("H")
        r.pos += extra
        dialog["controls"].append(dict(id=ident, klass=c_class, text=text, rect=(cx_, cy_, w, h),
                                       style=c_style, exstyle=c_exstyle))
    return dialog


class ExecutableResources(unittest.TestCase):
    def test_is_a_static_32_bit_gui_executable(self):
        kind = subprocess.run(["file", EXE], stdout=subprocess.PIPE, check=True).stdout.decode()
        self.assertIn("PE32 executable (GUI) Intel 80386", kind)
        dump = subprocess.run(["i686-w64-mingw32-objdump", "-p", EXE], stdout=subprocess.PIPE,
                              check=True).stdout.decode()
        dlls = {line.split()[-1].lower() for line in dump.splitlines() if "DLL Name:" in line}
        # The compiler's runtime is linked in: only system DLLs are imported.
        self.assertLessEqual(dlls, {"kernel32.dll", "user32.dll", "gdi32.dll", "msvcrt.dll", "d2d1.dll",
                                    "wininet.dll", "advapi32.dll"})
        self.assertFalse(any("libgcc" in d or "libstdc++" in d or "winpthread" in d for d in dlls))

    def test_dialog_template_110(self):
        d = parse_dialog_ex(resource(5, 110))
        self.assertEqual((d["version"], d["signature"]), (1, 0xFFFF))
        self.assertEqual(d["title"], "Dantrel")
        self.assertEqual(d["klass"], "DantrelAppDlgWndClass")
        self.assertEqual(d["menu"], "")
        self.assertEqual(d["rect"], (0, 0, 512, 424))
        self.assertEqual(d["style"], WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN | DS_SETFONT | DS_FIXEDSYS)
        self.assertEqual(d["exstyle"], WS_EX_APPWINDOW | WS_EX_CONTROLPARENT)
        self.assertEqual(d["font"], (8, 400, 0, 1, "MS Shell Dlg"))
        view, status, seated = d["controls"]
        # Predefined classes are stored as atoms: 0x0080 button, 0x0082 static.
        self.assertEqual((view["id"], view["klass"], view["text"], view["rect"]), (1003, 0x82, "", (0, 0, 512, 384)))
        self.assertEqual(view["style"], WS_CHILD | WS_VISIBLE | SS_BLACKFRAME)
        self.assertEqual(view["exstyle"], 0)
        self.assertEqual((status["id"], status["klass"], status["rect"]), (-1, 0x82, (0, 413, 511, 11)))
        self.assertEqual(status["text"], "Click 'Seated' to change skeletal pipeline type!")
        self.assertEqual(status["style"], WS_CHILD | WS_VISIBLE | SS_LEFT | SS_SUNKEN | WS_GROUP)
        self.assertEqual(status["exstyle"], WS_EX_CLIENTEDGE)
        self.assertEqual((seated["id"], seated["klass"], seated["text"], seated["rect"]),
                         (1012, 0x80, "Seated", (238, 391, 55, 8)))
        self.assertEqual(seated["style"], WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX | WS_TABSTOP)

    def test_icon_group_107_has_thirteen_images(self):
        data = resource(14, 107)
        _reserved, kind, count = struct.unpack_from("<HHH", data)
        self.assertEqual((kind, count), (1, 13))
        images = set()
        for i in range(count):
            w, h, _colors, _r, _planes, bits, _size, _id = struct.unpack_from("<BBBBHHIH", data, 6 + 14 * i)
            images.add((w or 256, h or 256, bits))
        expected = {(s, s, b) for s in (48, 32, 24, 16) for b in (4, 8)} | {(s, s, 32) for s in (256, 48, 32, 24, 16)}
        self.assertEqual(images, expected)

    def test_manifest(self):
        manifest = resource(24, 1).decode("utf-8")
        self.assertIn('level="asInvoker"', manifest)
        self.assertIn('uiAccess="false"', manifest)
        self.assertIn('name="Microsoft.Windows.Common-Controls"', manifest)
        self.assertIn('version="6.0.0.0"', manifest)
        self.assertIn('processorArchitecture="x86"', manifest)


class DialogInUse(SessionTestCase):
    def start(self):
        work = self.session.make_workdir()
        app = self.session.start_app(work)
        info = app.wait_window()
        return app, info, work

    def check_state(self, app):
        return app.control(1012)["check"]

    def test_window_as_the_template_gives_it(self):
        app, info, _ = self.start()
        self.assertEqual(info["class"], "DantrelAppDlgWndClass")
        self.assertEqual(info["text"], "Dantrel")
        style = int(info["style"], 16)
        self.assertTrue(style & WS_CAPTION == WS_CAPTION and style & WS_SYSMENU and style & WS_MINIMIZEBOX)
        self.assertFalse(style & 0x00010000, "no maximise box")  # WS_MAXIMIZEBOX
        self.assertFalse(style & 0x00040000, "no sizing border")  # WS_THICKFRAME
        self.assertFalse(style & 0x80000000, "not a pop-up")  # WS_POPUP
        controls = {c["id"]: c for c in info["controls"]}
        self.assertEqual(sorted(controls), [-1, 1003, 1012])
        self.assertEqual(controls[1012]["text"], "Seated")
        self.assertEqual(controls[1012]["check"], 0)
        # The view fills the top of the dialog; its pixel size follows the font's base units.
        view_width, view_height = controls[1003]["client_size"]
        self.assertEqual(view_width, info["client_size"][0])
        self.assertGreater(view_height, info["client_size"][1] * 384 // 424 - 2)
        self.assertEqual(app.close_and_wait(), 0)

    def test_enter_and_escape_do_not_close_and_seated_toggles(self):
        app, _, work = self.start()
        self.session.click_control(1012)
        wait_for(lambda: self.check_state(app) == 1, 20, "the check mark after a click")
        self.session.key("Return")
        self.session.key("Escape")
        # Input is handled in order: once the next click has toggled the box,
        # Enter and Esc have been handled too.
        self.session.click_control(1012)
        wait_for(lambda: self.check_state(app) == 0, 20, "the check mark to clear after a second click")
        self.assertTrue(app.running(), "Enter or Esc closed the dialog")
        self.assertEqual(app.close_and_wait(), 0)

    def test_space_on_the_focused_check_box_toggles_it(self):
        app, _, _ = self.start()
        # Tab moves the focus to the only tab stop; space then ticks it.
        self.session.key("Tab")
        self.session.key("space")
        wait_for(lambda: self.check_state(app) == 1, 20, "space to tick the box")
        self.assertEqual(app.close_and_wait(), 0)


if __name__ == "__main__":
    unittest.main()
