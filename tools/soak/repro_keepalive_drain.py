#!/usr/bin/env python3
"""Reproducer: a card that answers the directory request with a huge
HTTP/1.1 reply (a Content-Length of --size bytes, default 1 GiB, sent as
fast as it can) holds Dantrel.exe for seconds while the platform's WinInet
reads that reply on, although the program reads only its first 16 bytes:
on closing the request, Wine's WinInet drains what arrives without blocking
so that it can use the connection again.

It starts the program with TYPE 2 pointed at tools/soak/hostile_card.py
(mode megabytes, small upload replies), waits for the start marker's
upload, switches the card to normal, closes the window and prints how many
bytes of the directory reply the card got out and how long the start-up
took. Exit status 0 when the program exited with 0 (the figures are the
point), 1 otherwise.

Usage:
  tools/soak/repro_keepalive_drain.py [--build DIR] [--native DIR] [--size BYTES]
"""

import argparse
import sys
import time

import hostile_runs
import soak_support as sup


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    sup.add_build_options(parser)
    parser.add_argument("--size", type=int, default=1 << 30)
    args = parser.parse_args(argv)
    sup.end_on_sigterm()
    env = sup.load(args.build)
    session = sup.open_session(env)
    card = hostile_runs.HostileCard("megabytes", ("--size", str(args.size), "--upload-size", "64"))
    code = None
    try:
        work = session.make_workdir("drain")
        env.cs.write_card_settings(work, card.url())
        start = time.monotonic()
        app = session.start_app(work)
        with sup.BoxPresser(session, start) as presser:
            app.wait_window(timeout=600)
            shown = time.monotonic() - start
            card.set_mode("normal")
            code = sup.close_or_kill(env, session, app, work)
        time.sleep(0.5)
        print("directory reply of %d bytes; window after %.1f s; exit code %s; %d boxes"
              % (args.size, shown, code, presser.count()))
        for connection in card.connections():
            print("  " + hostile_runs.describe(connection))
    finally:
        card.close()
        session.__exit__(None, None, None)
    return 0 if code == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
