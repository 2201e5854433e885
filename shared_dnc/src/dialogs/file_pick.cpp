#include "shared_dnc/src/dialogs/file_pick.h"

#include <QCoroFuture>
#include <QFileDialog>
#include <QFutureInterface>
#include <QPointer>

#include <memory>

namespace shared_dnc {

QCoro::Task<QStringList> pickExistingFiles(QString filter)
{
    QPointer<QFileDialog> dialog = new QFileDialog(nullptr, QString(), QString(), filter);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    // The choice is taken while the dialog still exists: one that deletes
    // itself on close is gone when this resumes. Its end is awaited as a
    // future, because a coroutine awaiting its finished signal was never
    // resumed; a dialog destroyed without finishing counts as cancelled.
    auto chosen = std::make_shared<QStringList>();
    QObject::connect(dialog.data(), &QFileDialog::filesSelected, dialog.data(), [chosen](const QStringList &files) { *chosen = files; });
    auto ended = std::make_shared<QFutureInterface<int>>();
    ended->reportStarted();
    auto finish = [ended](int result) {
        if (ended->isFinished())
            return;
        ended->reportResult(result);
        ended->reportFinished();
    };
    QObject::connect(dialog.data(), &QDialog::finished, dialog.data(), finish);
    QObject::connect(dialog.data(), &QObject::destroyed, [finish] { finish(QDialog::Rejected); });
    QFuture<int> future = ended->future();
    dialog->open();
    co_await future;
    if (future.result() != QDialog::Accepted)
        co_return QStringList();
    co_return *chosen;
}

}  // namespace shared_dnc
