#!/usr/bin/env python3
"""`cmake --install` of the build into a fresh prefix: the files a desktop
needs, nothing of the tests, and a prefix that still works once moved."""

import argparse
import configparser
import os
import shutil
import socket
import stat
import struct
import subprocess
import sys
import tempfile
import unittest

parser = argparse.ArgumentParser()
parser.add_argument("--cmake", default="cmake")
parser.add_argument("--build", required=True)
parser.add_argument("--desktop-id", required=True)
parser.add_argument("--programs", nargs="+", required=True)
ARGS, rest = parser.parse_known_args()
sys.argv[1:] = rest

PRIVATE = os.path.join("lib", "veltra-edit")
PRIVATE_FILES = {"standin_server", "libravik.so", "libpalvo.so"}


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n", path
    return struct.unpack(">II", head[16:24])


class InstallTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="veltra-install-")
        cls.prefix = os.path.join(cls.tmp, "prefix")
        result = subprocess.run([ARGS.cmake, "--install", ARGS.build, "--prefix", cls.prefix],
                                capture_output=True, text=True)
        if result.returncode != 0:
            raise AssertionError("cmake --install failed:\n" + result.stdout + result.stderr)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def path(self, *parts):
        return os.path.join(self.prefix, *parts)

    def test_programs_and_private_files_and_nothing_else(self):
        def executables(folder):
            return {name for name in os.listdir(folder)
                    if os.stat(os.path.join(folder, name)).st_mode & stat.S_IXUSR}

        self.assertEqual(sorted(os.listdir(self.path("bin"))), sorted(ARGS.programs))
        self.assertEqual(executables(self.path("bin")), set(ARGS.programs))
        self.assertEqual(set(os.listdir(self.path(PRIVATE))), PRIVATE_FILES)
        self.assertIn("standin_server", executables(self.path(PRIVATE)))
        for root, _, files in os.walk(self.prefix):
            for name in files:
                self.assertFalse(name.endswith(("_tests", "_bench")) or name.startswith("bench_"),
                                 os.path.join(root, name))

    def test_no_installed_file_names_a_stand_in_of_the_build(self):
        build = os.path.realpath(ARGS.build)
        baked = [os.path.join(build, "standin", name).encode() for name in sorted(PRIVATE_FILES)]
        for root, _, files in os.walk(self.prefix):
            for name in files:
                with open(os.path.join(root, name), "rb") as f:
                    content = f.read()
                for path in baked:
                    self.assertNotIn(path, content, os.path.join(root, name))

    def test_desktop_entry(self):
        entry_path = self.path("share", "applications", ARGS.desktop_id + ".desktop")
        with open(entry_path, encoding="utf-8") as f:
            text = f.read()
        self.assertTrue(text.startswith("[Desktop Entry]\n"), "the entry's group comes first")
        entry = configparser.ConfigParser(interpolation=None, delimiters=("=",))
        entry.optionxform = str  # keys are case-sensitive
        entry.read_string(text)
        self.assertEqual(entry.sections(), ["Desktop Entry"])
        e = entry["Desktop Entry"]
        expected = {
            "Type": "Application",
            "Name": "Veltra Edit",
            "Icon": ARGS.desktop_id,
            "Terminal": "false",
            "Categories": "Development;TextEditor;",
        }
        for key, value in expected.items():
            with self.subTest(key=key):
                self.assertEqual(e.get(key), value)
        program, *codes = e["Exec"].split()
        self.assertIn(program, ARGS.programs)
        self.assertTrue(os.access(self.path("bin", program), os.X_OK))
        self.assertEqual(codes, ["%F"])
        for key in ("Categories", "MimeType"):  # lists end in a semicolon
            with self.subTest(key=key):
                self.assertRegex(e[key], r"^([A-Za-z0-9.+-]+(/[A-Za-z0-9.+-]+)?;)+$")
        self.assertIn("text/x.gcode", e["MimeType"].split(";"))
        validate = shutil.which("desktop-file-validate")
        if validate:
            result = subprocess.run([validate, entry_path], capture_output=True, text=True)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_icons_lie_in_the_folder_of_their_size(self):
        sizes = {}
        apps = self.path("share", "icons", "hicolor")
        for size in os.listdir(apps):
            icon = os.path.join(apps, size, "apps", ARGS.desktop_id + ".png")
            self.assertTrue(os.path.isfile(icon), icon)
            width, height = png_size(icon)
            sizes[size] = "%dx%d" % (width, height)
        self.assertEqual(sizes, {"256x256": "256x256", "512x512": "512x512"})

    def test_a_moved_prefix_starts_its_own_server(self):
        moved = os.path.join(self.tmp, "moved")
        os.rename(self.prefix, moved)
        try:
            work = os.path.join(self.tmp, "work")
            os.makedirs(work, exist_ok=True)
            env = {k: v for k, v in os.environ.items()
                   if not k.startswith("VELTRA_") and k != "LD_LIBRARY_PATH"}
            env.update(PATH="/usr/bin:/bin", TMPDIR=work, VELTRA_STANDIN_DNC_PORT=str(free_port()))
            result = subprocess.run([os.path.join(moved, "bin", "dnc_cli")], cwd=work, env=env,
                                    capture_output=True, text=True, timeout=120)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
            library = os.path.join(moved, PRIVATE, "libravik.so")
            self.assertIn("server started from " + library + "\n", result.stdout)
            self.assertIn("signed in as", result.stdout)
            self.assertIn("server stopped", result.stdout)
        finally:
            os.rename(moved, self.prefix)


if __name__ == "__main__":
    unittest.main()
