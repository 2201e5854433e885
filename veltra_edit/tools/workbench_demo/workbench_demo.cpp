// workbench_demo [--dark] [--split] [--detach] [--ribbon MODE] [--shot FILE] [--quit-after MS] FILES...
//
// Opens the workbench in the kit's window with the home tab and one editor
// tab per file (read and decoded on the worker pool through loading tabs).
// --split moves the last file to a second strip, --detach detaches it,
// --shot saves a picture of the window once everything is shown, and
// --quit-after ends the program. Prints "window shown after N ms" and, with
// files, "first file painted after N ms", then when the active tab's G-code
// analysis is ready the longest gap between two event-loop turns during the
// load (a 5 ms timer: the window keeps painting while files are read,
// decoded and analysed on the worker pool; WORKBENCH_DEMO_GAPS=1 lists every
// gap over 30 ms, and every single event that took over 15 ms to handle, with
// its type and receiver, so that a gap can be told apart: an expose that
// paints the window, a queued call that builds a tab). The worker's read and
// decode times are printed too.
// --measure-switch
// selects the first two editor tabs in turn, painting the window each time,
// and prints the slowest and the median switch.

#include "code_editor/controllers/editor_controller.h"
#include "code_editor/file/file_service.h"
#include "code_editor/input/qt_environment.h"
#include "code_editor/theme/editor_fonts.h"
#include "veltra_edit/core/app/app_info.h"
#include "veltra_edit/core/tabs/editor_tab.h"
#include "veltra_edit/core/tabs/loading_tab.h"
#include "veltra_edit/features/feature/feature.h"
#include "veltra_edit/ui/workbench/editor_view.h"
#include "veltra_edit/ui/workbench/home/home_page.h"
#include "veltra_edit/ui/workbench/ribbon/ribbon_bar.h"
#include "veltra_edit/ui/workbench/right_panel/right_panel.h"
#include "veltra_edit/ui/workbench/status_bar/status_bar.h"
#include "veltraui/dialogs/dialogs.h"
#include "veltraui/frame/veltra_app.h"
#include "veltraui/icons/icons.h"
#include "veltraui/theme/theme.h"

#include <QApplication>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#ifdef VELTRA_DEMO_GCODE_ANALYSIS
#include "gtools/gcode_analyser.h"
#endif

#include <algorithm>
#include <cstdio>

using namespace veltra_edit;

namespace {

QElapsedTimer gClock;

// Times every event the loop hands out, when asked to: the slow ones name
// what a gap of the event loop was spent on.
class DemoApplication : public QApplication {
public:
    DemoApplication(int &argc, char **argv)
        : QApplication(argc, argv), _trace(qEnvironmentVariableIsSet("WORKBENCH_DEMO_GAPS")) {}

    bool notify(QObject *receiver, QEvent *event) override {
        if (!_trace || _depth > 0) return QApplication::notify(receiver, event);
        const qint64 start = gClock.nsecsElapsed();
        const int type = int(event->type());  // the event may be gone afterwards
        const char *className = receiver->metaObject()->className();
        bool result = false;
        {
            struct Depth {
                int &d;
                explicit Depth(int &depth) : d(++depth) {}
                ~Depth() { --d; }
            } depth(_depth);
            result = QApplication::notify(receiver, event);
        }
        const qint64 took = (gClock.nsecsElapsed() - start) / 1000000;
        if (took > 15) {
            std::printf("  event %d to %s took %lld ms, ending at %lld ms\n", type, className,
                        static_cast<long long>(took),
                        static_cast<long long>(gClock.elapsed()));
            std::fflush(stdout);
        }
        return result;
    }

private:
    bool _trace;
    int _depth = 0;  // only the outermost event: the nested ones are part of it
};

QCoro::Task<ATab *> buildEditor(QString title, std::shared_ptr<code_editor::FileService> doc) {
    co_return new EditorTab(code_editor::EditorController::singleSync(&code_editor::ControllerParams::def, doc), title,
                            title);
}

std::shared_ptr<code_editor::FileService> decode(QString path) {
    QElapsedTimer t;
    t.start();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error(("cannot read " + path).toStdString());
    const QByteArray bytes = f.readAll();
    const qint64 read = t.elapsed();
    auto doc = std::shared_ptr<code_editor::FileService>(code_editor::FileService::openContentSync(
        bytes, code_editor::FileIO{}, code_editor::FileIOState::writable, false, path));
    std::printf("%s: read in %lld ms, decoded in %lld ms (worker)\n", qPrintable(QFileInfo(path).fileName()),
                static_cast<long long>(read), static_cast<long long>(t.elapsed() - read));
    std::fflush(stdout);
    return doc;
}

code_editor::MenuDataPtr act(const QString &label, bool enabled = true) {
    return std::make_shared<code_editor::ActionMenuData>(label, [] {}, enabled,
                                                         veltraui::glyphIcon(veltraui::glyph::edit, Qt::gray, 20));
}

}  // namespace

