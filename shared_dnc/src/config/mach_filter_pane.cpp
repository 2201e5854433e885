/*
 * Builds the editor for a machine's list of file filters, each shown as an expandable card with
 * its name, mask, extension and text treatment. The rows are descriptions that name a message
 * field by its text; the group builder applies them to the filters of the service's configuration.
 * Selectors that other rows hang on call the service's notify when they change, and a condition on
 * each dependent row reads the selector's value. Adding, deleting, moving and choosing the default
 * go through the service by the filter's position, so positions must match the list the cards were
 * built from.
 */
#include "shared_dnc/src/config/machine_panes.h"

#include "veltraui/dialogs/dialogs.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>

#include <map>

namespace shared_dnc {

namespace {

using Titles = std::map<QString, QString>;

// A list of an enumeration without the values named, titled from a table
// (a value without a title shows its name).
GrpcGroupInput::Params enumRow(QString label, QString field, QStringList without, Titles titles, std::function<void()> onChanged = {})
{
    // Values are matched by their names in the enumeration, not by number, so the names passed in
    // must be spelled as the message definition has them. The lambdas hold their own copies of the
    // names and titles because they are called long after this function returns.
    GrpcGroupInput::Params p;
    p.label = std::move(label);
    p.field = std::move(field);
    p.enumIncludeValue = [without](const EnumValue &v) { return !without.contains(v.name()); };
    p.enumValueTitle = [titles](const EnumValue &v) {
        const auto it = titles.find(v.name());
        // The fallback keeps a value usable when it has no title yet: it appears under its raw
        // name instead of vanishing from the list.
        return it == titles.end() ? v.name() : it->second;
    };
    p.onChanged = std::move(onChanged);
    return p;
}

GrpcGroupInput::Params textRow(QString label, QString field, QStringList examples = {}, std::function<void()> onChanged = {})
{
    GrpcGroupInput::Params p;
    p.label = std::move(label);
    p.field = std::move(field);
    // Without examples the hint stays unset, so no empty hint is made.
    if (!examples.isEmpty())
        p.hint = exampleHint(examples);
    p.onChanged = std::move(onChanged);
    return p;
}

// Shown only while the enumeration `field` holds the value named `value`.
std::function<bool(const GrpcData &)> whileIs(QString field, QString value)
{
    // A field without a value equals no string, so the dependent row then stays hidden. With
    // "eolOut" and "EolCustom", for example, the row appears for EolCustom and for no other line
    // ending.
    return [field, value](const GrpcData &d) { return d.getString(field) == value; };
}

// Adds the condition to a finished row description, so a text row can be made the same way whether
// or not it depends on a selector.
GrpcInputPtr conditional(GrpcGroupInput::Params p, std::function<bool(const GrpcData &)> condition)
{
    p.condition = std::move(condition);
    return input(std::move(p));
}

}  // namespace

QWidget *MachFilterPane::build()
{
    pb::MachineConfig &config = *service->config();
    auto svc = service;
    // Given as the change callback to the selectors that conditional rows depend on, and to the
    // name and mask, which the card's title repeats. A new conditional row needs it on its
    // selector too.
    auto notify = [svc] { svc->notify(); };

    // Shared by the program and the editor comment selectors, so both offer the same titles.
    const Titles comments = {{"CommentNone", "Aucun"},         {"CommentParanthesis", "Parenthèses"}, {"CommentSemicolon", "Point-virgule"},
                             {"CommentApostrophe", "Apostrophe"}, {"CommentPound", "Livre sterling"},   {"CommentCustom", "Personnalisé"}};
    const Titles formats = {{"FormatNone", "Aucun"}, {"FormatHuman", "Lisible"}, {"FormatMachine", "Machine"}};
    // The group in the pattern marks the comment: the first turns "G0 (ROUGH)" into "ROUGH", the
    // second takes "; face" from "12 ; face", semicolon included.
    const QStringList commentRegexExamples = {QStringLiteral("\\((.*)\\)"), QStringLiteral("(?:[\\d*]*)\\s*(;.*)")};

    // Made apart from the list below because their hint is set after the label and field.
    GrpcGroupInput::Params alphacamOut = {QStringLiteral("Suppression commande START (envoie)"), QStringLiteral("alphacamOut")};
    alphacamOut.hint = textHint(QStringLiteral("Supprime la commande START en début de programme et tout ce qui se trouve avant"));
    GrpcGroupInput::Params alphacamIn = {QStringLiteral("Ajout de la commande START (réception)"), QStringLiteral("alphacamIn")};
    alphacamIn.hint = textHint(QStringLiteral("Ajoute la commande START au début du programme reçu"));

    // The order here is the order on the card, with each custom text row right after the selector
    // that reveals it. The two line ending selectors differ on purpose of direction: sending
    // leaves out the automatic value but has a custom one with its own text row, while receiving
    // offers automatic and leaves out custom. With no row hanging on it, the receiving selector
    // needs no change callback.
    const std::vector<GrpcInputPtr> treatment = {
        input({QStringLiteral("Utilisation de l'identificateur Veltra"), QStringLiteral("useIdentifier")}),
        input(enumRow(QStringLiteral("Format des en-tête de sous-programme"), QStringLiteral("headerFinder"), {"HeaderUnknown"},
                      {{"HeaderNone", "Aucun"}, {"HeaderStandard", "Standard"}, {"HeaderHeidenhain", "Heidenhain"}, {"HeaderCustom", "Personnalisé"}},
                      notify)),
        conditional(textRow(QStringLiteral("Regex personnalisé pour la détection de l'en-tête"), QStringLiteral("headerCustom"),
                            {QStringLiteral("^([:O]\\d{1,8}) *.*")}),
                    whileIs(QStringLiteral("headerFinder"), QStringLiteral("HeaderCustom"))),
        input(enumRow(QStringLiteral("Format des commentaires (programme)"), QStringLiteral("commentFormat"), {"CommentUnknown"}, comments, notify)),
        conditional(textRow(QStringLiteral("Regex personnalisé pour la détection de commentaire"), QStringLiteral("commentCustomRegex"),
                            commentRegexExamples),
                    whileIs(QStringLiteral("commentFormat"), QStringLiteral("CommentCustom"))),
        conditional(textRow(QStringLiteral("Texte de début de commentaire personnalisé"), QStringLiteral("commentCustomStart"),
                            {QStringLiteral("("), QStringLiteral("; ")}),
                    whileIs(QStringLiteral("commentFormat"), QStringLiteral("CommentCustom"))),
        conditional(textRow(QStringLiteral("Texte de fin de commentaire personnalisé"), QStringLiteral("commentCustomEnd"),
                            {QStringLiteral(")"), QStringLiteral("rien")}),
                    whileIs(QStringLiteral("commentFormat"), QStringLiteral("CommentCustom"))),
        input(enumRow(QStringLiteral("Format des commentaires (éditeur)"), QStringLiteral("editorCommentFormat"), {"CommentUnknown"}, comments,
                      notify)),
        conditional(textRow(QStringLiteral("Regex personnalisé pour la détection de commentaire éditeur"),
                            QStringLiteral("editorCommentCustomRegex"), commentRegexExamples),
                    whileIs(QStringLiteral("editorCommentFormat"), QStringLiteral("CommentCustom"))),
        input(enumRow(QStringLiteral("Fin de ligne (envoi)"), QStringLiteral("eolOut"), {"EolUnknown", "EolAuto"},
                      {{"EolCRLF", "CRLF"}, {"EolLF", "LF"}, {"EolCR", "CR"}, {"EolCustom", "Personnalisé"}}, notify)),
        conditional(textRow(QStringLiteral("Fin de ligne personnalisé"), QStringLiteral("eolOutCustom"),
                            {QStringLiteral("CR;LF;LF"), QStringLiteral("0x0D;0x0A;0x0A")}),
                    whileIs(QStringLiteral("eolOut"), QStringLiteral("EolCustom"))),
        input(enumRow(QStringLiteral("Fin de ligne (réception)"), QStringLiteral("eolIn"), {"EolUnknown", "EolCustom"},
                      {{"EolAuto", "Automatique"}, {"EolCRLF", "CRLF"}, {"EolLF", "LF"}, {"EolCR", "CR"}})),
        input({QStringLiteral("Suppression des lignes vides (envoi)"), QStringLiteral("removeEmptyLineOut")}),
        input({QStringLiteral("Suppression des lignes vides (réception)"), QStringLiteral("removeEmptyLineIn")}),
        input(enumRow(QStringLiteral("Formatage (envoie)"), QStringLiteral("formatOut"), {"FormatUnknown"}, formats)),
        input(enumRow(QStringLiteral("Formatage (réception)"), QStringLiteral("formatIn"), {"FormatUnknown"}, formats)),
        input(alphacamOut),
        input(alphacamIn),
        input(enumRow(QStringLiteral("Caractère de transmission (début/fin de transmission)"), QStringLiteral("transmission"),
                      {"TransmissionUnknown"},
                      {{"TransmissionNone", "Aucun"},
                       {"TransmissionPercent", "Pourcent (%/%)"},
                       {"TransmissionOPercent", "O/Pourcent (O/%)"},
                       {"TransmissionCustom", "Personnalisé"}},
                      notify)),
        conditional(textRow(QStringLiteral("Texte de début de transmission personnalisé"), QStringLiteral("transmissionCustomStart"),
                            {QStringLiteral("%"), QStringLiteral("O")}),
                    whileIs(QStringLiteral("transmission"), QStringLiteral("TransmissionCustom"))),
        conditional(textRow(QStringLiteral("Texte de fin de transmission personnalisé"), QStringLiteral("transmissionCustomEnd"),
                            {QStringLiteral("%"), QStringLiteral("rien")}),
                    whileIs(QStringLiteral("transmission"), QStringLiteral("TransmissionCustom"))),
    };

    GrpcGroupBuilder::Params p;
    // The list is reached through the descriptor by its field name. The lookup gives null for an
    // unknown name, so the text must follow the message definition when the field is renamed.
    p.items = ListRef{&config, config.GetDescriptor()->FindFieldByName("filter")};
    // "treatFile" appears twice: as a row of its own, and as the field handed to the treatment
    // group that follows it.
    p.inputs = {
        input(textRow(QStringLiteral("Nom"), QStringLiteral("name"), {}, notify)),
        input(textRow(QStringLiteral("Masque du filtre"), QStringLiteral("mask"), {QStringLiteral("*.anc"), QStringLiteral("*.h"), QStringLiteral("*.*")},
                      notify)),
        input(textRow(QStringLiteral("Extension des fichiers"), QStringLiteral("extension"), {QStringLiteral(".anc"), QStringLiteral(".h")}, notify)),
        input({QStringLiteral("Peut être envoyer à la machine"), QStringLiteral("canBeSend")}),
        input(textRow(QStringLiteral("Application du traitement"), QStringLiteral("treatFile"), {}, notify)),
        std::make_shared<GrpcSubGroup>(QStringLiteral("Traitement"), treatment, QStringLiteral("treatFile")),
    };
    // Creating a filter is a coroutine and is started detached, while deleting and moving are
    // plain calls.
    p.onAdd = [svc] { veltraui::runDetached(svc->createFilter(), "create filter"); };
    p.addLabel = QStringLiteral("Ajouter un filtre");
    p.onDelete = [svc](int i, google::protobuf::Message &) { svc->deleteFilter(i); };
    // A single filter has nowhere to go, so the move callbacks are left unset. The count is taken
    // when the pane is built, so the pane has to be built again when a second filter is added or
    // the last but one removed.
    if (config.filter_size() >= 2) {
        p.onMoveUp = [svc](int i, google::protobuf::Message &) { svc->reorderFilterUp(i); };
        p.onMoveDown = [svc](int i, google::protobuf::Message &) { svc->reorderFilterDown(i); };
    }
    // The filter is found by its place: the card's title is built with the list.
    auto *filters = config.mutable_filter();
    p.titleBuilder = [svc, filters](google::protobuf::Message &item) -> QWidget * {
        int index = 0;
        // Compares addresses, not contents, so two filters with equal fields are still told apart.
        // For the second of three filters the loop stops at 1. The item must be the element in the
        // list itself; a copy would match nothing and leave the index at the list's size.
        while (index < filters->size() && filters->Mutable(index) != &item)
            ++index;
        // The cast holds because the builder is given the "filter" list, whose elements are of
        // this type.
        auto &filter = static_cast<pb::MachineFilter &>(item);
        auto *title = new QWidget;
        title->setObjectName(QStringLiteral("filterTitle"));
        auto *row = new QHBoxLayout(title);
        row->setContentsMargins(0, 0, 0, 0);
        auto *box = new QCheckBox;
        box->setObjectName(QStringLiteral("defaultInFilter"));
        box->setToolTip(QStringLiteral("Filtre d'entrée par défaut"));
        box->setChecked(filter.defaultinfilter());
        // Reacts to clicks and not to every change of state, so putting the tick back below does
        // not call the handler again. The index is the one found when the title was built, so a
        // title must not be kept across a move or a delete.
        QObject::connect(box, &QCheckBox::clicked, box, [svc, index, box](bool on) {
            // Unticking the default does nothing: one filter stays the default.
            if (on)
                svc->setDefaultInputFilter(index);
            else
                box->setChecked(true);
        });
        row->addWidget(box);
        // A name "Prog" with the mask "*.anc" reads "Prog (*.anc)", a mask alone reads "(*.anc)"
        // without a leading space, and with neither there is no label at all.
        QString text;
        if (!filter.name().empty())
            text = QString::fromStdString(filter.name());
        if (!filter.mask().empty())
            text += (text.isEmpty() ? QString() : QStringLiteral(" ")) + QStringLiteral("(%1)").arg(QString::fromStdString(filter.mask()));
        if (!text.isEmpty()) {
            auto *label = new QLabel(text);
            label->setObjectName(QStringLiteral("filterName"));
            row->addWidget(label);
        }
        // Keeps the tick box and the text together at the left of the title.
        row->addStretch(1);
        return title;
    };
    p.expandable = true;
    return new GrpcPage({std::nullopt, new GrpcGroupBuilder(std::move(p)), true});
}

}  // namespace shared_dnc
