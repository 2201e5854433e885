/*
 * Builds Qt forms for protobuf messages out of lists of input descriptions. GrpcUiBuilder shows
 * one page at a time beside a pane list; pages can hold tabs and groups, and buildEntries turns
 * the descriptions into widgets, going through GrpcGroupBuilder for nested lists. An edit travels
 * as a small write function through GrpcInputBuilder::update into the message, and then onChanged
 * runs. FormMemory keeps open sections, tabs and pages under text keys, so a rebuilt form looks as
 * it did. The widgets hold pointers into messages they do not own, so the messages must outlive
 * them.
 */
#include "shared_dnc/forms/grpc_form.h"

#include "veltraui/icons/icons.h"
#include "veltraui/inputs/inputs.h"
#include "veltraui/theme/theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedLayout>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <limits>

namespace shared_dnc {

namespace gp = google::protobuf;
using FD = gp::FieldDescriptor;

namespace glyphs {
constexpr char16_t add = 0xE710;
constexpr char16_t remove = 0xE74D;
constexpr char16_t up = 0xE70E;
constexpr char16_t down = 0xE70D;
constexpr char16_t right = 0xE970;
constexpr char16_t back = 0xE72B;
}  // namespace glyphs

namespace {

// Made without a parent, like the other helpers here; the layout it is added to gives it one and
// with it an owner.
QToolButton *iconButton(char16_t glyph, const QString &name, const QString &tip = {})
{
    auto *b = new QToolButton;
    b->setObjectName(name);
    b->setAutoRaise(true);
    b->setIcon(veltraui::glyphIcon(glyph, veltraui::theme().textPrimary, 16));
    b->setIconSize(QSize(16, 16));
    b->setToolTip(tip);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

QWidget *plainText(const QString &text, const QString &name = {})
{
    auto *l = new QLabel(text);
    l->setObjectName(name);
    l->setWordWrap(true);
    return l;
}

QWidget *column(const std::vector<QWidget *> &views, int spacing = 6)
{
    auto *w = new QWidget;
    auto *layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget *v : views)
        layout->addWidget(v);
    return w;
}

// Stands in for an input that is not shown, so that buildEntries still yields one view per entry.
// The explicit hide() keeps it hidden when its parent is shown.
QWidget *emptyView()
{
    auto *w = new QWidget;
    w->setFixedSize(0, 0);
    w->hide();
    return w;
}

QScrollArea *scroller(QWidget *content)
{
    auto *area = new QScrollArea;
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The wrapper's trailing stretch keeps short content at the top instead of spreading it over
    // the height.
    auto *inner = new QWidget;
    auto *layout = new QVBoxLayout(inner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    layout->addStretch(1);
    area->setWidget(inner);
    return area;
}

// Red "data unavailable" box of an entry of an unknown kind.
QWidget *unavailable()
{
    auto *l = new QLabel(QStringLiteral("data unavailable"));
    l->setObjectName(QStringLiteral("unavailable"));
    l->setStyleSheet(QStringLiteral("background: #c42b1c; color: white; padding: 6px;"));
    return l;
}

}  // namespace

HintBuilder textHint(QString text)
{
    // Makes a new label on each call, because a widget has one parent and the input that takes the
    // hint may be built more than once.
    return [text] {
        auto *l = new QLabel(text);
        l->setWordWrap(true);
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, veltraui::theme().textSecondary);
        l->setPalette(p);
        return static_cast<QWidget *>(l);
    };
}

HintBuilder exampleHint(QStringList examples)
{
    return [examples] { return static_cast<QWidget *>(new veltraui::ExampleHint(examples)); };
}

GrpcInputPtr input(GrpcGroupInput::Params params)
{
    return std::make_shared<GrpcGroupInput>(std::move(params));
}

// ---- one input ------------------------------------------------------------

GrpcInputBuilder::GrpcInputBuilder(Params params, gp::Message &message, bool editable, QWidget *parent)
    : QWidget(parent), _params(std::move(params)), _message(&message), _editable(editable)
{
    setObjectName(_params.field.isEmpty() ? QStringLiteral("input") : _params.field);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _content = _build();
    layout->addWidget(_content);
}

void GrpcInputBuilder::update(std::function<void()> write)
{
    // The write comes first, since both the redraw and onChanged have to see the new value.
    write();
    // Standard inputs already show what was typed or chosen; only a custom
    // view needs building again to show the new value.
    if (_params.customField && !_redrawPending) {
        // Several updates before the event loop runs again share one rebuild. The flag drops
        // before the rebuild, so an update made during it can ask for another.
        _redrawPending = true;
        // Deferred because the update usually comes from a signal of a widget inside _content,
        // which the rebuild replaces. Being bound to this object, the timer does nothing once the
        // object is gone.
        QTimer::singleShot(0, this, [this] {
            _redrawPending = false;
            replaceContent(this, _content, [this] { return _build(); });
        });
    }
    if (_params.onChanged)
        _params.onChanged();
}

QWidget *GrpcInputBuilder::_build()
{
    GrpcData data(*_message);
    QPointer<GrpcInputBuilder> self(this);
    // A custom view may keep this function longer than the input lives; a call after that is
    // ignored.
    Update update = [self](std::function<void()> write) {
        if (self)
            self->update(std::move(write));
    };
    // Comes before the field lookup, so a custom view works with an empty or unknown field name.
    if (_params.customField)
        return _params.customField(data, update);

    const FD *f = data.field(_params.field);
    if (!f)
        return new veltraui::ErrorInput(_params.field);
    // Created before the kind of input is known. Branches that do not hand it to an input must
    // delete it, because it has no parent yet.
    QWidget *hint = _params.hint ? _params.hint() : nullptr;
    const QString title = _params.label.value_or(QString());
    const QString key = _params.field;
    // Repeated fields are caught here because the switch below goes by type alone and would treat
    // a list of strings as one string. Of the single fields, bool, text, enum, int32 and int64 get
    // a real input.
    if (f->is_repeated() || f->type() == FD::TYPE_BYTES || f->type() == FD::TYPE_FLOAT || f->type() == FD::TYPE_DOUBLE ||
        f->type() == FD::TYPE_UINT32 || f->type() == FD::TYPE_UINT64 || f->type() == FD::TYPE_SINT32 ||
        f->type() == FD::TYPE_SINT64 || f->type() == FD::TYPE_FIXED32 || f->type() == FD::TYPE_FIXED64 ||
        f->type() == FD::TYPE_SFIXED32 || f->type() == FD::TYPE_SFIXED64) {
        delete hint;
        return plainText(QStringLiteral("UNKNOWN INPUT TYPE: %1 (%2)").arg(key).arg(int(f->type())), QStringLiteral("unknownType"));
    }
    switch (f->type()) {
    case FD::TYPE_BOOL: {
        // Stays empty when the form is not editable. Otherwise it keeps the key and the message
        // pointer rather than the local data object, which is gone by the time the user edits.
        std::function<void(bool)> changed;
        if (_editable)
            changed = [update, key, m = _message](bool on) { update([m, key, on] { GrpcData(*m).set(key, on); }); };
        return new veltraui::BoolInput(title, data.getBool(key).value_or(false), changed, hint);
    }
    case FD::TYPE_STRING: {
        veltraui::StringInput::Options o;
        o.value = data.getString(key);
        o.title = _params.label;
        o.hint = hint;
        if (_editable)
            o.onChanged = [update, key, m = _message](QString text) { update([m, key, text] { GrpcData(*m).set(key, text); }); };
        return new veltraui::StringInput(std::move(o));
    }
    case FD::TYPE_ENUM: {
        // The filter limits the choices offered, not the current value, which may thus be missing
        // from the list.
        std::vector<EnumValue> items;
        const gp::EnumDescriptor *e = f->enum_type();
        for (int i = 0; i < e->value_count(); ++i) {
            const EnumValue v{e->value(i)};
            if (!_params.enumIncludeValue || _params.enumIncludeValue(v))
                items.push_back(v);
        }
        std::optional<EnumValue> current;
        // get() yields an EnumValue for a single enum field, and repeated ones were turned away
        // above, so std::get finds the type it expects.
        if (auto v = data.get(key))
            current = std::get<EnumValue>(*v);
        std::function<void(EnumValue)> changed;
        if (_editable)
            changed = [update, key, m = _message](EnumValue v) { update([m, key, v] { GrpcData(*m).set(key, v); }); };
        const EnumTitle titleOf = _params.enumValueTitle;
        return veltraui::makeSelectInput<EnumValue>(changed, current, items, title,
                                                    [titleOf](const EnumValue &v) { return titleOf ? titleOf(v) : v.name(); },
                                                    hint);
    }
    case FD::TYPE_INT32:
    case FD::TYPE_INT64: {
        veltraui::NumberInput::Options o;
        // get() reports the default for an unset field, so the input starts with a number rather
        // than empty.
        if (auto n = data.getInt(key))
            o.value = double(*n);
        o.title = title;
        o.hint = hint;
        if (f->type() == FD::TYPE_INT32) {
            o.minimum = double(std::numeric_limits<qint32>::min());
            o.maximum = double(std::numeric_limits<qint32>::max());
        }
        if (_editable)
            o.onChanged = [update, key, m = _message](std::optional<double> v) {
                update([m, key, v] {
                    GrpcData d(*m);
                    // Emptying the input clears the field instead of storing a 0, which matters
                    // for fields that track whether they are set.
                    if (v)
                        d.set(key, qint64(*v));
                    else
                        d.clear(key);
                });
            };
        return new veltraui::NumberInput(std::move(o));
    }
    // Submessages have no standard input; a description with a custom view is handled before this
    // point.
    case FD::TYPE_MESSAGE:
    case FD::TYPE_GROUP:
        delete hint;
        return plainText(QStringLiteral("MESSAGE INPUT TYPE"), QStringLiteral("messageType"));
    default:
        delete hint;
        return plainText(QStringLiteral("UNKNOWN INPUT TYPE: %1 (%2)").arg(key).arg(int(f->type())), QStringLiteral("unknownType"));
    }
}

// ---- card and section -----------------------------------------------------

Card::Card(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_StyledBackground, false);
}

