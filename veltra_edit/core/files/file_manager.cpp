/*
 * Turns paths, bytes, lines and widgets into tabs, and asks the user for files and folders. A path
 * goes through _internalOpenFile: an open tab or a feature may answer first, then openSync reads
 * and classifies the bytes on a worker, and they end in a hex viewer or, decoded behind a loading
 * tab, in an editor. prefetch does that reading and decoding in advance and leaves it in
 * _prefetched for the next open of the same path. Code that runs on workers takes values and uses
 * no members; the rest shares the tab manager, the settings and the _views hooks.
 */
#include "veltra_edit/core/files/file_manager.h"

#include "veltra_edit/core/services/worker.h"
#include "veltra_edit/core/tabs/loading_tab.h"
#include "veltra_edit/core/tabs/tab_manager.h"
#include "veltra_edit/features/feature/feature_manager.h"
#include "veltra_edit/i18n/strings.g.h"
#include "veltra_edit/service/settings/settings_service.h"
#include "veltraui/dialogs/dialog_route.h"
#include "veltraui/dialogs/dialogs.h"
#include "veltraui/toast/toast.h"

#include "code_editor/file/file_service.h"
#include "code_editor/file/editor_error.h"
#include "code_editor/file/file_system.h"
#include "code_editor/file/text_manager.h"
#include "hexviewer/hex_viewer.h"

#include <QCoroFuture>
#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFutureInterface>
#include <QFileInfo>
#include <QPointer>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace veltra_edit {

using code_editor::EditorController;
using code_editor::FileIO;
using code_editor::FileIOState;
using code_editor::FileService;

