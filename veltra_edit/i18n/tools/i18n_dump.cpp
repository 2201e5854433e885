// Prints texts of any package's table, so that a reviewer can check them:
//   i18n_dump PACKAGE LANG KEY [name=value ...]   one text, with its arguments
//   i18n_dump PACKAGE LANG --all                  the whole table, key<TAB>text
// PACKAGE is veltra_edit, veltraui, compare, code_editor or hexviewer; LANG is
// en, de, fr or it. In --all, a parameterised text shows its placeholders, a
// plural text gives two lines, KEY#one and KEY#other, and line breaks and tabs
// inside a text are written as \n and \t. Exit code 0 on success, 1 for an
// unknown key or wrong arguments of a text, 2 for a bad argument of the
// tool (an unknown package or language, an assignment that is not
// name=value).

#include "code_editor/i18n/strings.g.h"
#include "compare/i18n/strings.g.h"
#include "hexviewer/i18n/strings.g.h"
#include "veltra_edit/i18n/strings.g.h"
#include "veltraui/i18n/strings.g.h"

#include "cli/tool_cli.h"

#include <QCommandLineParser>
#include <QCoreApplication>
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
int _dumpOne(const QCommandLineParser &parser, const Table &table, const QString &key, const QStringList &assignments)
{
    const std::optional<TextValue> value = table.lookup(key);
    if (!value) {
        return cli::failure(QStringLiteral("no text for key \"%1\"").arg(key));
    }
    NamedArgs args;
    for (const QString &assignment : assignments) {
        const qsizetype eq = assignment.indexOf(u'=');
        if (eq <= 0)
            return cli::usageError(parser, QStringLiteral("an argument is name=value, not \"%1\"").arg(assignment));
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
int _run(const QCommandLineParser &parser, bool all, const Table &table, const QStringList &rest)
{
    if (all) {
        if (!rest.isEmpty())
            return cli::usageError(parser, QStringLiteral("--all takes no key, not \"%1\"").arg(rest.front()));
        return _dumpAll(table);
    }
    if (rest.isEmpty())
        return cli::usageError(parser, QStringLiteral("missing KEY (or --all)"));
    return _dumpOne(parser, table, rest.front(), rest.mid(1));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Prints one text of a package's table, with its arguments, or the whole table (key<TAB>text)."));
    const QCommandLineOption all(QStringLiteral("all"), QStringLiteral("Print the whole table."));
    parser.addOption(all);
    parser.addPositionalArgument(QStringLiteral("package"),
                                 QStringLiteral("veltra_edit, veltraui, compare, code_editor or hexviewer."));
    parser.addPositionalArgument(QStringLiteral("lang"), QStringLiteral("en, de, fr or it."));
    parser.addPositionalArgument(QStringLiteral("key"), QStringLiteral("The text to print, with its arguments."),
                                 QStringLiteral("[KEY [name=value ...]]"));
    if (const auto rc = cli::parse(parser, app.arguments(), {2, -1}))
        return *rc;
    const QStringList args = parser.positionalArguments();
    const QString package = args[0];
    const QString lang = args[1];
    const QStringList languages{QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("fr"), QStringLiteral("it")};
    const qsizetype index = languages.indexOf(lang);
    if (index < 0)
        return cli::usageError(parser, QStringLiteral("unknown language \"%1\"").arg(lang));
    // One process-wide language: setting it once serves every package.
    veltra_edit::i18n::LocaleSettings::instance().setLocaleSync(static_cast<veltra_edit::i18n::AppLocale>(index));
    const QStringList rest = args.mid(2);
    const bool dumpAll = parser.isSet(all);
    if (package == u"veltra_edit")
        return _run(parser, dumpAll, veltra_edit::i18n::t(), rest);
    if (package == u"veltraui")
        return _run(parser, dumpAll, veltraui::i18n::t(), rest);
    if (package == u"compare")
        return _run(parser, dumpAll, compare::i18n::t(), rest);
    if (package == u"code_editor")
        return _run(parser, dumpAll, code_editor::i18n::t(), rest);
    if (package == u"hexviewer")
        return _run(parser, dumpAll, hexviewer::i18n::t(), rest);
    return cli::usageError(parser, QStringLiteral("unknown package \"%1\"").arg(package));
}
