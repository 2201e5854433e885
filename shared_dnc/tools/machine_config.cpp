// machine_config: the machine configuration dialog's content in a window of
// the UI kit, against the stand-in DNC server started through the native
// library (as the program's local server is). --dark selects the dark
// theme. For scripts it writes what the server holds after every change
// ("machine NAME protocol=… filters=…", "settings NAME {…}"), and answers
// "where NAME" lines on standard input with the screen position of the
// widget of that object name ("at NAME X Y"), so that a script can click
// the real controls wherever the layout put them.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCommandLineParser>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QSocketNotifier>
#include <QTimer>
#include <QVBoxLayout>

#include "cli/tool_cli.h"
#include "dncsdk/dnc/dnc_sdk_service.h"
#include "shared_dnc/config/config_dialog.h"
#include "shared_dnc/tools/local_server.h"
#include "shared_dnc/tools/tool_window.h"
#include "veltraui/dialogs/dialogs.h"
#include "veltraui/inputs/inputs.h"
#include "veltraui/theme/theme.h"
#include "veltraui/toast/toast.h"

namespace {

namespace pb = ::veltradnc::connect;

// The visible widget of that name, in any window; "a/b" looks for b inside
// a. "@edit", "@combo", "@switch", "@check" and "@button" name the first
// visible control of that kind inside the widget found so far.
QWidget *findNamed(const QString &path, int *tab)
{
    // Resolves the path part by part: what one part finds is the scope for the next, starting from
    // the visible top-level windows, so an open dialog is searched too. "box/@edit" finds box in
    // one of the windows, then the first visible text field inside it. The first part without a
    // match ends the search with null.
    const QStringList parts = path.split(QLatin1Char('/'));
    QList<QWidget *> scope;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible())
            scope << w;
    QWidget *found = nullptr;
    for (const QString &part : parts) {
        found = nullptr;
        // "@tab2" stores 2 in *tab and returns the tab widget at once, so it ends the path.
        // Without digits toInt gives 0, the first tab. Other paths leave *tab as the caller set
        // it.
        if (part.startsWith(QStringLiteral("@tab"))) {
            for (QWidget *root : scope)
                for (auto *tabs : root->findChildren<QTabWidget *>())
                    if (tabs->isVisible()) {
                        *tab = part.mid(4).toInt();
                        return tabs;
                    }
            return nullptr;
        }
        for (QWidget *root : scope) {
            QList<QWidget *> candidates;
            if (part == QLatin1String("@edit")) {
                // One pass over the children keeps line edits and plain text edits in a common
                // order; two searches would put one class before the other.
                for (auto *w : root->findChildren<QWidget *>())
                    if (qobject_cast<QLineEdit *>(w) || qobject_cast<QPlainTextEdit *>(w))
                        candidates << w;
            } else if (part == QLatin1String("@combo")) {
                for (auto *w : root->findChildren<QComboBox *>())
                    candidates << w;
            } else if (part == QLatin1String("@switch")) {
                for (auto *w : root->findChildren<veltraui::ToggleSwitch *>())
                    candidates << w;
            } else if (part == QLatin1String("@check")) {
                for (auto *w : root->findChildren<QCheckBox *>())
                    candidates << w;
            } else if (part == QLatin1String("@button")) {
                // QAbstractButton is also the base of QCheckBox, so "@button" takes a check box
                // when that comes first.
                for (auto *w : root->findChildren<QAbstractButton *>())
                    candidates << w;
            } else {
                // findChildren looks at descendants only, so the root's own name is compared
                // separately; without this a top-level window could not be named.
                if (root->objectName() == part)
                    candidates << root;
                candidates << root->findChildren<QWidget *>(part);
            }
            for (QWidget *w : candidates) {
                // Controls on a tab page that is not current exist but are not visible, so a
                // namesake there is passed over.
                if (w->isVisible()) {
                    found = w;
                    break;
                }
            }
            if (found)
                break;
        }
        if (!found)
            return nullptr;
        scope = {found};
    }
    return found;
}

