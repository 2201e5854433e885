// A small viewer: one file (or two side by side) in an Editor.
//
//   editor_demo [--dark] [--type gcode|heidenhain|siemens|plain] [--readonly]
//               [--find TEXT] [--select L1:C1-L2:C2] [--error LINE] [--menu X,Y]
//               [--sync] FILE [FILE2]
#include "code_editor/controllers/editor_controller.h"
#include "code_editor/file/file_service.h"
#include "code_editor/highlight/gcode_highlighter.h"
#include "code_editor/highlight/heidenhain_highlighter.h"
#include "code_editor/highlight/siemens_highlighter.h"
#include "code_editor/theme/editor_fonts.h"
#include "code_editor/view/editor.h"
#include "code_editor/find/find_data.h"
#include "code_editor/input/qt_environment.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QMouseEvent>
#include <QPalette>
#include <QTimer>

#include <cstdio>
#include <memory>

using namespace code_editor;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCommandLineParser cli;
    cli.addHelpOption();
    cli.addOption({QStringLiteral("dark"), QStringLiteral("Dark theme")});
    cli.addOption({QStringLiteral("type"), QStringLiteral("Highlighter"), QStringLiteral("type"), QStringLiteral("gcode")});
    cli.addOption({QStringLiteral("readonly"), QStringLiteral("Open read-only")});
    cli.addOption({QStringLiteral("find"), QStringLiteral("Open the find bar with a search"), QStringLiteral("text")});
    cli.addOption({QStringLiteral("select"), QStringLiteral("Select L1:C1-L2:C2 (0-based)"), QStringLiteral("range")});
    cli.addOption({QStringLiteral("error"), QStringLiteral("Mark a line (0-based) with an error"), QStringLiteral("line")});
    cli.addOption({QStringLiteral("menu"), QStringLiteral("Open the context menu at X,Y"), QStringLiteral("point")});
    cli.addOption({QStringLiteral("sync"), QStringLiteral("Two files: shared vertical scrolling")});
    cli.addPositionalArgument(QStringLiteral("file"), QStringLiteral("The file(s) to show"));
    cli.process(app);
    if (cli.positionalArguments().isEmpty()) {
        std::fprintf(stderr, "usage: editor_demo [options] FILE [FILE2]\n");
        return 2;
    }
    registerEditorFonts();
    if (cli.isSet(QStringLiteral("dark"))) {
        // The application's kit themes the controls; the demo stands in with
        // a plain dark palette so the find bar and menus read as they will.
        QApplication::setStyle(QStringLiteral("Fusion"));
        QPalette dark;
        dark.setColor(QPalette::Window, QColor(0x20, 0x1F, 0x1E));
        dark.setColor(QPalette::WindowText, Qt::white);
        dark.setColor(QPalette::Base, QColor(0x2C, 0x2C, 0x2C));
        dark.setColor(QPalette::Text, Qt::white);
        dark.setColor(QPalette::Button, QColor(0x32, 0x31, 0x30));
        dark.setColor(QPalette::ButtonText, Qt::white);
        dark.setColor(QPalette::ToolTipBase, QColor(0x32, 0x31, 0x30));
        dark.setColor(QPalette::ToolTipText, Qt::white);
        QApplication::setPalette(dark);
    }
    QtKeyboardState& keyboard = installQtEditorEnvironment();

    std::vector<std::shared_ptr<FileService>> docs;
    for (const QString& path : cli.positionalArguments()) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
            return 1;
        }
        const QByteArray bytes = f.readAll();
        try {
            docs.push_back(std::shared_ptr<FileService>(FileService::openContentSync(
                bytes, std::nullopt, cli.isSet(QStringLiteral("readonly")) ? FileIOState::readonly : FileIOState::writable)));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
    }
    const bool dark = cli.isSet(QStringLiteral("dark"));
    std::unique_ptr<Highlighter> highlighter;
    const QString type = cli.value(QStringLiteral("type"));
    if (type == QLatin1String("heidenhain"))
        highlighter = std::make_unique<HeidenhainHighlighter>(dark);
    else if (type == QLatin1String("siemens"))
        highlighter = std::make_unique<SiemensHighlighter>(dark);
    else if (type == QLatin1String("plain"))
        highlighter = std::make_unique<Highlighter>();
    else
        highlighter = std::make_unique<GCodeHighlighter>(dark);

    std::unique_ptr<EditorController> controller =
        docs.size() == 1 ? EditorController::singleSync(&ControllerParams::def, docs.front())
                         : EditorController::multi(&ControllerParams::def, docs, cli.isSet(QStringLiteral("sync")));
    if (cli.isSet(QStringLiteral("error"))) {
        const int line = cli.value(QStringLiteral("error")).toInt();
        docs.front()->textManager().setLineError(line, QStringLiteral("Unknown G code"));
    }
    double fontSize = 13;
    const auto theme = [&] {
        return std::make_shared<const EditorTheme>(dark ? Brightness::dark : Brightness::light, 0xFF0078D4, false,
                                                   true, false, fontSize, 4, true, ligatureCodeStyle(),
                                                   EditorTheme::defaultNumberTextStyle());
    };
    Editor::Inputs in;
    in.controller = controller.get();
    in.theme = theme();
    in.highlighter = highlighter.get();
    in.keyboard = &keyboard;
    in.contextMenu = ContextMenu{{}, {std::make_shared<ContextMenuItem>(QStringLiteral("Go to line start"),
                                                                       [](const Position& p, Controller& c) {
                                                                           c.moveTo(p.line(), 0);
                                                                       }),
                                      std::make_shared<ContextMenuItem>(QStringLiteral("Disabled entry")),
                                      std::make_shared<ContextMenuGroup>(
                                          QStringLiteral("More"),
                                          std::vector<ContextMenuEntry>{std::make_shared<ContextMenuItem>(
                                              QStringLiteral("Nested"), [](const Position&, Controller&) {})})}};
    Editor* editorPtr = nullptr;
    in.onZoom = [&](int step) {
        fontSize = std::clamp(fontSize + step, 5.0, 99.0);
        editorPtr->setTheme(theme());
    };
    Editor editor(in);
    editorPtr = &editor;
    editor.resize(1400, 800);
    editor.setWindowTitle(cli.positionalArguments().join(QStringLiteral(" | ")));
    editor.show();
    editor.setFocus();

    Controller& pane = *controller->activeController();
    if (cli.isSet(QStringLiteral("select"))) {
        const QStringList parts = cli.value(QStringLiteral("select")).split(u'-');
        if (parts.size() == 2) {
            const QStringList a = parts[0].split(u':');
            const QStringList b = parts[1].split(u':');
            pane.select(Position(a.value(0).toInt(), a.value(1).toInt()), Position(b.value(0).toInt(), b.value(1).toInt()));
            pane.notifyListeners();
        }
    }
    if (cli.isSet(QStringLiteral("find"))) {
        pane.find(true);
        pane.doFind(FindData{cli.value(QStringLiteral("find")), QString(), false, false, false}, true);
        pane.onFindNext();
    }
    if (cli.isSet(QStringLiteral("menu"))) {
        const QStringList xy = cli.value(QStringLiteral("menu")).split(u',');
        const QPoint at(xy.value(0).toInt(), xy.value(1).toInt());
        QTimer::singleShot(300, &editor, [&editor, at] {
            QWidget* area = editor.panesArea();
            const QPointF local = area->mapFrom(&editor, at);
            QMouseEvent down(QEvent::MouseButtonPress, local, area->mapToGlobal(local), Qt::RightButton,
                             Qt::RightButton, {});
            QApplication::sendEvent(area, &down);
            QMouseEvent up(QEvent::MouseButtonRelease, local, area->mapToGlobal(local), Qt::RightButton,
                           Qt::NoButton, {});
            QApplication::sendEvent(area, &up);
        });
    }
    return app.exec();
}
