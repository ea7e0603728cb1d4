"""Helpers for the delivery-link tests ([REMOTE] LINK=1): a recording of one
moving person, the servo frames dantrel-replay predicts for it, the status
line, and the requests that came from the link rather than from the resets
at exit (which go out on the program's thread, as without the link).
"""

import os
import random

import card_support as cs
import pose_support as ps
from harness import wait_for

STATUS_CONTROL = -1


def person_recording(path, frames, lead_in=10, seed=5):
    """lead_in frames with nobody (the view starts up), then a person moving
    through make_recording's routine in slot 0 in every frame."""
    generator = ps.generator()
    rng = random.Random(seed)
    out = []
    for n in range(frames):
        slots = {}
        if n >= lead_in:
            joints = generator.person(n / 4.0, rng, (0.0, 0.1, 2.3))
            slots[0] = ps.body_bytes(ps.TRACKED, joints, joints[0])
        out.append(ps.frame_bytes(n, slots))
    with open(path, "wb") as f:
        f.write(b"".join(out))
    return path


def start_recording(session, recording_frames, fps=10, loop="no", settings_extra="LINK=1\n", card=None,
                    work=None):
    """The program with the stand-in playing a person recording; returns
    (app, work, input folder, recording path)."""
    work = work or session.make_workdir("link")
    folder = session.make_workdir("link-input")
    recording = person_recording(os.path.join(folder, "person.rec"), recording_frames)
    script = os.path.join(folder, "standin.txt")
    with open(script, "w") as f:
        f.write("recording = person.rec\nfps = %s\nloop = %s\ncalls = calls.txt\n" % (fps, loop))
    if card is not None:
        cs.write_card_settings(work, card.url(), settings_extra)
    app = session.start_app(work, standin=script)
    return app, work, folder, recording


def replay_frames(session, recording, info):
    """The servo frames dantrel-replay gives for the recording in the view's size."""
    view = next(c for c in info["controls"] if c["id"] == 1003)
    width, height = view["client_size"]
    status, out, err = ps.run_exe(session, ["--view", "%dx%d" % (width, height), session.winpath(recording)])
    assert (status, err) == (0, b""), (status, err)
    return ps.split_frames(out)


def status_line(session):
    info = session.probe("window")
    for control in info.get("controls", []):
        if control["id"] == STATUS_CONTROL:
            return control["text"]
    return None


def wait_status(session, condition, timeout, what):
    return wait_for(lambda: (lambda text: text if text and condition(text) else None)(status_line(session)),
                    timeout, what, interval=0.1)


def link_requests(requests):
    """The requests before the resets at exit (the last four: a directory
    request and an upload for each reset file, on the program's thread)."""
    return requests[:-4]


def is_in_order(sent, expected):
    """Whether every frame sent is one of the expected ones, in their order."""
    position = 0
    for frame in sent:
        while position < len(expected) and expected[position] != frame:
            position += 1
        if position == len(expected):
            return False
        position += 1
    return True
