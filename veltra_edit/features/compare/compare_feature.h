#pragma once

// The application's file comparison: a File-menu group and a new-file entry
// that open the compare dialog, and openFilesToCompare for the command
// line's compare verb and the macros. Each comparison opens a compare tab
// behind a loading tab while both files are read on the worker pool.
//
// A side that cannot be read (the file system's error, a file too large or
// not text) fails the comparison with that reason and opens no tab; the
// caller's error handling shows it (the shell's for the menu and the command
// line, the macro runner's for a macro). Reading never writes: a file
// changes only when the user saves that side in the tab.
//
// Threading: UI thread; the reading runs on the worker pool over paths.

// fmt (through spdlog) calls an unqualified compare() that a namespace of
// that name would shadow: it must be seen before the compare library.
#include <spdlog/spdlog.h>

#include "compare/tab/compare_tab.h"
#include "veltra_edit/features/feature/feature.h"

#include <QByteArray>

#include <functional>
#include <memory>
#include <optional>

namespace code_editor {
class FileService;
}

namespace veltra_edit {

// One side read from disk: the document, or why there is none.
struct CompareSideRead {
    std::shared_ptr<code_editor::FileService> document;
    std::optional<QString> error;
};

// Reads `path` whole and makes a writable document linked to it. Files
// larger than `limit` bytes or holding bytes that are not text give an
// error text from the compare library's table instead. Runs on any thread.
CompareSideRead readCompareSide(const QString &path, qint64 limit);

// The largest file a side may have.
inline constexpr qint64 kCompareFileLimit = qint64(64) << 20;

class TabManager;

// Opens `tab` (taken) behind a loading tab titled `title`, opened through
// `open`: the loading tab holds the tab's place while its first comparison
// runs and shows that comparison's ring, share done and Cancel; the tab
// then takes the loading tab's place. Cancel
// leaves both documents as they were (the tab offers the update); so does
// leaving the loading tab for another tab, which may show the same
// documents (the compare tab then compares when it is selected); closing
// the loading tab cancels too, and the compare tab is disposed unseen.
// `error` opens the tab showing it instead of comparing. Completes with the
// tab, or null when it did not take the place.
QCoro::Task<veltraui::ATab *> openBehindLoadingTab(compare::CompareTab *tab, QString title,
                                                   std::optional<QString> error, TabManager &manager,
                                                   std::function<QCoro::Task<veltraui::ATab *>(veltraui::ATab *)> open);

class CompareFeature : public Feature {
public:
    void init() override;
    MenuList menuFile() const override;
    MenuList newFileActions() const override;

    // The interactive road: the compare dialog, then the tab.
    QCoro::Task<void> compare();
    // The tab over two documents (shared with editor tabs where they come
    // from one).
    QCoro::Task<void> openComparison(QString title, std::shared_ptr<code_editor::FileService> left,
                                     std::shared_ptr<code_editor::FileService> right);
    // Fails, before any tab opens, when either file cannot be read.
    QCoro::Task<void> openFilesToCompare(QString leftPath, QString rightPath);

    // The tab environment: the save picker and error dialog of the shell.
    static std::shared_ptr<const compare::CompareTabEnvironment> tabEnvironment();
    static compare::ThemeBuilder themeBuilder();
};

}  // namespace veltra_edit
