#!/usr/bin/env python3
"""The text generator refuses inconsistent data, naming the key, and turns
good data into a header and a source."""

import json
import os
import subprocess
import sys
import tempfile
import unittest

GENERATOR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "generate.py")


def text(key, **langs):
    entry = {"key": key, "en": "E", "de": "D", "fr": "F", "it": "I"}
    entry.update(langs)
    return entry


def plural(key, **langs):
    forms = {"one": "1", "other": "{n}"}
    entry = {"key": key, "plural": True, "en": forms, "de": forms, "fr": forms, "it": forms}
    entry.update(langs)
    return entry


def param(key, params, **langs):
    entry = {"key": key, "params": params, "en": "a {x}", "de": "b {x}", "fr": "c {x}", "it": "d {x}"}
    entry.update(langs)
    return entry


def listed(key, **langs):
    entry = {"key": key, "list": True, "en": ["a", "b"], "de": ["a", "b"], "fr": ["a", "b"], "it": ["a", "b"]}
    entry.update(langs)
    return entry


def without(entry, field):
    entry = dict(entry)
    del entry[field]
    return entry


# (what, files as lists of entries, text the error must hold)
BAD = [
    ("a language is missing", [[without(text("menu.undo"), "it")]], "menu.undo"),
    ("a language is null", [[text("menu.redo", de=None)]], "menu.redo"),
    ("a parameter missing in one language", [[param("a.b", ["x"], fr="c")]], "a.b"),
    ("a placeholder not declared", [[param("a.c", ["x"], de="b {x} {y}")]], "{y}"),
    ("a declared parameter never used", [[param("a.d", ["x", "z"])]], "a.d"),
    ("a missing plural form", [[plural("count", de={"one": "1"})]], "count"),
    ("a plural form not known", [[plural("count2", fr={"one": "1", "other": "{n}", "few": "x"})]], "count2"),
    ("an undeclared placeholder in a plural", [[plural("count3", en={"one": "{m}", "other": "{n}"})]], "count3"),
    ("a duplicate key in one file", [[text("dup.key"), text("dup.key")]], "dup.key"),
    ("a duplicate key across files", [[text("dup.other")], [text("dup.other")]], "dup.other"),
    ("a list of unequal length", [[listed("l.items", de=["a"])]], "l.items"),
    ("a key both text and section", [[text("base"), text("base.ok")]], "base.ok"),
    ("a section then a text", [[text("base.ok"), text("base")]], "base"),
    ("a key that is not an identifier path", [[text("base..ok")]], "base..ok"),
    ("an unknown field", [[dict(text("odd.field"), paramz=["x"])]], "odd.field"),
    ("an undefined build setting", [[text("support.phone", en="@VELTRA_NOT_GIVEN@")]], "support.phone"),
]


class GeneratorTest(unittest.TestCase):
    def run_generator(self, files, defines=()):
        with tempfile.TemporaryDirectory() as tmp:
            paths = []
            for i, entries in enumerate(files):
                path = os.path.join(tmp, f"{i:02d}.json")
                with open(path, "w", encoding="utf-8") as f:
                    json.dump(entries, f)
                paths.append(path)
            header = os.path.join(tmp, "out", "strings.g.h")
            source = os.path.join(tmp, "out", "strings.g.cpp")
            cmd = [sys.executable, GENERATOR, "--package", "p", "--namespace", "p::i18n",
                   "--include", "p/strings.g.h", "--header", header, "--source", source]
            for d in defines:
                cmd += ["--define", d]
            result = subprocess.run(cmd + paths, capture_output=True, text=True)
            outputs = {}
            for path in (header, source):
                if os.path.exists(path):
                    with open(path, encoding="utf-8") as f:
                        outputs[os.path.basename(path)] = f.read()
            return result, outputs

    def test_bad_data_fails_naming_the_key(self):
        for what, files, needle in BAD:
            with self.subTest(what):
                result, outputs = self.run_generator(files)
                self.assertNotEqual(result.returncode, 0)
                self.assertIn(needle, result.stderr)
                self.assertEqual(outputs, {})

    def test_good_data_generates_typed_members_and_lookup(self):
        files = [
            [text("menu.undo", fr="Annul\u00e9 \u201cok\u201d \\ \"q\"?\n"), text("base.buttons.delete"),
             param("args.fileNotFound", ["x"]), plural("diff"), listed("support.description"),
             text("plain.braces", en="{{ var }} {x}")],
            [text("menu.goto.line"), text("support.phone", en="@VELTRA_PHONE@", de="@VELTRA_PHONE@",
                                          fr="@VELTRA_PHONE@", it="@VELTRA_PHONE@")],
        ]
        result, outputs = self.run_generator(files, ["VELTRA_PHONE=+00 1"])
        self.assertEqual(result.returncode, 0, result.stderr)
        header, source = outputs["strings.g.h"], outputs["strings.g.cpp"]
        self.assertIn("struct TranslationsMenuEn {", header)
        self.assertIn("struct TranslationsMenuGotoEn {", header)
        self.assertIn("TranslationsMenuGotoEn goto_;", header)
        self.assertIn("QString delete_;", header)
        self.assertIn("code_editor::i18n::ParamText<1> fileNotFound;", header)
        self.assertIn("code_editor::i18n::PluralText<0> diff;", header)
        self.assertIn("code_editor::i18n::TextList description;", header)
        self.assertIn('QStringLiteral("Annul\\u00e9 \\u201cok\\u201d \\\\ \\"q\\"\\?\\n")', source)
        self.assertIn('QStringLiteral("+00 1")', source)
        self.assertIn('u"support.description.1"', source)
        self.assertIn('QStringLiteral("{{ var }} {x}")', source)
        # Key order: file order, then entry order.
        self.assertLess(source.index('QStringLiteral("plain.braces")'), source.index('QStringLiteral("menu.goto.line")'))
        # Sources stay ASCII, whatever the texts hold.
        source.encode("ascii")


if __name__ == "__main__":
    unittest.main()
