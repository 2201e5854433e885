// The three queue lists: their headers, rows and child rows.
#include "shared_dnc/src/queues/input_queue.h"
#include "shared_dnc/src/queues/output_queue.h"
#include "shared_dnc/src/queues/receiving_queue.h"

#include "shared_dnc/machines/machine_services.h"
#include "shared_dnc/queues/machine_queue.h"
#include "veltraui/dialogs/dialogs.h"
#include "veltraui/inputs/inputs.h"
#include "veltraui/theme/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace shared_dnc {

namespace {

constexpr char16_t glyphProcess = 0xE9F5;
constexpr char16_t glyphTransfer = 0xE724;
constexpr char16_t glyphCancel = 0xE711;
constexpr char16_t glyphRemove = 0xE74D;
constexpr char16_t glyphOpen = 0xE72D;
constexpr char16_t glyphSplit = 0xEDBC;
constexpr char16_t glyphReplace = 0xF2DD;
constexpr char16_t glyphSaveAs = 0xE792;
constexpr char16_t glyphCompare = 0xF294;

// An action of the queue, present only when granted.
template <class F>
RowAction when(bool granted, F f)
{
    // A refused right gives an empty RowAction. actionButton() and rowMenu() test for that and
    // show the button or entry disabled instead of leaving it out.
    if (!granted)
        return {};
    return [f] { f(); };
}

void detached(QCoro::Task<void> task, const char *what) { veltraui::runDetached(std::move(task), what); }

// Writes one character per right, then one for the connection. The result is appended to an
// element's serialized bytes, so a row whose element is unchanged is still built again when a
// right or the connection changes. Two granted rights without the connection give "11-"; refusing
// one of them changes the string.
std::string grantsFingerprint(const Grants &g, bool connected)
{
    std::string out;
    for (const auto &[k, v] : g)
        out += v ? '1' : '0';
    out += connected ? 'c' : '-';
    return out;
}

// The action factories cast this widget's layout to QHBoxLayout without a check, so the layout has
// to stay of that type. The margins are zero because the tile's own layout already spaces the
// group.
QWidget *group(QWidget *parent)
{
    auto *w = new QWidget(parent);
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    return w;
}

// The fixed height is the same rowHeights::child that outputHeight() and inputHeight() multiply by
// the number of children; a different height here would no longer fit the card. Callers add their
// buttons to the layout afterwards, and buildOutput() casts it to QHBoxLayout.
QWidget *childRow(StateMark mark, const QString &header, QWidget *parent)
{
    auto *w = new QWidget(parent);
    w->setObjectName(QStringLiteral("childRow"));
    w->setFixedHeight(rowHeights::child);
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(20, 0, 4, 0);
    row->setSpacing(8);
    row->addWidget(stateMarkView(mark, w));
    auto *label = new QLabel(header, w);
    // The header comes from the queue's data. Without this, QLabel would guess the format and
    // could render text that looks like markup.
    label->setTextFormat(Qt::PlainText);
    // The stretch gives the label the free width, which puts buttons added later at the right
    // edge.
    row->addWidget(label, 1);
    return w;
}

QWidget *emptyText(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, veltraui::theme().textSecondary);
    label->setPalette(p);
    return label;
}

