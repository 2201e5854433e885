#pragma once

// The compare dialog: the user picks each side of a comparison among the
// open editor tabs or as a file on disk through the caller's picker. The
// rules (what a side designates, when Compare is allowed) live in
// CompareDialogState so that they run headless; the dialog only shows them.

#include "veltraui/dialogs/dialogs.h"
#include "veltraui/tabs/tab.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace compare {

// The answer: a side chosen among the tabs carries its tab and the tab's
// path (none for a tab without path); a side chosen as a file carries no
// tab and the path.
struct CompareFiles {
    QPointer<veltraui::ATab> leftTab;
    std::optional<QString> leftPath;
    QPointer<veltraui::ATab> rightTab;
    std::optional<QString> rightPath;
};

using BrowseFunction = std::function<QCoro::Task<std::optional<QString>>()>;

struct CompareSide {
    bool fileMode = false;
    QString pathInput;
    QPointer<veltraui::ATab> tab;
};

class CompareDialogState {
public:
    CompareDialogState(std::optional<QString> initialPath, std::vector<veltraui::ATab *> tabs);

    bool canSelect() const { return !_tabs.empty(); }
    const std::vector<veltraui::ATab *> &tabs() const { return _tabs; }
    CompareSide &side(bool left) { return left ? _left : _right; }
    const CompareSide &side(bool left) const { return left ? _left : _right; }

    // Whether the side designates one of the tabs, a file, or nothing.
    bool designatesTab(bool left) const;
    bool designatesFile(bool left) const;
    // The side's path: its tab's (none for a tab without path), else the
    // path input when not empty.
    std::optional<QString> filePath(bool left) const;
    bool canCompare() const;
    // The answer when canCompare holds.
    std::optional<CompareFiles> answer() const;

private:
    std::vector<veltraui::ATab *> _tabs;
    CompareSide _left;
    CompareSide _right;
};

// Dismissible by a click beside it; completes with the answer when the user
// confirms with Compare, none otherwise.
QCoro::Task<std::optional<CompareFiles>> showCompareDialog(std::optional<QString> initialPath, BrowseFunction browse,
                                                           std::vector<veltraui::ATab *> tabs);

}  // namespace compare
