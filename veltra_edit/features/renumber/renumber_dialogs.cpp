#include "veltra_edit/features/renumber/renumber_dialogs.h"

#include "veltra_edit/features/format/format_dialogs.h"
#include "veltra_edit/i18n/strings.g.h"
#include "veltraui/dialogs/dialog_route.h"
#include "veltraui/inputs/decimal_spin_box.h"
#include "veltraui/inputs/inputs.h"
#include "veltraui/theme/theme.h"

#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace veltra_edit::renumber {

using namespace gtools;
using namespace veltra_edit::format;

namespace i18n = veltra_edit::i18n;

namespace {

QWidget *_formatSelect(std::function<void(RenumberFormatType)> onChanged, RenumberFormatType value) {
    auto *select = veltraui::makeSelectInput<RenumberFormatType>(
        std::move(onChanged), value, RenumberFormatTypes::values(), i18n::t().features.number.type,
        [](const RenumberFormatType &v) { return toString(v); });
    select->comboBox()->setFixedWidth(200);
    select->setObjectName(QStringLiteral("formatType"));
    return select;
}

// A switch that shows a fixed state: the dynamic references it stands for
// are not supported, so it belongs to no option.
QWidget *_fixedToggle(const QString &label, bool on) {
    auto *input = new veltraui::BoolInput(label, on, [](bool) {});
    input->toggle()->setEnabled(false);
    input->setObjectName(label);
    return input;
}

// The whole number a box's text stands for: none for an empty box (the
// model's default then), an error for anything else that is not a whole
// number in the box's range. "." and the locale's decimal separator both
// read, so "120.0" and "120,0" are 120 under every number format.
struct BoxReading {
    bool readable = true;
    std::optional<double> value;
};

BoxReading _readWhole(const QDoubleSpinBox &box, const QString &text) {
    if (text.trimmed().isEmpty()) return {};
    const auto read = veltraui::readDecimal(text, box.locale());
    if (!read || std::floor(*read) != *read || *read < box.minimum() || *read > box.maximum()) return {false, {}};
    return {true, read};
}

// Keeps a text the box cannot take as a whole number as typed: the spin box
// would round "125.5" or put its last value back on leaving the box or on
// Enter, so the user would see a different number than the one typed.
class _KeepTypedText : public QObject {
public:
    explicit _KeepTypedText(QDoubleSpinBox *box) : QObject(box), _box(box), _edit(box->findChild<QLineEdit *>()) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched != _box || !_edit || _readWhole(*_box, _edit->text()).readable) return false;
        if (event->type() == QEvent::FocusOut) {
            static_cast<QObject *>(_edit)->event(event);
            return true;
        }
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            return key == Qt::Key_Return || key == Qt::Key_Enter;
        }
        return false;
    }

private:
    QDoubleSpinBox *_box;
    QLineEdit *_edit;
};

// Boxes whose text is not a whole number: nothing is confirmed while one is.
struct BoxErrors {
    std::vector<bool> unreadable;
    QPointer<QPushButton> main;
    bool any() const { return std::find(unreadable.begin(), unreadable.end(), true) != unreadable.end(); }
    void refresh() const {
        if (main) main->setEnabled(!any());
    }
};

