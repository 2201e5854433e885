/*
 * Builds the Qt forms that edit a machine's protocol settings, with controls bound by field name
 * to protobuf messages. MachProtocolPane::build puts a general tab on the machine config first,
 * then appends what ProtocolWidget::build makes of the protocol message held by the service. Each
 * protocol's function assembles its rows through row(), and fields that need a special control
 * pass a CustomField that creates it. Which rows appear is decided while a form is built, so
 * switches that govern other rows call the service's notify when they change. The serial port row
 * differs: it loads its list asynchronously, keeps it in the form memory and redraws itself.
 */
#include "shared_dnc/src/config/machine_panes.h"

#include "dncsdk/pb_duration/pb_duration.h"
#include "explorer/folder_picker.h"
#include "shared_dnc/src/files/dnc_file_controller.h"
#include "veltraui/dialogs/dialogs.h"
#include "veltraui/inputs/inputs.h"
#include "veltraui/toast/toast.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <map>

namespace shared_dnc {

namespace {

namespace gp = google::protobuf;
using Titles = std::map<QString, QString>;

// Captures the table and the fallback by value, since the returned function is called long after
// the arguments are gone. A name missing from the table gives the fallback, or the raw enum name
// when the fallback is empty.
EnumTitle titled(Titles titles, QString otherwise = {})
{
    return [titles, otherwise](const EnumValue &v) {
        const auto it = titles.find(v.name());
        if (it != titles.end())
            return it->second;
        return otherwise.isEmpty() ? v.name() : otherwise;
    };
}

// The forms fill this struct by position, with {} standing for a skipped member. Inserting or
// moving a member silently shifts the arguments of the rows below, so new members belong at the
// end.
struct Row {
    QString label;
    QString field;
    HintBuilder hint = {};
    EnumTitle titles = {};
    EnumInclude include = {};
    std::function<void()> onChanged = {};
    CustomField custom = {};
};

// Reorders the members for the builder, which takes custom third whereas Row keeps it last so that
// plain rows can leave it out. A new Row member has to be passed on here too.
QWidget *row(gp::Message &message, Row r)
{
    return new GrpcInputBuilder({r.label, r.field, r.custom, r.hint, r.include, r.titles, r.onChanged}, message);
}

QWidget *warningBar(const QString &text, const QString &name)
{
    auto *bar = new veltraui::InfoBar(veltraui::ToastSeverity::warning, text, std::nullopt, false);
    bar->setObjectName(name);
    return bar;
}

// The kit's host box with its ping; the cleaned text goes into the field
// without a redraw.
CustomField hostField(MachineConfigServicePtr svc, QString field, QString title)
{
    return [svc, field, title](GrpcData &data, Update) -> QWidget * {
        // The change callback runs after this function has returned, so it owns a GrpcData copy
        // instead of a reference to the argument. The lambda is mutable because set is called on
        // that captured copy.
        GrpcData target = data;
        auto *host = new veltraui::HostInput(
            data.getString(field), [target, field](QString text) mutable { target.set(field, text); },
            [svc](QString h) { return svc->testPing(std::move(h)); }, title);
        host->setObjectName(QStringLiteral("host:") + field);
        return host;
    };
}

CustomField passwordField(QString field, QString title, HintBuilder hint = {})
{
    // Like the host box, typing writes straight to the message and the Update argument stays
    // unnamed. The hint builder is run for each control built, and an empty one results in a null
    // hint.
    return [field, title, hint](GrpcData &data, Update) -> QWidget * {
        GrpcData target = data;
        auto *pass = new veltraui::PasswordInput(
            data.getString(field), [target, field](QString text) mutable { target.set(field, text); }, title, hint ? hint() : nullptr);
        pass->setObjectName(QStringLiteral("password:") + field);
        return pass;
    };
}

// A Duration shown in seconds with decimals; emptying the box clears it.
CustomField durationField(QString field, QString title)
{
    return [field, title](GrpcData &data, Update) -> QWidget * {
        // Stays 0 when the field yields no value or something other than a message, so an unset
        // duration is displayed as 0 seconds.
        double seconds = 0;
        // The cast to Duration below is unchecked: getting a message back does not prove its type.
        // This helper may therefore be given only fields declared as google.protobuf.Duration.
        if (auto v = data.get(field))
            if (const auto *m = std::get_if<const gp::Message *>(&*v))
                seconds = dncsdk::toDouble(static_cast<const google::protobuf::Duration &>(**m));
        veltraui::NumberInput::Options o;
        o.value = seconds;
        o.minimum = 0;
        // Three decimals give millisecond resolution: 1.250 stands for one second and 250 ms.
        o.decimals = 3;
        o.title = title;
        o.hint = textHint(QStringLiteral("Valeur en secondes"))();
        GrpcData target = data;
        o.onChanged = [target, field](std::optional<double> value) mutable {
            // An emptied box arrives as nullopt, which is distinct from 0: the first clears the
            // field, the second stores a zero Duration.
            if (!value) {
                target.clear(field);
                return;
            }
            // A named local keeps the Duration alive throughout the set call, which receives it
            // through a pointer to the base class.
            const google::protobuf::Duration d = dncsdk::toPbDuration(*value);
            target.set(field, static_cast<const gp::Message *>(&d));
        };
        auto *box = new veltraui::NumberInput(std::move(o));
        box->setObjectName(QStringLiteral("duration:") + field);
        return box;
    };
}

// All parameters are taken by value because the coroutine is suspended while the picker is open.
// By then the button callback that started it has returned, and references to its arguments would
// dangle.
QCoro::Task<void> browseFolder(MachineConfigServicePtr svc, GrpcData data, Update update, bool output)
{
    auto source = std::make_shared<DncFileController>(QStringLiteral("veltrafs://config/"), true);
    const QString field = output ? QStringLiteral("outputDir") : QStringLiteral("inputDir");
    const QString initial = data.getString(field).value_or(QString());
    const auto picked = co_await explorer::pickFolder(source, initial);
    // Leaving the picker without a choice, or the service being disposed in the meantime, ends
    // here with both folders unchanged.
    if (!picked || svc->disposed())
        co_return;
    const QString path = *picked;
    // As long as both folders are the same, the input folder follows the output folder. With both
    // at A, picking B for output sets both to B; with output A and input C, input stays C. Two
    // unset folders count as the same. The comparison has to come before outputDir is written, and
    // picking the input folder never changes the output.
    if (output && data.getString(QStringLiteral("outputDir")) == data.getString(QStringLiteral("inputDir"))) {
        data.set(QStringLiteral("inputDir"), path);
        // inputDir was written outside the update callback, which covers just the picked field, so
        // this second change is announced separately.
        svc->notify();
    }
    update([data, field, path]() mutable { data.set(field, path); });
}

CustomField folderField(MachineConfigServicePtr svc, QString field, QString title)
{
    // Every field name other than outputDir is treated as the input side, both here and in
    // browseFolder, so this helper fits just those two fields.
    const bool output = field == QLatin1String("outputDir");
    return [svc, field, title, output](GrpcData &data, Update update) -> QWidget * {
        GrpcData target = data;
        // Only the shown text is shortened by toDisplayPath; the message keeps the full path, and
        // browseFolder reads that one as its starting folder.
        auto *browse = new veltraui::BrowseInput(
            toDisplayPath(data.getString(field).value_or(QString())),
            [svc, target, update, output] { veltraui::runDetached(browseFolder(svc, target, update, output), "pick folder"); }, title);
        browse->setObjectName(QStringLiteral("browse:") + field);
        return browse;
    };
}

// The serial line settings shared by the serial and EIP700 forms.
std::vector<QWidget *> serialRows(const MachineConfigServicePtr &svc, gp::Message &m)
{
    // The label is cut from the enum name by dropping its first two characters, so a name of the
    // form xx9600 reads "9600 bauds". New values need a two-character prefix followed by the
    // number; the data bits below follow the same rule.
    const EnumTitle bauds = [](const EnumValue &v) { return v.name().mid(2) + QStringLiteral(" bauds"); };
    const EnumTitle bits = [](const EnumValue &v) { return v.name().mid(2) + QStringLiteral(" bits"); };
    const HintBuilder bytes = textHint(QStringLiteral("Taille en octets"));
    // Fields are looked up by name, so any message passed in must have all the names used here,
    // plus serialPort, which SerialComPort reads and writes. Renaming one in a single protocol
    // would break the sharing.
    return {
        new SerialComPort(svc, m),
        row(m, {QStringLiteral("Vitesse de transmission"), QStringLiteral("baudRate"), {}, bauds}),
        row(m, {QStringLiteral("Longueur de donnée"), QStringLiteral("dataBits"), {}, bits}),
        row(m, {QStringLiteral("Parité"), QStringLiteral("parity"), {},
                titled({{"even", "Paire"}, {"odd", "Impaire"}, {"none", "Aucune"}, {"mark", "Marque"}, {"space", "Espace"}})}),
        row(m, {QStringLiteral("Longueur de la trame de fin"), QStringLiteral("stopBits"), {},
                titled({{"sb1", "1 stop bit"}, {"sb2", "2 stop bits"}})}),
        row(m, {QStringLiteral("Taille de lecture des blocs"), QStringLiteral("readBufferSize"), bytes}),
        row(m, {QStringLiteral("Taille des blocs envoyés"), QStringLiteral("writeBufferSize"), bytes}),
    };
}

GrpcTab focasTab(const MachineConfigServicePtr &svc, gp::Message &m)
{
    // Holds the service by its shared pointer, so the callback does not depend on the reference
    // parameter still being valid.
    auto notify = [svc] { svc->notify(); };
    std::vector<QWidget *> rows = {
        row(m, {QStringLiteral("Adresse IP ou DNS"), QStringLiteral("ip"), {}, {}, {}, {}, hostField(svc, QStringLiteral("ip"), QStringLiteral("Adresse IP ou DNS"))}),
        row(m, {QStringLiteral("Port"), QStringLiteral("port")}),
        row(m, {QStringLiteral("Timeout (secondes)"), QStringLiteral("timeout")}),
        row(m, {QStringLiteral("Autoriser les opérations d'écriture en mode RUN"), QStringLiteral("allowRemoteRun"), {}, {}, {}, notify}),
        row(m, {QStringLiteral("Autoriser les opérations d'écriture en mode MEM"), QStringLiteral("allowRemoteMem")}),
    };
    // The warning exists only if the switch was on when the form was built, and an unset field
    // counts as off. That is why allowRemoteRun carries notify and allowRemoteMem, which governs
    // no other row, does not.
    if (GrpcData(m).getBool(QStringLiteral("allowRemoteRun")).value_or(false))
        rows.push_back(warningBar(QStringLiteral("L'activation de l'envoi en mode RUN n'est pas recommendé et peux encourir un risque de collision sur la machine"),
                                  QStringLiteral("runWarning")));
    return {QStringLiteral("Focas"), rows};
}

GrpcTab ftpTab(const MachineConfigServicePtr &svc, gp::Message &m)
{
    auto notify = [svc] { svc->notify(); };
    // The include filter on the first row keeps match_type_undefined out of the offered choices,
    // so it cannot be picked here.
    std::vector<QWidget *> rows = {
        row(m, {QStringLiteral("Type de reconnaissance machine"), QStringLiteral("matchType"), {},
                titled({{"match_type_host", "Hôte"}, {"match_type_login", "Login"}}),
                [](const EnumValue &v) { return v.name() != QLatin1String("match_type_undefined"); }}),
        row(m, {QStringLiteral("Validation du login"), QStringLiteral("validateLogin")}),
        row(m, {QStringLiteral("Adresse IP ou DNS"), QStringLiteral("host"), {}, {}, {}, {}, hostField(svc, QStringLiteral("host"), QStringLiteral("Adresse IP ou DNS"))}),
        row(m, {QStringLiteral("Nom d'utilisateur"), QStringLiteral("user")}),
        row(m, {QStringLiteral("Mot de passe"), QStringLiteral("pass"), {}, {}, {}, {},
                passwordField(QStringLiteral("pass"), QStringLiteral("Mot de passe"),
                              textHint(QStringLiteral("Le mot de passe est uniquement validé si \"Validation du login\" est coché")))}),
        row(m, {QStringLiteral("Modification du nom de fichier"), QStringLiteral("nameConversion"), {},
                [](const EnumValue &v) { return nameConversionText(pb::ProtocolFtpSrv_NameConversion(v.number())); }, {}, notify}),
    };
    // The enum is compared by its value name. The extra row appears for every conversion except
    // NameNoChange, and also if no value can be read, since an empty optional differs from any
    // string. The conversion row above carries notify because this test depends on it.
    if (GrpcData(m).getString(QStringLiteral("nameConversion")) != QStringLiteral("NameNoChange"))
        rows.push_back(row(m, {QStringLiteral("Fichiers spéciaux Fanuc"), QStringLiteral("fanucSpecialFiles"),
                               exampleHint({QStringLiteral("EXT_WKZ.TXT"), QStringLiteral("CNC-PARA.TXT"), QStringLiteral("TOOLOFST.TXT"),
                                            QStringLiteral("PITCH.TXT")})}));
    return {QStringLiteral("FTP Server"), rows};
}

GrpcTab serialTab(const MachineConfigServicePtr &svc, gp::Message &m)
{
    // The shared line settings come first and the rows of this protocol are appended after them,
    // so a row added to serialRows also shows up in the EIP700 form.
    std::vector<QWidget *> rows = serialRows(svc, m);
    rows.push_back(row(m, {QStringLiteral("Reception timeout"), QStringLiteral("receptionTimeout"), {}, {}, {}, {},
                           durationField(QStringLiteral("receptionTimeout"), QStringLiteral("Reception timeout"))}));
    rows.push_back(row(m, {QStringLiteral("Direction analysis duration"), QStringLiteral("directionAnalysisDuration"), {}, {}, {}, {},
                           durationField(QStringLiteral("directionAnalysisDuration"), QStringLiteral("Direction analysis duration"))}));
    rows.push_back(row(m, {QStringLiteral("Contrôle de flux matériel (attente CTS)"), QStringLiteral("fccHardware")}));
    rows.push_back(row(m, {QStringLiteral("Contrôle de flux logiciel (Réception, DC2/DC4)"), QStringLiteral("fccSoftwareRecv")}));
    rows.push_back(row(m, {QStringLiteral("Contrôle de flux logiciel (Envoi, XON/XOFF)"), QStringLiteral("fccSoftwareSend")}));
    rows.push_back(row(m, {QStringLiteral("Envoi direct (ignore la nécessité d'avoir un XON pour commencer la transmission)"),
                           QStringLiteral("fccSoftwareDirectSend")}));
    rows.push_back(row(m, {QStringLiteral("XOFF / CTS timeout"), QStringLiteral("xoffTimeout"), {}, {}, {}, {},
                           durationField(QStringLiteral("xoffTimeout"), QStringLiteral("XOFF / CTS timeout"))}));
    return {QStringLiteral("Serial"), rows};
}

GrpcTab smbTab(const MachineConfigServicePtr &svc, gp::Message &m)
{
    // The set of rows is fixed, so no row needs notify. The one link between them, an output
    // choice that also moves the input folder, is announced by browseFolder itself.
    return {QStringLiteral("SMB"),
            {row(m, {QStringLiteral("Dossier d'envoi"), QStringLiteral("outputDir"), {}, {}, {}, {},
                     folderField(svc, QStringLiteral("outputDir"), QStringLiteral("Dossier d'envoi"))}),
             row(m, {QStringLiteral("Dossier de réception"), QStringLiteral("inputDir"), {}, {}, {}, {},
                     folderField(svc, QStringLiteral("inputDir"), QStringLiteral("Dossier de réception"))}),
             row(m, {QStringLiteral("Modification du nom de fichier"), QStringLiteral("nameConversion"), {},
                     [](const EnumValue &v) { return nameConversionText(pb::ProtocolSmb_NameConversion(v.number())); }}),
             row(m, {QStringLiteral("Ajouter les programmes splitté dans un sous-dossier"), QStringLiteral("splittedInSubDir")}),
             row(m, {QStringLiteral("Rechercher les programmes entrant également dans les sous-dossier"), QStringLiteral("searchSubDir")})}};
}

GrpcTab lsv2Tab(const MachineConfigServicePtr &svc, gp::Message &m)
{
    auto notify = [svc] { svc->notify(); };
    // Makes a condition that holds while loginMode has the given value name. The inner function
    // keeps the bare character pointer, so callers must pass string literals, which live as long
    // as the program.
    const auto whileMode = [](const char *mode) {
        return [mode](const GrpcData &d) { return d.getString(QStringLiteral("loginMode")) == QLatin1String(mode); };
    };
    GrpcGroupInput::Params password{QStringLiteral("Mot de passe SSH"), QStringLiteral("sshPassword"),
                                    passwordField(QStringLiteral("sshPassword"), QStringLiteral("Mot de passe SSH"))};
    // The password and key conditions test different values of one field, so at most one of the
    // two inputs applies at a time. A loginMode matching neither name satisfies neither condition.
    password.condition = whileMode("SshLoginModePassword");
    GrpcGroupInput::Params key{QStringLiteral("Clé privé SSH"), QStringLiteral("sshKey")};
    key.condition = whileMode("SshLoginModeKey");
    GrpcGroupInput::Params mode{QStringLiteral("Mode de connexion SSH"), QStringLiteral("loginMode")};
    // Only the key mode is recognised by name; any other value, including one added later, is
    // titled as password.
    mode.enumValueTitle = [](const EnumValue &v) {
        return v.name() == QLatin1String("SshLoginModeKey") ? QStringLiteral("Clé privé") : QStringLiteral("Mot de passe");
    };
    mode.onChanged = notify;
    std::vector<GrpcInputPtr> ssh = {input({QStringLiteral("Port SSH"), QStringLiteral("sshPort")}),
                                     input({QStringLiteral("Utilisateur SSH"), QStringLiteral("sshUser")}), input(mode), input(password),
                                     input(key)};
    return {QStringLiteral("LSV2"),
            {row(m, {QStringLiteral("Adresse IP ou DNS"), QStringLiteral("host"), {}, {}, {}, {},
                     hostField(svc, QStringLiteral("host"), QStringLiteral("Adresse IP ou DNS"))}),
             row(m, {QStringLiteral("Port"), QStringLiteral("port")}), row(m, {QStringLiteral("Timeout (secondes)"), QStringLiteral("timeout")}),
             row(m, {QStringLiteral("Mode de compatibilité"), QStringLiteral("compatibilityMode")}),
             row(m, {QStringLiteral("Tunnel SSH"), QStringLiteral("sshTunnel"), {}, {}, {}, notify}),
             new GrpcSingleGroupBuilder(m, ssh, QStringLiteral("sshTunnel"))}};
}

GrpcTab tcBrotherTab(const MachineConfigServicePtr &svc, gp::Message &m)
{
    // The mode titles use the fallback of titled: ModeISO reads "ISO", ModeASCII reads "ASCII",
    // and any other value reads "Non défini" instead of its raw name.
    return {QStringLiteral("TC-Brother"),
            {row(m, {QStringLiteral("Adresse IP ou DNS"), QStringLiteral("host"), {}, {}, {}, {},
                     hostField(svc, QStringLiteral("host"), QStringLiteral("Adresse IP ou DNS"))}),
             row(m, {QStringLiteral("Port"), QStringLiteral("port")}), row(m, {QStringLiteral("Timeout (en secondes)"), QStringLiteral("timeout")}),
             row(m, {QStringLiteral("N° de progrmame par défaut"), QStringLiteral("defaultPrg")}),
             row(m, {QStringLiteral("Mode de communication"), QStringLiteral("mode"), {},
                     titled({{"ModeISO", "ISO"}, {"ModeASCII", "ASCII"}}, QStringLiteral("Non défini"))})}};
}

// The xModem switch works only in remote mode; turning remote off keeps its value.
CustomField xmodemField()
{
    return [](GrpcData &data, Update update) -> QWidget * {
        // Read once, when the control is created; the badge and the enabled state do not follow
        // later changes by themselves. An unset field counts as remote off.
        const bool remote = data.getBool(QStringLiteral("enableRemote")).value_or(false);
        auto *control = new QWidget;
        auto *row = new QHBoxLayout(control);
        row->setContentsMargins(0, 0, 0, 0);
        if (!remote) {
            auto *badge = new veltraui::Badge(QStringLiteral("Uniquement avec le mode remote"));
            badge->setObjectName(QStringLiteral("remoteOnly"));
            row->addWidget(badge);
        }
        auto *toggle = new veltraui::ToggleSwitch;
        toggle->setObjectName(QStringLiteral("xmodemSwitch"));
        // Shows the stored value even while the switch is disabled. It is set before the signal is
        // connected, so filling in the initial state does not write back to the message.
        toggle->setChecked(data.getBool(QStringLiteral("xmodemSend")).value_or(false));
        toggle->setEnabled(remote);
        GrpcData target = data;
        // With the switch as context object, the connection ends when the switch is destroyed. The
        // write goes through update, unlike the text fields, which set their value directly.
        QObject::connect(toggle, &veltraui::ToggleSwitch::toggled, toggle, [target, update](bool on) {
            update([target, on]() mutable { target.set(QStringLiteral("xmodemSend"), on); });
        });
        row->addWidget(toggle);
        return new veltraui::BaseInline(
            control, QStringLiteral("Activer l'envoi de programme via xModem"), nullptr,
            textHint(QStringLiteral("L'envoi des programmes sera effectué directement plutôt que de demander le télécharger depuis la CN"))());
    };
}

GrpcTab eip700Tab(const MachineConfigServicePtr &svc, gp::Message &m)
{
    auto notify = [svc] { svc->notify(); };
    std::vector<QWidget *> rows = serialRows(svc, m);
    rows.push_back(row(m, {QStringLiteral("Envoyer le caractère DC2 avant l'envoi du programme"), QStringLiteral("sendDC2")}));
    // Needs notify because the xModem control in the next row takes its badge and enabled state
    // from this field when it is built.
    rows.push_back(row(m, {QStringLiteral("Activer le mode remote"), QStringLiteral("enableRemote"), {}, {}, {}, notify}));
    // The one row of the forms built as not editable: its control is its own.
    rows.push_back(new GrpcInputBuilder({std::nullopt, QStringLiteral("xmodemSend"), xmodemField()}, m, false));
    return {QStringLiteral("EIP700"), rows};
}

}  // namespace

QString toDisplayPath(const QString &path)
{
    static const QString prefix = QStringLiteral("veltrafs://config/");
    if (path.isEmpty())
        return QStringLiteral("-");
    if (path.startsWith(prefix))
        return path.mid(prefix.size());
    return path;
}

// The form casts a raw enum number to this type, so a number without a case can arrive; it ends in
// the default label.
QString nameConversionText(pb::ProtocolFtpSrv_NameConversion value)
{
    switch (value) {
    case pb::ProtocolFtpSrv::NameNoChange: return QStringLiteral("Pas de modification");
    case pb::ProtocolFtpSrv::NameExtractO: return QStringLiteral("Extraction O");
    case pb::ProtocolFtpSrv::NameExtractOComment: return QStringLiteral("Extraction O + comm.");
    case pb::ProtocolFtpSrv::NameExtractO8: return QStringLiteral("Extraction O (8 digits)");
    case pb::ProtocolFtpSrv::NameExtractO8Comment: return QStringLiteral("Extraction O (8 digits) + comm.");
    case pb::ProtocolFtpSrv::NameExtractPrg: return QStringLiteral("Extraction N° Programme");
    default: return QStringLiteral("Inconnu");
    }
}

// Shares its name with the FTP version, and the enum type of the argument picks the overload. The
// cast in each form must therefore name its own protocol's enum, or the number would be read
// against the wrong list.
QString nameConversionText(pb::ProtocolSmb_NameConversion value)
{
    switch (value) {
    case pb::ProtocolSmb::NameNoChange: return QStringLiteral("Pas de modification");
    case pb::ProtocolSmb::NameNoSpace: return QStringLiteral("Sans espace");
    case pb::ProtocolSmb::NameFanuc: return QStringLiteral("Fanuc");
    case pb::ProtocolSmb::NameFastP: return QStringLiteral("Fast (P)");
    case pb::ProtocolSmb::NameFastPercent: return QStringLiteral("Fast (%)");
    case pb::ProtocolSmb::NameNumO: return QStringLiteral("Num (O)");
    case pb::ProtocolSmb::NameS1000CBosch: return QStringLiteral("S1000C Bosch");
    case pb::ProtocolSmb::NameS1000CNum: return QStringLiteral("S1000C Num");
    default: return QStringLiteral("Inconnu");
    }
}

// Any type number without a case, the unconfigured one included, becomes Undefined, for which
// build shows the "not available" label. A new protocol needs a case here, an entry in the kinds
// table and a case in the switch of build.
ProtocolWidget::Form ProtocolWidget::protocol(int type)
{
    switch (type) {
    case pb::ProtocolTypeFocas: return Form::Focas;
    case pb::ProtocolTypeFtpSrv: return Form::FtpSrv;
    case pb::ProtocolTypeSerial: return Form::Serial;
    case pb::ProtocolTypeSmb: return Form::Smb;
    case pb::ProtocolTypeLsv2: return Form::Lsv2;
    case pb::ProtocolTypeTcBrother: return Form::TcBrother;
    case pb::ProtocolTypeEip700: return Form::Eip700;
    default: return Form::Undefined;
    }
}

std::vector<GrpcTab> ProtocolWidget::build(const MachineConfigServicePtr &service)
{
    // Without a protocol message there are no tabs to add, so the pane is left with its general
    // tab alone.
    gp::Message *m = service->protocol();
    if (!m)
        return {};
    const auto form = protocol(service->config()->protocoltype());
    // While the settings of a newly chosen type are read, the former form
    // stays; a form never edits a message of another kind.
    const std::map<Form, std::string> kinds = {{Form::Focas, "ProtocolFocas"}, {Form::FtpSrv, "ProtocolFtpSrv"},
                                               {Form::Serial, "ProtocolSerial"}, {Form::Smb, "ProtocolSmb"},
                                               {Form::Lsv2, "ProtocolLsv2"},   {Form::TcBrother, "ProtocolTcBrother"},
                                               {Form::Eip700, "ProtocolEip700"}};
    Form shown = form;
    // The configured type and the loaded message can disagree for a while. If the type already
    // says Smb but the message is still a ProtocolFocas, the names differ, the loop finds Focas
    // and the Focas form stays. A message name absent from the table leaves Undefined. An
    // Undefined type has no entry, so it skips this search and gets the error tab whatever the
    // message is. The table must hold the exact unqualified message names.
    if (auto it = kinds.find(form); it != kinds.end() && it->second != m->GetDescriptor()->name()) {
        shown = Form::Undefined;
        for (const auto &[f, name] : kinds)
            if (name == m->GetDescriptor()->name())
                shown = f;
    }
    switch (shown) {
    case Form::Focas: return {focasTab(service, *m)};
    case Form::FtpSrv: return {ftpTab(service, *m)};
    case Form::Serial: return {serialTab(service, *m)};
    case Form::Smb: return {smbTab(service, *m)};
    case Form::Lsv2: return {lsv2Tab(service, *m)};
    case Form::TcBrother: return {tcBrotherTab(service, *m)};
    case Form::Eip700: return {eip700Tab(service, *m)};
    case Form::Undefined: break;
    }
    return {GrpcTab{QStringLiteral("Erreur"), {new QLabel(QStringLiteral("Ce protocole n'est pas disponible"))}}};
}

QWidget *MachProtocolPane::build()
{
    pb::MachineConfig &config = *service->config();
    // The callbacks capture this local shared pointer rather than the pane, so they do not rely on
    // the pane still existing.
    auto svc = service;
    std::vector<GrpcTab> tabs;
    // This tab edits the machine config itself, not the protocol message. Choosing another
    // protocol starts protocolChanged as a detached task, so the change handler returns without
    // waiting for it to finish.
    tabs.push_back(GrpcTab{
        QStringLiteral("Protocole"),
        {row(config, {QStringLiteral("Protocole"), QStringLiteral("protocolType"), {},
                      [](const EnumValue &v) { return v.number() == 0 ? QStringLiteral("Non configuré") : protocolName(v.number()); }, {},
                      [svc] { veltraui::runDetached(svc->protocolChanged(), "protocol change"); }}),
         row(config, {QStringLiteral("Envoi automatique"), QStringLiteral("autoSend")}),
         row(config, {QStringLiteral("Suppression automatique de la file d'attente"), QStringLiteral("autoRemoveQueue"),
                      textHint(QStringLiteral("Les envois ayant réussi seront automatiquement supprimés après 3 secondes"))}),
         row(config, {QStringLiteral("Remplacer les éléments dans la file d'attente"), QStringLiteral("replaceInQueue"),
                      textHint(QStringLiteral("Les éléments ajouté à la file d'attente de cette machine ayant un chemin source identique seront remplacés"))})}});
    // The returned vector lives until the loop ends, so its tabs can be moved out. The general tab
    // was pushed first and stays in front.
    for (auto &tab : ProtocolWidget::build(service))
        tabs.push_back(std::move(tab));
    return new GrpcPage({std::nullopt, new GrpcGroupTabBuilder(std::move(tabs), QStringLiteral("protocolTabs")), false});
}

// ---- COM ports ----------------------------------------------------------------

namespace {
using PortMap = std::vector<std::pair<QString, pb::ComPort>>;  // in `com` order, one entry per name

PortMap portMap(std::vector<pb::ComPort> ports)
{
    // Names are compared as text, so COM10 comes before COM2. The sort is stable to keep entries
    // with equal names in the order received, and the loop below depends on that.
    std::stable_sort(ports.begin(), ports.end(), [](const auto &a, const auto &b) { return a.com() < b.com(); });
    PortMap map;
    for (const auto &p : ports) {
        const QString com = QString::fromStdString(p.com());
        // For a repeated name the later entry replaces the earlier one: COM1 received with type a
        // and then with type b leaves a single COM1 of type b.
        auto it = std::find_if(map.begin(), map.end(), [&](const auto &e) { return e.first == com; });
        if (it != map.end())
            it->second = p;
        else
            map.emplace_back(com, p);
    }
    return map;
}

// Whatever is stored under this key must be a PortMap, because _show reads it back with any_cast,
// which throws on any other type.
const QString portsKey = QStringLiteral("comPorts");
}  // namespace

SerialComPort::SerialComPort(MachineConfigServicePtr service, gp::Message &message, QWidget *parent)
    : QWidget(parent), _service(std::move(service)), _message(&message), _memory(FormMemory::current())
{
    setObjectName(QStringLiteral("serialComPort"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Draws at once, from the remembered list if there is one and as a progress ring otherwise.
    // The load starts only when the memory holds no list, so a form rebuilt with the same memory
    // does not search again.
    _show();
    if (!_memory->values.count(portsKey))
        veltraui::runDetached(_loadPorts(), "COM ports");
}

QCoro::Task<void> SerialComPort::_loadPorts()
{
    // The widget may be destroyed while the search is awaited. The local copies of memory and
    // service keep both usable without touching members, and self tells afterwards whether the
    // widget still exists.
    QPointer<SerialComPort> self(this);
    auto memory = _memory;
    auto service = _service;
    auto ports = co_await service->findComPorts();
    // Stored before the redraw, which reads it, and even when the widget is gone, so the next form
    // with this memory finds the list ready.
    memory->values[portsKey] = portMap(std::move(ports));
    if (self)
        _show();
}

void SerialComPort::_show()
{
    const auto it = _memory->values.find(portsKey);
    replaceContent(this, _content, [this, it]() -> QWidget * {
        // A missing entry means the search is still pending. A search that found nothing stores an
        // empty list, which shows a selector without ports rather than the ring.
        if (it == _memory->values.end()) {
            auto *ring = new veltraui::ProgressRing(2.5);
            ring->setFixedSize(20, 20);
            return new veltraui::BaseInline(ring, QStringLiteral("Port série"));
        }
        const auto &map = std::any_cast<const PortMap &>(it->second);
        GrpcData data(*_message);
        const QString current = data.getString(QStringLiteral("serialPort")).value_or(QString());
        std::vector<QString> keys;
        // Stays empty when the saved port is not in the list or has no address of its own; the
        // ping button is then created with an empty host.
        QString ip;
        for (const auto &[com, port] : map) {
            keys.push_back(com);
            if (com == current)
                ip = QString::fromStdString(port.ip());
        }
        QPointer<SerialComPort> self(this);
        auto *ping = new veltraui::PingButton(
            ip, [svc = _service](QString host) { return svc->testPing(std::move(host)); },
            [self](bool running) {
                if (!self)
                    return;
                // Remembered in the widget as well as applied to the combo box, because a redraw
                // during a ping creates a new box that has to start out disabled too.
                self->_pinging = running;
                if (auto *combo = self->findChild<QComboBox *>())
                    combo->setEnabled(!running);
            });
        ping->setObjectName(QStringLiteral("comPing"));
        auto *message = _message;
        // The message is written before self is checked, so it must outlive this callback even if
        // the widget does not.
        std::function<void(QString)> changed = [self, message](QString com) {
            GrpcData(*message).set(QStringLiteral("serialPort"), com);
            // The redraw gives the ping button the address of the newly chosen port. It waits for
            // the next turn of the event loop because _show replaces the very combo box whose
            // change is being handled. With self as context, a widget destroyed before then
            // cancels the call.
            if (self)
                QTimer::singleShot(0, self, [self] {
                    if (self)
                        self->_show();
                });
        };
        // The label function can outlive this call, so it owns a copy instead of a reference into
        // the form memory, whose entry may be replaced.
        const PortMap copy = map;
        auto *select = veltraui::makeSelectInput<QString>(
            changed, current, keys, QStringLiteral("Port série"),
            [copy](const QString &com) {
                // Builds the label from name and type, so COM3 of type usb reads "COM3 - usb",
                // with the address added in brackets if there is one.
                for (const auto &[name, port] : copy) {
                    if (name == com) {
                        QString text = com + QStringLiteral(" - ") + QString::fromStdString(port.type());
                        if (!port.ip().empty())
                            text += QStringLiteral(" (%1)").arg(QString::fromStdString(port.ip()));
                        return text;
                    }
                }
                // A name that is not in the list is shown bare, without type or address.
                return com;
            },
            nullptr, ping);
        select->setObjectName(QStringLiteral("serialPortSelect"));
        // Carries a ping still in progress over to the newly made box; the callback above enables
        // it again when the ping ends.
        select->comboBox()->setEnabled(!_pinging);
        return select;
    });
}

}  // namespace shared_dnc
