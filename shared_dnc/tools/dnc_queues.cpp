// dnc_queues: the machine list, a machine's files and its three queues in
// one window of the UI kit, against the stand-in DNC server started through
// the native library (as the program's local server is). It creates the
// machine "Fraiseuse 1" and a program NC/O1000.nc in the server's file
// space; "Envoyer O1000.nc" appends it to the output queue; opening a file
// of the machine fetches it through the receiving queue into the input
// queue; "Machine hors ligne" is the stand-in's fault switch, under which
// transfers fail. Opened programs show in read-only tabs. --dark selects
// the dark theme. What changes is written to standard output ("machines
// NAMES", "output NAME: STATE", "input NAME: STATE", "receiving NAME:
// STATE", "error NAME: TEXT", "opened NAME BYTES"), so that a script can
// check it.

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>

#include <QApplication>
#include <QCheckBox>
#include <QCommandLineParser>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "cli/tool_cli.h"
#include "dncsdk/dnc/dnc_sdk_service.h"
#include "shared_dnc/files/remote_view.h"
#include "shared_dnc/machines/machine_services.h"
#include "shared_dnc/src/queues/element_state.h"
#include "shared_dnc/queues/machine_queue.h"
#include "shared_dnc/queues/queue_view.h"
#include "shared_dnc/tools/local_server.h"
#include "shared_dnc/tools/tool_window.h"
#include "standin/server/queue_transfers.h"
#include "veltraui/dialogs/dialogs.h"
#include "veltraui/theme/theme.h"
#include "veltraui/toast/toast.h"

namespace {

namespace pb = ::veltradnc::connect;

// The host's part of the queue: programs open in read-only tabs of the
// tool's own tab bar; saving is not offered here.
class ToolQueue final : public shared_dnc::MachineQueue {
public:
    ToolQueue(std::shared_ptr<shared_dnc::MachineService> machine, QTabWidget *tabs) : MachineQueue(std::move(machine)), _tabs(tabs) {}

