// compare_dialog_shots OUTDIR
//
// Shows each of the compare tab's prompts in a bare window of the kit and
// saves a picture of it to OUTDIR: the reload prompt (short and long path),
// the missing-file notice, and the save prompt with one label, with three
// labels and the several-tabs button (again in a narrow window where its
// buttons have to wrap), with a path too long for it, and with no label at
// all. Each picture comes in light and dark. Runs on any Qt platform
// (offscreen included) and quits by itself.

#include "compare/dialogs/editor_dialogs.h"
#include "veltraui/frame/frame_host.h"
#include "veltraui/theme/theme.h"

#include "cli/tool_cli.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

void _spin(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Shot {
    const char *name;
    QSize window;
    std::function<void()> show;  // starts the prompt; it stays open
};

// Keeps the prompt's task alive until the picture is taken; the window's
// destruction then resolves it.
template <class T>
std::shared_ptr<QCoro::Task<T>> _keep(QCoro::Task<T> task) {
    return std::make_shared<QCoro::Task<T>>(std::move(task));
}

}  // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Pictures of the compare tab's prompts, light and dark, wide and narrow."));
    parser.addPositionalArgument(QStringLiteral("outdir"), QStringLiteral("Folder of the pictures."));
    if (const auto rc = cli::parse(parser, app.arguments(), {1, 1})) return *rc;
    const QDir out(parser.positionalArguments().front());
    if (!out.exists() && !QDir().mkpath(out.path())) return cli::failure(QStringLiteral("cannot create ") + out.path());
    std::shared_ptr<void> pending;
    const QStringList three{QStringLiteral("C:/programs/left_part_1024.nc"), QStringLiteral("C:/programs/right.nc"),
                            QStringLiteral("new")};
    const Shot shots[] = {
        {"reload", {900, 600}, [&] { pending = _keep(compare::showEditorReloadDialog("C:/programs/left_part_1024.nc")); }},
        {"reload_long", {900, 600}, [&] {
             pending = _keep(compare::showEditorReloadDialog(
                 "//fileserver/cnc_programs/customer_acme/2026/housing_rev_c/op20_finish_contour_both_sides_v12.nc"));
         }},
        {"not_exist", {900, 600}, [&] { pending = _keep(compare::showEditorReloadNotExistDialog("C:/programs/gone.nc")); }},
        {"save_one", {900, 600}, [&] { pending = _keep(compare::showEditorSaveDialog({"C:/programs/a.nc"}, false)); }},
        {"save_three_several", {900, 600}, [&] { pending = _keep(compare::showEditorSaveDialog(three, true)); }},
        {"save_three_several_narrow", {520, 600}, [&] { pending = _keep(compare::showEditorSaveDialog(three, true)); }},
        {"save_long_label", {900, 600}, [&] {
             pending = _keep(compare::showEditorSaveDialog(
                 {"C:/Users/operator/Documents/Programs/Customer Acme/2026/Housing/rev C/op20_finish_contour_both_sides.nc",
                  "new"},
                 false));
         }},
        {"save_empty", {900, 600}, [&] { pending = _keep(compare::showEditorSaveDialog({}, false)); }},
    };
    int failures = 0;
    for (bool dark : {false, true}) {
        veltraui::ThemeManager::instance().setMode(dark ? veltraui::ThemeMode::dark : veltraui::ThemeMode::light);
        for (const Shot &shot : shots) {
            auto key = std::make_shared<veltraui::NavigatorKey>();
            auto host = std::make_unique<veltraui::FrameHost>(key);
            host->setAutoFillBackground(true);
            host->resize(shot.window);
            host->show();
            veltraui::rootNavigatorKey() = key;
            shot.show();
            _spin(400);  // past the kit's fade-in
            const QString file = out.filePath(QStringLiteral("%1_%2.png").arg(shot.name, dark ? "dark" : "light"));
            if (host->grab().save(file)) {
                std::printf("saved %s\n", qPrintable(file));
            } else {
                std::fprintf(stderr, "could not save %s\n", qPrintable(file));
                ++failures;
            }
            host.reset();
            _spin(50);
            pending.reset();
        }
    }
    return failures == 0 ? 0 : 1;
}