namespace {

// What the decoding worker of a loading tab receives: values only.
struct FileServiceOpenContentParam {
    QByteArray bytes;
    FileIO fileIO;
    FileIOState state = FileIOState::writable;
    // Set only for a document tied to a file on disk. Content handed over as bytes and files
    // opened without a link leave it unset.
    std::optional<QString> linkedPath;
    bool tempFile = false;
};

// Runs on a worker, either for a loading tab or inside _prefetchSync. The result becomes a
// shared_ptr so that a document decoded ahead can be captured in a copyable std::function and
// handed out later.
std::shared_ptr<FileService> _decode(FileServiceOpenContentParam p) {
    return std::shared_ptr<FileService>(
        FileService::openContentSync(p.bytes, p.fileIO, p.state, p.tempFile, p.linkedPath).release());
}

// Takes what follows the last separator of either kind: "C:\jobs\a.nc" gives "a.nc", and a name
// without separators comes back whole.
QString _baseName(const QString &path) {
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return p.section(QLatin1Char('/'), -1);
}

// The hexadecimal viewer over bytes that are not text. The tab keeps the
// bytes the worker read (shared, not copied) and shows them from there.
ATab *_hexViewerTab(QByteArray bytes, QString id, QString title) {
    hexviewer::HexViewerParams params;
    params.bytes = std::move(bytes);
    return new veltraui::WidgetTab<>(new hexviewer::HexViewer(std::move(params)), std::move(id), std::move(title));
}

// Builds Qt's filter strings: the label "Programs" with the extensions anc and H becomes "Programs
// (*.anc *.H)". The extension "*" stays a bare "*", since "*.*" would ask for a dot in the name.
QStringList _nameFilters(const FilterSpecifications &filters) {
    QStringList out;
    for (const auto &[label, extensions] : filters) {
        QStringList patterns;
        for (const QString &e : extensions) patterns << (e == QLatin1String("*") ? QStringLiteral("*") : QStringLiteral("*.") + e);
        out << label + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return out;
}

// An empty filter list becomes a single "all files" entry, so both request functions pass their
// picker at least one filter.
FilterSpecifications _orDefault(FilterSpecifications filters) {
    if (filters.empty()) filters.emplace_back(i18n::t().base.files.allFiles, QStringList{QStringLiteral("*")});
    return filters;
}

// A non-modal file dialog awaited without a nested event loop.
QCoro::Task<std::optional<QStringList>> _runDialog(QFileDialog::FileMode mode, QFileDialog::AcceptMode accept,
                                                   QStringList filters, QString start, QString suggested,
                                                   QString title = {}) {
    // The dialog has no parent and deletes itself when closed. Nothing after the await below may
    // touch it; what is still needed then lives in `chosen` and `ended`, which the signal handlers
    // share with this coroutine.
    QPointer<QFileDialog> dialog = new QFileDialog(nullptr, title, start);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(mode);
    dialog->setAcceptMode(accept);
    if (!filters.isEmpty()) dialog->setNameFilters(filters);
    if (!suggested.isEmpty()) dialog->selectFile(suggested);
    // The choice is taken from the signal, while the dialog still exists: a
    // dialog that deletes itself on close may be gone by the time this
    // coroutine resumes, and the user's choice must not be lost with it.
    auto chosen = std::make_shared<QStringList>();
    QObject::connect(dialog.data(), &QFileDialog::filesSelected, dialog.data(),
                     [chosen](const QStringList &files) { *chosen = files; });
    // The dialog's end is awaited as a future: awaiting its finished signal
    // directly never resumed here. A dialog destroyed without finishing
    // counts as cancelled, so the caller never hangs.
    auto ended = std::make_shared<QFutureInterface<int>>();
    ended->reportStarted();
    // Two signals can arrive for one dialog: finished, and later destroyed when it deletes itself.
    // The first one settles the future, so the Rejected sent by destroyed cannot replace an
    // earlier Accepted.
    auto finish = [ended](int result) {
        if (ended->isFinished()) return;
        ended->reportResult(result);
        ended->reportFinished();
    };
    QObject::connect(dialog.data(), &QDialog::finished, dialog.data(), finish);
    QObject::connect(dialog.data(), &QObject::destroyed, [finish] { finish(QDialog::Rejected); });
    QFuture<int> future = ended->future();
    // Created before the dialog opens and restored before the result is looked at, so accepting
    // and cancelling both go through restore().
    const veltraui::FocusBookmark keys;
    dialog->open();
    co_await future;
    keys.restore();
    const int result = future.result();
    // A returned list holds at least one path. saveRequest and pickFolder rely on this when they
    // take front() without a check.
    if (result != QDialog::Accepted || chosen->isEmpty()) co_return std::nullopt;
    co_return *chosen;
}

}  // namespace

// Gives one id to different spellings of a path: on Windows "C:\jobs\x\..\a.nc" and "C:/jobs/a.nc"
// both become "C:/jobs/a.nc". Letter case is not folded here, so ids are no substitute for
// settings::samePath when looking for an open file.
QString normalizedPathId(const QString &path) {
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QDir::cleanPath(QFileInfo(p).absoluteFilePath());
}

FileManager &FileManager::instance() {
    // Created on first use and never deleted, so no destructor of the manager runs at program
    // exit.
    static FileManager *manager =
        new FileManager(TabManager::instance(), settings::SettingsService::instance(), FeatureManager::instance());
    return *manager;
}

FileManager::FileManager(TabManager &tabs, settings::SettingsService &settings, FeatureManager &features)
    : _tabs(tabs), _settings(settings), _features(features) {}

bool FileManager::isReadableContent(const QByteArray &bytes) {
    // A 64 MiB program is checked on every open, on the way to its first
    // painted text: sixteen bytes at a time where the processor has SSE2
    // (a 256-entry table per byte took some 50 ms there), the table for the
    // rest. Bad bytes are the controls other than tab, LF and CR, and DEL.
    static const auto table = [] {
        std::array<unsigned char, 256> t{};
        for (int b = 0; b < 256; ++b) t[size_t(b)] = isReadableByte(static_cast<unsigned char>(b)) ? 0 : 1;
        return t;
    }();
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    qsizetype n = bytes.size();
    // The old end-of-file mark (0x1A, Ctrl+Z) that DOS-era tools write after
    // a program is no sign of binary content; it stays in the text as it is.
    while (n > 0 && p[n - 1] == 0x1A) --n;
    // The vector loop below advances this index in steps of sixteen, and the table loop goes on
    // from wherever it stopped. Trailing 0x1A bytes already lie beyond n; one in the middle of the
    // content still counts as a control and makes it unreadable.
    qsizetype at = 0;
#if defined(__SSE2__)
    const __m128i controlsEnd = _mm_set1_epi8(31);
    const __m128i tab = _mm_set1_epi8(9);
    const __m128i lf = _mm_set1_epi8(10);
    const __m128i cr = _mm_set1_epi8(13);
    const __m128i del = _mm_set1_epi8(127);
    constexpr qsizetype block = 4096;
    // Bad bytes are collected over up to 4096 bytes and tested once per block, which keeps the
    // inner loop free of branches. With n = 5000 the first block ends at 4096; of the 904 bytes
    // left, 904 / 16 * 16 = 896 form the second, and the table checks the last 8 from 4992 on.
    while (n - at >= 16) {
        const qsizetype end = at + std::min(block, (n - at) / 16 * 16);
        __m128i bad = _mm_setzero_si128();
        for (; at < end; at += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + at));
            // The maximum has to be the unsigned one. A byte such as 0xE9 then stays above 31 and
            // passes, while a signed comparison would see a negative number and count it as a
            // control.
            const __m128i control = _mm_cmpeq_epi8(_mm_max_epu8(v, controlsEnd), controlsEnd);  // v <= 31
            const __m128i allowed =
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, tab), _mm_cmpeq_epi8(v, lf)), _mm_cmpeq_epi8(v, cr));
            bad = _mm_or_si128(bad, _mm_or_si128(_mm_andnot_si128(allowed, control), _mm_cmpeq_epi8(v, del)));
        }
        // A binary file is usually turned down here after its first block, without a pass over the
        // rest.
        if (_mm_movemask_epi8(bad) != 0) return false;
    }