    QCoro::Task<void> requestSaveInput(pb::InputElement element) override
    {
        veltraui::showInfoToast(QStringLiteral("Enregistrer-sous"), QString::fromStdString(element.name()));
        co_return;
    }
    QCoro::Task<void> downloadProcessInput(pb::InputElement element, bool) override
    {
        pb::QueueElementId id = element.id();
        const QByteArray bytes = co_await calls().input->downloadProcessFile(id);
        _open(QString::fromStdString(element.name()), bytes);
    }
    QCoro::Task<void> downloadProcessOutput(pb::OutputElement element, bool) override
    {
        pb::QueueElementId id = element.id();
        const QByteArray bytes = co_await calls().output->downloadProcessFile(id);
        _open(QString::fromStdString(element.name()), bytes);
    }
    QCoro::Task<void> downloadMachineInput(pb::InputChild child, bool) override
    {
        pb::QueueChildId id = child.id();
        const QByteArray bytes = co_await calls().input->downloadMachineFile(id);
        _open(QString::fromStdString(child.header()), bytes);
    }
    QCoro::Task<void> downloadMachineOutput(pb::OutputChild child, bool) override
    {
        pb::QueueChildId id = child.id();
        const QByteArray bytes = co_await calls().output->downloadMachineFile(id);
        _open(QString::fromStdString(child.header()), bytes);
    }

private:
    void _open(const QString &name, const QByteArray &bytes)
    {
        auto *text = new QPlainTextEdit(QString::fromUtf8(bytes));
        text->setReadOnly(true);
        _tabs->setCurrentIndex(_tabs->addTab(text, name));
        std::cout << "opened " << name.toStdString() << " " << bytes.size() << std::endl;
    }
    QTabWidget *_tabs;
};

// Writes each element whose name or state changed, once.
class Reporter {
public:
    template <class E>
    void report(const char *queue, const E &e, const std::string &name)
    {
        const std::string line = std::string(queue) + " " + name + ": " + shared_dnc::ElementState::title(e.state()).toStdString();
        auto &last = _last[e.id().uuid()];
        if (last != line) {
            std::cout << line << std::endl;
            if (e.errorcode() != 0)
                std::cout << "error " << name << ": " << e.errortext() << std::endl;
        }
        last = line;
    }

private:
    std::map<std::string, std::string> _last;
};

}  // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "The machine list, a machine's files and its three queues against the stand-in DNC server; writes what\n"
        "changes to standard output."));
    const QCommandLineOption darkOption(QStringLiteral("dark"), QStringLiteral("Use the dark theme."));
    parser.addOption(darkOption);
    // Before the server: a wrong call starts nothing.
    if (const auto rc = cli::parse(parser, app.arguments(), {0, 0}))
        return *rc;
    const bool dark = parser.isSet(darkOption);
    veltraui::ThemeManager::instance().setMode(dark ? veltraui::ThemeMode::dark : veltraui::ThemeMode::light);

    const auto root = std::filesystem::temp_directory_path() / ("dnc-queues-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root / "NC");
    std::ofstream(root / "NC" / "O1000.nc") << "%\nO1000 (FACE)\nG90 G54\nG0 X0 Y0\nG1 Z-1 F200\nX50\nM30\n%\n";
    setenv("VELTRA_STANDIN_CONFIG_ROOT", root.c_str(), 1);
    std::cout << "root " << root.string() << std::endl;
    dncsdk::DncSdkService &sdk = dncsdk::DncSdkService::instance();
    sdk.onError = [](const dncsdk::GrpcException &e) { veltraui::showErrorToast(QString::fromUtf8(e.what())); };
    if (!shared_dnc::tools::startAndSignIn())
        return 1;
    pb::MachineId machine;
    try {
        machine = QCoro::waitFor(sdk.machineConfig()->create("Fraiseuse 1"));
        // The machine's root receives its programs, as a server sets up.
        QCoro::waitFor(sdk.file()->setRemotePath("veltrafs://machine-rmt." + machine.uuid() + "/"));
    } catch (const std::exception &e) {
        std::cerr << "the machine was not created: " << e.what() << std::endl;
        shared_dnc::tools::stopLocalServer();
        return 1;
    }

    auto *page = new QWidget;
    auto *row = new QHBoxLayout(page);
    row->setContentsMargins(0, 0, 0, 0);

    auto *side = new QWidget(page);
    side->setFixedWidth(170);
    auto *sideColumn = new QVBoxLayout(side);
    auto *machinesTitle = new QLabel(QStringLiteral("Machines"), side);
    QFont bold = machinesTitle->font();
    bold.setWeight(QFont::DemiBold);
    machinesTitle->setFont(bold);
    sideColumn->addWidget(machinesTitle);
    auto *machineNames = new QLabel(side);
    machineNames->setObjectName(QStringLiteral("machines"));
    machineNames->setWordWrap(true);
    sideColumn->addWidget(machineNames);
    auto *append = new QPushButton(QStringLiteral("Envoyer O1000.nc"), side);
    sideColumn->addWidget(append);
    auto *offline = new QCheckBox(QStringLiteral("Machine hors ligne"), side);
    sideColumn->addWidget(offline);
    sideColumn->addStretch(1);
    row->addWidget(side);

    auto *tabs = new QTabWidget(page);
    tabs->setDocumentMode(true);
    auto *remote = new shared_dnc::RemoteView(QString::fromStdString(machine.uuid()));
    tabs->addTab(remote, QStringLiteral("Fichiers de la machine"));
    row->addWidget(tabs, 1);

    auto machines = std::make_shared<shared_dnc::MachineListService>();
    machines->addListener([machines, machineNames] {
        QStringList names;
        for (const auto &m : machines->machines())
            names << QString::fromStdString(m.name()) + (m.status().connected() ? QStringLiteral(" (connectée)") : QString());
        machineNames->setText(names.join('\n'));
        static QString last;
        if (!names.isEmpty() && names.join(", ") != last)
            std::cout << "machines " << names.join(", ").toStdString() << std::endl;
        last = names.join(", ");
    });
    veltraui::runDetached(machines->load(), "load the machines");

    auto service = std::make_shared<shared_dnc::MachineService>(machine);
    QCoro::waitFor(service->load());
    auto queue = std::make_shared<ToolQueue>(service, tabs);
    auto reporter = std::make_shared<Reporter>();
    queue->addListener([queue, reporter] {
        for (const auto &e : queue->outputs())
            reporter->report("output", e, e.name());
        for (const auto &e : queue->inputs())
            reporter->report("input", e, e.name());
        for (const auto &e : queue->receivings())
            reporter->report("receiving", e, e.defaultname());
    });
    // As the Ravik panel does: the bus's queue events of this machine.
    auto listener = dncsdk::makeQueueListener(
        [queue](dncsdk::BusDataType type, dncsdk::BusEventType event, const std::optional<pb::QueueElementId> &id, const pb::MachineId &m) {
            dncsdk::detachTask(queue->onQueueEvent(type, event, id, m), "queue event");
        });
    QCoro::waitFor(sdk.eventBus().subscribeQueue(listener));
    auto *queueView = new shared_dnc::QueueView(queue.get(), page);
    row->addWidget(queueView);

    QObject::connect(append, &QPushButton::clicked, append, [queue] {
        veltraui::runDetached(queue->appendOutputQueue({"veltrafs://config/NC/O1000.nc"}), "append");
    });
    QObject::connect(offline, &QCheckBox::toggled, offline, [root, machine](bool on) {
        standin::setMachineOffline(root, machine.uuid(), on);
        std::cout << "offline " << (on ? "on" : "off") << std::endl;
    });

    const int rc = shared_dnc::tools::runToolWindow(app, QStringLiteral("Files DNC"), page, dark, QSize(1100, 800));
    queue->dispose();
    service->dispose();
    machines->dispose();
    shared_dnc::tools::stopLocalServer();
    std::filesystem::remove_all(root);
    return rc;
}
