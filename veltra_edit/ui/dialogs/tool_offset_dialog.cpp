#include "veltra_edit/ui/dialogs/tool_offset_dialog.h"

#include "veltra_edit/i18n/strings.g.h"
#include "veltraui/dialogs/dialog_route.h"
#include "veltraui/icons/icons.h"
#include "veltraui/inputs/decimal_spin_box.h"
#include "veltraui/inputs/inputs.h"
#include "veltraui/theme/theme.h"

#include <QDoubleSpinBox>
#include <QPointer>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace veltra_edit {

using i18n::t;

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

std::vector<dncsdk::pb::UpdateOffset> toolOffsetUpdates(const ToolOffsetValues &values) {
    std::vector<dncsdk::pb::UpdateOffset> out;
    for (const auto &[offset, value] : values) {
        dncsdk::pb::UpdateOffset update;
        *update.mutable_id() = offset.id();
        if (value) update.mutable_valuetowrite()->set_value(*value);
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
        auto *box = new veltraui::DecimalSpinBox();
        box->setObjectName(QStringLiteral("offsetValue"));
        box->setFixedWidth(250);
        box->setDecimals(4);
        box->setRange(-1e9, 1e9);
        box->setSingleStep(0.01);  // Page Up/Down: ten steps, 0.1
        box->setKeyboardTracking(true);
        auto *edit = box->findChild<QLineEdit *>();
        // No value shows as an empty box: the lowest value stands for it.
        box->setSpecialValueText(QStringLiteral(" "));
        if (value) box->setValue(*value);
        else box->setValue(box->minimum());
        // Under the box: why it holds nothing the machine sent, or why what
        // was typed cannot be sent.
        auto *problem = new QLabel();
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
            (*unreadable)[i] = !empty && !read;
            if (!(*unreadable)[i]) (*values)[i].second = empty ? std::nullopt : read;
            problem->setText((*unreadable)[i] ? t().features.ravik.errors.unreadableNumber : QString());
            problem->setVisible((*unreadable)[i]);
            update();
        });
        QObject::connect(box, &QDoubleSpinBox::valueChanged, box, [box, edit, values, unreadable, problem, update, i](double v) {
            if (v == box->minimum()) (*values)[i].second = std::nullopt;
            else if (!edit->text().trimmed().isEmpty() && box->readable()) (*values)[i].second = v;
            if (box->readable() && (*unreadable)[i]) {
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
        QObject::connect(clear, &QPushButton::clicked, box, [box, values, unreadable, problem, update, i] {
            box->setValue(box->minimum());
            (*values)[i].second = std::nullopt;
            (*unreadable)[i] = false;
            problem->setVisible(false);
            update();
        });
        line->addWidget(clear);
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
        confirm(toolOffsetUpdates(*values));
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