#endif
    // Covers the tail of fewer than sixteen bytes, or the whole content where SSE2 is absent. With
    // nothing to check, as for an empty file or one made only of 0x1A, the sum stays 0 and the
    // content counts as readable.
    unsigned bad = 0;
    for (; at < n; ++at) bad |= table[p[at]];
    return bad == 0;
}

// Reads and classifies one file without letting an exception out: each failure comes back in
// `error`. That lets it run on a worker, and the caller decides on the UI thread how to show it.
// Readability is only reported here; the choice between editor and hex viewer belongs to
// _internalOpenFile.
OpenSyncResult FileManager::openSync(const QString &path) {
    OpenSyncResult r;
    try {
        const QFileInfo info(path);
        if (!info.exists()) throw std::runtime_error(("The file " + path + " does not exist").toStdString());
        if (info.isDir()) throw std::runtime_error((path + " is a folder").toStdString());
        // Checked before the read so that an oversized file is never loaded just to be refused. A
        // file of exactly maxFileSize is still accepted.
        if (info.size() > maxFileSize) {
            r.error = std::make_exception_ptr(FileTooLargeException());
            return r;
        }
        // The editor library's read: one read into a buffer of the file's
        // size instead of QFile's growing reads, several times faster on a
        // 64 MiB program.
        QByteArray bytes;
        // An EditorError goes on as a std::runtime_error with the same message, and the outer
        // handler stores it like the failed checks above.
        try {
            bytes = code_editor::localFileSystem().readAll(path);
        } catch (const code_editor::EditorError &e) {
            throw std::runtime_error(e.message().toStdString());
        }
        // The file may have grown between the size check and the read.
        if (bytes.size() > maxFileSize) {
            r.error = std::make_exception_ptr(FileTooLargeException());
            return r;
        }
        r.readable = isReadableContent(bytes);
        // Read-only means that none of the three write bits is set. A file that only its group may
        // write, for example, still opens as writable.
        r.readOnly = !(info.permissions() & (QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther));
        r.bytes = std::move(bytes);
    } catch (...) {
        // Starts from a fresh result, so that a failure never travels together with half-filled
        // fields.
        r = OpenSyncResult{};
        r.error = std::current_exception();
    }
    return r;
}

// The worker's half of prefetch: reads the file and, when it is readable, decodes it as well. The
// outcome is one of three: a read error, bytes kept undecoded because they are not readable, or a
// document or decodeError with the bytes given away.
FileManager::_Prefetched FileManager::_prefetchSync(QString path, code_editor::FileIO fileIO) {
    _Prefetched p;
    // Size and time are noted before the read. If the file changes while it is being read, they no
    // longer match what _internalOpenFile finds later, and the stale result is dropped.
    const QFileInfo before(path);
    p.size = before.size();
    p.modified = before.lastModified();
    p.read = openSync(path);
    // Unreadable bytes stay in p.read, because the hex viewer, or an editor in forced mode, still
    // needs them.
    if (p.read.error || !p.read.bytes || !p.read.readable) return p;
    // The document is decoded as linked to `path` and not temporary. For that reason
    // _internalOpenFile accepts it only when linkPath is set and tempFile is not.
    FileServiceOpenContentParam param{std::move(*p.read.bytes), std::move(fileIO),
                                      p.read.readOnly ? FileIOState::readonly : FileIOState::writable, path, false};
    // Only the document holds the bytes from here: its plain lines are
    // slices of them (shared, not copied), the rest go with the last line
    // that uses them.
    p.read.bytes = QByteArray();
    try {
        p.document = _decode(std::move(param));
    } catch (...) {
        // Kept rather than thrown, so that the loading tab can raise it later in the place where
        // an ordinary decoding failure would appear.
        p.decodeError = std::current_exception();
    }
    return p;
}

