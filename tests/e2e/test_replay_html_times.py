"""dantrel-replay --html and the times a robot builder reads and gives it: the
address (#t=, #from=, #to=) read as --from and --to take times, in
microseconds, whatever text it holds; the summary's times and a page of a
span saying what it holds of the recording; and the keys that move through
the frames, with the slider over the zoomed span. Opened from disk in
headless Chromium with the network off, as test_replay_html does."""

import os
import struct
import unittest

import pose_support as ps
import test_replay_html as th

SHIFT = 8  # the protocol's modifier bit
KEY_CODES = {"ArrowLeft": 37, "ArrowRight": 39, "Home": 36, "End": 35, "PageUp": 33, "PageDown": 34}


def text_of(browser, element):
    return browser.evaluate("document.getElementById(%r).textContent" % element)


@unittest.skipUnless(th.CHROMIUM, "chromium is not installed (scripts/setup.sh installs it)")
class PageTimes(th.PageFixture):
    # An address the page cannot read must never stop its script: the
    # fixture's check of the console says so, and the page is not waited
    # for as long.
    def open(self, path, fragment=""):
        self.browser.open(th.page_url(path, fragment), timeout=30)
        return self.browser.evaluate(th.READ_PAGE)

    def press(self, key, modifiers=0):
        for kind in ("keyDown", "keyUp"):
            self.browser.call("Input.dispatchKeyEvent", {"type": kind, "key": key, "code": key,
                                                         "windowsVirtualKeyCode": KEY_CODES[key],
                                                         "modifiers": modifiers}, session=True)

    def press_through(self, expected, steps, address):
        """Presses each (key, modifiers, frame it goes to from the last) in
        turn, with nothing focused: the frame, the slider, the cursor and the
        address (a pattern of the frame) follow. Returns the last frame."""
        for key, modifiers, to in steps:
            expected = to(expected)
            with self.subTest(key=key, shift=bool(modifiers), frame=expected):
                self.browser.evaluate("document.activeElement && document.activeElement.blur()")
                self.press(key, modifiers)
                self.browser.wait_for("document.getElementById('frame-number').textContent === '%d'" % expected, 10)
                self.browser.wait_for("location.hash === %r" % (address % expected), 10)
                self.assertEqual(self.browser.evaluate("document.getElementById('slider').value"), str(expected))
                self.assertEqual(self.browser.evaluate("document.getElementById('cursor').getAttribute('display')"),
                                 "inline")
        return expected

    def error_text(self):
        if self.browser.evaluate("document.getElementById('address-error').hidden"):
            return None
        return text_of(self.browser, "address-error")

    def csv_frames(self, args, recording):
        status, out, err = ps.run_native(["--csv"] + args + [recording])
        self.assertEqual(status, 0, err)
        return th.csv_frames(out.decode())

    # -- item 3: a malformed % in the address ------------------------------------------

    def test_a_malformed_percent_in_the_address_is_said_and_the_page_goes_on(self):
        for fragment in ("#t=50%", "#t=5%2", "#frame=%E0%A4%A", "#from=1%&to=3", "#t=%"):
            with self.subTest(fragment=fragment):
                self.open(self.demo_page, fragment)
                error = self.error_text()
                self.assertIsNotNone(error, fragment)
                self.assertIn(fragment[1:], error)
                self.assertEqual(text_of(self.browser, "frame-number"), "0")
        # A later change of the address: said the same way, the page stays.
        self.open(self.demo_page, "#frame=300")
        for fragment in ("#t=50%", "#to=9%"):
            with self.subTest(later=fragment):
                self.browser.evaluate("location.hash = %r" % fragment)
                self.browser.wait_for("!document.getElementById('address-error').hidden", 10)
                self.assertIn(fragment[1:], self.error_text())
                self.assertEqual(text_of(self.browser, "frame-number"), "300")
                self.browser.evaluate("location.hash = '#frame=310'")
                self.browser.wait_for("document.getElementById('frame-number').textContent === '310'", 10)
                self.assertIsNone(self.error_text())
                self.browser.evaluate("location.hash = '#frame=300'")
                self.browser.wait_for("document.getElementById('frame-number').textContent === '300'", 10)
        # A % that is a whole escape is read.
        self.open(self.demo_page, "#t=%31%30")
        self.assertIsNone(self.error_text())
        self.assertEqual(text_of(self.browser, "frame-number"), str(th.frame_at(self.demo_times, 10)))

    # -- item 4: #from= and #to= in microseconds ---------------------------------------------

    def test_from_and_to_in_the_address_are_taken_as_the_tools_take_them(self):
        # Stamps all 0: the frames lie 1/30 s apart, at 0, 33333, 66667, 100000 us...
        path = os.path.join(self.folder, "zeros.rec")
        still = th.posed(60, 40, -70, 120, 180, 10, -10)
        with open(path, "wb") as f:
            for number in range(8):
                f.write(struct.pack("<Q40x", 0) + ps.body_bytes(ps.TRACKED, still) + ps.body_bytes(0) * 5)
        page = self.make_page("zeros.html", [path])
        tools = self.csv_frames(["--from", "0.0333", "--to", "0.1"], path)
        self.assertEqual(sorted(tools), [0, 1])  # frames 1 and 2 of the recording
        for fragment, first, last in (("#from=0.0333&to=0.1", 1, 2), ("#from=0.033333&to=0.066667", 1, 1),
                                      ("#from=0.033334&to=0.1000001", 2, 3), ("#from=0.2", 6, 7)):
            with self.subTest(fragment=fragment):
                self.open(page, fragment)
                self.assertIsNone(self.error_text())
                args = text_of(self.browser, "span-args").split()
                self.assertEqual(self.browser.evaluate(
                    "[document.getElementById('span-args').getAttribute('data-first'), "
                    "document.getElementById('span-args').getAttribute('data-last')]"), [str(first), str(last)])
                # The tools cut the same frames from the address's times and from the page's arguments.
                spec = dict(part.split("=") for part in fragment[1:].split("&"))
                given = ["--from", spec["from"]] + (["--to", spec["to"]] if "to" in spec else [])
                self.assertEqual(len(self.csv_frames(given, path)), last - first + 1, given)
                self.assertEqual(self.csv_frames(args, path), self.csv_frames(given, path), args)
        # The page offers the microseconds of its frames.
        self.open(page, "#from=0.0333&to=0.1")
        self.assertEqual(text_of(self.browser, "span-args"), "--from 0.033333 --to 0.1")
        self.assertRegex(self.browser.evaluate("location.hash"), r"^#from=0\.033333&to=0\.1&frame=\d$")

    # -- item 13: the summary's times and a page of a span -------------------------------------

    def test_the_summary_gives_minutes_and_a_span_says_what_it_holds(self):
        path = os.path.join(self.folder, "long.rec")
        still = th.posed(60, 40, -70, 120, 180, 10, -10)
        th.write_recording(path, [{0: still}] * 2000)  # 100 s of frames 50 ms apart
        self.open(self.make_page("long.html", [path]))
        self.assertEqual(text_of(self.browser, "summary"), "2000 frames, 1:40.0, standing mode")
        # The lanes picture gives its length as the summary does.
        self.assertEqual(self.browser.evaluate("document.querySelector('#lanes svg .title').textContent"),
                         "long.rec: 2000 frames, 1:40.0, standing mode")
        self.assertEqual(self.browser.evaluate("document.querySelector('#lanes svg title').textContent"),
                         "long.rec: 2000 frames, 1:40.0, standing mode")
        self.assertNotIn("span", text_of(self.browser, "summary"))
        span = self.make_page("demo-span.html", ["--from", "12", "--to", "20", self.demo])
        self.open(span, "#frame=400")
        self.assertEqual(text_of(self.browser, "summary"),
                         "240 frames, 8.0 s, standing mode; a span of a longer recording: its frames 360 to 599 "
                         "of 720, from 12.0 s to 20.0 s")
        # A #t= inside the span opens its frame; one outside it is said.
        for fragment, frame in (("#t=12", 360), ("#t=15.5", th.frame_at(self.demo_times, 15.5)), ("#t=19.999", 599)):
            with self.subTest(fragment=fragment):
                self.open(span, fragment)
                self.assertIsNone(self.error_text())
                self.assertEqual(text_of(self.browser, "frame-number"), str(frame))
        for fragment in ("#t=11.999", "#t=5", "#t=20", "#t=1:00", "#frame=400&t=0"):
            with self.subTest(fragment=fragment):
                self.open(span, fragment)
                error = self.error_text()
                self.assertIsNotNone(error, fragment)
                self.assertIn("this page holds the recording's times from 12.000 s to before 20.000 s", error)
                self.assertEqual(text_of(self.browser, "frame-number"), "360")
        # A span to the end of the recording takes any later time as its last frame.
        tail = self.make_page("demo-tail.html", ["--from", "20", self.demo])
        self.open(tail, "#t=1000")
        self.assertIsNone(self.error_text())
        self.assertEqual(text_of(self.browser, "frame-number"), "719")
        self.assertTrue(text_of(self.browser, "summary").endswith("its frames 600 to 719 of 720, from 20.0 s to the end"))
        self.open(tail, "#t=19")
        self.assertIn("from 20.000 s to its end", self.error_text())

    # -- item 14: the keys and the slider ---------------------------------------------------

    def test_home_end_page_keys_and_shift_arrows_move_and_the_slider_covers_the_zoom(self):
        last = len(self.demo_times) - 1
        self.open(self.demo_page, "#frame=100")
        at = lambda seconds: th.frame_at(self.demo_times, seconds)
        self.press_through(100, (("End", 0, lambda i: last), ("Home", 0, lambda i: 0),
                                 ("PageDown", 0, lambda i: at(self.demo_times[i] + 10)),
                                 ("PageDown", 0, lambda i: at(self.demo_times[i] + 10)),
                                 ("PageDown", 0, lambda i: last), ("PageUp", 0, lambda i: at(self.demo_times[i] - 10)),
                                 ("ArrowLeft", SHIFT, lambda i: i - 10), ("ArrowRight", SHIFT, lambda i: i + 10),
                                 ("ArrowRight", 0, lambda i: i + 1), ("Home", 0, lambda i: 0),
                                 ("PageUp", 0, lambda i: 0), ("ArrowLeft", SHIFT, lambda i: 0)), "#frame=%d")
        self.assertEqual(at(self.demo_times[0] + 10), 300)
        # The slider's own keys go as the page's.
        self.open(self.demo_page, "#frame=100")
        self.browser.evaluate("document.getElementById('slider').focus()")
        self.press("PageDown")
        self.browser.wait_for("document.getElementById('frame-number').textContent === '%d'"
                              % at(self.demo_times[100] + 10), 10)
        self.press("ArrowRight", SHIFT)
        self.browser.wait_for("document.getElementById('frame-number').textContent === '%d'"
                              % (at(self.demo_times[100] + 10) + 10), 10)
        keys = text_of(self.browser, "keys")
        for named in ("Home", "End", "PageUp", "PageDown", "Shift", "10 s", "10 frames"):
            self.assertIn(named, keys)
        # Zoomed: the slider covers the span, Home and End go to its ends.
        self.open(self.demo_page, "#from=5&to=9&frame=200")
        first, end = th.frame_at(self.demo_times, 5), th.frame_at(self.demo_times, 9)
        slider = "[document.getElementById('slider').min, document.getElementById('slider').max]"
        self.assertEqual(self.browser.evaluate(slider), [str(first), str(end - 1)])
        self.assertEqual(self.browser.evaluate("document.getElementById('slider').value"), "200")
        self.press("End")
        self.browser.wait_for("document.getElementById('frame-number').textContent === '%d'" % (end - 1), 10)
        self.press("Home")
        self.browser.wait_for("document.getElementById('frame-number').textContent === '%d'" % first, 10)
        self.browser.evaluate("""(() => { const s = document.getElementById('slider');
          s.value = s.max; s.dispatchEvent(new Event('input')); })()""")
        self.browser.wait_for("document.getElementById('frame-number').textContent === '%d'" % (end - 1), 10)
        self.browser.evaluate("document.getElementById('zoom-whole').click()")
        self.assertEqual(self.browser.evaluate(slider), ["0", str(last)])
        self.assertEqual(self.browser.evaluate("document.getElementById('slider').value"), str(end - 1))

    def test_every_key_stays_in_the_zoomed_span_and_its_address_reopens_the_frame(self):
        self.open(self.demo_page, "#from=5&to=9&frame=200")
        first, last = th.frame_at(self.demo_times, 5), th.frame_at(self.demo_times, 9) - 1
        at = lambda seconds: th.frame_at(self.demo_times, seconds)
        # From frame 200, 10 s either way lies outside the 4 s span.
        steps = (("PageDown", 0, lambda i: last), ("ArrowRight", 0, lambda i: last),
                 ("ArrowRight", SHIFT, lambda i: last), ("ArrowLeft", SHIFT, lambda i: i - 10),
                 ("PageUp", 0, lambda i: first), ("ArrowLeft", 0, lambda i: first),
                 ("ArrowLeft", SHIFT, lambda i: first), ("ArrowRight", SHIFT, lambda i: i + 10),
                 ("PageDown", 0, lambda i: min(last, at(self.demo_times[i] + 10))))
        expected = self.press_through(200, steps, "#from=5&to=9&frame=%d")
        # The address the keys left opens the same frame.
        self.open(self.demo_page, "#from=5&to=9&frame=%d" % expected)
        self.assertEqual(text_of(self.browser, "frame-number"), str(expected))
        self.assertIsNone(self.error_text())


if __name__ == "__main__":
    unittest.main()
