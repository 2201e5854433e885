#!/usr/bin/env python3
"""Generates one package's C++ text table from its JSON data files.

Each data file is a JSON array of entries, one key each:
  plain:  {"key": "a.b", "en": "...", "de": "...", "fr": "...", "it": "..."}
  param:  {"key": "a.c", "params": ["file"], "en": "The file {file} ...", ...}
  plural: {"key": "d", "plural": true, "en": {"one": "...", "other": "{n} ..."}, ...}
  list:   {"key": "e", "list": true, "en": ["...", "..."], ...}
Files are merged in file-name order; "@NAME@" is replaced by a value given
with --define NAME=VALUE (build settings such as the support telephone).

Any fault in the data stops the build with a message that names the key:
a missing language, unequal parameter names, an undeclared placeholder, a
missing plural form, a duplicate key, lists of unequal length.
Python standard library only.
"""

import argparse
import json
import os
import re
import sys

LANGUAGES = ["en", "de", "fr", "it"]
LANGUAGE_NAMES = {"en": "En", "de": "De", "fr": "Fr", "it": "It"}
IDENT = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*$")
PLACEHOLDER = re.compile(r"\{([A-Za-z_][A-Za-z0-9_]*)\}")
DEFINE = re.compile(r"@([A-Z][A-Z0-9_]*)@")
PLURAL_FORMS = ("one", "other")
KNOWN_FIELDS = {"key", "params", "plural", "list", *LANGUAGES}

CPP_KEYWORDS = {
    "alignas", "alignof", "and", "and_eq", "asm", "auto", "bitand", "bitor", "bool", "break",
    "case", "catch", "char", "char8_t", "char16_t", "char32_t", "class", "compl", "concept",
    "const", "consteval", "constexpr", "constinit", "const_cast", "continue", "co_await",
    "co_return", "co_yield", "decltype", "default", "delete", "do", "double", "dynamic_cast",
    "else", "enum", "explicit", "export", "extern", "false", "float", "for", "friend", "goto",
    "if", "inline", "int", "long", "mutable", "namespace", "new", "noexcept", "not", "not_eq",
    "nullptr", "operator", "or", "or_eq", "private", "protected", "public", "register",
    "reinterpret_cast", "requires", "return", "short", "signed", "sizeof", "static",
    "static_assert", "static_cast", "struct", "switch", "template", "this", "thread_local",
    "throw", "true", "try", "typedef", "typeid", "typename", "union", "unsigned", "using",
    "virtual", "void", "volatile", "wchar_t", "while", "xor", "xor_eq",
    # Qt macros that would rewrite a member of the same name.
    "signals", "slots", "emit", "foreach", "forever",
}
# Names of the root's own members; a text of that name gets a trailing "_".
ROOT_RESERVED = {"appLocale", "lookup", "lookupVariant", "keys", "Translations"}


class DataError(Exception):
    pass


def member_name(segment, reserved=()):
    if segment in CPP_KEYWORDS or segment in reserved:
        return segment + "_"
    return segment


def upper_camel(segment):
    return segment[:1].upper() + segment[1:]


def substitute(text, defines, key):
    def repl(match):
        name = match.group(1)
        if name in defines:
            return defines[name]
        if name.startswith("VELTRA_"):
            raise DataError(f"{key}: build setting @{name}@ is not defined")
        return match.group(0)

    return DEFINE.sub(repl, text)


def placeholders(text):
    return set(PLACEHOLDER.findall(text))