// Starts reading files before anyone opens them, one worker job per path. Folders and missing
// files are skipped without a message; the later open reports them. A path already waiting in the
// map is not read twice.
void FileManager::prefetch(const QStringList &paths) {
    // Fetched here and copied into each job, so the workers never touch the settings service.
    const code_editor::FileIO fileIO = _settings.defaultFileIO();
    for (const QString &given : paths) {
        const QFileInfo info(given);
        if (!info.isFile()) continue;
        // The map is searched by exact string, so this key must be built just as _internalOpenFile
        // builds its path. If the two differed, the prefetched result would never be found and the
        // file would be read again.
        const QString path = QDir::cleanPath(info.absoluteFilePath());
        if (_prefetched.count(path)) continue;
        _prefetched.emplace(path, executeWorker([fileIO](QString p) { return _prefetchSync(std::move(p), fileIO); }, path));
    }
}

// Releases results nobody picked up, which would otherwise hold their documents in memory. A job
// still running is not stopped; its result is simply discarded.
void FileManager::dropPrefetched() { _prefetched.clear(); }

// The hook, when set, replaces the dialog altogether. In both cases the caller goes on only after
// the awaited display has ended.
QCoro::Task<void> FileManager::_showError(QString title, std::exception_ptr error) {
    if (_views.showError) {
        auto shown = _views.showError(title, error);
        co_await std::move(shown);
        co_return;
    }
    veltraui::ErrorDialogOptions options;
    options.title = title;
    auto shown = veltraui::showErrorDialog(veltraui::ErrorValue::fromException(error), options);
    co_await std::move(shown);
}

QCoro::Task<ATab *> FileManager::openTab(ATab *tab, std::optional<int> tabInstanceIndex) {
    auto opened = _tabs.openPrivate(tab, tabInstanceIndex);
    ATab *result = co_await std::move(opened);
    co_return result;
}

QCoro::Task<void> FileManager::openFiles(QStringList paths, bool linkPath, bool tempFile) {
    // Every road starts at once; each finishes on its own.
    std::vector<QCoro::Task<bool>> roads;
    roads.reserve(paths.size());
    // A QCoro task runs as soon as it is called, so this loop launches all the opens and the next
    // one only waits for them. The bool results are dropped because _internalOpenFile has already
    // shown each read failure.
    for (const QString &p : paths) roads.push_back(openFile(p, linkPath, tempFile));
    for (auto &road : roads) co_await std::move(road);
}

// True means the path was dealt with, not that an editor exists: a feature may have taken it over
// without a tab, or it may be in the hex viewer or still loading.
QCoro::Task<bool> FileManager::openFile(QString path, bool linkPath, bool tempFile) {
    auto road = _internalOpenFile(path, linkPath, tempFile);
    const _Opened opened = co_await std::move(road);
    co_return opened.ok;
}

