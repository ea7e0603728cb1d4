#!/usr/bin/env python3
"""Card outage: the card double stops answering for --outage seconds
(default 30) in the middle of a card run and comes back.

Dantrel.exe plays two tracked people at 30 frames per second with TYPE 2
and CARD_URL pointing at the card double on 127.0.0.1. After --before
seconds of uploads the double's control file is switched to "silent" (every
request is read and never answered), then back to "success". Every failure
message box is pressed away as it comes.

Conditions (exit status 1 when one fails):
  - uploads arrive before the outage;
  - during the outage the program shows its failure box at least once, and
    each box comes no later than the time-out (CARD_TIMEOUT) plus
    TIMEOUT_SLACK seconds after the request it gave up on arrived;
  - the program keeps running: it stays up throughout, and its window
    answers the probe before and after the outage (while a request is held
    the program's one thread answers nothing, as designed, so probes during
    the outage are only counted);
  - after the card is back, uploads arrive again within RECOVERY_LIMIT
    seconds, and go on;
  - it closes with exit code 0.

Usage:
  tools/soak/card_outage.py [--build DIR] [--native DIR] [--before 10] [--outage 30] [--after 15]
"""

import argparse
import os
import sys
import time

import soak_support as sup

CARD_TIMEOUT = 5.0       # the program's time-out for each request (output/flashair.cpp)
TIMEOUT_SLACK = 2.0
RECOVERY_LIMIT = CARD_TIMEOUT + 15.0


def posts_between(card, since, until):
    return sum(1 for r in card.requests() if r.method == "POST" and since <= r.arrived < until)


def window_answers(session):
    try:
        info = session.probe("window", timeout=60)
    except Exception:
        return False
    return info.get("text") == "Dantrel"


def watch(session, app, seconds, failures, phase, must_answer=True):
    """Probes the window once a second for seconds; returns (answered, not answered)."""
    answered = silent = 0
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if not app.running():
            failures.append("the program ended %s" % phase)
            break
        if window_answers(session):
            answered += 1
        else:
            silent += 1
            if must_answer:
                failures.append("the window did not answer the probe %s" % phase)
        time.sleep(max(0.0, min(1.0, deadline - time.monotonic())))
    return answered, silent


def run(env, session, native, before, outage, after):
    cs = env.cs
    work = session.make_workdir("outage")
    recording = sup.two_body_recording(native, os.path.join(work, "two.rec"))
    script = sup.write_script(env, work, recording, 30)
    card = cs.CardDouble()
    failures = []
    try:
        cs.write_card_settings(work, card.url())
        print("card outage: two tracked people at 30 fps, TYPE 2 to the card double on %s; %g s of uploads, "
              "%g s silent, %g s after" % (card.url(), before, outage, after))
        start = time.monotonic()
        start_wall = time.time()
        app = session.start_app(work, standin=script)
        with sup.BoxPresser(session, start) as presser:
            app.wait_window(timeout=60)
            env.ss.wait_for_calls(work, lambda lines: env.ss.fetched_frames(lines), 60, "the first frame")
            t0 = time.time()
            watch(session, app, before, failures, "before the outage")
            t1 = time.time()
            card.set_mode("silent")
            answered, silent = watch(session, app, outage, failures, "during the outage", must_answer=False)
            card.set_mode("success")
            t2 = time.time()
            boxes_in_outage = presser.count()
            back = None
            deadline = time.monotonic() + RECOVERY_LIMIT + 20
            while time.monotonic() < deadline:
                uploads = [r for r in card.requests() if r.method == "POST" and r.arrived >= t2]
                if uploads:
                    back = uploads[0].arrived - t2
                    break
                if not app.running():
                    break
                time.sleep(0.2)
            # The request under way when the card came back still times out.
            watch(session, app, CARD_TIMEOUT + TIMEOUT_SLACK, failures, "as the card came back", must_answer=False)
            watch(session, app, after, failures, "after the outage")
            t3 = time.time()
            code = sup.close_or_kill(env, session, app, work)
        requests = card.requests()
        before_posts = posts_between(card, t0, t1)
        outage_requests = [r for r in requests if t1 <= r.arrived < t2]
        after_posts = posts_between(card, t2, t3)
        print("uploads before the outage: %d in %.0f s (%.1f a second)" % (before_posts, t1 - t0,
                                                                              before_posts / (t1 - t0)))
        print("requests during the outage: %d (%s); message boxes: %d"
              % (len(outage_requests), ", ".join(r.method for r in outage_requests), boxes_in_outage))
        print("probes of the window during the outage: %d answered, %d not (a request was being held)"
              % (answered, silent))
        held = []
        for seen, message in presser.boxes:
            seen_wall = start_wall + seen
            earlier = [r for r in requests if r.arrived <= seen_wall]
            waited = seen_wall - earlier[-1].arrived if earlier else None
            if waited is not None and t1 <= earlier[-1].arrived:
                held.append(waited)
            print("  box at %6.1f s, %s after the request it gave up on: %s"
                  % (seen, "?" if waited is None else "%.1f s" % waited, message))
        print("uploads again %s after the card came back; %d uploads in the %.0f s after it (%.1f a second)"
              % ("never" if back is None else "%.1f s" % back, after_posts, t3 - t2, after_posts / (t3 - t2)))
        print("exit code: %s" % code)
        calls = env.ss.read_calls(work)
        counts = env.ss.summary(calls)
        if counts:
            print("summary: signalled=%d fetched=%d missed=%d (frames are missed while a request is held "
                  "or a box is up)" % (counts["signalled"], counts["fetched"], counts["missed"]))
        if before_posts == 0:
            failures.append("no upload before the outage")
        if boxes_in_outage == 0:
            failures.append("no message box during the outage")
        for waited in held:
            if waited > CARD_TIMEOUT + TIMEOUT_SLACK:
                failures.append("a box came %.1f s after its request (time-out %.0f s)" % (waited, CARD_TIMEOUT))
        if back is None or back > RECOVERY_LIMIT:
            failures.append("no upload within %.0f s after the card came back" % RECOVERY_LIMIT)
        if after_posts == 0:
            failures.append("no uploads after the card came back")
        if code != 0:
            failures.append("exit code %s" % code)
        if presser.errors:
            print("box presser: %s" % presser.errors[:3])
    finally:
        card.close()
    return failures


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    sup.add_build_options(parser)
    parser.add_argument("--before", type=float, default=10.0)
    parser.add_argument("--outage", type=float, default=30.0)
    parser.add_argument("--after", type=float, default=15.0)
    args = parser.parse_args(argv)
    sup.end_on_sigterm()
    env = sup.load(args.build)
    session = sup.open_session(env)
    try:
        failures = run(env, session, args.native, args.before, args.outage, args.after)
    finally:
        session.__exit__(None, None, None)
    for failure in failures:
        print("FAILED: " + failure)
    print("card outage: %s" % ("PASS" if not failures else "FAIL"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