def parse_entry(raw, source, defines):
    if not isinstance(raw, dict):
        raise DataError(f"{source}: every entry must be an object")
    key = raw.get("key")
    if not isinstance(key, str) or not key:
        raise DataError(f"{source}: entry without a key: {json.dumps(raw)[:80]}")
    segments = key.split(".")
    if not all(IDENT.match(s) for s in segments):
        raise DataError(f"{key}: a key is dotted identifiers")
    unknown = set(raw) - KNOWN_FIELDS
    if unknown:
        raise DataError(f"{key}: unknown fields {sorted(unknown)}")
    missing = [lang for lang in LANGUAGES if lang not in raw]
    if missing:
        raise DataError(f"{key}: unequal key sets, no text in {', '.join(missing)}")
    is_plural = raw.get("plural", False) is True
    is_list = raw.get("list", False) is True
    params = raw.get("params", [])
    if not isinstance(params, list) or not all(isinstance(p, str) and IDENT.match(p) for p in params):
        raise DataError(f"{key}: params must be a list of identifiers")
    if len(set(params)) != len(params):
        raise DataError(f"{key}: a parameter is declared twice")
    if is_plural and is_list:
        raise DataError(f"{key}: an entry is a plural or a list, not both")
    if is_list and params:
        raise DataError(f"{key}: a list takes no parameters")

    entry = {"key": key, "segments": segments, "texts": {}}
    if is_list:
        entry["kind"] = "list"
        lengths = set()
        for lang in LANGUAGES:
            items = raw[lang]
            if not isinstance(items, list) or not all(isinstance(i, str) for i in items):
                raise DataError(f"{key}: the {lang} list must be a list of texts")
            lengths.add(len(items))
            entry["texts"][lang] = [substitute(i, defines, key) for i in items]
        if len(lengths) != 1:
            raise DataError(f"{key}: list of unequal length across languages")
        if 0 in lengths:
            raise DataError(f"{key}: an empty list")
        return entry

    if is_plural:
        entry["kind"] = "plural"
        names = ["n"] + [p for p in params if p != "n"]
        entry["params"] = names
        for lang in LANGUAGES:
            forms = raw[lang]
            if not isinstance(forms, dict):
                raise DataError(f"{key}: the {lang} text of a plural must hold its forms")
            for form in PLURAL_FORMS:
                if not isinstance(forms.get(form), str):
                    raise DataError(f"{key}: missing plural form '{form}' in {lang}")
            extra = set(forms) - set(PLURAL_FORMS)
            if extra:
                raise DataError(f"{key}: plural forms other than one/other in {lang}: {sorted(extra)}")
            texts = {form: substitute(forms[form], defines, key) for form in PLURAL_FORMS}
            used = placeholders(texts["one"]) | placeholders(texts["other"])
            undeclared = used - set(names)
            if undeclared:
                raise DataError(f"{key}: placeholder {{{sorted(undeclared)[0]}}} not declared ({lang})")
            unused = set(names[1:]) - used
            if unused:
                raise DataError(f"{key}: unequal parameter names, {lang} does not use {sorted(unused)}")
            entry["texts"][lang] = texts
        return entry

    for lang in LANGUAGES:
        if not isinstance(raw[lang], str):
            raise DataError(f"{key}: the {lang} text must be a text")
        entry["texts"][lang] = substitute(raw[lang], defines, key)
    if params:
        entry["kind"] = "param"
        entry["params"] = params
        for lang in LANGUAGES:
            used = placeholders(entry["texts"][lang])
            undeclared = used - set(params)
            if undeclared:
                raise DataError(f"{key}: placeholder {{{sorted(undeclared)[0]}}} not declared ({lang})")
            if used != set(params):
                raise DataError(
                    f"{key}: unequal parameter names, {lang} uses {sorted(used)} of {sorted(params)}")
    else:
        # A plain text holds no placeholder: its braces are literal text.
        entry["kind"] = "text"
    return entry


def load(files, defines):
    entries = []
    seen = {}
    for path in sorted(files, key=os.path.basename):
        try:
            with open(path, encoding="utf-8") as f:
                data = json.load(f)
        except json.JSONDecodeError as e:
            raise DataError(f"{path}: not valid JSON: {e}")
        if not isinstance(data, list):
            raise DataError(f"{path}: a data file is a JSON array of entries")
        for raw in data:
            entry = parse_entry(raw, path, defines)
            if entry["key"] in seen:
                raise DataError(f"{entry['key']}: duplicate key ({seen[entry['key']]} and {path})")
            seen[entry["key"]] = path
            entries.append(entry)
    return entries


class Section:
    def __init__(self, path):
        self.path = path  # list of segments
        self.members = []  # ("section", name, Section) or ("entry", name, entry)
        self.names = {}

    def type_name(self):
        if not self.path:
            return "Translations"
        return "Translations" + "".join(upper_camel(s) for s in self.path) + "En"


def build_tree(entries):
    root = Section([])
    for entry in entries:
        section = root
        for depth, segment in enumerate(entry["segments"][:-1]):
            kind = section.names.get(segment)
            if kind is None:
                child = Section(section.path + [segment])
                section.members.append(("section", segment, child))
                section.names[segment] = child
                section = child
            elif isinstance(kind, Section):
                section = kind
            else:
                raise DataError(f"{entry['key']}: {'.'.join(entry['segments'][:depth + 1])} is a text, not a section")
        last = entry["segments"][-1]
        if last in section.names:
            raise DataError(f"{entry['key']}: the key is also a section")
        section.names[last] = entry
        section.members.append(("entry", last, entry))
    return root