// The common road behind openFile and mustOpenEditableFile. The cheapest answers come first: an
// open tab, then the features, then a prefetched result, and only then a read from disk. In the
// result, `ok` is false only after a failed read; `tab` may be null with `ok` true when a feature
// handled the path by itself.
QCoro::Task<FileManager::_Opened> FileManager::_internalOpenFile(QString path, bool linkPath, bool tempFile) {
    // The document, its tab and the recent files hold the absolute path: a
    // relative one would name another file once the working folder differs.
    if (!path.isEmpty()) path = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // 1. Already open in a single-pane editor tab: select it, read nothing.
    const auto found = _tabs.findTabFirstWhere([&](ATab *t) {
        // Tabs without a path, such as new or duplicated documents, never match.
        const auto p = t->path();
        return p && settings::samePath(*p, path);
    });
    if (found) {
        auto selected = _tabs.select(*found);
        ATab *tab = co_await std::move(selected);
        co_return _Opened{tab, true};
    }

    // 2. The features' hooks.
    auto asked = _features.onOpen(path);
    const std::optional<OnOpenResult> hook = co_await std::move(asked);
    // A feature has three answers: a tab of its own, which is opened here; no tab and no wish to
    // continue, which ends the open as handled; or continueOpen, which goes on as if no feature
    // had replied.
    if (hook) {
        if (hook->tab) {
            auto opened = _tabs.openPrivate(hook->tab);
            ATab *tab = co_await std::move(opened);
            co_return _Opened{tab, true};
        }
        if (!hook->continueOpen) co_return _Opened{nullptr, true};
    }

    // 3. Read on the worker pool, unless the start-up read it already and
    // the file is still as it was then.
    std::optional<_Prefetched> ahead;
    if (const auto it = _prefetched.find(path); it != _prefetched.end()) {
        QFuture<_Prefetched> pending = it->second;
        // Taken out before the await, because the map may change while this coroutine is suspended
        // and the iterator would not survive that. It also makes the result single-use: a second
        // open of the same path reads the file for itself instead of sharing the document.
        _prefetched.erase(it);
        _Prefetched done = co_await pending;
        // Looked up after the await, so that a change made while the job was still running is
        // noticed too.
        const QFileInfo now(path);
        if (linkPath && !tempFile && now.size() == done.size && now.lastModified() == done.modified)
            ahead = std::move(done);
    }
    OpenSyncResult read;
    if (ahead) {
        read = std::move(ahead->read);
    } else {
        QFuture<OpenSyncResult> job = executeWorker([](QString p) { return openSync(p); }, path);
        read = co_await job;
    }

    // 4. Failure.
    if (read.error || !read.bytes) {
        // Only the size error is swapped for a translated text. Any other exception passes through
        // the second handler with `error` unchanged and is shown with its own message.
        std::exception_ptr error = read.error;
        try {
            if (error) std::rethrow_exception(error);
        } catch (const FileTooLargeException &) {
            error = std::make_exception_ptr(std::runtime_error(i18n::t().base.error.fileTooBig.toStdString()));
        } catch (...) {
        }
        // Covers a result that has neither bytes nor an error, so the dialog always has something
        // to show.
        if (!error) error = std::make_exception_ptr(std::runtime_error("The file could not be read"));
        auto shown = _showError(i18n::t().base.status.error, error);
        co_await std::move(shown);
        co_return _Opened{nullptr, false};
    }

    const QString id = normalizedPathId(path);
    const QString title = _baseName(path);
    const auto &t = i18n::t();

    // 5. Unreadable content goes to the hex viewer unless forced.
    if (!read.readable && !_settings.preferences().editor.forceReadableMode) {
        auto opened = _openUnreadable(std::move(*read.bytes), false, id, title);
        ATab *tab = co_await std::move(opened);
        co_return _Opened{tab, true};
    }
    // Reached only with forceReadableMode on: the user is told about the unreadable bytes, and the
    // content still goes to the editor.
    if (!read.readable) {
        if (_views.showInfoToast) _views.showInfoToast(t.editor.containNonReadble, t.editor.forceReadable);
        else veltraui::showInfoToast(t.editor.containNonReadble, t.editor.forceReadable);
    }

    // 7. The editor.
    if (ahead && !ahead->document && !ahead->decodeError) ahead.reset();  // read ahead, not decoded
    // For a file decoded ahead, `read.bytes` is present but empty, because the document took the
    // content over. The loading tab then uses `ahead` and ignores these bytes. Without a link no
    // path is passed on, so neither the document nor the recent files learn of it.
    auto opened = _openReadable(std::move(*read.bytes), id, linkPath ? std::optional<QString>(path) : std::nullopt,
                                read.readOnly ? FileIOState::readonly : FileIOState::writable, tempFile, title,
                                std::move(ahead));
    ATab *tab = co_await std::move(opened);
    co_return _Opened{tab, true};
}

