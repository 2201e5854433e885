#include "compare/dialogs/editor_dialogs.h"

#include "veltraui/dialogs/wrap_layout.h"

#include "compare/i18n/strings.g.h"
#include "veltraui/dialogs/dialog_route.h"
#include "veltraui/inputs/inputs.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace compare {

using compare::i18n::t;

namespace {

constexpr int kReloadMaxWidth = 600;
constexpr int kSaveMaxWidth = 650;
constexpr int kButtonMinWidth = 120;  // as the kit's own footer buttons
constexpr int kButtonGap = 8;
// The kit's button hint hugs its text; long labels get this much air.
constexpr int kButtonTextPadding = 16;

// A checkbox for one file label. The label is shown as given — an "&" in a
// file name is no shortcut marker — and, where the dialog's width limit
// leaves too little room, elided in the middle so that the start of the path
// and the file name stay visible, with the whole label as its tool tip. It
// asks for its full width but can shrink, so a long path neither widens the
// dialog past its limit nor pushes it off centre.
class _LabelBox : public QCheckBox {
public:
    explicit _LabelBox(QString label, QWidget *parent = nullptr) : QCheckBox(parent), _label(std::move(label)) {
        setText(_escaped(_label));
        // The check box's own policy never shrinks below its hint.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override {
        return QSize(_chrome() + fontMetrics().horizontalAdvance(_label), QCheckBox::sizeHint().height());
    }
    QSize minimumSizeHint() const override {
        return QSize(_chrome() + fontMetrics().horizontalAdvance(QStringLiteral("M…M")),
                     QCheckBox::minimumSizeHint().height());
    }

protected:
    void resizeEvent(QResizeEvent *event) override {
        QCheckBox::resizeEvent(event);
        const QString shown = fontMetrics().elidedText(_label, Qt::ElideMiddle, std::max(0, width() - _chrome()));
        setText(_escaped(shown));
        setToolTip(shown == _label ? QString() : _label);
    }

private:
    static QString _escaped(QString text) { return text.replace(u'&', QStringLiteral("&&")); }
    // The indicator and the gap before the text, as the style lays them out.
    int _chrome() const {
        QStyleOptionButton option;
        initStyleOption(&option);
        // Only the presence of a text counts here (for the label gap); the
        // text's own width is the zero given as contents.
        option.text = QStringLiteral("x");
        return style()->sizeFromContents(QStyle::CT_CheckBox, &option, QSize(0, fontMetrics().height()), this).width();
    }

    QString _label;
};

QLabel *_wrappedLabel(const QString &text) {
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);  // file names are never markup
    return label;
}

// The reload prompt names the file in a smaller, muted line under the question.
QLabel *_fileCaption(const QString &text) {
    QLabel *label = _wrappedLabel(text);
    label->setObjectName(QStringLiteral("fileCaption"));
    QFont f = label->font();
    f.setPointSizeF(f.pointSizeF() * 0.85);
    label->setFont(f);
    label->setEnabled(false);  // the theme's muted caption colour
    return label;
}

// The kit's footer is one row; for the save dialog it receives a single
// widget holding the wrapping rows instead. The kit pins an action's minimum
// width to its hint (the whole row here), which would stop the wrapping, and
// right-aligns a lone action; both are undone so the rows fill the footer.
void _letFooterWrap(QWidget *rows) {
    rows->setMinimumWidth(0);
    QWidget *footer = rows->parentWidget();
    auto *row = footer ? qobject_cast<QBoxLayout *>(footer->layout()) : nullptr;
    if (!row) return;
    const int index = row->indexOf(rows);
    if (index < 0) return;
    for (int i = 0; i < row->count(); ++i) row->setStretch(i, i == index ? 1 : 0);
}

}  // namespace

QWidget *_EditorReloadDialog::build(Cancel, Confirm confirm) {
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    col->addWidget(_wrappedLabel(t().editor.reload.text));
    col->addWidget(_fileCaption(_file));

    auto *keep = veltraui::makeButton(t().editor.reload.keepEditorChanges);
    QObject::connect(keep, &QPushButton::clicked, keep, [confirm] { confirm(EditorReloadAction::keep); });
    auto *reload = veltraui::makeButton(t().editor.reload.reloadFromDisk, QStringLiteral("filled"));
    QObject::connect(reload, &QPushButton::clicked, reload, [confirm] { confirm(EditorReloadAction::reload); });
    return veltraui::makeContentDialog(t().editor.reload.title, body, {keep, reload}, kReloadMaxWidth);
}

