/*
 * Builds the simulation's settings page and its dialogs for picking a machine, switching flags and
 * editing the tool list. A flag is stored as soon as its switch flips, while the machine and tool
 * dialogs gather input in a model and hand it over through the confirm callback. In the tool
 * dialog each card writes to the model by row index, and adding or removing a row rebuilds the
 * cards from the model. That model keeps two parallel lists, the tool rows and the diameter texts
 * that do not read, and Save is disabled while the second holds a text.
 */
#include "veltra_edit/features/simulation/tovel2_dialogs.h"

#include "veltra_edit/features/simulation/tovel2_settings_section.h"
#include "veltra_edit/i18n/strings.g.h"
#include "veltraui/icons/icons.h"
#include "veltraui/inputs/decimal_spin_box.h"
#include "veltraui/inputs/inputs.h"
#include "veltraui/theme/theme.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace veltra_edit::simulation {

// The colour is taken from the default palette at the moment of the call, so a palette change
// needs a new call.
QIcon tovel2Icon() { return veltraui::glyphIcon(char16_t(60976), QPalette().color(QPalette::WindowText)); }

// Rows hold the name without its first character, because the dialog draws a fixed "T" before the
// name box: "T12" is edited as "12".
ToolsDialogModel::ToolsDialogModel(const std::vector<::gcode::Tool> &tools) {
    for (const ::gcode::Tool &tool : tools) _rows.push_back(Tovel2Tool{tool.name.mid(1), tool.diameter});
    // Both lists must keep the same length and order, since one index addresses a row and its
    // unreadable text. The new entries are empty, so every row starts as readable.
    _unreadable.resize(_rows.size());
}

// The new row gets an empty name and diameter 10, the same value a blank diameter box stands for.
void ToolsDialogModel::add() {
    _rows.push_back(Tovel2Tool{QString(), 10});
    _unreadable.emplace_back();
}

// An index past the end is ignored. Otherwise the later rows move up by one, so indices taken
// before the call no longer fit.
void ToolsDialogModel::remove(size_t row) {
    if (row >= _rows.size()) return;
    _rows.erase(_rows.begin() + std::ptrdiff_t(row));
    _unreadable.erase(_unreadable.begin() + std::ptrdiff_t(row));
}

void ToolsDialogModel::updateName(size_t row, const QString &text) {
    if (row < _rows.size()) _rows[row].name = text;
}

// Returns whether the text could be taken over. Blank text counts as readable and means 10.
bool ToolsDialogModel::updateDiameter(size_t row, const QString &text, const QLocale &locale) {
    if (row >= _rows.size()) return false;
    if (text.trimmed().isEmpty()) {
        _rows[row].diameter = 10;
        _unreadable[row].reset();
        return true;
    }
    const std::optional<double> value = veltraui::readDecimal(text, locale);
    if (!value) {
        // The diameter keeps its last readable value. The typed text is stored beside it, which
        // blocks saving and lets a rebuilt card show it again.
        _unreadable[row] = text;
        return false;
    }
    _rows[row].diameter = *value;
    _unreadable[row].reset();
    return true;
}

// None means either that the row's diameter reads or that there is no such row.
std::optional<QString> ToolsDialogModel::unreadableDiameter(size_t row) const {
    return row < _unreadable.size() ? _unreadable[row] : std::nullopt;
}

// An empty tool list is savable too, as no row holds an unreadable text.
bool ToolsDialogModel::savable() const {
    return std::none_of(_unreadable.begin(), _unreadable.end(), [](const auto &text) { return text.has_value(); });
}

// A row with an unreadable text would come out with its last readable diameter, so check savable()
// first.
std::vector<::gcode::Tool> ToolsDialogModel::tools() const {
    std::vector<::gcode::Tool> out;
    for (const Tovel2Tool &row : _rows) out.push_back(row.toTool());
    return out;
}

QString Tovel2Settings::title() const { return i18n::t().features.tovel2.title; }
QIcon Tovel2Settings::icon() const { return tovel2Icon(); }

void Tovel2Settings::buildContent(QVBoxLayout *column) {
    const auto &t = i18n::t().features.tovel2.settings;
    const settings::Tovel2 current = settings::currentTovel2();
    // The member pointer lets one handler serve every switch: each row names the field it writes.
    struct Row {
        QString label;
        bool value;
        bool settings::Tovel2::*field;
    };
    const Row rows[] = {
        {t.invertZoom, current.invertZoom, &settings::Tovel2::invertZoom},
        {t.ignoreParamNotConsumed, current.ignoreParamNotConsumed, &settings::Tovel2::ignoreParamNotConsumed},
        {t.ignoreUnknownGCode, current.ignoreUnknownGCode, &settings::Tovel2::ignoreUnknownGCode},
        {t.ignoreUnknownMCode, current.ignoreUnknownMCode, &settings::Tovel2::ignoreUnknownMCode},
    };
    for (const Row &row : rows) {
        auto *toggle = new veltraui::ToggleSwitch;
        // Set before the signal is connected, so that showing the current state does not store the
        // settings again.
        toggle->setChecked(row.value);
        // The field is captured by value because the row array is gone when the user clicks. The
        // settings are read afresh on each flip, so a change made to another flag since the page
        // was built is not overwritten.
        QObject::connect(toggle, &veltraui::ToggleSwitch::toggled, toggle, [field = row.field](bool on) {
            settings::Tovel2 s = settings::currentTovel2();
            s.*field = on;
            settings::storeTovel2(s);
        });
        column->addWidget(buildInput(toggle, row.label));
    }
}