void Card::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto &t = veltraui::theme();
    QPainterPath path;
    // Insetting by half a pixel centres the one-pixel border on whole pixels: a card 100 wide
    // draws its edges at 0.5 and 99.5, sharp and fully inside the widget.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    p.fillPath(path, t.cardBackground);
    p.setPen(t.cardBorder);
    p.drawPath(path);
}

// Keeps the memory that is current at construction, so later clicks are recorded there even if
// another one becomes current.
Section::Section(QWidget *head, QWidget *body, const QString &memoryKey, bool startExpanded, QWidget *parent)
    : Card(parent), _body(body), _memory(FormMemory::current()), _key(memoryKey)
{
    setObjectName(QStringLiteral("section"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 8);
    auto *header = new QHBoxLayout;
    _chevron = iconButton(glyphs::right, QStringLiteral("expand"));
    header->addWidget(_chevron);
    header->addWidget(head, 1);
    layout->addLayout(header);
    layout->addWidget(body);
    connect(_chevron, &QToolButton::clicked, this, [this] { setExpanded(!_expanded); });
    // The start rule holds only the first time a section shows at its place.
    const bool open = _memory->expanded(_key).value_or(startExpanded);
    _memory->setExpanded(_key, open);
    // Runs after the layout has given the body a parent, since setVisible(true) on a widget
    // without one would open it as a window.
    setExpanded(open);
}

// Clicks and the initial state both come through here, which keeps the memory, the body and the
// chevron in step.
void Section::setExpanded(bool open)
{
    _expanded = open;
    _memory->setExpanded(_key, open);
    _body->setVisible(open);
    _chevron->setIcon(veltraui::glyphIcon(open ? glyphs::down : glyphs::right, veltraui::theme().textPrimary, 12));
}

// ---- entries and lists ----------------------------------------------------

std::vector<QWidget *> buildEntries(const std::vector<GrpcInputPtr> &inputs, gp::Message &item, int index, bool allowLists,
                                    const QString &memoryKey)
{
    // Yields one view per entry, in the same order, whichever branch is taken. The views edit the
    // item in place, so it must outlive them.
    std::vector<QWidget *> views;
    GrpcData data(item);
    for (const auto &entry : inputs) {
        if (auto *in = dynamic_cast<GrpcGroupInput *>(entry.get())) {
            // GrpcSingleGroupBuilder does not allow lists. A list entry then takes the path of a
            // single field, where a repeated field without a custom view ends as a line of text.
            if (in->isList && allowLists) {
                const auto value = data.get(in->params.field);
                // Null when the field is unknown or not repeated; both show the "Data not found"
                // box. The pointer looks into value, so the reference is copied before this scope
                // ends.
                const auto *list = value ? std::get_if<ListRef>(&*value) : nullptr;
                if (!list) {
                    views.push_back(new veltraui::ErrorInput(QStringLiteral("Data not found: ") + in->params.field));
                    continue;
                }
                GrpcGroupBuilder::Params p;
                p.items = *list;
                if (in->subInputs)
                    p.inputs = in->subInputs(index, item);
                // Copied because the clicks come later, when the list of descriptions may no
                // longer exist.
                const auto onAdd = in->onAdd;
                const auto onDelete = in->onDelete;
                if (onAdd)
                    p.onAdd = [onAdd, index] { onAdd(index); };
                // The outer index is fixed now and the inner one comes with the click: deleting
                // entry 2 of the list inside item 1 calls onDelete(1, 2).
                if (onDelete)
                    p.onDelete = [onDelete, index](int i, gp::Message &) { onDelete(index, i); };
                p.title = in->params.label;
                p.expandable = false;
                // Keys grow with the nesting, so equal fields in different items stay apart:
                // "tools/0" with field "edges" gives "tools/0/edges", and its third item
                // "tools/0/edges/2".
                p.memoryKey = memoryKey + QLatin1Char('/') + in->params.field;
                views.push_back(new GrpcGroupBuilder(std::move(p)));
                continue;
            }
            // Evaluated once, while building. When an edit changes the outcome, the entries have
            // to be built again to show it. List entries have already left the loop pass and do
            // not consult it.
            if (in->params.condition && !in->params.condition(data)) {
                views.push_back(emptyView());
                continue;
            }
            GrpcInputBuilder::Params p{in->params.label,          in->params.field,          in->params.customField,
                                       in->params.hint,           in->params.enumIncludeValue, in->params.enumValueTitle,
                                       in->params.onChanged};
            views.push_back(new GrpcInputBuilder(std::move(p), item, true));
        } else if (auto *group = dynamic_cast<GrpcSubGroup *>(entry.get())) {
            // A toggle field that is missing, or that reads as false, leaves the group out. Like
            // the condition above, it is read while building.
            if (!data.getBool(group->toggleField).value_or(false)) {
                views.push_back(emptyView());
                continue;
            }
            auto *head = new QLabel(group->label);
            QFont f = head->font();
            f.setBold(true);
            head->setFont(f);
            // The group's inputs belong to the same message, so the recursion passes the item,
            // index and key on unchanged; just the section's own key gains the "group:" part.
            auto *section = new Section(head, column(buildEntries(group->inputs, item, index, allowLists, memoryKey)),
                                        memoryKey + QStringLiteral("/group:") + group->label, false);
            section->setObjectName(QStringLiteral("group:") + group->label);
            views.push_back(section);
        } else {
            views.push_back(unavailable());
        }
    }
    return views;
}

GrpcGroupBuilder::GrpcGroupBuilder(Params params, QWidget *parent) : QWidget(parent)
{
    // Falls back from the given key to the field name and then to "list". Two lists of the same
    // field without a key of their own would share their remembered state.
    const QString key = !params.memoryKey.isEmpty()
                            ? params.memoryKey
                            : (params.items.field ? QString::fromStdString(params.items.field->name()) : QStringLiteral("list"));
    // Named after the last part of the key: "tools/0/edges" gives "list:edges".
    setObjectName(QStringLiteral("list:") + key.section(QLatin1Char('/'), -1));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    auto *addRow = new QHBoxLayout;
    addRow->addStretch(1);
    QAbstractButton *add = nullptr;
    if (params.addLabel) {
        auto *b = new QPushButton(veltraui::glyphIcon(glyphs::add, veltraui::theme().textPrimary, 16), *params.addLabel);
        add = b;
    } else {
        add = iconButton(glyphs::add, QString());
    }
    add->setObjectName(QStringLiteral("add"));
    // The parameters end with the constructor, so the click handler needs its own copy. Without a
    // callback the button is shown but does nothing.
    const auto onAdd = params.onAdd;
    connect(add, &QAbstractButton::clicked, this, [onAdd] {
        if (onAdd)
            onAdd();
    });
    addRow->addWidget(add);
    layout->addLayout(addRow);

    // The handlers below keep the index and item pointer of this moment. After an entry is added,
    // moved or deleted, the list has to be built again before its buttons are used.
    const int count = params.items.size();
    for (int i = 0; i < count; ++i) {
        gp::Message *item = params.items.messageAt(i);
        // A list of scalars has no messages to edit, so it shows nothing but the add button.
        if (!item)
            continue;
        auto *head = new QWidget;
        head->setObjectName(QStringLiteral("head"));
        auto *row = new QHBoxLayout(head);
        row->setContentsMargins(0, 0, 0, 0);
        QWidget *titleView = params.titleBuilder ? params.titleBuilder(*item) : plainText(params.title.value_or(QString()));
        row->addWidget(titleView, 1);
        if (params.onMoveUp) {
            auto *up = iconButton(glyphs::up, QStringLiteral("moveUp"));
            // The first item cannot move up and, below, the last cannot move down; with a single
            // item both buttons are disabled.
            up->setEnabled(i >= 1);
            connect(up, &QToolButton::clicked, this, [f = params.onMoveUp, i, item] { f(i, *item); });
            row->addWidget(up);
        }
        if (params.onMoveDown) {
            auto *down = iconButton(glyphs::down, QStringLiteral("moveDown"));
            down->setEnabled(i < count - 1);
            connect(down, &QToolButton::clicked, this, [f = params.onMoveDown, i, item] { f(i, *item); });
            row->addWidget(down);
        }
        if (params.onMoveUp || params.onMoveDown)
            row->addSpacing(15);
        auto *del = iconButton(glyphs::remove, QStringLiteral("delete"));
        connect(del, &QToolButton::clicked, this, [f = params.onDelete, i, item] {
            if (f)
                f(i, *item);
        });
        row->addWidget(del);

        const QString itemKey = key + QLatin1Char('/') + QString::number(i);
        QWidget *entries = column(buildEntries(params.inputs, *item, i, true, itemKey));
        QWidget *block = nullptr;
        if (params.expandable) {
            // A lone item, or one that is still empty such as a newly added one, starts open. This
            // counts the first time; later the memory under itemKey decides.
            block = new Section(head, entries, itemKey, count == 1 || isEmptyMessage(*item));
        } else {
            auto *card = new Card;
            auto *cl = new QVBoxLayout(card);
            cl->setContentsMargins(10, 8, 10, 10);
            cl->addWidget(head);
            cl->addWidget(entries);
            block = card;
        }
        // Replaces the general name that Section gives itself, so that items can be told apart by
        // position.
        block->setObjectName(QStringLiteral("item%1").arg(i));
        layout->addWidget(block);
    }
}

GrpcSingleGroupBuilder::GrpcSingleGroupBuilder(gp::Message &message, std::vector<GrpcInputPtr> inputs, QString toggleField,
                                               QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("single:") + toggleField);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // With the toggle off or missing, the widget stays as a hidden, empty place holder. It is read
    // once, so switching the toggle needs a new builder.
    if (!GrpcData(message).getBool(toggleField).value_or(false)) {
        hide();
        return;
    }
    auto *card = new Card;
    auto *cl = new QVBoxLayout(card);
    cl->setContentsMargins(10, 8, 10, 10);
    // There is no surrounding list, so the index is 0, and lists inside the group are not allowed.
    for (QWidget *v : buildEntries(inputs, message, 0, false, QStringLiteral("single:") + toggleField))
        cl->addWidget(v);
    layout->addWidget(card);
}