// What the server holds, one line per machine, printed when it changes.
QCoro::Task<void> report(std::shared_ptr<std::string> last)
{
    // The state is built as one text and compared as a whole, so a single changed field prints
    // every line again. The coroutine has its own shared pointer to last, which therefore stays
    // alive across the waits.
    auto &sdk = dncsdk::DncSdkService::instance();
    std::string text;
    try {
        sdk.disableOnError();
        const auto machines = co_await sdk.machineConfig()->find();
        for (const auto &m : machines) {
            std::string filters, offsets;
            for (const auto &f : m.filter())
                filters += (filters.empty() ? "" : ",") + f.name() + (f.defaultinfilter() ? "*" : "");
            // Tools are separated by commas and each offset ends in a semicolon: tool 3 with one
            // offset X of type 1 and identifier a gives "T3:X/1/a;".
            for (const auto &t : m.tools()) {
                // g++ 12 sees an overlapping copy in the inlined "literal" + std::string; there is none.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
                offsets += (offsets.empty() ? "" : ",") + std::string("T") + std::to_string(t.toolid()) + ":";
#pragma GCC diagnostic pop
                for (const auto &o : t.offsets())
                    offsets += o.name() + "/" + std::to_string(o.type()) + "/" + o.identifier() + ";";
            }
            text += "machine " + m.name() + " protocol=" + std::to_string(m.protocoltype()) + " autoSend=" +
                    (m.autosend() ? "1" : "0") + " autoRemove=" + (m.autoremovequeue() ? "1" : "0") + " enabled=" +
                    (m.enabled() ? "1" : "0") + " toolManagement=" + (m.enabletoolmanagement() ? "1" : "0") + " filters=" + filters +
                    " tools=" + offsets + " illustration=" + m.illustration().name() + " description=" + m.description() + "\n";
            // Settings are read by protocol type, so a machine of unknown type gets no settings
            // line; neither does one whose answer is empty.
            if (m.protocoltype() != pb::ProtocolTypeUnknown) {
                auto settings = co_await sdk.protocol()->readMachineProtocol(m.id(), m.protocoltype());
                if (settings)
                    text += "settings " + m.name() + " " + settings->GetDescriptor()->name() + " {" + settings->ShortDebugString() + "}\n";
            }
        }
        std::string pictures;
        const auto illustrations = co_await sdk.machineConfig()->findIllustrations();
        for (const auto &i : illustrations)
            pictures += (pictures.empty() ? "" : ",") + i.name();
        text += "illustrations " + pictures + "\n";
    } catch (const std::exception &e) {
        // Replaces what was gathered so far, so a half-read state is not printed. The same failure
        // at the next poll equals *last and stays silent; once the server answers again, the full
        // state is printed.
        text = std::string("server error ") + e.what() + "\n";
    }
    // Placed after the catch so that the success and the failure path both reach it.
    sdk.enableOnError();
    if (text != *last) {
        std::cout << text << std::flush;
        *last = text;
    }
}

}  // namespace