// Adds the parts from top to bottom: date strip, tile, one row per child when split, error strip.
// outputHeight() has to count the same parts under the same conditions, because KeyedRows sizes
// the card from that number and not from its content.
void buildOutput(RowCard &card, MachineQueue *q, const pb::OutputElement &e, const Grants &g, bool connected)
{
    const StateData s = ElementState::data(e.state());
    card.addDateStrip(formatCreatedAt(e.createdat()), QString::fromStdString(e.createdby()));
    const pb::QueueElementId id = e.id();
    // The factory runs when the pointer first enters the tile, well after this function has
    // returned. It therefore captures the element, the rights and the state by value; a reference
    // to e could point into a list that has changed since.
    RowTile::ActionsFactory makeActions = [q, e, g, connected, s, id](QWidget *parent) -> RowTile::Actions {
        auto *actions = group(parent);
        auto *row = static_cast<QHBoxLayout *>(actions->layout());
        if (s.canRequestProcess)
            row->addWidget(actionButton(glyphProcess, QStringLiteral("Demander le traitement du fichier"),
                                        when(g.at("process"), [q, id] { detached(q->requestProcessOutput(id), "request processing"); }), actions));
        // A split element is transferred and cancelled through its child rows, so the tile offers
        // neither button for the whole element.
        if (s.canRequestTransfer && !e.split())
            row->addWidget(actionButton(glyphTransfer, QStringLiteral("Demander le transfert du fichier"),
                                        when(g.at("transfer") && connected, [q, id] { detached(q->requestTransferOutput(id), "request transfer"); }),
                                        actions));
        if (s.cancellable && !e.split())
            row->addWidget(actionButton(glyphCancel, QStringLiteral("Annuler l'opération en cours"),
                                        when(g.at("transfer.cancel"), [q, id] { detached(q->cancelTransferOutput(id), "cancel transfer"); }), actions));
        if (s.removable)
            row->addWidget(actionButton(glyphRemove, QStringLiteral("Supprimer l'élément de la file d'attente"),
                                        when(g.at("remove"), [q, id] { detached(q->removeOutput(id), "remove output element"); }), actions));
        std::vector<MenuEntry> entries;
        // The state decides whether these entries exist and the right decides whether they are
        // enabled. An element without a process file has no open entries at all.
        if (s.canOpenProcessFile) {
            entries.push_back({QStringLiteral("Ouvrir"), glyphOpen, when(g.at("download"), [q, e] { detached(q->downloadProcessOutput(e, false), "open"); })});
            entries.push_back({QStringLiteral("Ouvrir (hexa)"), glyphOpen, when(g.at("download"), [q, e] { detached(q->downloadProcessOutput(e, true), "open hex"); })});
        }
        // all_of is true for an empty list, so an element without children passes. A single child
        // that is not ready hides the entry, for joining a split element as much as for splitting
        // a whole one.
        const bool childrenReady = std::all_of(e.children().begin(), e.children().end(),
                                               [](const pb::OutputChild &c) { return c.state() == pb::QueueStateReady; });
        if (s.canSplit && childrenReady)
            entries.push_back({e.split() ? QStringLiteral("Désplitter") : QStringLiteral("Splitter"), glyphSplit,
                               when(g.at("split"), [q, e] { detached(q->toggleSplitOutput(e), "split"); })});
        auto *menu = rowMenu(std::move(entries), actions);
        row->addWidget(menu);
        return {actions, menu};
    };
    // The name is the title, the source is its tooltip and the state's title is the second line.
    card.add(new RowTile(elementMark(e.state()), QString::fromStdString(e.name()), QString::fromStdString(e.source()), s.title,
                         childCounter(e), std::move(makeActions), &card));
    // Children of an element that is not split get no rows, even when the element carries some;
    // outputHeight() applies the same test.
    if (e.split()) {
        for (const auto &child : e.children()) {
            const StateData cs = ElementState::data(child.state());
            auto *w = childRow(outputChildMark(child.state()), QString::fromStdString(child.header()), &card);
            auto *layout = static_cast<QHBoxLayout *>(w->layout());
            const pb::QueueChildId cid = child.id();
            // Child buttons are placed directly in the row, so they stay visible, whereas the
            // tile's buttons wait for the pointer.
            if (cs.cancellable)
                layout->addWidget(actionButton(glyphCancel, {}, when(g.at("transfer.cancel"), [q, cid] {
                    detached(q->cancelTransferChildOutput(cid), "cancel child transfer");
                }), w));
            if (cs.canRequestTransfer)
                layout->addWidget(actionButton(glyphTransfer, {}, when(g.at("transfer") && connected, [q, cid] {
                    detached(q->requestTransferChildOutput(cid), "request child transfer");
                }), w));
            // Here the state and the right are joined into one flag, so a child without a machine
            // file still lists both entries, disabled. This differs from the tile's menu, which
            // leaves its open entries out when the state does not allow them.
            const bool open = cs.canOpenMachineFile && g.at("download");
            std::vector<MenuEntry> childEntries{
                {QStringLiteral("Ouvrir"), glyphOpen, when(open, [q, child] { detached(q->downloadMachineOutput(child, false), "open child"); })},
                {QStringLiteral("Ouvrir (hexa)"), glyphOpen, when(open, [q, child] { detached(q->downloadMachineOutput(child, true), "open child hex"); })}};
            layout->addWidget(rowMenu(std::move(childEntries), w));
            card.add(w);
        }
    }
    // Adds nothing when the summary is not shown, the same flag outputHeight() reads.
    card.addErrorStrip(errorSummary(e));
}