// ---- tabs, page, navigation -----------------------------------------------

QWidget *GrpcTab::build() const
{
    // The layout takes over the child widgets, so building the same tab twice would pull them out
    // of the first result.
    auto *content = column(children);
    // Clear of the tab bar by the gap between two cards: flush against it,
    // the first card looked scrolled under the bar.
    content->layout()->setContentsMargins(0, 10, 0, 0);
    auto *area = scroller(content);
    area->setObjectName(QStringLiteral("tab:") + title);
    return area;
}

GrpcGroupTabBuilder::GrpcGroupTabBuilder(std::vector<GrpcTab> tabs, QString memoryKey, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *tabView = new QTabWidget;
    tabView->setObjectName(QStringLiteral("tabs"));
    tabView->setDocumentMode(true);
    for (const auto &tab : tabs)
        tabView->addTab(tab.build(), tab.title);
    auto memory = FormMemory::current();
    const int kept = memory->index(memoryKey);
    // A form with fewer tabs than before falls back to the first: a kept index of 3 with two tabs
    // gives 0.
    tabView->setCurrentIndex(kept < tabView->count() ? kept : 0);
    // Connected last, because adding the first tab already emits currentChanged(0) and would
    // overwrite the kept index before it is read.
    connect(tabView, &QTabWidget::currentChanged, this, [memory, memoryKey](int i) { memory->setIndex(memoryKey, i); });
    layout->addWidget(tabView);
}