QWidget *_numberBox(const QString &label, std::int64_t value, std::function<void(std::optional<double>)> onChanged,
                    std::shared_ptr<BoxErrors> errors) {
    const std::size_t slot = errors->unreadable.size();
    errors->unreadable.push_back(false);
    // Under the title: why the typed text cannot be used.
    auto *problem = new QLabel();
    problem->setObjectName(QStringLiteral("numberProblem"));
    problem->setTextFormat(Qt::PlainText);
    problem->setWordWrap(true);
    QPalette palette = problem->palette();
    palette.setColor(QPalette::WindowText, veltraui::theme().dangerNormal);
    problem->setPalette(palette);
    problem->setText(i18n::t().features.number.notWholeNumber);
    // Shown with the error only, so the row keeps its height otherwise.
    auto *hint = new QWidget();
    hint->setObjectName(QStringLiteral("numberHint"));
    auto *hintLayout = new QVBoxLayout(hint);
    hintLayout->setContentsMargins(0, 0, 0, 0);
    hintLayout->addWidget(problem);
    hint->hide();

    veltraui::NumberInput::Options o;
    o.value = double(value);
    o.title = label;
    o.hint = hint;
    // The text is read here, on every change, rather than by the input's
    // own reading, which takes "125.5" as a number and gives 125.5.
    o.onChanged = [](std::optional<double>) {};
    auto *input = new veltraui::NumberInput(o);
    QDoubleSpinBox *box = input->spinBox();
    box->setFixedWidth(200);
    box->installEventFilter(new _KeepTypedText(box));
    input->setObjectName(label);
    QLineEdit *edit = input->lineEdit();
    auto read = [box, edit, hint, errors, slot, onChanged = std::move(onChanged)] {
        const BoxReading r = _readWhole(*box, edit->text());
        errors->unreadable[slot] = !r.readable;
        if (hint->isVisibleTo(hint->parentWidget()) != !r.readable) {
            hint->setVisible(!r.readable);
            // The card grows or shrinks with the message.
            veltraui::refitDialog(hint);
        }
        errors->refresh();
        if (r.readable) onChanged(r.value);
    };
    // Typing changes the text; the spin buttons and setValue change the
    // value and write the text with its signals blocked.
    QObject::connect(edit, &QLineEdit::textChanged, input, read);
    QObject::connect(box, &QDoubleSpinBox::valueChanged, input, read);
    return input;
}

}  // namespace

QWidget *RenumberDialog::build(Cancel cancel, Confirm confirm) {
    const auto &t = i18n::t().features.number;
    auto model = std::make_shared<RenumberDialogModel>();
    auto errors = std::make_shared<BoxErrors>();
    std::vector<QWidget *> rows{
        _formatSelect([model](RenumberFormatType v) { model->updateFormatType(v); }, model->formatType),
        _numberBox(
            t.start, model->startNumber, [model](std::optional<double> v) { model->updateStartNumber(v); }, errors),
        _numberBox(
            t.increment, model->increment, [model](std::optional<double> v) { model->updateIncrement(v); }, errors),
        _fixedToggle(t.updateDynamic, true),
    };
    QWidget *card = makeOptionsCard(t.addTitle, t.button,
                                    {{t.numberCommentLines, &model->numberCommentLine},
                                     {t.individual, &model->individualPrgNumbers}},
                                    model, cancel,
                                    [model, errors, confirm] {
                                        if (errors->any()) return;
                                        confirm(model->cfg());
                                    },
                                    rows);
    errors->main = card->findChild<QPushButton *>(QStringLiteral("main"));
    errors->refresh();
    return card;
}

QWidget *RemoveNumberDialog::build(Cancel cancel, Confirm confirm) {
    const auto &t = i18n::t().features.number;
    auto model = std::make_shared<RemoveNumberDialogModel>();
    std::vector<QWidget *> rows{
        _formatSelect([model](RenumberFormatType v) { model->updateFormatType(v); }, model->formatType),
        _fixedToggle(t.deleteDynamic, false),
    };
    return makeOptionsCard(t.removeTitle, i18n::t().base.buttons.delete_, {}, model, cancel,
                           [model, confirm] { confirm(model->cfg()); }, rows);
}

namespace {

template <class Dialog, class Cfg>
QCoro::Task<std::optional<Cfg>> _show() {
    auto dialog = std::make_shared<Dialog>();
    auto shown = veltraui::showDialog<Cfg>(dialog);
    const auto response = co_await std::move(shown);
    if (!response.confirmed || !response.data) co_return std::nullopt;
    co_return *response.data;
}

}  // namespace

QCoro::Task<std::optional<RenumberCfg>> showRenumberDialog() { return _show<RenumberDialog, RenumberCfg>(); }
QCoro::Task<std::optional<RemoveNumberCfg>> showRemoveNumberDialog() {
    return _show<RemoveNumberDialog, RemoveNumberCfg>();
}

}  // namespace veltra_edit::renumber