QWidget *SelectMachineDialog::build(Cancel cancel, Confirm confirm) {
    const auto &t = i18n::t();
    auto model = std::make_shared<SelectMachineDialogModel>();
    auto *body = new QWidget;
    auto *row = new QHBoxLayout(body);
    row->addWidget(new QLabel(t.base.labels.machine), 1);
    auto *machines = new QComboBox;
    machines->setObjectName(QStringLiteral("tovel2Machine"));
    machines->addItem(t.features.tovel2.milling, int(MachineType::milling));
    machines->addItem(t.features.tovel2.turning, int(MachineType::turning));
    // The activated signal comes from a user's choice only. If the user confirms without touching
    // the box, the model's initial type is passed on, so it has to agree with the first item. The
    // type is read from the item's data, which leaves the order of the items free.
    QObject::connect(machines, &QComboBox::activated, machines, [model, machines](int index) {
        model->setMachineType(static_cast<MachineType>(machines->itemData(index).toInt()));
    });
    row->addWidget(machines);
    auto *cancelButton = veltraui::makeButton(t.base.buttons.cancel);
    auto *select = veltraui::makeButton(t.base.buttons.select, QStringLiteral("filled"));
    select->setObjectName(QStringLiteral("tovel2SelectMachine"));
    QObject::connect(cancelButton, &QPushButton::clicked, cancelButton, [cancel] { cancel(); });
    QObject::connect(select, &QPushButton::clicked, select, [model, confirm] { confirm(model->machineType()); });
    return veltraui::makeContentDialog(t.features.tovel2.dialogs.selectMachine, body, {cancelButton, select}, 500);
}

// There is no Cancel button and the result is empty, because the switches have already stored
// their changes by the time OK is clicked.
QWidget *SettingsDialog::build(Cancel, Confirm confirm) {
    const auto &t = i18n::t();
    auto *page = new Tovel2Settings;
    page->initState();
    page->setMinimumWidth(400);
    auto *ok = veltraui::makeButton(t.base.buttons.ok, QStringLiteral("filled"));
    QObject::connect(ok, &QPushButton::clicked, ok, [confirm] { confirm(std::monostate{}); });
    // Titled like the settings page it shows, so that the dialog says what it sets.
    return veltraui::makeContentDialog(t.features.tovel2.title, page, {ok}, 500);
}

