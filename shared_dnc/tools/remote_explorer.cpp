// remote_explorer: the file explorer on a machine's own files, in a window
// of the UI kit. It starts the stand-in DNC server through the native
// library (as the program's local server does), signs in with the library's
// token, creates a machine and browses its files; "Choisir un dossier"
// picks a folder of the server's disk. With --local DIR it browses a folder
// of this computer instead. --dark selects the dark theme. What it shows is
// also written to standard output ("shown PATH N", "sorted TITLE asc",
// "opened NAME", "picked PATH"), so that a script can check it.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "cli/tool_cli.h"
#include "dncsdk/dnc/dnc_sdk_service.h"
#include "explorer/explorer_view.h"
#include "explorer/folder_picker.h"
#include "explorer/local_file_source.h"
#include "shared_dnc/src/files/dnc_file_controller.h"
#include "shared_dnc/tools/local_server.h"
#include "shared_dnc/tools/tool_window.h"
#include "veltraui/dialogs/dialogs.h"
#include "veltraui/icons/icons.h"
#include "veltraui/theme/theme.h"
#include "veltraui/toast/toast.h"

namespace {

std::vector<explorer::AttributPtr> columns()
{
    return {shared_dnc::attributRemoteIcon(), shared_dnc::attributName(), shared_dnc::attributModTime(), shared_dnc::attributSize()};
}

}  // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "The file explorer on a machine's files of the stand-in DNC server (or on a local folder); writes what it\n"
        "shows to standard output."));
    const QCommandLineOption darkOption(QStringLiteral("dark"), QStringLiteral("Use the dark theme."));
    const QCommandLineOption localOption(QStringLiteral("local"),
                                         QStringLiteral("Browse this folder of the computer instead; no server."),
                                         QStringLiteral("dir"));
    parser.addOptions({darkOption, localOption});
    // Before the server: a wrong call starts nothing.
    if (const auto rc = cli::parse(parser, app.arguments(), {0, 0}))
        return *rc;
    const bool dark = parser.isSet(darkOption);
    const QString localDir = parser.value(localOption);
    // A missing path or a plain file ends the run here, before a theme is set or a file source
    // exists.
    if (parser.isSet(localOption) && !QFileInfo(localDir).isDir())
        return cli::failure(QStringLiteral("cannot browse %1: not a folder").arg(localDir));
    veltraui::ThemeManager::instance().setMode(dark ? veltraui::ThemeMode::dark : veltraui::ThemeMode::light);

    // `files` feeds the explorer and `folders` the picker. With --local both point to one object;
    // otherwise the picker gets a controller of its own, for another address than the machine's
    // files.
    std::shared_ptr<explorer::FileTreeController> files;
    std::shared_ptr<explorer::FileTreeController> folders;
    bool local = false;
    dncsdk::DncSdkService &sdk = dncsdk::DncSdkService::instance();
    if (parser.isSet(localOption)) {
        files = std::make_shared<explorer::LocalFileSource>(localDir);
        folders = files;
    } else {
        // The process id in the name keeps two explorers running at once in separate folders.
        const auto root = std::filesystem::temp_directory_path() / ("remote-explorer-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root / "NC" / "ARCHIVE");
        std::ofstream(root / "NC" / "O1000.nc") << "%\nO1000\nM30\n%\n";
        // The variable is set before startAndSignIn, so that what is started there finds it in the
        // environment; the 1 replaces a value inherited from the shell.
        setenv("VELTRA_STANDIN_CONFIG_ROOT", root.c_str(), 1);
        sdk.onError = [](const dncsdk::GrpcException &e) { veltraui::showErrorToast(QString::fromUtf8(e.what())); };
        if (!shared_dnc::tools::startAndSignIn())
            return 1;
        local = true;
        std::string machine;
        try {
            // app.exec() has not started yet, so waitFor turns an event loop of its own until the
            // machine exists. A failure of the task comes out as an exception, and that early
            // return has to stop the server itself.
            machine = QCoro::waitFor(sdk.machineConfig()->create("Fraiseuse 1")).uuid();
        } catch (const std::exception &e) {
            std::cerr << "the machine was not created: " << e.what() << std::endl;
            shared_dnc::tools::stopLocalServer();
            return 1;
        }
        files = shared_dnc::DncFileController::machineRmt(QString::fromStdString(machine));
        folders = std::make_shared<shared_dnc::DncFileController>(QStringLiteral("veltrafs://config/"), true);
    }

    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    // front() reports only the first opened entry, so the list handed to this callback must not be
    // empty.
    auto *controller = new explorer::ExplorerController(files->rootPath(), nullptr, [](const std::vector<explorer::EntityPtr> &opened) {
        std::cout << "opened " << opened.front()->name().toStdString() << std::endl;
        veltraui::showInfoToast(QStringLiteral("Ouvrir"), opened.front()->name());
    }, files, [](const QString &title, const QString &text) { veltraui::showErrorToast(title, text); });
    // The first load completes before the listener is added, so loading the root prints no line of
    // its own.
    QCoro::waitFor(controller->initLoad());
    controller->addListener([controller] {
        // Survives between calls, so a notification that changes neither path, count nor sorting
        // prints nothing.
        static QString last;
        QString line = QStringLiteral("shown %1 %2").arg(controller->current() ? controller->current()->path() : QString()).arg(controller->filteredChildren().size());
        if (controller->sortAttribut())
            line += QStringLiteral(" sorted %1 %2").arg(controller->sortAttribut()->title.value_or(QString()),
                                                        controller->sort() == explorer::AttributSort::desc ? "desc" : "asc");
        if (line != last && !controller->busy())
            std::cout << line.toStdString() << std::endl;
        last = line;
    });
    auto *pick = new QPushButton(QStringLiteral("Choisir un dossier"));
    auto *picked = new QLabel;
    picked->setObjectName(QStringLiteral("picked"));
    QObject::connect(pick, &QPushButton::clicked, pick, [folders, picked] {
        // The coroutine's lambda captures nothing and takes the source and label as parameters.
        // Parameters are copied into the coroutine's frame and outlive its first suspension, while
        // captures would live in the temporary lambda object, gone as soon as this statement ends.
        veltraui::runDetached(
            [](std::shared_ptr<explorer::FileTreeController> source, QPointer<QLabel> label) -> QCoro::Task<void> {
                const auto path = co_await explorer::pickFolder(source, QString());
                std::cout << "picked " << (path ? path->toStdString() : std::string("-")) << std::endl;
                // The label may have been destroyed while the picker was open; the QPointer is
                // then null. No chosen folder shows as "(aucun)" here and as "-" on standard
                // output.
                if (label)
                    label->setText(path ? *path : QStringLiteral("(aucun)"));
            }(folders, picked),
            "pick");
    });
    auto *row = new QHBoxLayout;
    row->addWidget(pick);
    row->addWidget(picked, 1);
    layout->addLayout(row);
    layout->addWidget(new explorer::Explorer(controller, columns()), 1);

    const int rc = shared_dnc::tools::runToolWindow(app, QStringLiteral("Explorateur"), page, dark, QSize(1100, 700));
    // Reached once the window's event loop has returned. The controller is disposed of before the
    // server stops, so its file source still has a server behind it during that step.
    controller->dispose();
    if (local)
        shared_dnc::tools::stopLocalServer();
    return rc;
}
