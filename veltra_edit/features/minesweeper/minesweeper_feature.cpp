/*
 * Answers a request to open a file by matching its last path component against the trigger name
 * and, on a match, supplying a tab with a MinesweeperPage in it.
 */
#include "veltra_edit/features/minesweeper/minesweeper_feature.h"

#include "veltra_edit/features/minesweeper/minesweeper_page.h"
#include "veltraui/icons/icons.h"
#include "veltraui/tabs/tab.h"
#include "veltraui/theme/theme.h"

namespace veltra_edit::minesweeper {

bool isTriggerFile(const QString &path, const QString &name) {
    // lastIndexOf gives -1 for a missing separator, so a bare name has cut -1 and is compared from
    // index 0.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1) == name;
}

QCoro::Task<std::optional<OnOpenResult>> MinesweeperFeature::onOpen(QString path) {
    if (!isTriggerFile(path, QString::fromLatin1(triggerFileName))) co_return std::nullopt;
    veltraui::WidgetTab<>::Options options;
    options.icon = veltraui::glyphIcon(0xE7FC, veltraui::theme().textPrimary, 16);
    auto *tab = new veltraui::WidgetTab<>(new MinesweeperPage, QStringLiteral("app-easter-minesweeper"),
                                          QStringLiteral("Minesweeper"), options);
    co_return OnOpenResult{tab, true};
}

}  // namespace veltra_edit::minesweeper