QWidget *ToolsDialog::build(Cancel cancel, Confirm confirm) {
    const auto &t = i18n::t();
    auto model = _model;
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    auto *add = new QPushButton(QStringLiteral("+"));
    add->setToolTip(t.features.tovel2.dialogs.tools);
    column->addWidget(add, 0, Qt::AlignRight);
    auto *rowsHost = new QWidget;
    auto *rows = new QVBoxLayout(rowsHost);
    rows->setContentsMargins(0, 0, 0, 0);
    auto *area = new QScrollArea;
    area->setWidget(rowsHost);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setMinimumHeight(240);
    column->addWidget(area, 1);

    auto *cancelButton = veltraui::makeButton(t.base.buttons.cancel);
    auto *save = veltraui::makeButton(t.base.buttons.save, QStringLiteral("filled"));
    save->setObjectName(QStringLiteral("tovel2SaveTools"));
    // Nothing is saved while a diameter does not read.
    QPointer<QPushButton> guardedSave(save);
    // Goes through the guarded pointer because the card handlers hold this function too and may
    // call it when the button no longer exists.
    auto updateSave = [model, guardedSave] {
        if (guardedSave) guardedSave->setEnabled(model->savable());
    };

    // The cards are rebuilt from the model after an add or a removal; typing
    // changes the row in place.
    auto rebuild = std::make_shared<std::function<void()>>();
    *rebuild = [model, rows, rowsHost, rebuildWeak = std::weak_ptr<std::function<void()>>(rebuild), updateSave, &t] {
        // Empties the layout, including the stretch at its end, which has no widget; deleting the
        // null pointer does nothing.
        while (QLayoutItem *item = rows->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        // The handlers below capture the row index by value, so a card is valid only for the order
        // it was built in. With rows 0, 1 and 2, removing row 1 turns row 2 into row 1, which is
        // why all cards are made anew.
        for (size_t i = 0; i < model->rows().size(); ++i) {
            auto *card = new QFrame(rowsHost);
            card->setFrameShape(QFrame::StyledPanel);
            auto *cardColumn = new QVBoxLayout(card);
            auto *line = new QHBoxLayout;
            cardColumn->addLayout(line);
            line->addWidget(new QLabel(t.features.tovel2.dialogs.toolName));
            line->addWidget(new QLabel(QStringLiteral("T")));
            auto *name = new QLineEdit(model->rows()[i].name);
            name->setObjectName(QStringLiteral("tovel2ToolName"));
            QObject::connect(name, &QLineEdit::textEdited, name, [model, i](const QString &s) { model->updateName(i, s); });
            line->addWidget(name, 1);
            line->addWidget(new QLabel(t.features.tovel2.dialogs.toolDiameter));
            // Reads "." and the locale's separator alike, and keeps a text
            // that does not read as typed, marked, instead of dropping the
            // character it cannot place.
            auto *diameter = new veltraui::DecimalSpinBox;
            diameter->setObjectName(QStringLiteral("tovel2ToolDiameter"));
            // Decimals and range come before the value: with the spin box defaults of two decimals
            // and 0 to 99.99, a diameter of 0.125 would be rounded and 120 cut to 99.99.
            diameter->setDecimals(3);
            diameter->setRange(-1e6, 1e6);
            diameter->setSingleStep(1);
            diameter->setKeyboardTracking(true);
            diameter->setMaximumWidth(110);
            diameter->setValue(model->rows()[i].diameter);
            // The spin box's own line edit is looked up as a child because Qt's accessor for it is
            // protected. Its text is needed to show and catch input that is not a number.
            auto *edit = diameter->findChild<QLineEdit *>();
            auto *problem = new QLabel(t.features.tovel2.dialogs.unreadableDiameter);
            problem->setObjectName(QStringLiteral("tovel2ToolDiameterProblem"));
            problem->setWordWrap(true);
            problem->setTextFormat(Qt::PlainText);
            QPalette palette = problem->palette();
            palette.setColor(QPalette::WindowText, veltraui::theme().dangerNormal);
            problem->setPalette(palette);
            // The message under the box; a style sheet on the box itself
            // would cost it its spin buttons.
            auto mark = [problem](bool unreadable) { problem->setVisible(unreadable); };
            // A rebuild keeps what was typed, error and all.
            if (const auto typed = model->unreadableDiameter(i)) edit->setText(*typed);
            mark(model->unreadableDiameter(i).has_value());
            // Only typing emits textEdited, so the setText above does not come back here as an
            // edit.
            QObject::connect(edit, &QLineEdit::textEdited, diameter, [model, i, diameter, mark, updateSave](const QString &s) {
                mark(!model->updateDiameter(i, s, diameter->locale()));
                updateSave();
            });
            // The spin buttons and the arrow keys change the value without an edit.
            QObject::connect(diameter, &QDoubleSpinBox::valueChanged, diameter, [model, i, diameter, mark, updateSave](double) {
                // While the text does not read, the row stays as the edit handler left it.
                // Otherwise the box's text takes the same path as typed input, so both ways parse
                // and mark alike.
                if (!diameter->readable()) return;
                mark(!model->updateDiameter(i, diameter->text(), diameter->locale()));
                updateSave();
            });
            line->addWidget(diameter);
            auto *remove = new QPushButton(QStringLiteral("✕"));
            remove->setToolTip(t.base.buttons.delete_);
            // The rebuild deletes the card that holds this button, so it is queued until the click
            // handler has returned. The weak pointer keeps the rebuild function from owning itself
            // through its own capture.
            QObject::connect(remove, &QPushButton::clicked, remove, [model, i, rebuildWeak] {
                model->remove(i);
                if (auto r = rebuildWeak.lock()) QMetaObject::invokeMethod(QCoreApplication::instance(), [r] { (*r)(); }, Qt::QueuedConnection);
            });
            line->addWidget(remove);
            cardColumn->addWidget(problem);
            rows->addWidget(card);
        }
        rows->addStretch(1);
        // Removing the one row with an unreadable diameter makes the list savable again, so the
        // button is updated after each rebuild.
        updateSave();
    };
    (*rebuild)();
    // This button sits outside the rebuilt cards, so the rebuild can run directly within its
    // click.
    QObject::connect(add, &QPushButton::clicked, add, [model, rebuild] {
        model->add();
        (*rebuild)();
    });
    QObject::connect(cancelButton, &QPushButton::clicked, cancelButton, [cancel] { cancel(); });
    // Savability is checked again at the click, so the result does not depend on the button's
    // state alone.
    QObject::connect(save, &QPushButton::clicked, save, [model, confirm] {
        if (model->savable()) confirm(model->tools());
    });
    // The rebuild function lives as long as the dialog's body.
    QObject::connect(body, &QObject::destroyed, [rebuild] { *rebuild = nullptr; });
    return veltraui::makeContentDialog(t.features.tovel2.dialogs.tools, body, {cancelButton, save}, 500);
}

}  // namespace veltra_edit::simulation
