// template_run FILE [--components DIR] [name[:type]=value ...]
//
// Evaluates a template and prints its result lines, or the error on stderr
// with exit code 1. FILE is either a stored template (.veltratl, whose
// variables are filled from the arguments) or plain template code. With
// --components the component templates of that folder can be included.
// type is text (the default), int, double or bool.

#include "templating/template_evaluator.h"
#include "templating/template_manager.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QFile>
#include <QTextStream>

#include <cstdio>

using namespace templating;

namespace {

int usage() {
    std::fprintf(stderr, "usage: template_run FILE [--components DIR] [name[:type]=value ...]\n");
    return 2;
}

QCoro::Task<int> run(QStringList args) {
    QTextStream out(stdout), err(stderr);
    const QString file = args.takeFirst();
    QString componentsDir;
    std::vector<std::pair<QString, QString>> assignments;
    std::vector<Variable> extra;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--components") && i + 1 < args.size()) {
            componentsDir = args[++i];
            continue;
        }
        const qsizetype eq = args[i].indexOf(QLatin1Char('='));
        if (eq <= 0) co_return usage();
        QString name = args[i].left(eq);
        const QString value = args[i].mid(eq + 1);
        Variable v;
        v.type = VariableType::text;
        if (const qsizetype colon = name.indexOf(QLatin1Char(':')); colon > 0) {
            const QString type = name.mid(colon + 1);
            name.truncate(colon);
            if (type == QLatin1String("int")) v.type = VariableType::int_;
            else if (type == QLatin1String("double")) v.type = VariableType::double_;
            else if (type == QLatin1String("bool")) v.type = VariableType::bool_;
            else if (type != QLatin1String("text")) co_return usage();
        }
        v.name = name;
        v.value = value;
        extra.push_back(v);
    }
    try {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly)) {
            err << "cannot read " << file << ": " << f.errorString() << Qt::endl;
            co_return 1;
        }
        const QByteArray bytes = f.readAll();
        QStringList code;
        std::vector<Variable> variables;
        if (file.endsWith(QLatin1String(".veltratl"))) {
            const Template t = Template::fromJson(file, Json::parse(bytes.constBegin(), bytes.constEnd()));
            code = t.code().split(QLatin1Char('\n'));
            variables = t.variables();
        } else {
            code = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
        }
        for (const Variable &v : extra) {
            auto it = std::find_if(variables.begin(), variables.end(), [&](const Variable &o) { return o.name == v.name; });
            if (it != variables.end()) it->value = v.value;
            else variables.push_back(v);
        }
        std::vector<Template> components;
        if (!componentsDir.isEmpty()) {
            TemplateManager manager(componentsDir);
            co_await manager.load();
            for (const auto &e : manager.loadErrors()) err << "skipped " << e.file << ": " << e.message << Qt::endl;
            components = manager.components();
        }
        TemplateEvaluator evaluator(components, code, file, variables);
        const TemplateResult result = co_await evaluator.compute();
        for (const QString &line : result.lines) out << line << '\n';
        out.flush();
        co_return 0;
    } catch (const templating::jinja::TemplateError &e) {
        err << e.describe() << Qt::endl;
    } catch (const AbortException &e) {
        err << e.text() << Qt::endl;
    } catch (const std::exception &e) {
        err << QString::fromUtf8(e.what()) << Qt::endl;
    }
    co_return 1;
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) return usage();
    // A tool, not the editor: waiting on its own event loop is fine here.
    return QCoro::waitFor(run(args));
}
