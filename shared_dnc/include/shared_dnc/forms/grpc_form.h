#pragma once

// The form builder of the configuration screens. A screen lists, for one
// message, the fields to show (by name, with a label and a few extras); the
// builder reads each field's kind from the message's descriptor, picks the
// matching input of the UI kit, shows the current value and writes every
// change straight back into the message the screen's owner holds. The same
// module gives the frames these forms live in: list editors of repeated
// message fields, single groups, tab sets, the page frame and the
// navigation frame with its pane list.
//
// Every view here is built from its fields and thrown away at the owner's
// next rebuild (see RebuildHost); what must survive a rebuild (open
// sections, the selected tab or pane) lives in the host's FormMemory under
// the view's place. Event-loop only.

#include "shared_dnc/forms/grpc_data.h"
#include "shared_dnc/forms/rebuild_host.h"

#include <QMargins>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QToolButton;
class QVBoxLayout;

namespace shared_dnc {

// Applies a write to the message; the input then redraws and calls its
// onChanged.
using Update = std::function<void(std::function<void()> write)>;
using CustomField = std::function<QWidget *(GrpcData &data, Update update)>;
// Views are built anew at every rebuild, so hints are given as builders.
using HintBuilder = std::function<QWidget *()>;
using EnumInclude = std::function<bool(const EnumValue &)>;
using EnumTitle = std::function<QString(const EnumValue &)>;

HintBuilder textHint(QString text);
HintBuilder exampleHint(QStringList examples);

// One entry of a form.
class GrpcInput {
public:
    virtual ~GrpcInput() = default;
};
using GrpcInputPtr = std::shared_ptr<GrpcInput>;

class GrpcGroupInput final : public GrpcInput {
public:
    struct Params {
        std::optional<QString> label = {};
        QString field = {};
        CustomField customField = {};
        HintBuilder hint = {};
        EnumInclude enumIncludeValue = {};
        EnumTitle enumValueTitle = {};
        std::function<void()> onChanged = {};
        // Shown only while it answers true for the message.
        std::function<bool(const GrpcData &)> condition = {};
    };
    explicit GrpcGroupInput(Params params) : params(std::move(params)) {}
    Params params;

    // A nested list editor over the repeated field `field` of each item.
    bool isList = false;
    std::function<std::vector<GrpcInputPtr>(int parentIndex, google::protobuf::Message &parent)> subInputs = {};
    std::function<void(int parentIndex)> onAdd = {};
    std::function<void(int parentIndex, int index)> onDelete = {};
};

// A collapsible group shown while the boolean `toggleField` is true.
class GrpcSubGroup final : public GrpcInput {
public:
    GrpcSubGroup(QString label, std::vector<GrpcInputPtr> inputs, QString toggleField)
        : label(std::move(label)), inputs(std::move(inputs)), toggleField(std::move(toggleField)) {}
    QString label;
    std::vector<GrpcInputPtr> inputs;
    QString toggleField;
};

GrpcInputPtr input(GrpcGroupInput::Params params);

// The input of one field of one message.
class GrpcInputBuilder final : public QWidget {
    Q_OBJECT
public:
    struct Params {
        std::optional<QString> label = {};
        QString field = {};
        CustomField customField = {};
        HintBuilder hint = {};
        EnumInclude enumIncludeValue = {};
        EnumTitle enumValueTitle = {};
        std::function<void()> onChanged = {};
    };
    // Without `editable` a standard input has no change action and shows
    // disabled; a custom field is built the same either way.
    GrpcInputBuilder(Params params, google::protobuf::Message &message, bool editable = true, QWidget *parent = nullptr);

    // The write happens at once, the redraw on the next turn of the loop, so
    // onChanged already sees the new value.
    void update(std::function<void()> write);

private:
    QWidget *_build();