// Sets up in order of need: options, theme, the server's folder, the server with its sign-in, then
// the widgets that talk to it.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "The machine configuration against the stand-in DNC server; writes what the server holds after every\n"
        "change and answers \"where ID NAME\" lines on standard input with \"at ID X Y\"."));
    const QCommandLineOption darkOption(QStringLiteral("dark"), QStringLiteral("Use the dark theme."));
    const QCommandLineOption dialogOption(QStringLiteral("dialog"),
                                          QStringLiteral("Show the content in the dialog box, as the program does."));
    parser.addOptions({darkOption, dialogOption});
    // Before the server: a wrong call starts nothing.
    if (const auto rc = cli::parse(parser, app.arguments(), {0, 0}))
        return *rc;
    const bool dark = parser.isSet(darkOption);
    veltraui::ThemeManager::instance().setMode(dark ? veltraui::ThemeMode::dark : veltraui::ThemeMode::light);

    // The process id keeps two runs at the same time in separate folders. The variable must be in
    // the environment before startAndSignIn starts the server.
    const auto root = std::filesystem::temp_directory_path() / ("machine-config-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root / "NC" / "OUT");
    std::filesystem::create_directories(root / "NC" / "IN");
    setenv("VELTRA_STANDIN_CONFIG_ROOT", root.c_str(), 1);
    auto &sdk = dncsdk::DncSdkService::instance();
    // Errors go to standard output as well as to a toast, so that a script sees what the user
    // sees.
    sdk.onError = [](const dncsdk::GrpcException &e) {
        std::cout << "error toast " << e.what() << std::endl;
        veltraui::showErrorToast(QString::fromUtf8(e.what()));
    };
    if (!shared_dnc::tools::startAndSignIn())
        return 1;

    bool stopped = false;
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    shared_dnc::ConfigContent *content = nullptr;
    auto closeAction = [&app] {
        std::cout << "closed" << std::endl;
        // Quits from a later turn of the event loop, so the control or coroutine that called this
        // can return first.
        QTimer::singleShot(0, &app, &QApplication::quit);
    };
    auto stopAction = [&stopped] {
        std::cout << "stop asked" << std::endl;
        stopped = true;
    };
    // --dialog: in the dialog box over the window, as the program shows it.
    const bool inDialog = parser.isSet(dialogOption);
    // With --dialog the page stays empty here, and whenShown opens the dialog over it.
    if (!inDialog) {
        content = new shared_dnc::ConfigContent(closeAction, stopAction, {});
        layout->addWidget(content);
    }

    // Starts empty, while report's text has at least an illustrations or an error line, so the
    // first poll prints the starting state.
    auto last = std::make_shared<std::string>();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &poll, [last] { veltraui::runDetached(report(last), "report"); });
    // Changes are found by asking again, so a script should expect a line to follow its click with
    // some delay.
    poll.start(400);

    // Lets the window's event loop serve standard input, so neither a thread nor a blocking read
    // is needed.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &input, [&input] {
        char buffer[512];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer - 1);
        // End of input or a read error. The notifier is switched off because a closed input stays
        // readable and would fire without end; the window goes on.
        if (n <= 0) {
            input.setEnabled(false);
            return;
        }
        // A read can stop inside a line or bring several, so the rest is kept between calls:
        // "where 1 bo" followed by "x\nwhere 2 y\n" gives two requests. Text is decoded per full
        // line, so a UTF-8 character split between reads stays whole.
        static std::string pending;
        pending.append(buffer, size_t(n));
        std::size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
            const QString line = QString::fromStdString(pending.substr(0, end)).trimmed();
            pending.erase(0, end + 1);
            // "where ID NAME": "at ID X Y", or "missing ID".
            if (line.startsWith(QStringLiteral("where "))) {
                // The id is handed back in the answer so that a script can match the two. The name
                // takes the rest of the line and may hold spaces: "where 7 my box/@edit" gives 7
                // and "my box/@edit".
                const QString id = line.section(QLatin1Char(' '), 1, 1);
                const QString name = line.section(QLatin1Char(' '), 2);
                int tab = -1;
                // A rebuild still pending would replace the widget found.
                QCoreApplication::processEvents();
                // Each scroll area among the ancestors is scrolled, innermost first, so that a
                // control in nested areas comes into view.
                if (QWidget *w = findNamed(name, &tab)) {
                    // Scrolled into view first, as a user would.
                    for (QWidget *p = w->parentWidget(); p; p = p->parentWidget())
                        if (auto *area = qobject_cast<QScrollArea *>(p))
                            area->ensureWidgetVisible(w, 10, 10);
                    // Handles what the scrolling posted before the position is measured.
                    QCoreApplication::processEvents();
                    // The centre is taken in the widget's own coordinates and then mapped: an 80
                    // by 20 widget at screen position 100, 200 gives 139, 209.
                    QPoint c = w->mapToGlobal(w->rect().center());
                    // For an "@tab" path the point is the tab's header instead. A tab widget found
                    // by its object name leaves tab at -1 and keeps its own centre.
                    if (auto *tabs = qobject_cast<QTabWidget *>(w); tabs && tab >= 0)
                        c = tabs->tabBar()->mapToGlobal(tabs->tabBar()->tabRect(tab).center());
                    // std::endl flushes, which a script waiting on a pipe for this answer depends
                    // on.
                    std::cout << "at " << id.toStdString() << " " << c.x() << " " << c.y() << std::endl;
                } else {
                    std::cout << "missing " << id.toStdString() << std::endl;
                }
            }
        }
    });

    std::function<QCoro::Task<void>()> whenShown;
    if (inDialog) {
        // The captures live in the lambda object and not in the coroutine's frame, and closeAction
        // is used after the wait, so that object must last until the dialog has closed.
        whenShown = [stopAction, closeAction]() -> QCoro::Task<void> {
            auto showing = shared_dnc::showConfigDialog(stopAction);
            co_await std::move(showing);
            closeAction();
        };
    }
    const int rc = shared_dnc::tools::runToolWindow(app, QStringLiteral("Configuration machines"), page, dark,
                                                    QSize(1100, 800), whenShown);
    // Comes after runToolWindow has returned, since the content and the poll call the server while
    // the event loop runs.
    shared_dnc::tools::stopLocalServer();
    return rc;
}
