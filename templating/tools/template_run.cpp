// template_run FILE [--components DIR] [name[:type]=value ...]
//
// Evaluates a template and prints its result lines, or the error on stderr
// with exit code 1 (2 for a bad argument). FILE is either a stored template
// (.veltratl, whose variables are filled from the arguments) or plain
// template code. With --components the component templates of that folder
// can be included. type is text (the default), int, double or bool.

#include "templating/template_evaluator.h"
#include "templating/template_manager.h"
#include "json_readers/bounded_json.h"

#include "cli/tool_cli.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCoroTask>
#include <QFile>
#include <QTextStream>

using namespace templating;

namespace {

// A variable given as name[:type]=value; nothing for a malformed one.
std::optional<Variable> parseAssignment(const QString &text) {
    // The first '=' splits the argument, so a value may hold more of them: a=b=c gives the name a
    // and the value b=c. The test turns away both a missing '=' (-1) and an empty name (0).
    const qsizetype eq = text.indexOf(QLatin1Char('='));
    if (eq <= 0) return std::nullopt;
    QString name = text.left(eq);
    Variable v;
    v.type = VariableType::text;
    // The name was already cut at the '=', so a colon inside the value is never taken for a type:
    // t=10:30 stays text, while n:int=5 gives the name n and the type int. An empty or unknown
    // type makes the whole argument malformed.
    if (const qsizetype colon = name.indexOf(QLatin1Char(':')); colon > 0) {
        const QString type = name.mid(colon + 1);
        name.truncate(colon);
        if (type == QLatin1String("int")) v.type = VariableType::int_;
        else if (type == QLatin1String("double")) v.type = VariableType::double_;
        else if (type == QLatin1String("bool")) v.type = VariableType::bool_;
        else if (type != QLatin1String("text")) return std::nullopt;
    }
    v.name = name;
    // The value stays the raw text whatever the type; nothing here checks that an int value is a
    // number. A bare name= gives an empty value.
    v.value = text.mid(eq + 1);
    return v;
}

// The parameters are taken by value because they must live in the coroutine's frame: main's
// temporaries are not to be relied on across a suspension.
QCoro::Task<int> run(QString file, QString componentsDir, std::vector<Variable> extra) {
    QTextStream out(stdout), err(stderr);
    try {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            co_return cli::failure(QStringLiteral("cannot read %1: %2").arg(file, f.errorString()));
        const QByteArray bytes = f.readAll();
        QStringList code;
        std::vector<Variable> variables;
        // The ending decides how the file is read, with case: a name in .VELTRATL counts as plain
        // code and brings no stored variables.
        if (file.endsWith(QLatin1String(".veltratl"))) {
            const Template t = Template::fromJson(file, json_readers::parseBoundedJson(bytes));
            code = t.code().split(QLatin1Char('\n'));
            variables = t.variables();
        } else {
            // The split keeps empty parts, so an empty file gives one empty line and a final line
            // break gives an empty last line.
            code = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
        }
        // An assignment for a known name replaces only the value and leaves the type as it was, so
        // x=3 on a stored int variable keeps it an int. An unknown name is added with the type
        // from the argument. A name given twice finds its own first entry here, so the last value
        // wins.
        for (const Variable &v : extra) {
            auto it = std::find_if(variables.begin(), variables.end(), [&](const Variable &o) { return o.name == v.name; });
            if (it != variables.end()) it->value = v.value;
            else variables.push_back(v);
        }
        // Declared outside the block so that the list is still there for the evaluator after the
        // manager is gone; without a folder it stays empty.
        std::vector<Template> components;
        if (!componentsDir.isEmpty()) {
            TemplateManager manager(componentsDir);
            co_await manager.load();
            // A component that cannot be loaded is reported but does not end the run.
            for (const auto &e : manager.loadErrors()) err << "skipped " << e.file << ": " << e.message << Qt::endl;
            components = manager.components();
        }
        TemplateEvaluator evaluator(components, code, file, variables);
        const TemplateResult result = co_await evaluator.compute();
        for (const QString &line : result.lines) out << line << '\n';
        // The stream buffers its text, so a failed write may show only after the flush; the status
        // is therefore read after it and not in the loop above.
        out.flush();
        if (out.status() != QTextStream::Ok || !cli::outputComplete())
            co_return cli::failure(QStringLiteral("cannot write the result"));
        co_return 0;
    } catch (const templating::jinja::TemplateError &e) {
        err << e.describe() << Qt::endl;
    } catch (const AbortException &e) {
        err << e.text() << Qt::endl;
    } catch (const std::exception &e) {
        err << QString::fromUtf8(e.what()) << Qt::endl;
    }
    // Reached only from the handlers above, since each path through the try block returns by
    // itself.
    co_return 1;
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Evaluates a template and prints its result lines.\n"
        "FILE is a stored template (.veltratl, whose variables the assignments fill) or plain template code;\n"
        "an assignment is name[:type]=value with type text (the default), int, double or bool."));
    const QCommandLineOption components(QStringLiteral("components"),
                                        QStringLiteral("Folder of the component templates that can be included."),
                                        QStringLiteral("dir"));
    parser.addOption(components);
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("The template to evaluate."));
    parser.addPositionalArgument(QStringLiteral("assignments"), QStringLiteral("Values of variables."),
                                 QStringLiteral("[name[:type]=value ...]"));
    // takeFirst below needs at least one argument and has no check of its own, so the lower bound
    // of 1 given here must stay.
    if (const auto rc = cli::parse(parser, app.arguments(), {1, -1})) return *rc;
    QStringList args = parser.positionalArguments();
    const QString file = args.takeFirst();
    std::vector<Variable> extra;
    for (const QString &arg : args) {
        const std::optional<Variable> v = parseAssignment(arg);
        // The first malformed argument ends the program before the template file is opened.
        if (!v) return cli::usageError(parser, QStringLiteral("an assignment is name[:type]=value, not '%1'").arg(arg));
        extra.push_back(*v);
    }
    // A tool, not the editor: waiting on its own event loop is fine here.
    return QCoro::waitFor(run(file, parser.value(components), std::move(extra)));
}
