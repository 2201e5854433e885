/*
 * Builds the general, tools and management panes of one machine and puts together the list of
 * panes that the machine's screen shows. The panes share one service and work on the configuration
 * it holds: input builders edit fields by name, while buttons and list changes call the service.
 * What a pane shows is decided from the configuration at the moment it is built, so a switch that
 * changes the layout has to notify the service. Deleting the machine runs a callback given from
 * outside, which is how the user gets back.
 */
#include "shared_dnc/src/config/machine_panes.h"

#include "veltraui/dialogs/dialogs.h"
#include "veltraui/inputs/inputs.h"
#include "veltraui/theme/theme.h"
#include "veltraui/toast/toast.h"

#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace shared_dnc {

namespace {

// The header band of the general pane: picture, name and protocol.
class HeaderBand final : public QWidget {
public:
    // Reads the configuration once, here; the band keeps no link to it and shows later changes
    // only when it is built again.
    explicit HeaderBand(const pb::MachineConfig &config)
    {
        setObjectName(QStringLiteral("headerBand"));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(14, 12, 14, 12);
        row->setSpacing(14);
        // Without an illustration no space is kept and the name moves to the left edge. With one
        // whose data cannot be decoded, the fixed square stays, empty.
        if (config.has_illustration()) {
            auto *image = new QLabel;
            image->setObjectName(QStringLiteral("illustration"));
            image->setFixedSize(100, 100);
            image->setAlignment(Qt::AlignCenter);
            const QImage decoded = QImage::fromData(QByteArray::fromStdString(config.illustration().data()));
            // Scaled to fit the square with its proportions kept: a 400 by 200 picture becomes 100
            // by 50 and is centred.
            if (!decoded.isNull())
                image->setPixmap(QPixmap::fromImage(decoded.scaled(100, 100, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
            row->addWidget(image);
        }
        auto *name = new QLabel(QString::fromStdString(config.name()));
        name->setObjectName(QStringLiteral("bandName"));
        name->setFont(veltraui::ThemeManager::uiFont(16, QFont::DemiBold));
        row->addWidget(name);
        row->addStretch(1);
        auto *badge = new veltraui::Badge(QStringLiteral("Protocole: ") + protocolName(config.protocoltype()));
        badge->setObjectName(QStringLiteral("protocolBadge"));
        row->addWidget(badge);
    }

protected:
    // Fills a rounded shape itself, and the child widgets are drawn over it.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 8, 8);
        p.fillPath(path, veltraui::theme().backgroundSecondary);
    }
};

// Adding a widget to the layout makes it a child of the new container, which then owns it, so the
// callers pass fresh widgets and keep no duty to delete them.
QWidget *column(std::initializer_list<QWidget *> views)
{
    auto *w = new QWidget;
    auto *layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    for (auto *v : views)
        layout->addWidget(v);
    return w;
}

// The name serves to find the bar in the widget tree; the text is what the user reads.
QWidget *warningBar(const QString &text, const QString &name)
{
    auto *bar = new veltraui::InfoBar(veltraui::ToastSeverity::warning, text, std::nullopt, false);
    bar->setObjectName(name);
    return bar;
}

}  // namespace

QWidget *MachGeneralPane::build()
{
    pb::MachineConfig &config = *service->config();
    auto svc = service;
    // The field holds a whole message, not a text, so the row is a button that starts the
    // service's own update of the picture.
    auto *illustration = new GrpcInputBuilder(
        {std::nullopt, QStringLiteral("illustration"),
         [svc](GrpcData &data, Update) -> QWidget * {
             auto *edit = veltraui::makeButton(QStringLiteral("Modifier"));
             edit->setObjectName(QStringLiteral("Modifier"));
             // The argument is a reference meant for this call, and the click comes later, so the
             // handler keeps its own object.
             GrpcData target = data;
             // The button is also the context of the connection, so the handler goes when the
             // button does.
             QObject::connect(edit, &QPushButton::clicked, edit, [svc, target] {
                 veltraui::runDetached(svc->updateIllustration(target), "illustration");
             });
             return new veltraui::BaseInline(edit, QStringLiteral("Illustration"));
         }},
        config);
    auto *info = new GrpcInputBuilder({std::nullopt, QStringLiteral("info"),
                                       [](GrpcData &data, Update) -> QWidget * {
                                           veltraui::StringInput::Options o;
                                           o.title = QStringLiteral("Informations complémentaires");
                                           o.hint = textHint(QStringLiteral("Le texte fourni peut être multi-lignes"))();
                                           o.value = data.getString(QStringLiteral("info"));
                                           o.minLines = 2;
                                           o.maxLines = 10;
                                           // Kept by value for the same reason as with the
                                           // illustration button: typing happens after the builder
                                           // function has returned.
                                           GrpcData target = data;
                                           // Marked mutable because setting a field changes the
                                           // captured object, which a lambda otherwise holds as
                                           // const. The text is written on each change, without
                                           // going through the update argument, which this row
                                           // leaves unnamed.
                                           o.onChanged = [target](QString text) mutable { target.set(QStringLiteral("info"), text); };
                                           auto *in = new veltraui::StringInput(std::move(o));
                                           in->setObjectName(QStringLiteral("infoInput"));
                                           return in;
                                       }},
                                      config);
    // The order of this list is the order on the page, with the band on top.
    auto *content = column({new HeaderBand(config), new GrpcInputBuilder({QStringLiteral("Nom de la machine"), QStringLiteral("name")}, config),
                            illustration,
                            new GrpcInputBuilder({QStringLiteral("Description de la machine"), QStringLiteral("description"), {},
                                                  textHint(QStringLiteral("La description doit être courte et sur une seule ligne."))},
                                                 config),
                            info});
    return new GrpcPage({std::nullopt, content, true});
}

QWidget *MachManagementPane::build()
{
    // Copies are taken so that the click handler holds what it needs itself and does not reach
    // back into the pane object.
    auto svc = service;
    auto deleted = onDeleted;
    // The callback is handed to the service's delete call and not run here, so the click alone
    // does not leave the page.
    auto *button = new veltraui::ButtonInput(QStringLiteral("Suppression de la machine"), nullptr, QStringLiteral("Supprimer"),
                                             textHint(QStringLiteral("Attention, la suppression d'une machine est définitive"))(),
                                             [svc, deleted] { veltraui::runDetached(svc->delete_(deleted), "delete machine"); },
                                             veltraui::ButtonMode::danger);
    // The row and the button inside it get separate names, so each can be looked up on its own.
    button->setObjectName(QStringLiteral("deleteMachine"));
    button->button()->setObjectName(QStringLiteral("Supprimer"));
    return new GrpcPage({std::nullopt, column({button}), true});
}

// ---- tools -----------------------------------------------------------------

const std::vector<ToolType> &ToolType::all()
{
    static const std::vector<ToolType> table = {
        {0, QStringLiteral("M: Wear Cutter Radius / L: Wear X")},
        {1, QStringLiteral("M: Geometry Cutter Radius / L: GeometryX")},
        {2, QStringLiteral("M: Wear Tool Length / L: Wear Z")},
        {3, QStringLiteral("M: Geometry Tool Length / L: Geometry Z")},
        {6, QStringLiteral("M/L: Wear Imaginary Tool Nose")},
        {7, QStringLiteral("M/L: Geometry Imaginary Tool Nose")},
        {10, QStringLiteral("M: Wear Corner R")},
        {11, QStringLiteral("M: Geometry Corner R")},
        {4, QStringLiteral("L: Wear Nose R")},
        {5, QStringLiteral("L: Geometry Nose R")},
        {8, QStringLiteral("L: Wear Y")},
        {9, QStringLiteral("L: Geometry Y")},
        {30, QStringLiteral("L: Wear 4th")},
        {31, QStringLiteral("L: Geometry 4th")},
        {32, QStringLiteral("L: Wear 5th")},
        {33, QStringLiteral("L: Geometry 5th")},
    };
    return table;
}

// Searches by value and not by position, as the two differ: value 6 stands in the fifth place. A
// value of 10 gives "M: Wear Corner R", while 12, which is not in the table, and a missing value
// both give the first entry.
ToolType ToolType::parseValue(std::optional<qint64> value)
{
    for (const auto &t : all()) {
        if (value && t.value == *value)
            return t;
    }
    return all().front();
}

QWidget *MachToolsPane::build()
{
    pb::MachineConfig &config = *service->config();
    auto svc = service;
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    // The switch decides whether the part below exists at all, so changing it has to notify the
    // service.
    layout->addWidget(new GrpcInputBuilder(
        {QStringLiteral("Activer la gestion d'outil"), QStringLiteral("enableToolManagement"), {}, {}, {}, {}, [svc] { svc->notify(); }},
        config));
    if (config.enabletoolmanagement()) {
        // With another protocol a warning takes the place of the editor. The tools already in the
        // configuration are not touched.
        if (config.protocoltype() != pb::ProtocolTypeFocas) {
            layout->addWidget(warningBar(QStringLiteral("Pour activer la gestion d'outil, le protocole Focas doit être sélectionné."),
                                         QStringLiteral("focasWarning")));
        } else {
            // A list within a list: each tool carries its own offsets, so this group is one of the
            // inputs of the tool group below.
            auto offsets = std::make_shared<GrpcGroupInput>(GrpcGroupInput::Params{QStringLiteral("Offsets"), QStringLiteral("offsets")});
            offsets->isList = true;
            offsets->subInputs = [](int, google::protobuf::Message &) {
                // The type is a plain number in the message, so it needs its own field builder to
                // be offered as a list of labels.
                CustomField type = [](GrpcData &data, Update update) -> QWidget * {
                    GrpcData target = data;
                    std::function<void(ToolType)> changed = [target, update](ToolType t) mutable {
                        // The write is passed to update as a function instead of being done here,
                        // so update has control over when it runs. The value is widened to 64
                        // bits, the integer width in which the type is also read back.
                        update([target, t]() mutable { target.set(QStringLiteral("type"), qint64(t.value)); });
                    };
                    // An unknown or missing type shows as the first entry, but the message is
                    // written only from the change callback, so showing that entry does not store
                    // it.
                    auto *select = veltraui::makeSelectInput<ToolType>(changed, ToolType::parseValue(data.getInt(QStringLiteral("type"))),
                                                                       ToolType::all(), QStringLiteral("Type"),
                                                                       [](const ToolType &t) { return t.label; });
                    select->setObjectName(QStringLiteral("offsetType"));
                    return select;
                };
                return std::vector<GrpcInputPtr>{input({QStringLiteral("Nom"), QStringLiteral("name")}),
                                                 input({QStringLiteral("Type"), QStringLiteral("type"), type}),
                                                 input({QStringLiteral("Identificateur"), QStringLiteral("identifier")})};
            };
            // Offsets are addressed by two positions, first the tool and then the offset within
            // that tool.
            offsets->onAdd = [svc](int tool) { svc->createToolOffset(tool); };
            offsets->onDelete = [svc](int tool, int offset) { svc->deleteToolOffset(tool, offset); };

            GrpcGroupBuilder::Params p;
            // The text must match the field's name in the message definition, as the lookup gives
            // null otherwise.
            p.items = ListRef{&config, config.GetDescriptor()->FindFieldByName("tools")};
            p.inputs = {input({QStringLiteral("ID de l'outil"), QStringLiteral("toolId")}),
                        input({QStringLiteral("Description de l'outil"), QStringLiteral("description")}), offsets};
            p.onAdd = [svc] { svc->createTool(); };
            p.addLabel = QStringLiteral("Ajouter un outil");
            p.onDelete = [svc](int i, google::protobuf::Message &) { svc->deleteTool(i); };
            p.titleBuilder = [](google::protobuf::Message &tool) -> QWidget * {
                GrpcData d(tool);
                const auto id = d.getInt(QStringLiteral("toolId"));
                // Tool 5 described as "Foret" reads "T5 (Foret)"; without a number and a
                // description it reads "T? ()". Both texts are put in by one call, so a "%1" typed
                // into a description is left as it is.
                auto *head = new QLabel(QStringLiteral("T%1 (%2)").arg(id ? QString::number(*id) : QStringLiteral("?"),
                                                                        d.getString(QStringLiteral("description")).value_or(QString())));
                head->setObjectName(QStringLiteral("toolHead"));
                return head;
            };
            p.expandable = true;
            layout->addWidget(new GrpcGroupBuilder(std::move(p)));
        }
    }
    return new GrpcPage({std::nullopt, content, true});
}

// The order is the order of the panes. All get the same service and so edit the same
// configuration. The way back goes to the management pane alone, where it runs as the callback of
// a deletion.
std::vector<GrpcBasePagePtr> machinePanes(const MachineConfigServicePtr &service, std::function<void()> onBack)
{
    return {std::make_shared<MachGeneralPane>(service), std::make_shared<MachFilterPane>(service),
            std::make_shared<MachProtocolPane>(service), std::make_shared<MachToolsPane>(service),
            std::make_shared<MachManagementPane>(service, std::move(onBack))};
}

}  // namespace shared_dnc