GrpcPage::GrpcPage(Params params, QWidget *parent) : QWidget(parent), _takesFocus(bool(params.onAdd))
{
    setObjectName(QStringLiteral("page"));
    setFocusPolicy(Qt::StrongFocus);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (params.title) {
        auto *header = new QHBoxLayout;
        header->setContentsMargins(params.padding.left(), 10, params.padding.right(), 4);
        auto *title = new QLabel(*params.title);
        title->setObjectName(QStringLiteral("pageTitle"));
        QFont f = veltraui::ThemeManager::uiFont(14, QFont::DemiBold);
        title->setFont(f);
        header->addWidget(title, 1);
        if (params.actions)
            header->addWidget(params.actions);
        layout->addLayout(header);
    } else if (params.actions) {
        // Without a title there is no header to hold the actions. The page has taken them over, so
        // it deletes them rather than leave them without an owner.
        delete params.actions;
    }
    QWidget *content = params.content ? params.content : new QWidget;
    auto *padded = new QWidget;
    auto *pl = new QVBoxLayout(padded);
    pl->setContentsMargins(params.padding);
    pl->addWidget(content);
    // Content that is not scrolled here gets all the remaining height, which suits content such as
    // tabs that scroll by themselves.
    if (params.scrollable) {
        auto *area = scroller(padded);
        area->setObjectName(QStringLiteral("pageScroll"));
        layout->addWidget(area, 1);
    } else {
        layout->addWidget(padded, 1);
    }
    if (params.onAdd) {
        auto *shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_N), this);
        // The shortcut works while the focus is in this page or one of its children, which is why
        // showEvent() moves the focus here.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [f = params.onAdd] { f(); });
    }
}

void GrpcPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // An input inside the page that already has the focus keeps it. With no focused widget at all,
    // isAncestorOf gives false and the page takes the focus.
    if (_takesFocus && !isAncestorOf(QApplication::focusWidget()))
        setFocus(Qt::OtherFocusReason);
}

GrpcUiBuilder::GrpcUiBuilder(Params params, QWidget *parent)
    : QWidget(parent), _params(std::move(params)), _memory(FormMemory::current())
{
    setObjectName(QStringLiteral("navigation"));
    setFocusPolicy(Qt::StrongFocus);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("topBar"));
    bar->setFixedHeight(50);
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(8, 0, 12, 0);
    auto *back = iconButton(glyphs::back, QStringLiteral("back"));
    back->setIconSize(QSize(18, 18));
    connect(back, &QToolButton::clicked, this, [this] {
        if (_params.onBack)
            _params.onBack();
    });
    barLayout->addWidget(back);
    if (_params.title)
        barLayout->addWidget(_params.title);
    barLayout->addStretch(1);
    if (_params.actions)
        barLayout->addWidget(_params.actions);
    layout->addWidget(bar);

    auto *main = new QHBoxLayout;
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    _list = new QWidget;
    _list->setObjectName(QStringLiteral("paneList"));
    auto *listLayout = new QVBoxLayout(_list);
    listLayout->setContentsMargins(6, 4, 6, 8);
    listLayout->setSpacing(2);
    // One running index covers both lists: with three items and two footer items, the footer
    // entries get 3 and 4. _showSelected() relies on this order.
    int index = 0;
    auto addEntry = [&](const GrpcBasePagePtr &page) {
        auto *entry = new QToolButton;
        entry->setObjectName(QStringLiteral("pane:") + page->title());
        entry->setText(page->title());
        entry->setIcon(veltraui::glyphIcon(page->icon(), veltraui::theme().textPrimary, 18));
        entry->setIconSize(QSize(18, 18));
        entry->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        entry->setAutoRaise(true);
        entry->setCheckable(true);
        entry->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        entry->setMinimumHeight(36);
        const int i = index++;
        connect(entry, &QToolButton::clicked, this, [this, i] { select(i); });
        listLayout->addWidget(entry);
        _entries.push_back(entry);
    };
    for (const auto &p : _params.items)
        addEntry(p);
    listLayout->addStretch(1);
    for (const auto &p : _params.footerItems)
        addEntry(p);
    main->addWidget(_list);
    _body = new QWidget;
    _body->setObjectName(QStringLiteral("paneBody"));
    auto *bodyLayout = new QVBoxLayout(_body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    main->addWidget(_body, 1);
    layout->addLayout(main, 1);

    if (_params.onSave) {
        auto *shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] { _params.onSave(); });
    }
    // A mouse press goes to the child under the pointer, so the filter sits on the application to
    // see it first. eventFilter() then picks out the presses inside this frame.
    qApp->installEventFilter(this);

    const int count = int(_entries.size());
    // The remembered index may come from a form with more pages: 7 with five entries becomes 4.
    // Without entries the inner max keeps the upper bound at 0, since std::clamp needs bounds in
    // order.
    _selected = std::clamp(_memory->index(_params.memoryKey), 0, std::max(0, count - 1));
    _layoutList();
    _showSelected();
}

