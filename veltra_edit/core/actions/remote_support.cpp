#include "veltra_edit/core/actions/remote_support.h"

#include <QCoroProcess>
#include <QCoroSignal>
#include <QCoroTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <memory>
#include <stdexcept>

namespace veltra_edit {

QString remoteSupportTool(const QString &programFolder) {
    return QDir(programFolder).absoluteFilePath(QStringLiteral("veltraedit_quicksupport.exe"));
}

QCoro::Task<void> startRemoteSupport(QString programFolder) {
    const QString tool = remoteSupportTool(programFolder);
    if (!QFileInfo::exists(tool)) throw std::runtime_error(("QuickSupport tool not found: " + tool).toStdString());
    auto process = std::make_unique<QProcess>();
    // Its output is of no use here and must not fill a pipe.
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->setProgram(tool);
    process->start();
    // Until it has started or failed to: waiting for the start alone would
    // wait its whole time-out for a program that cannot start.
    // Polled: stateChanged carries Qt's private-signal tag, which awaiting
    // it binds to a null reference.
    while (process.get()->state() == QProcess::Starting) {
        auto pause = QCoro::sleepFor(std::chrono::milliseconds(5));
        co_await std::move(pause);
    }
    const bool ok = process.get()->error() != QProcess::FailedToStart;
    if (!ok) throw std::runtime_error(process->errorString().toStdString());
    if (process->state() != QProcess::NotRunning) {
        auto finished = qCoro(process.get(), &QProcess::finished);
        co_await std::move(finished);
    }
}

}  // namespace veltra_edit
