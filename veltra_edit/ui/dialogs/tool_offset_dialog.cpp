#include "veltra_edit/ui/dialogs/tool_offset_dialog.h"

#include "veltra_edit/i18n/strings.g.h"
#include "veltraui/dialogs/dialog_route.h"
#include "veltraui/icons/icons.h"
#include "veltraui/inputs/decimal_spin_box.h"
#include "veltraui/inputs/inputs.h"
#include "veltraui/theme/theme.h"

#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QPointer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace veltra_edit {

using i18n::t;

namespace {

// The range of an offset box. The empty box stands one below it.
constexpr double kLowest = -1e9;
constexpr double kHighest = 1e9;

// The keys of an offset box that are the dialog's: Shift+Tab moves to the
// box's clear button; Enter goes to the dialog (Save) without the spin box
// reading the text its own way first, which puts the last value back in
// place of an emptied box or a number out of range, and that old value
// would be saved.
// A number beyond the range is an error under its box, never a value of its
// own: not the range's end (the lowest one stands for no value), and not the
// last number in range that was typed on the way.
class _OffsetBox final : public veltraui::DecimalSpinBox {
public:
    using DecimalSpinBox::DecimalSpinBox;
    void fixup(QString &) const override {}
};

class _BacktabTo : public QObject {
public:
    _BacktabTo(QWidget *target, QObject *parent) : QObject(parent), _target(target) {}
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent *>(event)->key() != Qt::Key_Backtab) return false;
        if (!_target || !_target->isEnabled() || !_target->isVisible()) return false;
        _target->setFocus(Qt::BacktabFocusReason);
        return true;
    }

private:
    QPointer<QWidget> _target;
};

class _BoxKeys : public QObject {
public:
    _BoxKeys(QWidget *clear, QWidget *box) : QObject(box), _toClear(clear, nullptr), _box(box) {}
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() != QEvent::KeyPress) return false;
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Backtab) return _toClear.eventFilter(nullptr, event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && _box && _box->parentWidget()) {
            QCoreApplication::sendEvent(_box->parentWidget(), event);
            return true;
        }
        return false;
    }

private:
    _BacktabTo _toClear;
    QPointer<QWidget> _box;
};

}  // namespace

ToolOffsetValues initialToolOffsetValues(const dncsdk::pb::MachineTool &tool) {
    ToolOffsetValues out;
    for (const auto &offset : tool.offsets()) {
        std::optional<double> value;
        // A value that is no finite number (NaN, infinity) is no value to
        // write back: the machine would take it as it came.
        if (offset.has_value() && std::isfinite(offset.value().value())) value = offset.value().value();
        out.emplace_back(offset, value);
    }
    return out;
}

std::vector<dncsdk::pb::UpdateOffset> toolOffsetWrites(const ToolOffsetValues &values) {
    std::vector<dncsdk::pb::UpdateOffset> out;
    for (const auto &[offset, value] : values) {
        // An offset without a value to write is left out: sent without one,
        // the server could take it as a value of its own choosing.
        if (!value) continue;
        dncsdk::pb::UpdateOffset update;
        *update.mutable_id() = offset.id();
        update.mutable_valuetowrite()->set_value(*value);
        out.push_back(std::move(update));
    }
    return out;
}