GrpcUiBuilder::~GrpcUiBuilder()
{
    // At shutdown the application object may already be gone.
    if (qApp)
        qApp->removeEventFilter(this);
}

void GrpcUiBuilder::select(int index)
{
    if (index < 0 || index >= int(_entries.size()))
        return;
    _selected = index;
    // Stored before the page is built, so that the choice survives a rebuild of the whole frame.
    _memory->setIndex(_params.memoryKey, index);
    _showSelected();
}

void GrpcUiBuilder::_showSelected()
{
    // The entries are checkable but not in an exclusive group, so clicking the selected one
    // unchecks it. Setting all of them again restores the mark.
    for (int i = 0; i < int(_entries.size()); ++i)
        _entries[size_t(i)]->setChecked(i == _selected);
    // Footer pages follow the items: with three items, index 4 is footer page 1. An index beyond
    // both, as with no pages at all, leaves page null and shows an empty widget.
    const int top = int(_params.items.size());
    GrpcBasePagePtr page;
    if (_selected < top)
        page = _params.items[size_t(_selected)];
    else if (_selected - top < int(_params.footerItems.size()))
        page = _params.footerItems[size_t(_selected - top)];
    // Pages are built when they are selected, and again on each new selection, so what should last
    // has to be in the message or in FormMemory.
    replaceContent(_body, _page, [page] { return page ? page->build() : new QWidget; });
}