// Opens the loading tab, whose worker decodes the bytes and whose builder then puts an editor in
// its place. The tab returned is therefore usually the loading tab; code that needs the editor
// itself has to wait on it, as mustOpenEditableFile does.
QCoro::Task<ATab *> FileManager::_openReadable(QByteArray bytes, QString id, std::optional<QString> linkedPath,
                                               FileIOState state, bool tempFile, QString title,
                                               std::optional<_Prefetched> decoded) {
    // Only linked, lasting files enter the recent list. This happens before decoding, so a file
    // whose decoding then fails is listed as well.
    if (linkedPath && !tempFile) {
        auto recorded = _settings.recentOpen(*linkedPath);
        co_await std::move(recorded);
    }
    FileServiceOpenContentParam param{std::move(bytes), _settings.defaultFileIO(), state, linkedPath, tempFile};

    // The builder runs after decoding, when this coroutine may long have ended. It captures copies
    // of the parameters, the hooks and the id, and no reference to the locals here.
    const auto params = controllerParam();
    const Views views = _views;
    LoadingTab::Builder<std::shared_ptr<FileService>> builder =
        [params, views, id](QString tabTitle, std::shared_ptr<FileService> document) -> QCoro::Task<ATab *> {
        auto controller = EditorController::singleSync(params, std::move(document));
        if (!views.makeEditorTab) throw std::logic_error("no editor tab factory");
        co_return views.makeEditorTab(std::move(controller), id, tabTitle);
    };
    // The normal case decodes on the worker. A document decoded ahead replaces this function with
    // one that just returns it, or rethrows the stored error.
    std::function<std::shared_ptr<FileService>(FileServiceOpenContentParam)> decode = &_decode;
    if (decoded) {
        // Through the loading tab all the same: a decoding failure shows
        // where any other would.
        decode = [document = decoded->document, error = decoded->decodeError](FileServiceOpenContentParam) {
            if (error) std::rethrow_exception(error);
            return document;
        };
    }
    LoadingTab *loading = LoadingTab::worker<FileServiceOpenContentParam, std::shared_ptr<FileService>>(
        builder, std::move(decode), std::move(param), title, &_tabs);
    // The loading tab is known by the file's own id: two files of the same
    // name from different folders, opened together, each keep their tab
    // (an id made of the title alone would make the second one a duplicate
    // of the first and drop it).
    loading->setId(QStringLiteral("loading-tab-") + id);
    auto opened = _tabs.openPrivate(loading);
    ATab *tab = co_await std::move(opened);
    co_return tab;
}

QCoro::Task<ATab *> FileManager::_openUnreadable(QByteArray bytes, bool forced, QString id, QString title) {
    // When the caller forced the hex view there is nothing to explain, so the toast appears only
    // if the content itself led here.
    if (!forced) {
        const auto &t = i18n::t();
        if (_views.showInfoToast) _views.showInfoToast(t.editor.containNonReadble, t.editor.openHexViewer);
        else veltraui::showInfoToast(t.editor.containNonReadble, t.editor.openHexViewer);
    }
    ATab *tab = _views.makeHexTab ? _views.makeHexTab(std::move(bytes), id, title) : _hexViewerTab(std::move(bytes), id, title);
    auto opened = _tabs.openPrivate(tab);
    ATab *result = co_await std::move(opened);
    co_return result;
}

// Opens a file and waits until its editor exists. The answer is null when the read failed, when a
// feature handled the path without a tab, when loading ended without a tab, or when no hook can
// name the controller, so callers must check it despite the method's name.
QCoro::Task<code_editor::EditorController *> FileManager::mustOpenEditableFile(QString path, bool linkPath) {
    auto road = _internalOpenFile(path, linkPath, false);
    const _Opened opened = co_await std::move(road);
    if (!opened.ok || !opened.tab) co_return nullptr;
    QPointer<ATab> tab = opened.tab;
    // A file already open may come back as its finished editor tab, which needs no wait. A loading
    // tab is exchanged here for the tab it turned into.
    if (auto *loadingTab = dynamic_cast<LoadingTab *>(tab.data())) {
        auto waited = loadingTab->waitOn();
        tab = co_await std::move(waited);
    }
    if (!tab || !_views.editorController) co_return nullptr;
    co_return _views.editorController(tab.data());
}

// Opens bytes that have no file behind them: nothing is linked and nothing enters the recent list.
// Unlike a file from disk, unreadable content goes to the hex viewer here even when
// forceReadableMode is on.
QCoro::Task<ATab *> FileManager::openContent(std::optional<QString> id, std::optional<QString> title, QByteArray bytes,
                                             bool forceHex, FileIOState state) {
    const QString tabTitle = title ? *title : generateTitle(i18n::t().editor.newTab);
    // Without an id the title serves as one. A generated title is unique among the present tabs,
    // but a title given without an id should be unique too, or two tabs would share their id.
    const QString tabId = id ? *id : tabTitle;
    if (forceHex) {
        auto opened = _openUnreadable(std::move(bytes), true, tabId, tabTitle);
        ATab *tab = co_await std::move(opened);
        co_return tab;
    }
    if (isReadableContent(bytes)) {
        auto opened = _openReadable(std::move(bytes), tabId, std::nullopt, state, false, tabTitle);
        ATab *tab = co_await std::move(opened);
        co_return tab;
    }
    auto opened = _openUnreadable(std::move(bytes), false, tabId, tabTitle);
    ATab *tab = co_await std::move(opened);
    co_return tab;
}

