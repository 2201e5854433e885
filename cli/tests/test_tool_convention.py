#!/usr/bin/env python3
"""Every command-line tool answers the same way: --help on stdout with exit 0,
a bad argument's reason and the usage on stderr with exit 2, a failure's
message on stderr with exit 1.

Arguments: NAME=PATH for each tool that is built. Tools that open a window
run on the offscreen platform; tools that start a server must answer before
starting it (a started one would print more than the usage, or never end).
"""

import os
import subprocess
import sys
import tempfile
import unittest

TOOLS = dict(arg.split("=", 1) for arg in sys.argv[1:] if "=" in arg and not arg.startswith("-"))
sys.argv[1:] = [arg for arg in sys.argv[1:] if "=" not in arg or arg.startswith("-")]

MISSING = "/nonexistent/veltra-cli-test/input.nc"

# name: (a call with a bad argument, a call that reads a missing file or None)
CASES = {
    "template_run": ([], [MISSING]),
    "i18n_dump": (["hexviewer"], None),
    "calc_dump": (["tolerance"], None),
    "gcode_run": (["a.nc", "b.nc"], [MISSING]),
    "gcode_tool": (["frobnicate", "a.nc"], ["analyse", MISSING]),
    "compare_dump": (["left.txt"], [MISSING, MISSING]),
    "editor_script": (["a.script", "b.script"], [MISSING]),
    "editor_demo": ([], [MISSING]),
    "highlight_dump": (["--type", "nope", "a.nc"], [MISSING]),
    "dnc_cli": (["extra"], None),
    "machine_config": (["extra"], None),
    "dnc_queues": (["extra"], None),
    "remote_explorer": (["extra"], ["--local", "/nonexistent/veltra-cli-test"]),
}


def run(tool, *args):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", ASAN_OPTIONS="detect_leaks=0")
    result = subprocess.run([TOOLS[tool], *args], capture_output=True, env=env, timeout=120,
                            stdin=subprocess.DEVNULL)
    return result.returncode, result.stdout.decode("utf-8", "replace"), result.stderr.decode("utf-8", "replace")


class ConventionTest(unittest.TestCase):
    def test_every_built_tool_has_cases(self):
        self.assertTrue(TOOLS, "no tool given")
        self.assertEqual(sorted(set(TOOLS) - set(CASES)), [])

    def test_help(self):
        for tool in TOOLS:
            for flag in ("--help", "-h"):
                with self.subTest(tool=tool, flag=flag):
                    code, out, err = run(tool, flag)
                    self.assertEqual(code, 0, err)
                    # Nothing before the usage: no server, no window, no run.
                    self.assertTrue(out.startswith("Usage: "), out[:200])

    def test_bad_arguments(self):
        for tool in TOOLS:
            for args in (["--no-such-option"], CASES[tool][0]):
                with self.subTest(tool=tool, args=args):
                    code, out, err = run(tool, *args)
                    self.assertEqual(code, 2, err)
                    self.assertEqual(out, "")
                    self.assertIn(tool + ": ", err)
                    self.assertIn("Usage: ", err)

    def test_missing_input(self):
        for tool in TOOLS:
            args = CASES[tool][1]
            if args is None:
                continue
            with self.subTest(tool=tool, args=args):
                code, out, err = run(tool, *args)
                self.assertEqual(code, 1, err)
                self.assertEqual(out, "")
                self.assertIn("/nonexistent/veltra-cli-test", err)
                self.assertNotIn("Usage: ", err)

    def test_rejected_input_is_a_failure_not_a_bad_argument(self):
        # name: [(arguments, text files the arguments name by index, a word of the message)]
        templates = ["{{ 1/0 }}", "{{ 1 // 0 }}", '{{ "a" - 1 }}', '{{ 1 + "a" }}',
                     "{{ 9223372036854775807 + 1 }}", "{% for a, b in [1] %}{% endfor %}"]
        cases = {
            "template_run": [(["{0}"], [text], "line 1, column ") for text in templates],
            "calc_dump": [(["tolerance", "3151H7"], [], "large")],
        }
        for tool in sorted(set(cases) & set(TOOLS)):
            for args, texts, word in cases[tool]:
                with self.subTest(tool=tool, args=args, texts=texts), tempfile.TemporaryDirectory() as folder:
                    paths = []
                    for i, text in enumerate(texts):
                        paths.append(os.path.join(folder, f"input{i}.txt"))
                        with open(paths[-1], "w", encoding="utf-8") as f:
                            f.write(text + "\n")
                    code, out, err = run(tool, *[a.format(*paths) for a in args])
                    self.assertEqual(code, 1, err)
                    self.assertEqual(out, "")
                    self.assertIn(word, err)
                    self.assertNotIn("Usage: ", err)

    @unittest.skipUnless("gcode_run" in TOOLS, "gcode_run is not built")
    def test_gcode_run_takes_a_program_ending_in_m30(self):
        with tempfile.NamedTemporaryFile("w", suffix=".nc", delete=False) as program:
            program.write("G0 X0 Y0\nG1 X10 F100\nM30\n")
        try:
            code, out, err = run("gcode_run", program.name)
            self.assertEqual(code, 0, err)
            self.assertIn("box BoundingBox(L:0.0, T:0.0, R:10.0, B:0.0)", out)
            code, out, err = run("gcode_run", "--no-ignore-unknown-m", program.name)
            self.assertEqual((code, out), (1, ""))
            self.assertIn("line 3", err)
            self.assertIn("M30", err)
        finally:
            os.unlink(program.name)


if __name__ == "__main__":
    unittest.main()
