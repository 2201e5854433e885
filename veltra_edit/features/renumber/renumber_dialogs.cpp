#include "veltra_edit/features/renumber/renumber_dialogs.h"

#include "veltra_edit/features/format/format_dialogs.h"
#include "veltra_edit/i18n/strings.g.h"
#include "veltraui/inputs/inputs.h"

#include <QDoubleSpinBox>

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

QWidget *_numberBox(const QString &label, std::int64_t value, std::function<void(std::optional<double>)> onChanged) {
    veltraui::NumberInput::Options o;
    o.value = double(value);
    o.title = label;
    o.onChanged = std::move(onChanged);
    auto *input = new veltraui::NumberInput(o);
    input->spinBox()->setFixedWidth(200);
    input->setObjectName(label);
    return input;
}

}  // namespace

QWidget *RenumberDialog::build(Cancel cancel, Confirm confirm) {
    const auto &t = i18n::t().features.number;
    auto model = std::make_shared<RenumberDialogModel>();
    std::vector<QWidget *> rows{
        _formatSelect([model](RenumberFormatType v) { model->updateFormatType(v); }, model->formatType),
        _numberBox(t.start, model->startNumber, [model](std::optional<double> v) { model->updateStartNumber(v); }),
        _numberBox(t.increment, model->increment, [model](std::optional<double> v) { model->updateIncrement(v); }),
        _fixedToggle(t.updateDynamic, true),
    };
    return makeOptionsCard(t.addTitle, t.button,
                           {{t.numberCommentLines, &model->numberCommentLine},
                            {t.individual, &model->individualPrgNumbers}},
                           model, cancel, [model, confirm] { confirm(model->cfg()); }, rows);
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