QCoro::Task<ATab *> FileManager::openWidget(QWidget *view, QString id, QString title, WidgetTabOptions o) {
    veltraui::WidgetTab<>::Options options;
    options.backgroundColor = o.backgroundColor;
    options.closable = o.closable;
    options.icon = o.icon;
    options.onlyIcon = o.onlyIcon;
    options.reorderable = o.reorderable;
    options.width = o.width;
    auto *tab = new veltraui::WidgetTab<>(view, std::move(id), std::move(title), std::move(options));
    auto opened = _tabs.openPrivate(tab);
    ATab *result = co_await std::move(opened);
    co_return result;
}

QCoro::Task<ATab *> FileManager::newEditorTab(NewEditorOptions o) {
    // A controller handed in is used as it is, and the lines in the options are then not looked
    // at. Otherwise one is built around a document made of the given lines, or around a new one.
    std::unique_ptr<EditorController> controller = std::move(o.controller);
    if (!controller) {
        std::shared_ptr<FileService> document;
        if (o.lines) document = FileService::fromLines(*o.lines, o.fileIO.value_or(_settings.defaultFileIO()));
        else document = FileService::newFile(_settings.defaultFileIO());
        controller = EditorController::singleSync(controllerParam(), std::move(document));
    }
    const QString title = o.title ? *o.title : generateTitle(i18n::t().editor.newTab);
    if (!_views.makeEditorTab) throw std::logic_error("no editor tab factory");
    ATab *tab = _views.makeEditorTab(std::move(controller), QStringLiteral("new-tab-") + title, title);
    auto opened = _tabs.openPrivate(tab, o.tabInstanceIndex);
    ATab *result = co_await std::move(opened);
    co_return result;
}

// Copies the text of a single-pane editor into a new tab. It throws when the tab has no editor or
// more than one pane, since only one document can be copied. The copy receives no path, so it is
// not linked to the file of the original.
QCoro::Task<ATab *> FileManager::duplicateTab(ATab *tab) {
    EditorController *source = _views.editorController ? _views.editorController(tab) : nullptr;
    if (!source) throw std::runtime_error("tab cannot be duplicated");
    const auto panes = source->controllers();
    if (panes.size() != 1) throw std::runtime_error("editor with more than one controller cannot be duplicated");
    const QString title = tab->title();
    // "part.nc" splits into "part" and ".nc" and, if the copy text reads "Copy", becomes "part -
    // Copy.nc". A title without a dot, or with its only dot in front as in ".setup", is kept whole
    // and gets ".anc".
    const qsizetype dot = title.lastIndexOf(QLatin1Char('.'));
    const QString basename = dot > 0 ? title.left(dot) : title;
    const QString ext = dot > 0 ? title.mid(dot) : QStringLiteral(".anc");
    const QString newTitle = generateTitle(i18n::t().base.buttons.copy, basename, ext);
    // This reference points into the source editor. The lines must be copied before the first
    // co_await, after which the source tab could be closed.
    const FileService &document = panes.front()->fileService();
    std::vector<code_editor::FileLine> lines;
    const auto all = document.textManager().getAllLines();
    lines.reserve(std::size_t(all.size()));
    all.forEach([&](int, const code_editor::FileLine &line) { lines.push_back(line); });
    std::shared_ptr<FileService> copy = FileService::fromLines(lines, document.fileIO());
    auto controller = EditorController::singleSync(controllerParam(), std::move(copy));
    ATab *duplicate = _views.makeEditorTab(std::move(controller), QStringLiteral("duplicate-tab-") + newTitle, newTitle);
    auto opened = _tabs.openPrivate(duplicate);
    ATab *result = co_await std::move(opened);
    co_return result;
}

std::unique_ptr<EditorController> FileManager::createMultiEditor(std::vector<std::shared_ptr<FileService>> documents) {
    return EditorController::multi(controllerParam(), std::move(documents), true, true);
}

// Returns a function rather than values, so each call reads the preferences in force at that
// moment. It captures the settings service and not this manager.
code_editor::ControllerParamsProvider FileManager::controllerParam() const {
    settings::SettingsService *service = &_settings;
    return [service] {
        code_editor::ControllerParams p;
        p.denySearchLoop = service->preferences().editor.denySearchLoop;
        p.enableSelectionDragging = service->preferences().editor.enableSelectionDragging;
        return p;
    };
}

