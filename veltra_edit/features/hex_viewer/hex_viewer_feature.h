#pragma once

// HexViewerFeature: brings the hex viewer into the program in two ways.
// Files with a hexadecimal-data or program extension (.hex, .bin, .exe,
// .dll, in any case) open straight in a hex tab that reads the file itself;
// the Tools-menu entry "Hex viewer" shows the active single-pane editor's
// document as bytes in place of its editor, until the view's close button
// gives the editor back. From that view "Reload file" opens the file as it
// is on disk in a hex tab of its own.
//
// Threading: UI thread.

#include "veltra_edit/core/tabs/editor_tab.h"
#include "veltra_edit/features/feature/feature.h"

#include <QString>

#include <functional>

namespace veltra_edit {

// The hex view as an editor tab's companion. It keeps no state: the view is
// built from the tab's active pane each time the tab rebuilds its body.
class HexViewerExtraController : public EditorTabExtraController {
public:
    // What the view's buttons do: give the editor back, open the file from disk.
    HexViewerExtraController(std::function<void(EditorTab &)> close, std::function<void(EditorTab &)> reload)
        : _close(std::move(close)), _reload(std::move(reload)) {}
    QWidget *build(QWidget *editor, EditorTab &tab) override;

private:
    std::function<void(EditorTab &)> _close;
    std::function<void(EditorTab &)> _reload;
};

class HexViewerFeature : public Feature {
public:
    struct Hooks {
        std::function<EditorTab *()> activeTab;
        // Opens a tab (an open one of the same id is selected instead).
        std::function<QCoro::Task<veltraui::ATab *>(veltraui::ATab *)> openTab;
        std::function<void(QString)> errorToast;
        std::function<void(QString)> warningToast;
    };
    HexViewerFeature();
    explicit HexViewerFeature(Hooks hooks);

    QCoro::Task<std::optional<OnOpenResult>> onOpen(QString path) override;
    MenuList menuTools() const override;

    // An active editor tab of exactly one pane without a companion view.
    bool enabled() const;
    // Shows the active editor's document as bytes (when enabled).
    void hexViewer();
    // The pane's file as it is on disk, in a hex tab; refused with a toast
    // for a document without a file or with unsaved changes.
    QCoro::Task<void> openFromDisk(EditorTab &tab);

    // Whether a path's extension, in lower case, is a hexadecimal-data one.
    static bool isHexPath(const QString &path);
    // The hex tab reading the file at `path`.
    static veltraui::ATab *makeFileTab(const QString &path);

private:
    Hooks _hooks;
};

}  // namespace veltra_edit
