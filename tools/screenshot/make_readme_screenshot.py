#!/usr/bin/env python3
"""Makes docs/screenshot.png, the README's picture of the running program:
Dantrel.exe under Wine in an Xvfb of its own, the stand-in sensor playing
its bundled demo recording, the dialog cut out of the screen.

  python3 tools/screenshot/make_readme_screenshot.py [--build DIR] [--out PATH] [--after SECONDS] [--follow 0|1]

The picture is taken once the view shows a tracked person and then
--after seconds more of the demo have played (default 16.5: about 18 s
into the demo routine, where the second person is tracked beside the
first, who raises a thigh with the foot inferred). The settings say
FOLLOW=1 (--follow 1, the default), so the picture also shows the
operator's ring round the first person's head; --follow 0 leaves the key
out. The Wine prefix uses the software Vulkan renderer, with which Wine
presents Direct2D through GDI, so the skeleton is part of an ordinary
screenshot (antialiased). Without a Vulkan driver it falls back to the
default renderer and lays the view's own X window over the screenshot.
"""

import argparse
import os
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.abspath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "tests", "e2e"))


def parse_args():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.environ.get("DANTREL_BUILD", os.path.join(SOURCE, "build", "win32")),
                        help="the win32 build tree (default build/win32)")
    parser.add_argument("--out", default=os.path.join(SOURCE, "docs", "screenshot.png"))
    parser.add_argument("--after", type=float, default=16.5,
                        help="seconds of demo between the first skeleton and the picture")
    parser.add_argument("--renderer", choices=("vulkan", "default"), default="vulkan")
    parser.add_argument("--follow", choices=("0", "1"), default="1",
                        help="1: FOLLOW=1 in the settings, so the operator's ring shows (default); 0: no settings file")
    return parser.parse_args()


def vulkan_available():
    # Debian's i386 Mesa Vulkan drivers (software lavapipe among them).
    return any(os.path.exists(p) for p in ("/usr/share/vulkan/icd.d/lvp_icd.i686.json",
                                           "/usr/lib/i386-linux-gnu/libvulkan_lvp.so"))


def main():
    args = parse_args()
    os.environ["DANTREL_BUILD"] = os.path.abspath(args.build)
    os.environ["DANTREL_SOURCE"] = SOURCE
    import harness  # noqa: E402 (reads DANTREL_BUILD on import)
    import view_support as vs  # noqa: E402

    use_vulkan = args.renderer == "vulkan" and vulkan_available()
    with harness.WineSession() as session:
        if use_vulkan:
            result = session.wine(["reg", "add", r"HKCU\Software\Wine\Direct3D", "/v", "renderer", "/t", "REG_SZ",
                                   "/d", "vulkan", "/f"])
            if result.returncode != 0:
                sys.exit("screenshot: could not set the Vulkan renderer")
        # Nothing manages windows in Xvfb: Wine then draws the dialog's
        # caption and frame itself only for windows it does not hand to a
        # window manager.
        session.wine(["reg", "add", r"HKCU\Software\Wine\X11 Driver", "/v", "Managed", "/t", "REG_SZ", "/d", "N",
                      "/f"])
        # The caption buttons are Marlett glyphs; Wine's own copy of that
        # font is not found from a prefix made without a display.
        marlett = "/usr/share/wine/fonts/marlett.ttf"
        if os.path.isfile(marlett):
            shutil.copy(marlett, os.path.join(session.prefix, "drive_c", "windows", "Fonts"))
        work = session.make_workdir("screenshot")
        # An ADDON folder, so the program delivers its servo frames as a user's would.
        os.makedirs(os.path.join(work, "ADDON"))
        if args.follow == "1":
            with open(os.path.join(work, "Quorvel.ini"), "w") as settings:
                settings.write("[KINECT]\r\nFOLLOW=1\r\n")
        app = session.start_app(work, standin=True)
        app.wait_window(60)
        view = app.control(1003)
        width, height = view["client_size"]
        vx, vy = view["client_origin"]
        shot = os.path.join(work, "screen.png")

        def screen_with_view():
            session.screenshot(shot)
            if not use_vulkan:
                # The default renderer keeps the view in an X window of its own.
                view_image = vs.capture(session, work, (width, height))
                dx, dy = view_image.offset  # the part of the view window off the screen
                subprocess.run(["/usr/bin/convert", shot, view_image.path, "-geometry",
                                "+%d+%d" % (vx + dx, vy + dy), "-composite", shot], check=True)
            return shot

        def person_shown():
            image = vs.ViewImage(screen_with_view())
            # Light green joint circles inside the view's area of the screen.
            count = 0
            for y in range(vy, vy + height, 2):
                for x in range(vx, vx + width, 2):
                    if vs.ViewImage.matches(image.pixel(x, y), vs.TRACKED_JOINT, 40):
                        count += 1
            return count > 30

        harness.wait_for(person_shown, 60, "the demo person in the view", interval=0.5)
        deadline = time.monotonic() + args.after
        while time.monotonic() < deadline:
            if not app.running():
                sys.exit("screenshot: Dantrel.exe ended early")
            time.sleep(0.1)
        screen_with_view()
        left, top, right, bottom = app.session.probe("window")["window_rect"]
        os.makedirs(os.path.dirname(os.path.abspath(args.out)), exist_ok=True)
        subprocess.run(["/usr/bin/convert", shot, "-crop", "%dx%d+%d+%d" % (right - left, bottom - top, left, top),
                        "+repage", "-strip", args.out], check=True)
        app.close_and_wait(60)
    print("screenshot: %s (%s renderer, dialog %dx%d, view %dx%d)"
          % (args.out, "Vulkan" if use_vulkan else "default", right - left, bottom - top, width, height))


if __name__ == "__main__":
    main()
