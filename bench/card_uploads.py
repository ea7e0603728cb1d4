#!/usr/bin/env python3
"""Card uploads: the frame-rate runs of bench/framerate.py with the card
double on 127.0.0.1 as the FlashAir card (TYPE 2, CARD_URL). Every tracked
body of every fetched frame costs one upload (a directory GET and a POST),
so the card's answers bound the frame rate; it prints the uploads per
second (POSTs in the double's record after the first second) and the
frames missed at each rate.

Usage:
  bench/card_uploads.py [--build DIR] [--native DIR] [--rates 30,60,...] [--seconds 20]

Figures only: nothing here asserts a time.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import framerate  # noqa: E402

if __name__ == "__main__":
    sys.exit(framerate.main(card_mode=True))
