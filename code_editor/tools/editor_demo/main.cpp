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

#include "cli/tool_cli.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QMouseEvent>
#include <QPalette>
#include <QRegularExpression>
#include <QTimer>

#include <memory>
#include <tuple>

using namespace code_editor;

// Checks the whole command line before reading a file, then builds documents, highlighter,
// controller and editor in that order. Locals are destroyed in reverse, so the editor goes before
// the things it points to.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Shows one file, or two side by side, in an editor."));
    parser.addOption({QStringLiteral("dark"), QStringLiteral("Dark theme")});
    parser.addOption({QStringLiteral("type"), QStringLiteral("Highlighter: gcode, heidenhain, siemens or plain"),
                      QStringLiteral("type"), QStringLiteral("gcode")});
    parser.addOption({QStringLiteral("readonly"), QStringLiteral("Open read-only")});
    parser.addOption({QStringLiteral("find"), QStringLiteral("Open the find bar with a search"), QStringLiteral("text")});
    parser.addOption({QStringLiteral("select"), QStringLiteral("Select L1:C1-L2:C2 (0-based)"), QStringLiteral("range")});
    parser.addOption({QStringLiteral("error"), QStringLiteral("Mark a line (0-based) with an error"), QStringLiteral("line")});
    parser.addOption({QStringLiteral("menu"), QStringLiteral("Open the context menu at X,Y"), QStringLiteral("point")});
    parser.addOption({QStringLiteral("sync"), QStringLiteral("Two files: shared vertical scrolling")});
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("The file to show"));
    parser.addPositionalArgument(QStringLiteral("file2"), QStringLiteral("A second file beside it"), QStringLiteral("[file2]"));
    // One or two file names are accepted. A returned value is the exit code and ends the program
    // here.
    if (const auto rc = cli::parse(parser, app.arguments(), {1, 2}))
        return *rc;
    const QString type = parser.value(QStringLiteral("type"));
    // Rejecting unknown names now lets the choice of highlighter further down treat G-code as the
    // remaining case.
    if (!QStringList{"gcode", "heidenhain", "siemens", "plain"}.contains(type))
        return cli::usageError(parser, QStringLiteral("unknown type ") + type);
    // "--select L1:C1-L2:C2", "--menu X,Y" and "--error LINE" as numbers.
    const auto numbers = [&](const QString& option, const QRegularExpression& form) -> std::optional<QList<int>> {
        // An option that wasn't given yields an empty list, while a malformed one yields no value.
        // The checks below report the second as an error, and later code skips the first by
        // testing for an empty list.
        if (!parser.isSet(option))
            return QList<int>();
        const QRegularExpressionMatch m = form.match(parser.value(option));
        if (!m.hasMatch())
            return std::nullopt;
        QList<int> values;
        // Capture 0 is the whole match, so the numbers start at 1: "3:0-5:2" becomes 3, 0, 5, 2.
        for (int i = 1; i <= m.lastCapturedIndex(); ++i)
            values << m.captured(i).toInt();
        return values;
    };
    const auto select =
        numbers(QStringLiteral("select"), QRegularExpression(QStringLiteral("^(\\d+):(\\d+)-(\\d+):(\\d+)$")));
    // Menu coordinates may be negative, unlike the line and column numbers of the other two
    // options.
    const auto menu = numbers(QStringLiteral("menu"), QRegularExpression(QStringLiteral("^(-?\\d+),(-?\\d+)$")));
    const auto errorLine = numbers(QStringLiteral("error"), QRegularExpression(QStringLiteral("^(\\d+)$")));
    for (const auto& [values, option, form] : {std::tuple{&select, "select", "L1:C1-L2:C2"},
                                               std::tuple{&menu, "menu", "X,Y"},
                                               std::tuple{&errorLine, "error", "a line number"}}) {
        // Past this loop all three results hold a list, which is what allows the later code to
        // dereference them without asking again.
        if (!*values)
            return cli::usageError(parser, QStringLiteral("--%1 takes %2, not %3")
                                               .arg(QLatin1String(option), QLatin1String(form),
                                                    parser.value(QLatin1String(option))));
    }
    // Comes before the first theme is built, because the theme takes its code style from these
    // fonts.
    registerEditorFonts();
    if (parser.isSet(QStringLiteral("dark"))) {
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
    // Needs the application object to exist. The returned keyboard state is handed to the editor
    // by address further down.
    QtKeyboardState& keyboard = installQtEditorEnvironment();

    std::vector<std::shared_ptr<FileService>> docs;
    // Documents keep the order of the command line, so the first file is the one that --error
    // marks.
    for (const QString& path : parser.positionalArguments()) {
        QFile f(path);
        // One unreadable file ends the program with its name and the reason, before a window
        // appears.
        if (!f.open(QIODevice::ReadOnly))
            return cli::failure(QStringLiteral("cannot read %1: %2").arg(path, f.errorString()));
        const QByteArray bytes = f.readAll();
        // Opening the content can throw, and the message then becomes an ordinary command line
        // failure instead of ending the program with an uncaught exception.
        try {
            docs.push_back(std::shared_ptr<FileService>(FileService::openContentSync(
                bytes, std::nullopt, parser.isSet(QStringLiteral("readonly")) ? FileIOState::readonly : FileIOState::writable)));
        } catch (const std::exception& e) {
            return cli::failure(QString::fromUtf8(e.what()));
        }
    }
    const bool dark = parser.isSet(QStringLiteral("dark"));
    // Held through the base class so that one pointer serves each file type. It is shared by both
    // panes and has to outlive the editor.
    std::unique_ptr<Highlighter> highlighter;
    if (type == QLatin1String("heidenhain"))
        highlighter = std::make_unique<HeidenhainHighlighter>(dark);
    else if (type == QLatin1String("siemens"))
        highlighter = std::make_unique<SiemensHighlighter>(dark);
    else if (type == QLatin1String("plain"))
        highlighter = std::make_unique<Highlighter>();
    else
        highlighter = std::make_unique<GCodeHighlighter>(dark);

    // A single file gets a single controller and --sync is then not looked at; with two files the
    // flag is passed on.
    std::unique_ptr<EditorController> controller =
        docs.size() == 1 ? EditorController::singleSync(&ControllerParams::def, docs.front())
                         : EditorController::multi(&ControllerParams::def, docs, parser.isSet(QStringLiteral("sync")));
    // Done before the editor exists, so the error is already there at the first paint. The line
    // number counts from 0.
    if (!errorLine->isEmpty())
        docs.front()->textManager().setLineError(errorLine->front(), QStringLiteral("Unknown G code"));
    // The theme function below captures this by reference, so each call builds a new theme with
    // the size of that moment.
    double fontSize = 13;
    const auto theme = [&] {
        return std::make_shared<const EditorTheme>(dark ? Brightness::dark : Brightness::light, 0xFF0078D4, false,
                                                   true, false, fontSize, 4, true, ligatureCodeStyle(),
                                                   EditorTheme::defaultNumberTextStyle());
    };
    // Controller, highlighter and keyboard are passed as plain pointers; the editor doesn't own
    // them.
    Editor::Inputs in;
    in.controller = controller.get();
    in.theme = theme();
    in.highlighter = highlighter.get();
    in.keyboard = &keyboard;
    // Shows the different kinds of entry: one with an action, one without, and a group with a
    // nested item. The action gets the position and the controller, and moves the caret to column
    // 0 of that position's line.
    in.contextMenu = ContextMenu{{}, {std::make_shared<ContextMenuItem>(QStringLiteral("Go to line start"),
                                                                       [](const Position& p, Controller& c) {
                                                                           c.moveTo(p.line(), 0);
                                                                       }),
                                      std::make_shared<ContextMenuItem>(QStringLiteral("Disabled entry")),
                                      std::make_shared<ContextMenuGroup>(
                                          QStringLiteral("More"),
                                          std::vector<ContextMenuEntry>{std::make_shared<ContextMenuItem>(
                                              QStringLiteral("Nested"), [](const Position&, Controller&) {})})}};
    // The zoom callback has to be in the inputs before the editor is constructed, so it reaches
    // the editor through this pointer. It stays null until the line after construction, and the
    // callback must not run before then.
    Editor* editorPtr = nullptr;
    in.onZoom = [&](int step) {
        // Keeps the size between 5 and 99: a step of 1 takes 13 to 14, while at 99 it changes
        // nothing.
        fontSize = std::clamp(fontSize + step, 5.0, 99.0);
        editorPtr->setTheme(theme());
    };
    Editor editor(in);
    editorPtr = &editor;
    editor.resize(1400, 800);
    editor.setWindowTitle(parser.positionalArguments().join(QStringLiteral(" | ")));
    editor.show();
    editor.setFocus();

    // The options below act on the active pane, which matters when two files are open.
    Controller& pane = *controller->activeController();
    if (!select->isEmpty()) {
        const QList<int>& s = *select;
        pane.select(Position(s[0], s[1]), Position(s[2], s[3]));
        // Tells the listeners about the selection explicitly, so that they can follow it.
        pane.notifyListeners();
    }
    if (parser.isSet(QStringLiteral("find"))) {
        // The bar is opened first, then given its search text, and the last call steps to a match.
        pane.find(true);
        pane.doFind(FindData{parser.value(QStringLiteral("find")), QString(), false, false, false}, true);
        pane.onFindNext();
    }
    if (!menu->isEmpty()) {
        const QPoint at(menu->at(0), menu->at(1));
        // The delay gives the event loop time to start and the window time to be laid out, since
        // mapping positions before that could miss the target. Naming the editor as context drops
        // the call if the editor is gone by then. The point is captured by value because it
        // belongs to this block, which has ended when the timer fires.
        QTimer::singleShot(300, &editor, [&editor, at] {
            QWidget* area = editor.panesArea();
            // The option counts from the editor's corner, but the event goes to the panes area and
            // needs that widget's coordinates. If the area starts 40 pixels down, 200,100 becomes
            // 200,60.
            const QPointF local = area->mapFrom(&editor, at);
            QMouseEvent down(QEvent::MouseButtonPress, local, area->mapToGlobal(local), Qt::RightButton,
                             Qt::RightButton, {});
            QApplication::sendEvent(area, &down);
            // The release completes the right click; by then no button is held any more, so the
            // list of held buttons is empty.
            QMouseEvent up(QEvent::MouseButtonRelease, local, area->mapToGlobal(local), Qt::RightButton,
                           Qt::NoButton, {});
            QApplication::sendEvent(area, &up);
        });
    }
    return app.exec();
}