def sections_post_order(section):
    for kind, _, member in section.members:
        if kind == "section":
            yield from sections_post_order(member)
    yield section


def cpp_string(text):
    """A QStringLiteral for `text`, in ASCII source with universal names."""
    out = []
    for ch in text:
        code = ord(ch)
        if ch == '"':
            out.append('\\"')
        elif ch == "\\":
            out.append("\\\\")
        elif ch == "\n":
            out.append("\\n")
        elif ch == "\t":
            out.append("\\t")
        elif ch == "?":
            out.append("\\?")  # never part of a trigraph-like sequence
        elif 0x20 <= code < 0x7F:
            out.append(ch)
        elif code < 0xA0:
            # Not allowed as a universal character name; close the literal so
            # that the hex escape cannot swallow the next character.
            out.append('\\x%x" "' % code)
        elif code <= 0xFFFF:
            out.append("\\u%04x" % code)
        else:
            out.append("\\U%08x" % code)
    return 'QStringLiteral("' + "".join(out) + '")'


def cpp_string_list(items):
    return "QStringList{" + ", ".join(cpp_string(i) for i in items) + "}"


def member_type(entry):
    kind = entry["kind"]
    if kind == "text":
        return "QString"
    if kind == "param":
        return f"code_editor::i18n::ParamText<{len(entry['params'])}>"
    if kind == "plural":
        return f"code_editor::i18n::PluralText<{len(entry['params']) - 1}>"
    return "code_editor::i18n::TextList"


def member_comment(entry):
    en = entry["texts"]["en"]
    if entry["kind"] == "plural":
        en = en["other"]
    elif entry["kind"] == "list":
        en = en[0] + (" ..." if len(entry["texts"]["en"]) > 1 else "")
    en = en.replace("\n", "\\n")
    if len(en) > 70:
        en = en[:67] + "..."
    params = ""
    if entry["kind"] in ("param", "plural"):
        params = "(" + ", ".join(entry["params"]) + ") "
    elif entry["kind"] == "list":
        params = "() list "
    return f"// {params}\"{en}\""


