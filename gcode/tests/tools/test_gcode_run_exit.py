#!/usr/bin/env python3
"""gcode_run's exit codes: 0 for a listing whose every value could be
computed, 1 when one could not (the listing is still written whole, the
first error goes to standard error), 2 for a bad argument.

usage: test_gcode_run_exit.py GCODE_RUN
"""

import os
import subprocess
import sys
import tempfile
import unittest

GCODE_RUN = None


def run(text, *args):
    with tempfile.NamedTemporaryFile("w", suffix=".nc", delete=False) as f:
        f.write(text)
        path = f.name
    try:
        p = subprocess.run([GCODE_RUN, *args, path], capture_output=True, text=True, timeout=60)
        return p.returncode, p.stdout, p.stderr
    finally:
        os.unlink(path)


class ExitCodes(unittest.TestCase):
    def test_a_computed_listing_exits_0(self):
        code, out, err = run("G0 X5 Y0\nG2 X-5 Y0 I-5 J0 F100\nM30\n")
        self.assertEqual(code, 0, err)
        self.assertIn("box BoundingBox", out)

    def test_a_centre_off_its_circle_exits_1_after_the_whole_listing(self):
        code, out, err = run("G0 X5 Y0\nG2 X-6 Y0 I-5 J0 F100\nG1 X0 Y0\n")
        self.assertEqual(code, 1, out)
        self.assertIn("line 2: InstructionError: The center is not on the arc", err)
        self.assertIn("L3 G1Instruction", out)
        self.assertIn("box !", out)

    def test_a_move_without_feed_exits_1(self):
        code, out, err = run("G1 X10\n")
        self.assertEqual(code, 1, out)
        self.assertIn("line 1: InstructionError: Feedrate cannot be 0", err)

    def test_a_bad_argument_exits_2(self):
        code, out, err = run("G0 X1\n", "--no-such-option")
        self.assertEqual(code, 2, err)


if __name__ == "__main__":
    GCODE_RUN = sys.argv.pop(1)
    unittest.main()