// Works like buildOutput() with two differences that inputHeight() mirrors: child rows do not
// depend on a split flag, and no action depends on the connection. The date strip has no text at
// its right.
void buildInput(RowCard &card, MachineQueue *q, const pb::InputElement &e, const Grants &g)
{
    const StateData s = ElementState::data(e.state());
    card.addDateStrip(formatCreatedAt(e.createdat()), QString());
    const pb::QueueElementId id = e.id();
    RowTile::ActionsFactory makeActions = [q, e, g, s, id](QWidget *parent) -> RowTile::Actions {
        auto *actions = group(parent);
        auto *row = static_cast<QHBoxLayout *>(actions->layout());
        // Replacing needs a known source, while saving under another name below needs only a
        // savable state.
        if (s.savable && e.has_source())
            row->addWidget(actionButton(glyphReplace, QStringLiteral("Remplacer le fichier d'origine"),
                                        when(g.at("save"), [q, e] { detached(q->requestReplaceInput(e), "replace source"); }), actions));
        if (s.savable)
            row->addWidget(actionButton(glyphSaveAs, QStringLiteral("Enregistrer-sous"),
                                        when(g.at("save"), [q, e] { detached(q->requestSaveInput(e), "save as"); }), actions));
        if (s.removable)
            row->addWidget(actionButton(glyphRemove, QStringLiteral("Supprimer l'élément de la file d'attente"),
                                        when(g.at("remove"), [q, id] { detached(q->removeInput(id), "remove input element"); }), actions));
        // Both open entries are always listed; a missing right or a missing input file disables
        // them.
        const bool open = g.at("download") && e.has_inputfileuuid();
        std::vector<MenuEntry> entries{
            {QStringLiteral("Ouvrir"), glyphOpen, when(open, [q, e] { detached(q->downloadProcessInput(e, false), "open"); })},
            {QStringLiteral("Ouvrir (hexa)"), glyphOpen, when(open, [q, e] { detached(q->downloadProcessInput(e, true), "open hex"); })}};
        // Offered only where the host can reach the source: a program sent
        // from the machine's own folders has none on this side.
        if (g.at("download") && s.savable && e.has_source() && q->comparesWithSource(e))
            entries.push_back({QStringLiteral("Comparer avec le fichier d'origine"), glyphCompare,
                               [q, e] { detached(q->compareInput(e, true), "compare with source"); }});
        // The compare entries are left out when the download right is missing, so their actions
        // need no when() around them.
        if (g.at("download"))
            entries.push_back({QStringLiteral("Comparer avec..."), glyphCompare, [q, e] { detached(q->compareInput(e, false), "compare"); }});
        auto *menu = rowMenu(std::move(entries), actions);
        row->addWidget(menu);
        return {actions, menu};
    };
    card.add(new RowTile(elementMark(e.state()), QString::fromStdString(e.name()), QString::fromStdString(e.source()), s.title,
                         childCounter(e), std::move(makeActions), &card));
    // Each child gets a row whatever the element's state, which is why inputHeight() multiplies by
    // the full number of children.
    for (const auto &child : e.children()) {
        auto *w = childRow(inputChildMark(child.state()), QString::fromStdString(child.header()), &card);
        // The menu exists only when it can do something: without the right or the child's file,
        // the row shows just its mark and header.
        if (g.at("download") && child.has_inputfileuuid()) {
            std::vector<MenuEntry> childEntries{
                {QStringLiteral("Ouvrir"), glyphOpen, [q, child] { detached(q->downloadMachineInput(child, false), "open child"); }},
                {QStringLiteral("Ouvrir (hexa)"), glyphOpen, [q, child] { detached(q->downloadMachineInput(child, true), "open child hex"); }}};
            w->layout()->addWidget(rowMenu(std::move(childEntries), w));
        }
        card.add(w);
    }
    card.addErrorStrip(errorSummary(e));
}

