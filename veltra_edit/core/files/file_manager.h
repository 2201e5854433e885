#pragma once

// FileManager: the one road by which content becomes a tab. It gives the
// features' open hooks the first word, reads a file on the worker pool with
// a size limit, chooses between the editor and the hexadecimal viewer,
// records the file among the recent files, and hands the bytes to a loading
// tab that decodes them and puts an editor tab in its place. It also makes
// new, duplicated and multi-pane editors and opens any other view as a tab.
//
// Its one state is the start-up's read-ahead (see `prefetch`); otherwise each
// operation reads the settings, the tab manager and the feature manager when
// it runs. The editor tab and the hex
// view belong to the workbench and the viewers; they are reached through the
// factories in `Views`, which the application sets at start-up.
//
// Threading: UI thread; the file read and the decoding run on the worker
// pool and get values only (the path, the bytes).

#include "code_editor/controllers/controller_params.h"
#include "code_editor/controllers/editor_controller.h"
#include "code_editor/file/file_io.h"
#include "code_editor/file/file_line.h"
#include "hexviewer/byte_classes.h"
#include "veltraui/tabs/tab.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QFuture>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace veltra_edit {

class TabManager;
class FeatureManager;
namespace settings {
class SettingsService;
}

using veltraui::ATab;

// A file longer than the size limit.
class FileTooLargeException : public std::runtime_error {
public:
    FileTooLargeException() : std::runtime_error("The file is larger than the authorized limit") {}
};

// What the worker read answers: the bytes or the failure, and the two flags.
struct OpenSyncResult {
    std::optional<QByteArray> bytes;
    std::exception_ptr error;
    bool readable = false;
    bool readOnly = false;
};

// Pickers: ordered filter label -> extensions ("*" for all files).
using FilterSpecifications = std::vector<std::pair<QString, QStringList>>;

struct OpenRequest {
    bool allowMultiple = true;
    FilterSpecifications filters;  // empty: "All files" with "*"
    std::optional<QString> initialDirectory;
};

struct SaveRequest {
    std::optional<QString> dialogTitle;  // none: the system's own title
    QString fileName;
    FilterSpecifications filters;
    std::optional<QString> initialDirectory;
};

struct WidgetTabOptions {
    std::function<std::optional<QColor>()> backgroundColor;
    bool closable = true;
    std::optional<QIcon> icon;
    bool onlyIcon = false;
    bool reorderable = true;
    double width = 150;
};

struct NewEditorOptions {
    std::unique_ptr<code_editor::EditorController> controller;
    std::optional<code_editor::FileIO> fileIO;
    std::optional<std::vector<code_editor::FileLine>> lines;
    std::optional<int> tabInstanceIndex;
    std::optional<QString> title;
};

class FileManager {
public:
    static constexpr qint64 maxFileSize = 67108864;  // bytes; one more is refused

    struct Views {
        // The editor tab over a controller (the workbench's EditorTab).
        std::function<ATab *(std::unique_ptr<code_editor::EditorController>, QString id, QString title)> makeEditorTab;
        // The controller of an editor tab; null for every other kind of tab.
        std::function<code_editor::EditorController *(ATab *)> editorController;
        // A tab showing bytes in hexadecimal.
        std::function<ATab *(QByteArray bytes, QString id, QString title)> makeHexTab;
        // The system pickers; none when the user cancels.
        std::function<QCoro::Task<std::optional<QStringList>>(OpenRequest)> openPicker;
        std::function<QCoro::Task<std::optional<QString>>(SaveRequest)> savePicker;
        std::function<QCoro::Task<std::optional<QString>>(std::optional<QString> start)> folderPicker;
        // The error dialog titled `title` presenting `error`; the info toast.
        std::function<QCoro::Task<void>(QString title, std::exception_ptr error)> showError;
        std::function<void(QString title, QString description)> showInfoToast;
    };

    // The process-wide manager (over the process-wide services).
    static FileManager &instance();
    FileManager(TabManager &tabs, settings::SettingsService &settings, FeatureManager &features);

    void setViews(Views views) { _views = std::move(views); }
    Views &views() { return _views; }

