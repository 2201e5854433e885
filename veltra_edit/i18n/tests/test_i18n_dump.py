#!/usr/bin/env python3
"""i18n_dump prints one text or a whole table; its exit code tells faults."""

import subprocess
import sys
import unittest

TOOL = sys.argv.pop(1) if len(sys.argv) > 1 else "i18n_dump"
NB = "\u00a0"


def run(*args):
    result = subprocess.run([TOOL, *args], capture_output=True)
    return result.returncode, result.stdout.decode("utf-8"), result.stderr.decode("utf-8")


class DumpTest(unittest.TestCase):
    def test_one_text(self):
        cases = [
            (("code_editor", "fr", "error", "error=x"), "Erreur" + NB + ": x\n"),
            (("compare", "fr", "diff", "n=0"), "Une section diff\u00e9rente d\u00e9tect\u00e9e\n"),
            (("compare", "en", "diff", "n=0"), "0 different sections detected\n"),
            (("hexviewer", "en", "fileLength", "n=0"), "File length: 0 bytes\n"),
            (("veltraui", "it", "widgets.auth.versionTo", "newVersion=2", "currentVersion=1"), "Versione 1 => 2\n"),
            (("veltraui", "en", "support.remoteAssist.description.2"),
             "By continuing, you accept Veltra Sorbec SA's general terms and conditions for remote support, "
             "as well as the TeamViewer QuickSupport software terms of use.\n"),
            (("veltra_edit", "de", "args.fileNotFound", "file=a=b.nc"), "Die Datei a=b.nc wurde nicht gefunden\n"),
        ]
        for args, expected in cases:
            with self.subTest(args=args):
                code, out, err = run(*args)
                self.assertEqual((code, out), (0, expected), err)

    def test_whole_table(self):
        code, out, _ = run("compare", "de", "--all")
        self.assertEqual(code, 0)
        lines = out.splitlines()
        self.assertEqual(len(lines), 53 + 1)  # the plural gives two lines
        self.assertIn("diff#one\tEin anderer Abschnitt entdeckt", lines)
        self.assertIn("editor.save.description\tM\u00f6chten Sie die Datei {file} speichern" + NB + "?", lines)
        code, out, _ = run("veltra_edit", "en", "--all")
        self.assertIn("home.devInfo.content\tThis is a development", out)
        self.assertIn("platform.\\n\\nThis build", out)

    def test_faults(self):
        cases = [
            (("hexviewer", "en", "nope"), 1),
            (("hexviewer", "en", "fileLength"), 1),
            (("hexviewer", "en", "title", "x=1"), 1),
            (("compare", "en", "diff", "n=two"), 1),
            (("hexviewer", "es", "title"), 2),
            (("nowhere", "en", "title"), 2),
            (("hexviewer", "en"), 2),
            (("hexviewer", "en", "fileLength", "novalue"), 2),
        ]
        for args, expected in cases:
            with self.subTest(args=args):
                code, out, err = run(*args)
                self.assertEqual(code, expected)
                self.assertEqual(out, "")
                self.assertTrue(err)


if __name__ == "__main__":
    unittest.main()