// Finds a title that no attached or detached tab contains, trying the plain text first and then
// (1), (2) and so on. The new-tab and duplicate ids are built from these titles, so a repeated
// title would also repeat an id.
QString FileManager::generateTitle(const QString &base, const std::optional<QString> &basename,
                                   const std::optional<QString> &ext) const {
    QStringList titles;
    for (ATab *t : _tabs.allTabs()) titles << t->title();
    for (const auto &d : _tabs.detachedTabs())
        if (d.tab) titles << d.tab->title();
    for (int n = 0;; ++n) {
        QString candidate;
        if (basename) candidate += *basename + QStringLiteral(" - ");
        candidate += base;
        if (n != 0) candidate += QStringLiteral(" (%1)").arg(n);
        if (ext) candidate += *ext;
        bool taken = false;
        // The test is for containment, not equality. If the only tab is "New (1)", then "New" is
        // taken because it is part of that title, "New (1)" is taken as well, and the result is
        // "New (2)".
        for (const QString &t : titles)
            if (t.contains(candidate)) {
                taken = true;
                break;
            }
        if (!taken) return candidate;
    }
}

// Fills in the missing filters and the start folder before choosing a picker, so a hook receives
// the same completed request as the Qt dialog. No value means that the user cancelled.
QCoro::Task<std::optional<QStringList>> FileManager::openRequest(OpenRequest request) {
    request.filters = _orDefault(std::move(request.filters));
    if (!request.initialDirectory) request.initialDirectory = _settings.preferences().workingDir;
    if (_views.openPicker) {
        auto picked = _views.openPicker(request);
        auto result = co_await std::move(picked);
        co_return result;
    }
    auto picked = _runDialog(request.allowMultiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile,
                             QFileDialog::AcceptOpen, _nameFilters(request.filters),
                             request.initialDirectory.value_or(QString()), {});
    auto result = co_await std::move(picked);
    // Holds the built-in dialog to one path for a single-file request. The answer of a picker hook
    // is returned as it came.
    if (result && !request.allowMultiple && result->size() > 1) *result = QStringList{result->front()};
    co_return result;
}

QCoro::Task<std::optional<QString>> FileManager::saveRequest(SaveRequest request) {
    request.filters = _orDefault(std::move(request.filters));
    if (!request.initialDirectory) request.initialDirectory = _settings.preferences().workingDir;
    if (_views.savePicker) {
        auto picked = _views.savePicker(request);
        auto result = co_await std::move(picked);
        co_return result;
    }
    auto picked = _runDialog(QFileDialog::AnyFile, QFileDialog::AcceptSave, _nameFilters(request.filters),
                             request.initialDirectory.value_or(QString()), request.fileName,
                             request.dialogTitle.value_or(QString()));
    auto result = co_await std::move(picked);
    if (!result) co_return std::nullopt;
    co_return result->front();
}

QCoro::Task<std::optional<QString>> FileManager::pickFolder(std::optional<QString> from) {
    // An empty `from` counts as not given and falls back to the working folder of the preferences,
    // which may itself be unset; the dialog then starts without a folder.
    const auto start = from && !from->isEmpty() ? from : _settings.preferences().workingDir;
    if (_views.folderPicker) {
        auto picked = _views.folderPicker(start);
        auto result = co_await std::move(picked);
        co_return result;
    }
    auto picked = _runDialog(QFileDialog::Directory, QFileDialog::AcceptOpen, {}, start.value_or(QString()), {});
    auto result = co_await std::move(picked);
    if (!result) co_return std::nullopt;
    co_return result->front();
}

QCoro::Task<void> FileManager::pickFiles() {
    const auto &t = i18n::t();
    OpenRequest request;
    // The order matters: Qt's dialog preselects the first filter, so all files are visible until
    // the user narrows the choice to programs.
    request.filters = {{t.base.files.allFiles, {QStringLiteral("*")}},
                       {t.base.files.programFiles, {QStringLiteral("anc"), QStringLiteral("H")}}};
    auto picked = openRequest(request);
    const auto files = co_await std::move(picked);
    // Cancelling ends here and opens nothing.
    if (!files) co_return;
    auto opened = openFiles(*files);
    co_await std::move(opened);
}

}  // namespace veltra_edit