    // Start-up: reads and decodes `paths` on the worker pool while the
    // window is still being built, so that the command line's open finds the
    // document ready. An open takes a path's result once, and only when it
    // links the file, is not temporary, and the file still has the size and
    // modification time it had when read; otherwise it reads the file
    // itself. dropPrefetched() lets go of whatever no open took.
    void prefetch(const QStringList &paths);
    void dropPrefetched();

    QCoro::Task<ATab *> openTab(ATab *tab, std::optional<int> tabInstanceIndex = std::nullopt);
    QCoro::Task<void> openFiles(QStringList paths, bool linkPath = true, bool tempFile = false);
    // False only when reading the file failed.
    QCoro::Task<bool> openFile(QString path, bool linkPath = true, bool tempFile = false);
    QCoro::Task<code_editor::EditorController *> mustOpenEditableFile(QString path, bool linkPath = true);
    QCoro::Task<ATab *> openContent(std::optional<QString> id, std::optional<QString> title, QByteArray bytes,
                                    bool forceHex = false,
                                    code_editor::FileIOState state = code_editor::FileIOState::writable);
    QCoro::Task<ATab *> openWidget(QWidget *view, QString id, QString title, WidgetTabOptions options = {});
    QCoro::Task<ATab *> newEditorTab(NewEditorOptions options = {});
    // Throws "tab cannot be duplicated" / "editor with more than one
    // controller cannot be duplicated".
    QCoro::Task<ATab *> duplicateTab(ATab *tab);
    std::unique_ptr<code_editor::EditorController> createMultiEditor(
        std::vector<std::shared_ptr<code_editor::FileService>> documents);
    code_editor::ControllerParamsProvider controllerParam() const;
    QCoro::Task<void> pickFiles();

    QCoro::Task<std::optional<QStringList>> openRequest(OpenRequest request);
    QCoro::Task<std::optional<QString>> saveRequest(SaveRequest request);
    // Starts in `start` when it names a folder, else in the working directory.
    QCoro::Task<std::optional<QString>> pickFolder(std::optional<QString> start = std::nullopt);

    // The first candidate ("base", "base (1)" ...; with a basename
    // "name - base (n)", then ext) that no open tab's title contains.
    QString generateTitle(const QString &base, const std::optional<QString> &basename = std::nullopt,
                          const std::optional<QString> &ext = std::nullopt) const;

    // The worker read; runs on any thread, touches only the path.
    static OpenSyncResult openSync(const QString &path);
    static bool isReadableByte(unsigned char byte) { return hexviewer::isReadable(byte); }
    static bool isReadableContent(const QByteArray &bytes);

private:
    struct _Opened {
        ATab *tab = nullptr;
        bool ok = true;
    };
    // A file read ahead: the read's answer (its bytes only when it is not
    // decoded) and, for readable content, the document or why decoding it
    // failed; the size and modification time seen before reading.
    struct _Prefetched {
        OpenSyncResult read;
        std::shared_ptr<code_editor::FileService> document;
        std::exception_ptr decodeError;
        qint64 size = -1;
        QDateTime modified;
    };
    static _Prefetched _prefetchSync(QString path, code_editor::FileIO fileIO);

    QCoro::Task<_Opened> _internalOpenFile(QString path, bool linkPath, bool tempFile);
    // `decoded` (a prefetched document or its decoding failure) stands in for
    // decoding `bytes` when given.
    QCoro::Task<ATab *> _openReadable(QByteArray bytes, QString id, std::optional<QString> linkedPath,
                                      code_editor::FileIOState state, bool tempFile, QString title,
                                      std::optional<_Prefetched> decoded = std::nullopt);
    QCoro::Task<ATab *> _openUnreadable(QByteArray bytes, bool forced, QString id, QString title);
    QCoro::Task<void> _showError(QString title, std::exception_ptr error);

    TabManager &_tabs;
    settings::SettingsService &_settings;
    FeatureManager &_features;
    Views _views;
    std::map<QString, QFuture<_Prefetched>> _prefetched;  // by absolute, clean path
};

// The normalised form of a path used as a tab id ("." and ".." resolved,
// forward slashes, absolute).
QString normalizedPathId(const QString &path);

}  // namespace veltra_edit
