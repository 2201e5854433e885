#include "veltra_edit/features/compare/compare_feature.h"

#include "compare/i18n/strings.g.h"
#include "compare/dialogs/compare_dialog.h"
#include "compare/tab/comparison_progress.h"
#include "code_editor/file/editor_error.h"
#include "code_editor/file/file_service.h"
#include "code_editor/file/file_system.h"
#include "veltra_edit/core/actions/run_action.h"
#include "veltra_edit/core/files/file_manager.h"
#include "veltra_edit/core/tabs/editor_tab.h"
#include "veltra_edit/core/tabs/pane_saving.h"
#include "veltra_edit/core/tabs/tab_manager.h"
#include "veltra_edit/i18n/strings.g.h"
#include "veltra_edit/service/settings/settings_service.h"
#include "veltra_edit/ui/workbench/editor_tab_view.h"
#include "veltra_edit/ui/workbench/workbench_services.h"
#include "veltraui/dialogs/dialogs.h"
#include "veltraui/icons/icons.h"
#include "veltraui/theme/theme.h"

#include <QFile>
#include <QFileInfo>
#include <QPalette>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoroFuture>


namespace veltra_edit {

namespace {

QString _lastComponent(QString path) {
    path.replace(u'\\', u'/');
    return path.section(u'/', -1);
}

QIcon _compareIcon() { return veltraui::glyphIcon(veltraui::glyph::copy, QPalette().color(QPalette::WindowText)); }

// Bytes that never occur in a text file: NUL and the C0 controls other than
// tab, line feed, form feed, carriage return and escape.
bool _looksLikeText(const QByteArray &bytes) {
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 && u != '\t' && u != '\n' && u != '\r' && u != '\f' && u != 0x1B) return false;
    }
    return true;
}

struct SidePaths {
    QString left;
    QString right;
};

struct BothSides {
    CompareSideRead left;
    CompareSideRead right;
};

// Holds a compare tab's place while its first comparison runs, with the
// same waiting page as the tab itself. The id is a loading tab's, so that a
// second comparison of the same title meets this one as the shell's loading
// tabs do.
class ComparisonLoadingTab : public veltraui::WidgetTab<> {
public:
    ComparisonLoadingTab(compare::CompareTab &tab, const QString &title)
        : WidgetTab(new compare::ComparisonProgress(tab), QStringLiteral("loading-tab-") + title, title),
          _tab(&tab) {}

    // As the compare tab itself does when left: another tab may show the
    // same documents from now on, and the comparison must not write into
    // them under its edits. The compare tab then takes this place unseen
    // and compares again when it is selected.
    QCoro::Task<void> deactivate() override {
        if (_tab) _tab->cancelComparison();
        auto base = WidgetTab::deactivate();
        co_await base;
    }
    // Nobody waits for a comparison whose place is gone.
    void dispose() override {
        if (_tab) _tab->cancelComparison();
        WidgetTab::dispose();
    }

private:
    QPointer<compare::CompareTab> _tab;
};

// A side that cannot be read ends the comparison before any tab opens, with
// the reason (the file system's error, a file too large, not text).
std::shared_ptr<code_editor::FileService> _documentOrThrow(const CompareSideRead &read) {
    if (read.error) throw code_editor::EditorError(*read.error);
    return read.document;
}

void _discard(compare::CompareTab *tab) {
    tab->dispose();
    tab->deleteLater();
}

}  // namespace

