#pragma once

// Pieces the direct-communication dialogs share.

#include "veltraui/dialogs/dialogs.h"

#include <QComboBox>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace veltra_edit::directcomm {

// A labelled row with a 250-pixel combo box; no index shows no selection.
// onIndex is called with the chosen entry's index.
QWidget *comboRow(const QString &title, const QStringList &texts, std::optional<int> selected,
                  std::function<void(int)> onIndex, const QString &objectName);

// The error bar of a failed dialog.
QWidget *errorBar(const QString &text);

// A progress ring, above a line of text when one is given.
QWidget *progressBlock(std::optional<QString> text);

// Empties a layout; the widgets go later, as one of them may be running
// the signal that led here.
void clearLayout(class QLayout *layout);

// Runs a model's coroutine with the model kept alive until it ends.
template <class M>
void runKeepingModel(std::shared_ptr<M> model, std::function<QCoro::Task<void>(M &)> operation, const char *what) {
    auto run = [](std::shared_ptr<M> m, std::function<QCoro::Task<void>(M &)> op) -> QCoro::Task<void> {
        auto task = op(*m);
        co_await std::move(task);
    };
    veltraui::runDetached(run(std::move(model), std::move(operation)), what);
}

}  // namespace veltra_edit::directcomm