void GrpcUiBuilder::_layoutList()
{
    // The pane list folds to its icons on narrow frames.
    const bool compact = width() > 0 && width() < 640;
    // A width of 639 folds the list to 52 pixels, while 640 keeps it at 220.
    _list->setFixedWidth(compact ? 52 : 220);
    for (auto *e : _entries)
        e->setToolButtonStyle(compact ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
}

void GrpcUiBuilder::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _layoutList();
}

void GrpcUiBuilder::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The save shortcut works while the focus is inside this frame, so the frame takes it when
    // shown, unless a child already has it.
    if (_params.onSave && !isAncestorOf(QApplication::focusWidget()))
        setFocus(Qt::OtherFocusReason);
}

bool GrpcUiBuilder::eventFilter(QObject *watched, QEvent *event)
{
    // The filter sees the events of the whole application, including objects that are not widgets,
    // so both tests are needed before the casts below.
    if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
        auto *me = static_cast<QMouseEvent *>(event);
        auto *w = static_cast<QWidget *>(watched);
        // Covers the frame and its descendants in the same window; isAncestorOf stops at window
        // borders, so a dialog opened from here keeps its own presses.
        if (me->button() == Qt::BackButton && (w == this || isAncestorOf(w)) && _params.onBack) {
            // Leaving may replace this frame; not from inside its own event.
            QTimer::singleShot(0, this, [this] { _params.onBack(); });
            // Consumes the press, so the widget under the pointer does not act on it too.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace shared_dnc