    Params _params;
    google::protobuf::Message *_message;
    bool _editable;
    QPointer<QWidget> _content;
    bool _redrawPending = false;
};

// A card: the rounded, bordered surface of the kit's rows.
class Card : public QWidget {
    Q_OBJECT
public:
    explicit Card(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A collapsible section: a header row with a chevron and the body below.
// Its open state is kept in the current FormMemory under its key.
class Section final : public Card {
    Q_OBJECT
public:
    Section(QWidget *head, QWidget *body, const QString &memoryKey, bool startExpanded, QWidget *parent = nullptr);
    bool expanded() const { return _expanded; }
    void setExpanded(bool open);
    QWidget *body() const { return _body; }

private:
    QWidget *_body;
    QToolButton *_chevron;
    std::shared_ptr<FormMemory> _memory;
    QString _key;
    bool _expanded = false;
};

// The editor of a repeated message field.
class GrpcGroupBuilder final : public QWidget {
    Q_OBJECT
public:
    using ItemAction = std::function<void(int index, google::protobuf::Message &item)>;
    struct Params {
        ListRef items = {};
        std::vector<GrpcInputPtr> inputs = {};
        std::function<void()> onAdd = {};
        std::optional<QString> addLabel = {};
        ItemAction onDelete = {};
        ItemAction onMoveUp = {};
        ItemAction onMoveDown = {};
        std::optional<QString> title = {};
        std::function<QWidget *(google::protobuf::Message &item)> titleBuilder = {};
        bool expandable = false;
        // The place of the list in its screen; default the field's name.
        QString memoryKey = {};
    };
    explicit GrpcGroupBuilder(Params params, QWidget *parent = nullptr);
};

// A card of entries over one message, shown while `toggleField` is true.
class GrpcSingleGroupBuilder final : public QWidget {
    Q_OBJECT
public:
    GrpcSingleGroupBuilder(google::protobuf::Message &message, std::vector<GrpcInputPtr> inputs, QString toggleField,
                           QWidget *parent = nullptr);
};

// The views of an item's entries, in order (entry rules of the form builder).
std::vector<QWidget *> buildEntries(const std::vector<GrpcInputPtr> &inputs, google::protobuf::Message &item, int index,
                                    bool allowLists, const QString &memoryKey);

struct GrpcTab {
    QString title;
    std::vector<QWidget *> children;
    // The tab's body: the children in a scrolling column.
    QWidget *build() const;
};

class GrpcGroupTabBuilder final : public QWidget {
    Q_OBJECT
public:
    explicit GrpcGroupTabBuilder(std::vector<GrpcTab> tabs, QString memoryKey = QStringLiteral("tabs"),
                                 QWidget *parent = nullptr);
};

class GrpcPage final : public QWidget {
    Q_OBJECT
public:
    struct Params {
        std::optional<QString> title = {};
        QWidget *content = nullptr;
        bool scrollable = false;
        QMargins padding{16, 12, 16, 12};
        QWidget *actions = nullptr;
        // Ctrl+N while the page has the focus.
        std::function<void()> onAdd = {};
    };
    explicit GrpcPage(Params params, QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool _takesFocus;
};

// A pane of a navigation frame.
class GrpcBasePage {
public:
    virtual ~GrpcBasePage() = default;
    virtual QString title() const = 0;
    virtual char16_t icon() const = 0;
    virtual QWidget *build() = 0;
};
using GrpcBasePagePtr = std::shared_ptr<GrpcBasePage>;

// The navigation frame: a top bar (back, title, actions) over a pane list
// and the selected pane. The mouse's back button anywhere inside runs onBack;
// Ctrl+S runs onSave when there is one.
class GrpcUiBuilder final : public QWidget {
    Q_OBJECT
public:
    struct Params {
        std::vector<GrpcBasePagePtr> items = {};
        std::vector<GrpcBasePagePtr> footerItems = {};
        QWidget *title = nullptr;
        QWidget *actions = nullptr;
        std::function<void()> onBack = {};
        std::function<void()> onSave = {};
        QString memoryKey = QStringLiteral("nav");
    };
    explicit GrpcUiBuilder(Params params, QWidget *parent = nullptr);
    ~GrpcUiBuilder() override;

    int selected() const { return _selected; }
    void select(int index);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void _showSelected();
    void _layoutList();

    Params _params;
    std::shared_ptr<FormMemory> _memory;
    int _selected = 0;
    QWidget *_list = nullptr;
    std::vector<QToolButton *> _entries;
    QWidget *_body = nullptr;
    QPointer<QWidget> _page;
};

}  // namespace shared_dnc