// A reception has no date strip, no counter and no child rows, so its card is a tile plus an error
// strip when the code is not zero. receivingHeight() counts exactly these.
void buildReceiving(RowCard &card, MachineQueue *q, const pb::ReceivingElement &e, const Grants &g)
{
    const StateData s = ElementState::data(e.state());
    const pb::QueueElementId id = e.id();
    RowTile::ActionsFactory makeActions = [q, e, g, s, id](QWidget *parent) -> RowTile::Actions {
        auto *actions = group(parent);
        auto *row = static_cast<QHBoxLayout *>(actions->layout());
        if (s.cancellable)
            row->addWidget(actionButton(glyphCancel, {}, when(g.at("transfer.cancel"), [q, id] {
                detached(q->cancelTransferReceiving(id), "cancel reception");
            }), actions));
        if (s.removable)
            row->addWidget(actionButton(glyphRemove, QStringLiteral("Supprimer l'élément"),
                                        when(g.at("remove"), [q, id] { detached(q->removeReceiving(id), "remove receiving element"); }), actions));
        // With no menu to keep the group open, the tile hides the buttons as soon as the pointer
        // leaves.
        return {actions, nullptr};
    };
    card.add(new RowTile(elementMark(e.state()), QString::fromStdString(e.defaultname()), QString(), s.title, std::nullopt, std::move(makeActions), &card));
    // addReceivingErrorStrip() has no test of its own, so this condition decides. It must stay
    // equal to the one in receivingHeight().
    if (e.errorcode() != 0)
        card.addReceivingErrorStrip(e.errorcode(), QString::fromStdString(e.errortext()));
}

using namespace rowHeights;

// The element a row shows, looked up when the row is built: rows are built
// as they come into view, from the queue's list as it is then.
template <class E>
const E *elementAt(const std::vector<E> &list, std::size_t index, const std::string &id)
{
    // The index is only a hint from the last refresh and counts only if the id there still
    // matches. If the first of two elements has been removed since, the second one's index 1 is
    // past the end and the scan below finds it at 0.
    if (index < list.size() && list[index].id().uuid() == id)
        return &list[index];
    for (const auto &e : list)
        if (e.id().uuid() == id)
            return &e;
    // The element left the list after the refresh; the builders then add nothing and the card
    // stays blank. A pointer returned above aims into the list, so it has to be used before the
    // list can change.
    return nullptr;
}

// The height is computed without building the row, since the scroll range needs the heights of
// rows that are out of view. A split element with three children and an error takes frame +
// dateStrip + tile + 3 * child + errorStrip.
int outputHeight(const pb::OutputElement &e)
{
    return frame + dateStrip + tile + (e.split() ? child * e.children_size() : 0) + (errorSummary(e).shown ? errorStrip : 0);
}

int inputHeight(const pb::InputElement &e)
{
    return frame + dateStrip + tile + child * e.children_size() + (errorSummary(e).shown ? errorStrip : 0);
}

int receivingHeight(const pb::ReceivingElement &e) { return frame + tile + (e.errorcode() != 0 ? errorStrip : 0); }

// The pointer is taken by reference, so the list's own member holds the new header on return. With
// no header yet, the new one goes in at index 0, above the widgets the constructor has already
// added.
void replaceHeader(QVBoxLayout *layout, QWidget *&current, QWidget *header)
{
    if (current) {
        layout->replaceWidget(current, header);
        delete current;
    } else {
        layout->insertWidget(0, header);
    }
    current = header;
}