QWidget *ToolOffsetDialog::build(Cancel cancel, Confirm confirm) {
    // The map lives as long as the dialog's body.
    auto values = std::make_shared<ToolOffsetValues>(initialToolOffsetValues(_tool));
    // Boxes whose text does not read: nothing is saved while there is one.
    auto unreadable = std::make_shared<std::vector<bool>>(values->size(), false);
    auto saveButton = std::make_shared<QPointer<QPushButton>>();
    auto update = [unreadable, saveButton] {
        const bool any = std::find(unreadable->begin(), unreadable->end(), true) != unreadable->end();
        if (*saveButton) (*saveButton)->setEnabled(!any);
    };
    auto *rows = new QWidget();
    rows->setObjectName(QStringLiteral("toolOffsetRows"));
    auto *column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    QWidget *previousBox = nullptr;
    for (std::size_t i = 0; i < values->size(); ++i) {
        const auto &[offset, value] = (*values)[i];
        // The name above its box: a 250-pixel box and its clear button
        // leave no room beside them in a 368-pixel dialog.
        auto *name = new QLabel(QString::fromStdString(offset.name()));
        name->setTextFormat(Qt::PlainText);
        column->addWidget(name);
        auto *row = new QWidget();
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 6);
        auto *box = new _OffsetBox();
        box->setObjectName(QStringLiteral("offsetValue"));
        box->setFixedWidth(250);
        box->setDecimals(4);
        // One step below the lowest value is the empty box's (see below).
        box->setRange(kLowest - 1, kHighest);
        box->setSingleStep(0.01);  // Page Up/Down: ten steps, 0.1
        box->setKeyboardTracking(true);
        auto *edit = box->findChild<QLineEdit *>();
        // No value shows as an empty box: the lowest value stands for it.
        box->setSpecialValueText(QStringLiteral(" "));
        if (value) box->setValue(*value);
        else box->setValue(box->minimum());
        // Under the box: why it holds nothing the machine sent, or why what
        // was typed cannot be sent.
        // Made in the rows: a label without a parent that is shown is a
        // window of its own, and takes the activation from the program's.
        auto *problem = new QLabel(rows);
        problem->setObjectName(QStringLiteral("offsetProblem"));
        problem->setWordWrap(true);
        problem->setTextFormat(Qt::PlainText);
        QPalette palette = problem->palette();
        palette.setColor(QPalette::WindowText, veltraui::theme().dangerNormal);
        problem->setPalette(palette);
        const bool sentInvalid = offset.has_value() && !std::isfinite(offset.value().value());
        problem->setText(sentInvalid ? t().features.ravik.errors.invalidOffsetValue : QString());
        problem->setVisible(sentInvalid);
        QObject::connect(edit, &QLineEdit::textEdited, box, [box, values, i, problem, unreadable, update](const QString &text) {
            const auto read = veltraui::readDecimal(text, box->locale());
            const bool empty = text.trimmed().isEmpty();
            // A number beyond the box's range is never sent as typed: it
            // is shown as an error, like a text that is no number.
            const bool outside = read && (*read < kLowest || *read > kHighest);
            (*unreadable)[i] = !empty && (!read || outside);
            if (!(*unreadable)[i]) (*values)[i].second = empty ? std::nullopt : read;
            QString reason;
            if (!empty && !read) reason = t().features.ravik.errors.unreadableNumber;
            else if (outside) reason = t().features.ravik.errors.offsetOutOfRange(QString::number(kLowest, 'f', 0), QString::number(kHighest, 'f', 0));
            problem->setText(reason);
            problem->setVisible((*unreadable)[i]);
            update();
        });
        QObject::connect(box, &QDoubleSpinBox::valueChanged, box, [box, edit, values, unreadable, problem, update, i](double v) {
            const auto typed = box->typedValue();
            const bool inRange = !typed || (*typed >= kLowest && *typed <= kHighest);
            if (v == box->minimum()) (*values)[i].second = std::nullopt;
            else if (!edit->text().trimmed().isEmpty() && box->readable() && inRange) (*values)[i].second = v;
            if (box->readable() && inRange && (*unreadable)[i]) {
                (*unreadable)[i] = false;
                problem->setVisible(false);
                update();
            }
        });
        line->addWidget(box);
        auto *clear = new QPushButton();
        clear->setObjectName(QStringLiteral("clearOffset"));
        clear->setIcon(veltraui::glyphIcon(veltraui::glyph::close, veltraui::theme().dark ? Qt::white : Qt::black, 12));
        clear->setFixedSize(28, 28);
        // Tab goes from box to box ("125.5 Tab 0,25 Enter" fills two offsets
        // and saves); the button is for the mouse, or Shift+Tab from its box.
        clear->setFocusPolicy(Qt::ClickFocus);
        box->installEventFilter(new _BoxKeys(clear, box));
        QObject::connect(clear, &QPushButton::clicked, box, [box, values, unreadable, problem, update, i] {
            box->setValue(box->minimum());
            (*values)[i].second = std::nullopt;
            (*unreadable)[i] = false;
            problem->setVisible(false);
            update();
        });
        line->addWidget(clear);
        // Shift+Tab from the button goes on to the box above, as from its box.
        if (previousBox) clear->installEventFilter(new _BacktabTo(previousBox, clear));
        previousBox = box;
        line->addStretch(1);
        column->addWidget(row);
        column->addWidget(problem);
    }
    // A fixed French text in every language, as the machine screens have it.
    auto *cancelButton = veltraui::makeButton(QStringLiteral("Annuler"));
    cancelButton->setObjectName(QStringLiteral("cancelOffsets"));
    QObject::connect(cancelButton, &QPushButton::clicked, cancelButton, [cancel] { cancel(); });
    auto *save = veltraui::makeButton(t().base.buttons.save, QStringLiteral("filled"));
    save->setObjectName(QStringLiteral("saveOffsets"));
    *saveButton = save;
    QObject::connect(save, &QPushButton::clicked, save, [values, unreadable, confirm] {
        if (std::find(unreadable->begin(), unreadable->end(), true) != unreadable->end()) return;
        confirm(toolOffsetWrites(*values));
    });
    auto *card = veltraui::makeContentDialog(t().settings.dialogs.manualOffsetsTitle, rows, {cancelButton, save}, 368);
    card->setObjectName(QStringLiteral("toolOffsetDialog"));
    card->setMaximumHeight(756);
    return card;
}

QCoro::Task<std::optional<std::vector<dncsdk::pb::UpdateOffset>>> showToolOffsetDialog(dncsdk::pb::MachineTool tool) {
    auto dialog = std::make_shared<ToolOffsetDialog>(std::move(tool));
    veltraui::DialogOptions options;
    options.dismissible = false;
    auto showing = veltraui::showDialog<std::vector<dncsdk::pb::UpdateOffset>>(dialog, options);
    auto answer = co_await std::move(showing);
    if (!answer.confirmed || !answer.data) co_return std::nullopt;
    std::optional<std::vector<dncsdk::pb::UpdateOffset>> out = std::move(answer.data);
    co_return out;
}

}  // namespace veltra_edit