def emit_header(root, args, keys):
    ns = args.namespace
    lines = [
        f"// Generated from {args.package}'s text data by scripts/i18n/generate.py; do not edit.",
        "#pragma once",
        "",
        '#include "code_editor/i18n/runtime/language.h"',
        '#include "code_editor/i18n/runtime/texts.h"',
        "",
        "#include <QCoroTask>",
        "#include <QString>",
        "#include <QStringList>",
        "#include <QStringView>",
        "#include <QVariant>",
        "",
        "#include <array>",
        "#include <memory>",
        "#include <optional>",
        "",
        f"namespace {ns} {{",
        "",
        "// The languages of this table; same values and order in every package.",
        "enum class AppLocale { en, de, fr, it };",
        "",
        "// The language code (\"de\"); a value carries neither script nor country.",
        "QString languageCode(AppLocale locale);",
        "// \"AppLocale.de\".",
        "QString toString(AppLocale locale);",
        "",
        "using code_editor::i18n::NamedArgs;",
        "using code_editor::i18n::TextArg;",
        "using code_editor::i18n::TextValue;",
        "",
        "// Section types, one per dotted key prefix. The data is held per language",
        "// in one type per section (the English name), filled by the language's",
        "// root; a member whose name is a C++ keyword carries a trailing \"_\"",
        "// (base.buttons.delete is `delete_`), its key stays as it is.",
    ]
    for section in sections_post_order(root):
        if not section.path:
            continue
        lines.append(f"struct {section.type_name()} {{")
        for kind, name, member in section.members:
            if kind == "section":
                lines.append(f"    {member.type_name()} {member_name(name)};")
            else:
                lines.append(f"    {member_type(member)} {member_name(name)}; {member_comment(member)}")
        lines.append("};")
        lines.append("")
    lines += [
        "// The English root of the table. TranslationsDe, TranslationsFr and",
        "// TranslationsIt are the other languages' roots: the same members with",
        "// their language's texts. A table never changes once made; every",
        "// section is made with its root (a few hundred shared constant strings),",
        "// not on first use.",
        "class Translations {",
        "public:",
        "    Translations();",
        "    virtual ~Translations() = default;",
        "    Translations(const Translations &) = delete;",
        "    Translations &operator=(const Translations &) = delete;",
        "",
        "    AppLocale appLocale() const { return _locale; }",
        "",
    ]
    for kind, name, member in root.members:
        if kind == "section":
            lines.append(f"    {member.type_name()} {member_name(name, ROOT_RESERVED)};")
        else:
            lines.append(f"    {member_type(member)} {member_name(name, ROOT_RESERVED)}; {member_comment(member)}")
    lines += [
        "",
        "    // Lookup by key: the value of the first equal key in table order; a",
        "    // list item answers its own key (\"list.0\"); sections, whole lists and",
        "    // unknown keys give nothing. Keys are case-sensitive.",
        "    std::optional<TextValue> lookup(QStringView key) const;",
        "    std::optional<TextValue> operator[](QStringView key) const { return lookup(key); }",
        "    std::optional<TextValue> operator[](const char *utf8Key) const { return lookup(QString::fromUtf8(utf8Key)); }",
        "    // For keys typed only at run time: a key that is not a QString is a",
        "    // type error and throws std::invalid_argument (statically typed callers",
        "    // cannot make that mistake: operator[] takes only texts).",
        "    std::optional<TextValue> lookupVariant(const QVariant &key) const;",
        "",
        f"    // Every key of the table in table order ({len(keys)} keys).",
        "    static const QStringList &keys();",
        "",
        "protected:",
        "    struct NoTexts {};",
        "    Translations(AppLocale locale, NoTexts);",
        "",
        "private:",
        "    AppLocale _locale;",
        "};",
        "",
    ]
    for lang in LANGUAGES[1:]:
        lines += [
            f"class Translations{LANGUAGE_NAMES[lang]} final : public Translations {{",
            "public:",
            f"    Translations{LANGUAGE_NAMES[lang]}();",
            "};",
            "",
        ]
    lines += [
        "// A new root of the given language.",
        "std::unique_ptr<Translations> buildSync(AppLocale locale);",
        "",
        "// Matches locales to this table's languages (see code_editor::i18n::matchLocale).",
        "class AppLocaleUtils {",
        "public:",
        "    static AppLocaleUtils &instance();",
        "    AppLocale baseLocale() const { return AppLocale::en; }",
        "    const std::array<AppLocale, 4> &supportedLocales() const;",
        "    AppLocale match(const code_editor::i18n::LocaleCodes &locale) const;",
        "    AppLocale match(const QLocale &locale) const;",
        "",
        "private:",
        "    AppLocaleUtils() = default;",
        "};",
        "",
        "// This package's view of the one process-wide language, with the tables",
        "// of all four languages, built when the instance is first used and kept",
        "// until the process ends. User-interface thread only.",
        "class LocaleSettings {",
        "public:",
        "    static LocaleSettings &instance();",
        "",
        "    // English until a language has been set by any package.",
        "    AppLocale currentLocale() const;",
        "    const Translations &translations(AppLocale locale) const;",
        "",
        "    // Both change the language during the call; the task is already",
        "    // complete when returned. No view is told: callers rebuild.",
        "    QCoro::Task<void> setLocale(AppLocale locale);",
        "    QCoro::Task<AppLocale> useDeviceLocale();",
        "    void setLocaleSync(AppLocale locale);",
        "    // Reads QLocale::system() once and sets the matched language.",
        "    AppLocale useDeviceLocaleSync();",
        "",
        "private:",
        "    LocaleSettings();",
        "    std::array<std::unique_ptr<const Translations>, 4> _tables;",
        "};",
        "",
        "// The table of the current language.",
        "const Translations &t();",
        "",
        f"}} // namespace {ns}",
        "",
    ]
    return "\n".join(lines)


def fill_lines(section, lang, prefix):
    lines = []
    for kind, name, member in section.members:
        cname = member_name(name, ROOT_RESERVED if not section.path else ())
        target = prefix + cname
        if kind == "section":
            lines += fill_lines(member, lang, target + ".")
            continue
        entry = member
        text = entry["texts"][lang]
        if entry["kind"] == "text":
            lines.append(f"    {target} = {cpp_string(text)};")
        elif entry["kind"] == "param":
            lines.append(f"    {target} = {member_type(entry)}({cpp_string_list(entry['params'])}, {cpp_string(text)});")
        elif entry["kind"] == "plural":
            lines.append(
                f"    {target} = {member_type(entry)}(code_editor::i18n::Language::{lang}, "
                f"{cpp_string_list(entry['params'])}, {cpp_string(text['one'])}, {cpp_string(text['other'])});")
        else:
            lines.append(f"    {target} = code_editor::i18n::TextList({cpp_string_list(text)});")
    return lines