QCoro::Task<ATab *> openBehindLoadingTab(compare::CompareTab *tab, QString title, std::optional<QString> error,
                                         TabManager &manager, std::function<QCoro::Task<ATab *>(ATab *)> open) {
    auto *loading = new ComparisonLoadingTab(*tab, title);
    QPointer<ATab> place(loading);
    std::exception_ptr failure;
    try {
        auto opening = open(loading);
        co_await opening;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        _discard(tab);
        std::rethrow_exception(failure);
    }
    // A tab of that id was open already: it was selected and this one went.
    if (!place || !manager.locate(place.data())) {
        _discard(tab);
        co_return nullptr;
    }
    QPointer<compare::CompareTab> compared(tab);
    if (error) {
        tab->setError(*error);
    } else {
        auto first = tab->init();
        co_await first;
    }
    if (!compared) co_return nullptr;
    auto replacing = manager.replaceWith(place.data(), compared.data());
    co_await replacing;
    if (!compared) co_return nullptr;
    const std::optional<TabLocator> where = manager.locate(compared.data());
    if (!where) co_return nullptr;
    // init() was the tab's first activation, so the manager does not
    // activate it again in the loading tab's place. A place that is not
    // shown (the user went to another tab meanwhile) gets it deactivated
    // as any tab left: its marks leave the documents, which other tabs may
    // show, and it compares again when it is selected.
    const bool shown = !where->instance || manager.tabInstance(*where->instance).activeTab() == compared.data();
    if (!shown && compared->active()) {
        auto leave = compared->deactivate();
        co_await leave;
    }
    co_return compared.data();
}

CompareSideRead readCompareSide(const QString &path, qint64 limit) {
    CompareSideRead out;
    // Read as the editor reads a file: one buffer at the file's size
    // (QFile::readAll grows it to twice a 64 MiB file, and the document
    // keeps that storage), a regular file only, never past the limit.
    std::optional<QByteArray> read;
    try {
        read = code_editor::readLocalFileUpTo(path, limit);
    } catch (const code_editor::EditorError &e) {
        out.error = path + QStringLiteral(": ") + e.message();
        return out;
    }
    if (!read) {
        // Which of the two: the text alone does not say.
        out.error = path + QStringLiteral(": ") + compare::i18n::t().errors.fileTooLarge;
        return out;
    }
    const QByteArray bytes = std::move(*read);
    if (!_looksLikeText(bytes)) {
        out.error = compare::i18n::t().errors.fileNotReadable;
        return out;
    }
    out.document = std::shared_ptr<code_editor::FileService>(code_editor::FileService::openContentSync(
        bytes, std::nullopt, code_editor::FileIOState::writable, false, path));
    return out;
}

void CompareFeature::init() { notifyMenuListener(); }

MenuList CompareFeature::menuFile() const {
    auto *self = const_cast<CompareFeature *>(this);
    auto action = std::make_shared<code_editor::ActionMenuData>(
        i18n::t().base.buttons.compare, [self] { runAction(self->compare(), "comparing files"); }, true,
        _compareIcon());
    return {std::make_shared<code_editor::GroupMenuData>(i18n::t().menu.edit.compare.title,
                                                         std::vector<code_editor::MenuDataPtr>{action}, true,
                                                         _compareIcon())};
}

MenuList CompareFeature::newFileActions() const {
    auto *self = const_cast<CompareFeature *>(this);
    return {std::make_shared<code_editor::ActionMenuData>(
        i18n::t().base.buttons.compare, [self] { runAction(self->compare(), "comparing files"); }, true,
        _compareIcon())};
}

std::shared_ptr<const compare::CompareTabEnvironment> CompareFeature::tabEnvironment() {
    static const auto env = [] {
        auto e = std::make_shared<compare::CompareTabEnvironment>();
        e->saveRequest = [](QString fileName) -> QCoro::Task<std::optional<QString>> {
            SaveRequest request;
            request.fileName = std::move(fileName);
            auto picked = FileManager::instance().saveRequest(request);
            auto chosen = co_await picked;
            co_return chosen;
        };
        e->errorDialog = [](QString message) {
            veltraui::runDetached(veltraui::showErrorDialog(veltraui::ErrorValue::fromText(message)),
                                  "showing a comparison error");
        };
        e->savePane = [](code_editor::Controller *pane, bool pickPath, QString suggested,
                         std::function<bool()> present) -> QCoro::Task<bool> {
            PaneSaving saving;
            saving.env = EditorTabEnvironment::shared();
            saving.present = std::move(present);
            if (!pickPath) {
                auto writing = savePaneToPath(pane, saving);
                const bool saved = co_await writing;
                co_return saved;
            }
            auto writing = savePaneAs(pane, suggested, saving);
            const PaneSavedAs written = co_await writing;
            co_return written.saved;
        };
        return e;
    }();
    return env;
}