int main(int argc, char **argv) {
    gClock.start();
    DemoApplication app(argc, argv);
    code_editor::registerEditorFonts();
    // Before the first pane: panes keep the keyboard and clipboard they
    // were built with.
    code_editor::installQtEditorEnvironment();
#ifdef VELTRA_DEMO_GCODE_ANALYSIS
    // The program's analysis, so that opening a file costs what it costs there.
    EditorTabEnvironment::shared()->analyser = [](std::int64_t start, const code_editor::LinesView &lines) {
        return gtools::GCodeAnalyser::analysis(start, lines);
    };
#endif
    QStringList args = app.arguments().mid(1);
    auto take = [&args](const QString &flag) {
        const int i = args.indexOf(flag);
        if (i < 0) return false;
        args.removeAt(i);
        return true;
    };
    auto value = [&args](const QString &flag) -> QString {
        const int i = args.indexOf(flag);
        if (i < 0 || i + 1 >= args.size()) return {};
        const QString v = args.at(i + 1);
        args.remove(i, 2);
        return v;
    };
    const bool dark = take("--dark");
    const bool split = take("--split");
    const bool detach = take("--detach");
    const QString shot = value("--shot");
    const QString quitAfter = value("--quit-after");
    const QString ribbonMode = value("--ribbon");
    const bool measureSwitch = take("--measure-switch");
    const QStringList files = args;

    App::setForTesting(QStringLiteral("1.4.0"), veltraui::VersionTag::beta);
    veltraui::ThemeManager::instance().setMode(dark ? veltraui::ThemeMode::dark : veltraui::ThemeMode::light);

    TabManager &manager = TabManager::instance();
    auto *home = new veltraui::WidgetTab<>(new HomePage, QStringLiteral("tab-home"), QStringLiteral("HOME"),
                                           {.closable = false,
                                            .icon = veltraui::glyphIcon(veltraui::glyph::home,
                                                                        veltraui::theme().textPrimary),
                                            .onlyIcon = true,
                                            .reorderable = false,
                                            .width = 50});
    veltraui::runDetached([](TabManager &m, ATab *h) -> QCoro::Task<void> {
        auto o = m.openPrivate(h);
        co_await o;
    }(manager, home),
                          "open home");

    Ribbon &ribbon = Ribbon::instance();
    if (ribbonMode == "hover") ribbon.setMode(RibbonMode::hover);
    else if (ribbonMode == "slide") ribbon.setMode(RibbonMode::slide);
    else if (ribbonMode == "menu") ribbon.setMode(RibbonMode::menu);
    ribbon.setMenu({std::make_shared<code_editor::GroupMenuData>(
                        "File", std::vector<code_editor::MenuDataPtr>{act("New"), act("Open"), act("Save"), act("Save as...")}),
                    std::make_shared<code_editor::GroupMenuData>(
                        "Edit", std::vector<code_editor::MenuDataPtr>{
                                    act("Undo"), act("Redo", false),
                                    std::make_shared<code_editor::GroupMenuData>(
                                        "Go to", std::vector<code_editor::MenuDataPtr>{act("Line"), act("Next program")})})});

    auto *page = new QWidget;
    auto *col = new QVBoxLayout(page);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto *middle = new QHBoxLayout;
    auto *editorView = new EditorView(manager);
    middle->addWidget(new RibbonBar(editorView, manager), 1);
    auto *paneContent = new QLabel(QStringLiteral("O1000  (12 lines)\nO2000  (40 lines)"));
    paneContent->setMargin(8);
    paneContent->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    Pane programs{QStringLiteral("programs"), QStringLiteral("Programs"), veltraui::glyph::document, paneContent};
    Pane tools{QStringLiteral("tools"), QStringLiteral("Tools"), veltraui::glyph::settings, nullptr};
    middle->addWidget(new RightPanel({programs, tools}, programs, [](const Pane &) {}));
    col->addLayout(middle, 1);
    col->addWidget(new StatusBar(manager));

    veltraui::AppParams params;
    params.title = QStringLiteral("Veltra Edit");
    params.home = page;
    params.themeMode = dark ? veltraui::ThemeMode::dark : veltraui::ThemeMode::light;
    params.versionTag = veltraui::VersionTag::beta;
    params.header = new RibbonMenu(ribbon);
    auto *holder = new veltraui::ParamsHolder(params, &app);
    manager.setWindowTitleAccess([page] { return page->window()->windowTitle(); },
                                 [page](const QString &t) { page->window()->setWindowTitle(t); });

    veltraui::RunOptions run;
    run.params = holder;
    run.initialSize = QSize(1600, 1000);
    run.onWindowReady = [page]() -> QCoro::Task<void> {
        page->window()->move(0, 0);
        page->window()->show();
        std::printf("window shown after %lld ms\n", static_cast<long long>(gClock.elapsed()));
        std::fflush(stdout);
        co_return;
    };
    run.afterWindowReady = [files, split, detach, shot, quitAfter, measureSwitch, &manager,
                            editorView]() -> QCoro::Task<void> {
        // The longest pause of the event loop while the files load.
        auto *ticker = new QTimer(qApp);
        auto lastTick = std::make_shared<qint64>(gClock.elapsed());
        auto maxGap = std::make_shared<qint64>(0);
        const bool traceGaps = qEnvironmentVariableIsSet("WORKBENCH_DEMO_GAPS");
        QObject::connect(ticker, &QTimer::timeout, qApp, [lastTick, maxGap, traceGaps] {
            const qint64 now = gClock.elapsed();
            if (traceGaps && now - *lastTick > 30)
                std::printf("  gap of %lld ms ending at %lld ms\n", static_cast<long long>(now - *lastTick),
                            static_cast<long long>(now));
            *maxGap = std::max(*maxGap, now - *lastTick);
            *lastTick = now;
        });
        ticker->start(5);
        for (const QString &path : files) {
            auto *loading = LoadingTab::worker<QString, std::shared_ptr<code_editor::FileService>>(
                buildEditor, decode, path, QFileInfo(path).fileName());
            auto open = manager.openPrivate(loading);
            co_await open;
        }
        if (!files.isEmpty()) {
            // The first file's real tab, painted once the loading tab is gone.
            for (int i = 0; i < 2000; ++i) {
                if (isExactlyEditorTab(manager.activeTabOrNull())) break;
                auto wait = QCoro::sleepFor(std::chrono::milliseconds(5));
                co_await wait;
            }
            editorView->window()->repaint();
            std::printf("first file painted after %lld ms; longest event-loop gap so far %lld ms\n",
                        static_cast<long long>(gClock.elapsed()), static_cast<long long>(*maxGap));
            std::fflush(stdout);
            // The load ends with the G-code analysis of the active tab.
            for (int i = 0; i < 4000; ++i) {
                auto *tab = activeEditorTab(manager);
                if (!tab || !tab->analysisPending()) break;
                auto wait = QCoro::sleepFor(std::chrono::milliseconds(5));
                co_await wait;
            }
            ticker->stop();
            std::printf("analysis ready after %lld ms; longest event-loop gap during the load %lld ms\n",
                        static_cast<long long>(gClock.elapsed()), static_cast<long long>(*maxGap));
            std::fflush(stdout);
        }
        if (measureSwitch) {
            // Wait for every file, then switch between the first two editor tabs.
            for (int i = 0; i < 4000; ++i) {
                int editors = 0;
                for (ATab *t : manager.allTabs()) editors += isExactlyEditorTab(t) ? 1 : 0;
                if (editors >= std::min<int>(2, files.size())) break;
                auto wait = QCoro::sleepFor(std::chrono::milliseconds(5));
                co_await wait;
            }
            std::vector<qint64> times;
            for (int i = 0; i < 20; ++i) {
                const int position = 1 + i % 2;
                QElapsedTimer t;
                t.start();
                auto s = manager.select(TabLocator{0, position});
                co_await s;
                editorView->window()->repaint();
                times.push_back(t.elapsed());
            }
            std::sort(times.begin(), times.end());
            std::printf("tab switch: median %lld ms, slowest %lld ms (20 switches)\n",
                        static_cast<long long>(times[times.size() / 2]), static_cast<long long>(times.back()));
            std::fflush(stdout);
        }
        const int last = manager.tabInstance(0).tabCount() - 1;
        if (split && last >= 2) {
            auto m = manager.moveTab(TabLocator{0, last}, 1, false);
            co_await m;
        }
        if (detach && manager.tabInstance(0).tabCount() >= 2) {
            auto d = manager.detachTab(editorView->size(), TabLocator{0, 1}, false);
            co_await d;
        }
        if (!shot.isEmpty()) {
            auto settle = QCoro::sleepFor(std::chrono::milliseconds(800));
            co_await settle;
            QWidget *w = editorView->window();
            w->grab().save(shot);
            std::printf("saved %s\n", qPrintable(shot));
            std::fflush(stdout);
        }
        if (!quitAfter.isEmpty()) QTimer::singleShot(quitAfter.toInt(), qApp, [] { std::_Exit(0); });
    };
    veltraui::runVeltraApp(std::move(run));
    return app.exec();
}