// Hands the new layout back through the reference. It is also installed on the list itself, and
// the header code in refresh() relies on that when it casts layout() to QVBoxLayout.
template <class List>
void layoutList(List *self, QVBoxLayout *&layout)
{
    layout = new QVBoxLayout(self);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

}  // namespace

// --- OutputQueue ---------------------------------------------------------------

const std::map<QString, QString> &OutputQueue::permissionKeys()
{
    // The short keys are the names that refresh() and buildOutput() look up with at(), which has
    // no fallback for an absent key. A right read there has to be listed here as well.
    static const std::map<QString, QString> keys = {
        {"download", "root.manager.queue.output.download"}, {"remove", "root.manager.queue.output.remove"},
        {"remove.all", "root.manager.queue.output.remove.all"}, {"split", "root.manager.queue.output.split"},
        {"process", "root.manager.queue.output.process"}, {"transfer", "root.manager.queue.output.transfer"},
        {"transfer.cancel", "root.manager.queue.output.transfer.cancel"}};
    return keys;
}

OutputQueue::OutputQueue(MachineQueue *queue, QWidget *parent) : QWidget(parent), _queue(queue)
{
    QVBoxLayout *layout;
    layoutList(this, layout);
    _empty = emptyText(QStringLiteral("La file d'envoi est vide"), this);
    _rows = new KeyedRows(this);
    _rows->setObjectName(QStringLiteral("outputRows"));
    // Both widgets get the same stretch and refresh() shows one of them at a time, so whichever is
    // visible fills the space under the header.
    layout->addWidget(_empty, 1);
    layout->addWidget(_rows, 1);
    // Comes last because refresh() uses _empty, _rows and the layout. It also creates the header.
    refresh();
}

void OutputQueue::refresh()
{
    const Grants g = readGrants(permissionKeys());
    const bool connected = _queue->machineService()->connected();
    const auto &list = _queue->outputs();
    MachineQueue *q = _queue;
    // The header changes with the count and the clear right only.
    const auto headerKey = std::make_pair(list.size(), g.at("remove.all"));
    // The null test forces the first build: _headerKey starts as (0, false), which equals the key
    // of an empty queue whose user may not clear it, and the comparison alone would leave that
    // list without a header.
    if (!_header || headerKey != _headerKey) {
        auto *header = queueHeader(QStringLiteral("File d'envoi"), QStringLiteral("Vider la file d'envoie"), static_cast<int>(list.size()),
                                   when(g.at("remove.all"), [q] { detached(q->clearOutput(), "clear output queue"); }), this);
        header->setObjectName(QStringLiteral("outputHeader"));
        replaceHeader(static_cast<QVBoxLayout *>(this->layout()), _header, header);
        _headerKey = headerKey;
    }
    _empty->setVisible(list.empty());
    _rows->setVisible(!list.empty());
    const std::string context = grantsFingerprint(g, connected);
    // The row builders outlive this call, so they share ownership of one copy of the rights
    // instead of each carrying its own.
    const auto grants = std::make_shared<const Grants>(g);
    std::vector<KeyedRows::Entry> entries;
    entries.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto &e = list[i];
        std::string id = e.id().uuid();
        // The serialized element and the context together form the row's fingerprint, and a card
        // in view is filled again only when that string differs. The builder captures the index
        // and id, not the element, because it may run long after this loop.
        entries.push_back({id, e.SerializeAsString() + context, outputHeight(e), [q, i, id, grants, connected](RowCard &card) {
                               if (const auto *element = elementAt(q->outputs(), i, id))
                                   buildOutput(card, q, *element, *grants, connected);
                           }});
    }
    // Rows in view are built inside this call, through the builders above; the others wait until
    // they are scrolled into view.
    _rows->sync(std::move(entries));
}

// --- InputQueue ----------------------------------------------------------------

const std::map<QString, QString> &InputQueue::permissionKeys()
{
    static const std::map<QString, QString> keys = {
        {"download", "root.manager.queue.input.download"}, {"remove", "root.manager.queue.input.remove"},
        {"remove.all", "root.manager.queue.input.remove.all"}, {"save", "root.manager.queue.input.save"}};
    return keys;
}