def lookup_lines(section, prefix):
    lines = []
    for kind, name, member in section.members:
        cname = member_name(name, ROOT_RESERVED if not section.path else ())
        target = prefix + cname
        if kind == "section":
            lines += lookup_lines(member, target + ".")
            continue
        key = member["key"]
        if member["kind"] == "list":
            for i in range(len(member["texts"]["en"])):
                lines.append(f"    if (key == QStringView(u\"{key}.{i}\")) return TextValue({target}.item({i}));")
        else:
            lines.append(f"    if (key == QStringView(u\"{key}\")) return TextValue({target});")
    return lines


def all_keys(entries):
    keys = []
    for entry in entries:
        if entry["kind"] == "list":
            keys += [f"{entry['key']}.{i}" for i in range(len(entry["texts"]["en"]))]
        else:
            keys.append(entry["key"])
    return keys


def emit_source(root, args, keys):
    ns = args.namespace
    lines = [
        f"// Generated from {args.package}'s text data by scripts/i18n/generate.py; do not edit.",
        f'#include "{args.include}"',
        "",
        "#include <stdexcept>",
        "",
        f"namespace {ns} {{",
        "",
        "namespace {",
        "",
    ]
    for lang in LANGUAGES:
        lines.append(f"void _fill{LANGUAGE_NAMES[lang]}(Translations &t)")
        lines.append("{")
        body = fill_lines(root, lang, "t.")
        lines += body if body else ["    (void)t;"]
        lines.append("}")
        lines.append("")
    lines += [
        "} // namespace",
        "",
        "QString languageCode(AppLocale locale)",
        "{",
        "    return code_editor::i18n::languageCode(static_cast<code_editor::i18n::Language>(locale));",
        "}",
        "",
        "QString toString(AppLocale locale)",
        "{",
        "    return QStringLiteral(\"AppLocale.\") + languageCode(locale);",
        "}",
        "",
        "Translations::Translations() : _locale(AppLocale::en)",
        "{",
        "    _fillEn(*this);",
        "}",
        "",
        "Translations::Translations(AppLocale locale, NoTexts) : _locale(locale) {}",
        "",
    ]
    for lang in LANGUAGES[1:]:
        name = LANGUAGE_NAMES[lang]
        lines += [
            f"Translations{name}::Translations{name}() : Translations(AppLocale::{lang}, NoTexts{{}})",
            "{",
            f"    _fill{name}(*this);",
            "}",
            "",
        ]
    lines += [
        "std::optional<TextValue> Translations::lookup(QStringView key) const",
        "{",
    ]
    lines += lookup_lines(root, "")
    lines += [
        "    (void)key;",
        "    return std::nullopt;",
        "}",
        "",
        "std::optional<TextValue> Translations::lookupVariant(const QVariant &key) const",
        "{",
        "    if (key.metaType() != QMetaType::fromType<QString>())",
        "        throw std::invalid_argument(\"a text key must be a string\");",
        "    return lookup(key.toString());",
        "}",
        "",
        "const QStringList &Translations::keys()",
        "{",
        "    static const QStringList all{",
    ]
    lines += [f"        QStringLiteral(\"{k}\")," for k in keys]
    lines += [
        "    };",
        "    return all;",
        "}",
        "",
        "std::unique_ptr<Translations> buildSync(AppLocale locale)",
        "{",
        "    switch (locale) {",
        "    case AppLocale::de: return std::make_unique<TranslationsDe>();",
        "    case AppLocale::fr: return std::make_unique<TranslationsFr>();",
        "    case AppLocale::it: return std::make_unique<TranslationsIt>();",
        "    case AppLocale::en: break;",
        "    }",
        "    return std::make_unique<Translations>();",
        "}",
        "",
        "AppLocaleUtils &AppLocaleUtils::instance()",
        "{",
        "    static AppLocaleUtils utils;",
        "    return utils;",
        "}",
        "",
        "const std::array<AppLocale, 4> &AppLocaleUtils::supportedLocales() const",
        "{",
        "    static const std::array<AppLocale, 4> all{AppLocale::en, AppLocale::de, AppLocale::fr, AppLocale::it};",
        "    return all;",
        "}",
        "",
        "AppLocale AppLocaleUtils::match(const code_editor::i18n::LocaleCodes &locale) const",
        "{",
        "    return static_cast<AppLocale>(code_editor::i18n::matchLocale(locale));",
        "}",
        "",
        "AppLocale AppLocaleUtils::match(const QLocale &locale) const",
        "{",
        "    return match(code_editor::i18n::localeCodes(locale));",
        "}",
        "",
        "LocaleSettings &LocaleSettings::instance()",
        "{",
        "    static LocaleSettings settings;",
        "    return settings;",
        "}",
        "",
        "LocaleSettings::LocaleSettings()",
        "{",
        "    for (AppLocale locale : AppLocaleUtils::instance().supportedLocales())",
        "        _tables[static_cast<std::size_t>(locale)] = buildSync(locale);",
        "}",
        "",
        "AppLocale LocaleSettings::currentLocale() const",
        "{",
        "    // Every package's AppLocale has the runtime's values, so the shared",
        "    // value converts directly; matching it again would give the same.",
        "    return static_cast<AppLocale>(code_editor::i18n::ProcessLanguage::current());",
        "}",
        "",
        "const Translations &LocaleSettings::translations(AppLocale locale) const",
        "{",
        "    const auto index = static_cast<std::size_t>(locale);",
        "    if (index < _tables.size() && _tables[index])",
        "        return *_tables[index];",
        "    return *_tables[static_cast<std::size_t>(AppLocale::en)];",
        "}",
        "",
        "void LocaleSettings::setLocaleSync(AppLocale locale)",
        "{",
        "    code_editor::i18n::ProcessLanguage::set(static_cast<code_editor::i18n::Language>(locale));",
        "}",
        "",
        "AppLocale LocaleSettings::useDeviceLocaleSync()",
        "{",
        "    const AppLocale locale = AppLocaleUtils::instance().match(code_editor::i18n::ProcessLanguage::deviceLocale());",
        "    setLocaleSync(locale);",
        "    return locale;",
        "}",
        "",
        "namespace {",
        "",
        "QCoro::Task<void> _done()",
        "{",
        "    co_return;",
        "}",
        "",
        "QCoro::Task<AppLocale> _doneWith(AppLocale locale)",
        "{",
        "    co_return locale;",
        "}",
        "",
        "} // namespace",
        "",
        "// The change happens here, before the task is made, so it takes effect",
        "// during the call whatever the task's start policy.",
        "QCoro::Task<void> LocaleSettings::setLocale(AppLocale locale)",
        "{",
        "    setLocaleSync(locale);",
        "    return _done();",
        "}",
        "",
        "QCoro::Task<AppLocale> LocaleSettings::useDeviceLocale()",
        "{",
        "    return _doneWith(useDeviceLocaleSync());",
        "}",
        "",
        "const Translations &t()",
        "{",
        "    LocaleSettings &settings = LocaleSettings::instance();",
        "    return settings.translations(settings.currentLocale());",
        "}",
        "",
        f"}} // namespace {ns}",
        "",
    ]
    return "\n".join(lines)


def write(path, text):
    # Always written: the build tool compares times, and an output older than
    # its inputs would be generated again on every build.
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--package", required=True)
    parser.add_argument("--namespace", required=True)
    parser.add_argument("--include", required=True, help="include path of the generated header")
    parser.add_argument("--header", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--define", action="append", default=[], metavar="NAME=VALUE")
    parser.add_argument("files", nargs="+")
    args = parser.parse_args(argv)
    defines = {}
    for item in args.define:
        name, sep, value = item.partition("=")
        if not sep:
            parser.error(f"--define needs NAME=VALUE: {item}")
        defines[name] = value
    try:
        entries = load(args.files, defines)
        root = build_tree(entries)
        type_names = {}
        for section in sections_post_order(root):
            other = type_names.setdefault(section.type_name(), section.path)
            if other != section.path:
                raise DataError(f"{'.'.join(section.path)}: section type name clashes with {'.'.join(other)}")
        keys = all_keys(entries)
    except DataError as e:
        print(f"i18n ({args.package}): error: {e}", file=sys.stderr)
        return 1
    write(args.header, emit_header(root, args, keys))
    write(args.source, emit_source(root, args, keys))
    return 0


if __name__ == "__main__":
    sys.exit(main())