void _DialogState::ensure(int count) {
    if (_checked.empty() && count > 0) _checked.assign(std::size_t(count), true);
}

EditorSaveActions _DialogState::saveAnswers() const {
    EditorSaveActions out;
    out.reserve(_checked.size());
    for (bool checked : _checked) out.push_back(checked ? EditorSaveAction::save : EditorSaveAction::dontSave);
    return out;
}

_Dialog::_Dialog(QStringList labels, QWidget *parent) : QWidget(parent), _labels(std::move(labels)) {
    _state.ensure(int(_labels.size()));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    col->addWidget(_wrappedLabel(t().editor.save.filesToSaveTitle));
    for (int i = 0; i < _labels.size(); ++i) {
        auto *box = new _LabelBox(_labels[i], this);
        box->setChecked(_state._checked[std::size_t(i)]);
        connect(box, &QCheckBox::stateChanged, this,
                [this, i](int state) { _setChecked(i, static_cast<Qt::CheckState>(state)); });
        col->addWidget(box);
    }
}

void _Dialog::_setChecked(int index, Qt::CheckState state) {
    // A partly checked box still means "save": only a cleared box opts out.
    _state._checked[std::size_t(index)] = state != Qt::Unchecked;
    update();
}

QWidget *_EditorSaveDialog::build(Cancel cancel, Confirm confirm) {
    auto *view = new _Dialog(_labels);
    const QPointer<_Dialog> guard(view);
    const auto every = [count = _labels.size()](EditorSaveAction action) {
        return EditorSaveActions(std::size_t(count), action);
    };

    auto *rows = new QWidget;
    auto *flow = new veltraui::WrapLayout(kButtonGap, kButtonGap, rows);
    auto add = [flow](QPushButton *button) {
        button->setMinimumWidth(std::max(kButtonMinWidth, button->sizeHint().width() + kButtonTextPadding));
        flow->addWidget(button);
    };

    auto *cancelButton = veltraui::makeButton(t().base.buttons.cancel);
    QObject::connect(cancelButton, &QPushButton::clicked, cancelButton, [cancel] { cancel(); });
    add(cancelButton);

    auto *dontSave = veltraui::makeButton(t().base.buttons.closeWithoutSaving);
    QObject::connect(dontSave, &QPushButton::clicked, dontSave,
                     [confirm, every] { confirm(every(EditorSaveAction::dontSave)); });
    add(dontSave);

    if (_severalTabs) {
        auto *dontSaveAll = new veltraui::DangerButton(t().base.buttons.closeAllWithoutSaving);
        dontSaveAll->setCursor(Qt::PointingHandCursor);
        QObject::connect(dontSaveAll, &QPushButton::clicked, dontSaveAll,
                         [confirm, every] { confirm(every(EditorSaveAction::dontSaveAll)); });
        add(dontSaveAll);
    }

    auto *save = veltraui::makeButton(t().base.buttons.save, QStringLiteral("filled"));
    QObject::connect(save, &QPushButton::clicked, save, [confirm, guard] {
        if (guard) confirm(guard->state().saveAnswers());
    });
    add(save);

    QWidget *card = veltraui::makeContentDialog(t().editor.save.title, view, {rows}, kSaveMaxWidth);
    _letFooterWrap(rows);
    return card;
}

QCoro::Task<EditorReloadAction> showEditorReloadDialog(QString file) {
    auto dialog = std::make_shared<_EditorReloadDialog>(std::move(file));
    veltraui::DialogOptions options;
    options.dismissible = false;
    auto shown = veltraui::showDialog<EditorReloadAction>(dialog, options);
    const auto response = co_await shown;
    if (response.confirmed && response.data) co_return *response.data;
    co_return EditorReloadAction::keep;
}

QCoro::Task<void> showEditorReloadNotExistDialog(QString file) {
    auto shown = veltraui::showInfoDialog(t().editor.reload.fileNotExist, t().editor.reload.fileNotExistReload(file));
    co_await shown;
}

QCoro::Task<std::optional<EditorSaveActions>> showEditorSaveDialog(QStringList labels, bool severalTabs) {
    auto dialog = std::make_shared<_EditorSaveDialog>(std::move(labels), severalTabs);
    veltraui::DialogOptions options;
    options.dismissible = true;
    auto shown = veltraui::showDialog<EditorSaveActions>(dialog, options);
    auto response = co_await shown;
    if (response.confirmed && response.data) co_return std::move(*response.data);
    co_return std::nullopt;
}

}  // namespace compare
