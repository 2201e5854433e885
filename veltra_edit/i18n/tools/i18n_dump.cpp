// Prints texts of any package's table, so that a reviewer can check them:
//   i18n_dump PACKAGE LANG KEY [name=value ...]   one text, with its arguments
//   i18n_dump PACKAGE LANG --all                  the whole table, key<TAB>text
// PACKAGE is veltra_edit, veltraui, compare, code_editor or hexviewer; LANG is
// en, de, fr or it. In --all, a parameterised text shows its placeholders, a
// plural text gives two lines, KEY#one and KEY#other, and line breaks and tabs
// inside a text are written as \n and \t. Exit code 0 on success, 1 for an
// unknown key or wrong arguments of a text, 2 for a usage error.

#include "code_editor/i18n/strings.g.h"
#include "compare/i18n/strings.g.h"
#include "hexviewer/i18n/strings.g.h"
#include "veltra_edit/i18n/strings.g.h"
#include "veltraui/i18n/strings.g.h"

#include <QString>
#include <QStringList>

#include <cstdio>
#include <optional>

namespace {

using code_editor::i18n::NamedArgs;
using code_editor::i18n::TextArg;
using code_editor::i18n::TextValue;

void _print(FILE *out, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), out);
    std::fputc('\n', out);
}

QString _escaped(QString text)
{
    text.replace(u'\\', QStringLiteral("\\\\"));
    text.replace(u'\n', QStringLiteral("\\n"));
    text.replace(u'\t', QStringLiteral("\\t"));
    return text;
}

int _usage()
{
    _print(stderr, QStringLiteral(
        "usage: i18n_dump PACKAGE LANG KEY [name=value ...]\n"
        "       i18n_dump PACKAGE LANG --all\n"
        "PACKAGE: veltra_edit, veltraui, compare, code_editor, hexviewer; LANG: en, de, fr, it"));
    return 2;
}

template <class Table>
int _dumpAll(const Table &table)
{
    for (const QString &key : Table::keys()) {
        const std::optional<TextValue> value = table.lookup(key);
        if (!value)
            continue;
        if (const auto *param = value->paramText()) {
            _print(stdout, key + u'\t' + _escaped(param->pattern()));
        } else if (const auto *plural = value->pluralText()) {
            _print(stdout, key + QStringLiteral("#one\t") + _escaped(plural->one()));
            _print(stdout, key + QStringLiteral("#other\t") + _escaped(plural->other()));
        } else {
            _print(stdout, key + u'\t' + _escaped(value->text()));
        }
    }
    return 0;
}

template <class Table>
int _dumpOne(const Table &table, const QString &key, const QStringList &assignments)
{
    const std::optional<TextValue> value = table.lookup(key);
    if (!value) {
        _print(stderr, QStringLiteral("i18n_dump: no text for key \"%1\"").arg(key));
        return 1;
    }
    NamedArgs args;
    for (const QString &assignment : assignments) {
        const qsizetype eq = assignment.indexOf(u'=');
        if (eq <= 0) {
            _print(stderr, QStringLiteral("i18n_dump: an argument is name=value, not \"%1\"").arg(assignment));
            return 2;
        }
        const QString name = assignment.left(eq);
        const QString text = assignment.mid(eq + 1);
        bool isInteger = false;
        const qlonglong integer = text.toLongLong(&isInteger);
        // The count of a plural must be an integer; any other argument is
        // inserted exactly as typed.
        if (name == u"n" && value->pluralText() && isInteger)
            args[name] = TextArg(static_cast<std::int64_t>(integer));
        else
            args[name] = TextArg(text);
    }
    const std::optional<QString> text = (*value)(args);
    if (!text) {
        const QStringList names = value->parameterNames();
        _print(stderr, names.isEmpty()
                           ? QStringLiteral("i18n_dump: \"%1\" takes no arguments").arg(key)
                           : QStringLiteral("i18n_dump: \"%1\" needs exactly %2%3")
                                 .arg(key, names.join(QStringLiteral("=..., ")), QStringLiteral("=...")));
        return 1;
    }
    _print(stdout, *text);
    return 0;
}

template <class Table>
int _run(const Table &table, const QStringList &rest)
{
    if (rest.size() == 1 && rest.front() == u"--all")
        return _dumpAll(table);
    if (rest.isEmpty() || rest.front().startsWith(u"--"))
        return _usage();
    return _dumpOne(table, rest.front(), rest.mid(1));
}

} // namespace

int main(int argc, char **argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    if (args.size() < 3)
        return _usage();
    const QString package = args[0];
    const QString lang = args[1];
    const QStringList languages{QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("fr"), QStringLiteral("it")};
    const qsizetype index = languages.indexOf(lang);
    if (index < 0)
        return _usage();
    // One process-wide language: setting it once serves every package.
    veltra_edit::i18n::LocaleSettings::instance().setLocaleSync(static_cast<veltra_edit::i18n::AppLocale>(index));
    const QStringList rest = args.mid(2);
    if (package == u"veltra_edit")
        return _run(veltra_edit::i18n::t(), rest);
    if (package == u"veltraui")
        return _run(veltraui::i18n::t(), rest);
    if (package == u"compare")
        return _run(compare::i18n::t(), rest);
    if (package == u"code_editor")
        return _run(code_editor::i18n::t(), rest);
    if (package == u"hexviewer")
        return _run(hexviewer::i18n::t(), rest);
    return _usage();
}