compare::ThemeBuilder CompareFeature::themeBuilder() {
    return [] {
        settings::Editor editor;
        if (auto *s = settingsServiceOrNull()) editor = s->preferences().editor;
        return std::make_shared<const code_editor::EditorTheme>(editorThemeFrom(editor, veltraui::theme().dark));
    };
}

QCoro::Task<void> CompareFeature::compare() {
    TabManager &tabs = TabManager::instance();
    std::optional<QString> preselection;
    if (EditorTab *active = activeEditorTab(tabs); active && active->controllerLength() == 1)
        preselection = active->activePane()->path();
    std::vector<veltraui::ATab *> editorTabs;
    for (veltraui::ATab *tab : tabs.allTabs())
        if (isExactlyEditorTab(tab)) editorTabs.push_back(tab);
    compare::BrowseFunction browse = []() -> QCoro::Task<std::optional<QString>> {
        OpenRequest request;
        request.allowMultiple = false;
        auto picked = FileManager::instance().openRequest(request);
        const std::optional<QStringList> files = co_await picked;
        if (!files || files->isEmpty()) co_return std::nullopt;
        co_return files->front();
    };
    auto shown = compare::showCompareDialog(preselection, browse, editorTabs);
    const std::optional<compare::CompareFiles> answer = co_await shown;
    if (!answer) co_return;

    struct Side {
        QString name;
        std::shared_ptr<code_editor::FileService> document;
    };
    auto side = [](const QPointer<veltraui::ATab> &tab, const std::optional<QString> &path) -> std::optional<Side> {
        if (tab) {
            auto *editor = dynamic_cast<EditorTab *>(tab.data());
            if (!editor) return std::nullopt;
            return Side{tab->title(), editor->controller().controllers().front()->sharedFileService()};
        }
        if (!path) return std::nullopt;
        return Side{_lastComponent(*path), _documentOrThrow(readCompareSide(*path, kCompareFileLimit))};
    };
    std::optional<Side> left = side(answer->leftTab, answer->leftPath);
    if (!left) co_return;
    std::optional<Side> right = side(answer->rightTab, answer->rightPath);
    if (!right) co_return;
    auto opening = openComparison(left->name + QStringLiteral(" - ") + right->name, left->document, right->document);
    co_await opening;
}

QCoro::Task<void> CompareFeature::openComparison(QString title, std::shared_ptr<code_editor::FileService> left,
                                                 std::shared_ptr<code_editor::FileService> right) {
    const code_editor::FileIO io;
    if (!left) left = std::shared_ptr<code_editor::FileService>(code_editor::FileService::newFile(io).release());
    if (!right) right = std::shared_ptr<code_editor::FileService>(code_editor::FileService::newFile(io).release());
    std::vector<std::shared_ptr<code_editor::FileService>> documents{std::move(left), std::move(right)};
    auto editor = FileManager::instance().createMultiEditor(documents);
    const QString id = QStringLiteral("tab-compare-") + editor->allPathId();
    auto *tab = new compare::CompareTab(std::move(editor), id, themeBuilder(), title, tabEnvironment());
    auto opened = openBehindLoadingTab(tab, title, std::nullopt, TabManager::instance(), [](ATab *loading) {
        return FileManager::instance().openTab(loading);
    });
    co_await opened;
}

QCoro::Task<void> CompareFeature::openFilesToCompare(QString leftPath, QString rightPath) {
    // Both files are read on the worker pool: a 64 MiB side takes longer
    // than the window may stall.
    QFuture<BothSides> reading = QtConcurrent::run([leftPath, rightPath] {
        return BothSides{readCompareSide(leftPath, kCompareFileLimit), readCompareSide(rightPath, kCompareFileLimit)};
    });
    BothSides sides = co_await reading;
    std::shared_ptr<code_editor::FileService> left = _documentOrThrow(sides.left);
    std::shared_ptr<code_editor::FileService> right = _documentOrThrow(sides.right);
    auto opening = openComparison(_lastComponent(leftPath) + QStringLiteral(" - ") + _lastComponent(rightPath),
                                  std::move(left), std::move(right));
    co_await opening;
}

}  // namespace veltra_edit