InputQueue::InputQueue(MachineQueue *queue, QWidget *parent) : QWidget(parent), _queue(queue)
{
    QVBoxLayout *layout;
    layoutList(this, layout);
    _empty = emptyText(QStringLiteral("La file de réception est vide"), this);
    _rows = new KeyedRows(this);
    _rows->setObjectName(QStringLiteral("inputRows"));
    layout->addWidget(_empty, 1);
    layout->addWidget(_rows, 1);
    refresh();
}

void InputQueue::refresh()
{
    const Grants g = readGrants(permissionKeys());
    const auto &list = _queue->inputs();
    MachineQueue *q = _queue;
    // The clear right is part of the key because the header's button is created enabled or
    // disabled and is not updated afterwards.
    const auto headerKey = std::make_pair(list.size(), g.at("remove.all"));
    if (!_header || headerKey != _headerKey) {
        auto *header = queueHeader(QStringLiteral("File de réception"), QStringLiteral("Vider la file d'attente de réception"),
                                   static_cast<int>(list.size()),
                                   when(g.at("remove.all"), [q] { detached(q->clearInput(), "clear input queue"); }), this);
        header->setObjectName(QStringLiteral("inputHeader"));
        replaceHeader(static_cast<QVBoxLayout *>(this->layout()), _header, header);
        _headerKey = headerKey;
    }
    _empty->setVisible(list.empty());
    _rows->setVisible(!list.empty());
    // No input action reads the connection, so a constant false keeps a connect or disconnect from
    // rebuilding the rows.
    const std::string context = grantsFingerprint(g, false);
    const auto grants = std::make_shared<const Grants>(g);
    std::vector<KeyedRows::Entry> entries;
    entries.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto &e = list[i];
        std::string id = e.id().uuid();
        entries.push_back({id, e.SerializeAsString() + context, inputHeight(e), [q, i, id, grants](RowCard &card) {
                               if (const auto *element = elementAt(q->inputs(), i, id))
                                   buildInput(card, q, *element, *grants);
                           }});
    }
    _rows->sync(std::move(entries));
}

// --- ReceivingQueue ------------------------------------------------------------

const std::map<QString, QString> &ReceivingQueue::permissionKeys()
{
    // These rights belong to the input queue's keys, and the remove right is the very one
    // InputQueue reads. There is no right to clear everything, as this list builds no header.
    static const std::map<QString, QString> keys = {{"transfer.cancel", "root.manager.queue.input.transfer.cancel"},
                                                   {"remove", "root.manager.queue.input.remove"}};
    return keys;
}

ReceivingQueue::ReceivingQueue(MachineQueue *queue, QWidget *parent) : QWidget(parent), _queue(queue)
{
    QVBoxLayout *layout;
    layoutList(this, layout);
    _rows = new KeyedRows(this);
    _rows->setObjectName(QStringLiteral("receivingRows"));
    // No stretch and no text for an empty list: refresh() sets a fixed height for the rows
    // instead.
    layout->addWidget(_rows);
    refresh();
}

void ReceivingQueue::refresh()
{
    const Grants g = readGrants(permissionKeys());
    const auto &list = _queue->receivings();
    MachineQueue *q = _queue;
    const std::string context = grantsFingerprint(g, false);
    const auto grants = std::make_shared<const Grants>(g);
    std::vector<KeyedRows::Entry> entries;
    entries.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto &e = list[i];
        std::string id = e.id().uuid();
        entries.push_back({id, e.SerializeAsString() + context, receivingHeight(e), [q, i, id, grants](RowCard &card) {
                               if (const auto *element = elementAt(q->receivings(), i, id))
                                   buildReceiving(card, q, *element, *grants);
                           }});
    }
    _rows->sync(std::move(entries));
    // As high as its rows, within its bounds.
    const int wanted = std::clamp(_rows->contentHeight(), minimumHeight, maximumHeight);
    // Has to follow sync(), which computes the positions contentHeight() reads. Without rows the
    // content height is 0 and the lower bound applies; above the upper bound the rows scroll.
    _rows->setFixedHeight(wanted);
}

}  // namespace shared_dnc
