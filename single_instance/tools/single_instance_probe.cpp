// Takes the single-instance guard like the editor does and reports on stdout:
// "first" (then prints every hand-over as one JSON line, and ends on the
// hand-over ["quit"]), "handed" or "alone". Exit code 0, except 3 for alone.
// Usage: single_instance_probe <instance id> [arguments to hand over...]
#include "single_instance/single_instance.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>

#include <cstdio>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) return 2;
    const QString id = args.takeFirst();
    auto result = single_instance::SingleInstance::ensureSingleInstance(args, id, [](const QStringList &received) {
        const QByteArray line = QJsonDocument(QJsonArray::fromStringList(received)).toJson(QJsonDocument::Compact);
        std::printf("%s\n", line.constData());
        std::fflush(stdout);
        if (received == QStringList{QStringLiteral("quit")}) QCoreApplication::quit();
    });
    switch (result.outcome) {
    case single_instance::SingleInstance::Outcome::first:
        std::printf("first\n");
        std::fflush(stdout);
        return app.exec();
    case single_instance::SingleInstance::Outcome::handedOver:
        std::printf("handed\n");
        return 0;
    case single_instance::SingleInstance::Outcome::alone:
        std::printf("alone\n");
        return 3;
    }
    return 1;
}
