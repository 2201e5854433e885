/*
 * Shows the configured export machines as rows with buttons and lets the user add, edit and delete
 * them. buildContent draws from the machine list in the preferences, and a click starts one of the
 * coroutines add, edit or remove, which change that list, save the preferences and ask the page to
 * rebuild. A coroutine can outlast the page, so after a co_await it reaches the page through a
 * QPointer and the settings through a local reference. Machines are addressed by id and not by
 * position, because the list can change while a dialog is open.
 */
#include "veltra_edit/features/exportnc/settings/exportnc_settings.h"

#include "veltra_edit/features/exportnc/dialogs/machine_config_dialog.h"
#include "veltra_edit/i18n/strings.g.h"
#include "veltra_edit/service/settings/settings_service.h"
#include "veltraui/icons/icons.h"
#include "veltraui/theme/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace veltra_edit::exportnc {

using veltra_edit::i18n::t;

char16_t exportNCGlyph() { return veltraui::glyph::folder; }

namespace {

QColor _ink() { return veltraui::theme().textPrimary; }

// The button has no parent yet; the widget whose layout takes it becomes its owner.
QPushButton *_iconButton(char16_t glyph, const QString &name) {
    auto *b = new QPushButton();
    b->setObjectName(name);
    b->setIcon(veltraui::glyphIcon(glyph, _ink(), 16));
    b->setFixedSize(32, 32);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

}  // namespace

ExportNCSettings::ExportNCSettings(veltra_edit::settings::SettingsService &settings, MachineDialog dialog,
                                   QWidget *parent)
    : SettingsPage(parent), _settings(settings), _dialog(std::move(dialog)) {
    // An empty std::function would throw when add or edit calls it, so the default is filled in
    // before either can run.
    if (!_dialog) _dialog = [](std::optional<MachineConfig> m) { return showMachineConfigDialog(std::move(m)); };
    QPointer<ExportNCSettings> self(this);
    // The callback holds a QPointer instead of `this`, so a call that comes after the page is gone
    // does nothing.
    _listener = _settings.addListener([self] {
        if (self) self->rebuild();
    });
}

// The page uses the service here through a reference, so the service has to outlive the page.
ExportNCSettings::~ExportNCSettings() { _settings.removeListener(_listener); }

QString ExportNCSettings::title() const { return t().features.exportnc.title; }

QIcon ExportNCSettings::icon() const { return veltraui::glyphIcon(exportNCGlyph(), _ink(), 16); }

void ExportNCSettings::buildContent(QVBoxLayout *column) {
    QPointer<ExportNCSettings> self(this);
    auto *head = new QWidget();
    auto *headRow = new QHBoxLayout(head);
    headRow->setContentsMargins(0, 0, 0, 0);
    headRow->addWidget(buildTitle(title()), 1);
    auto *addButton = _iconButton(veltraui::glyph::add, QStringLiteral("addMachine"));
    connect(addButton, &QPushButton::clicked, this, [self] {
        if (self) veltraui::runDetached(self->add(), "export machine add");
    });
    headRow->addWidget(addButton);
    column->addWidget(head);
    column->addSpacing(15);
    for (const MachineConfig &machine : _settings.preferences().exportNC.machines) {
        auto *row = new QWidget();
        row->setObjectName(QStringLiteral("machineRow"));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(8, 4, 8, 4);
        auto *name = new QLabel(machine.name);
        // With QLabel's automatic format a machine name that looks like markup would be rendered
        // as rich text; this shows it as typed.
        name->setTextFormat(Qt::PlainText);
        line->addWidget(name, 1);
        auto *editButton = _iconButton(veltraui::glyph::edit, QStringLiteral("editMachine"));
        auto *deleteButton = _iconButton(veltraui::glyph::close, QStringLiteral("deleteMachine"));
        line->addWidget(editButton);
        line->addWidget(deleteButton);
        // A copy, because `machine` refers to an element of the list, and adding or deleting
        // machines can move or destroy that element before the click.
        const QString id = machine.id;
        connect(editButton, &QPushButton::clicked, this, [self, id] {
            if (self) veltraui::runDetached(self->edit(id), "export machine edit");
        });
        connect(deleteButton, &QPushButton::clicked, this, [self, id] {
            if (self) veltraui::runDetached(self->remove(id), "export machine delete");
        });
        column->addWidget(row);
    }
    column->addStretch(1);
}

QCoro::Task<void> ExportNCSettings::add() {
    QPointer<ExportNCSettings> self(this);
    // Taken before the first co_await: afterwards `this` may be dead, and reading `_settings`
    // would go through it.
    auto &settings = _settings;
    auto asked = _dialog(std::nullopt);
    std::optional<MachineConfig> made = co_await std::move(asked);
    if (!made) co_return;
    settings.preferences().exportNC.machines.push_back(std::move(*made));
    auto saving = settings.savePreferences();
    co_await std::move(saving);
    if (self) self->rebuild();
}

QCoro::Task<void> ExportNCSettings::edit(QString id) {
    QPointer<ExportNCSettings> self(this);
    auto &settings = _settings;
    auto &machines = settings.preferences().exportNC.machines;
    auto it = std::find_if(machines.begin(), machines.end(), [&](const MachineConfig &m) { return m.id == id; });
    // The row can be older than the list; an id that is gone opens no dialog.
    if (it == machines.end()) co_return;
    // The dialog edits a copy: a cancelled edit leaves the list as it was.
    auto asked = _dialog(it->clone());
    std::optional<MachineConfig> edited = co_await std::move(asked);
    if (edited) {
        // Found again: the list may have changed while the dialog was open,
        // and a machine deleted meanwhile is not brought back.
        auto &now = settings.preferences().exportNC.machines;
        auto at = std::find_if(now.begin(), now.end(), [&](const MachineConfig &m) { return m.id == id; });
        if (at != now.end()) {
            *at = std::move(*edited);
            auto saving = settings.savePreferences();
            co_await std::move(saving);
        }
    }
    if (self) self->rebuild();
}

QCoro::Task<void> ExportNCSettings::remove(QString id) {
    QPointer<ExportNCSettings> self(this);
    auto &settings = _settings;
    // An unknown id erases nothing, and the save and rebuild still follow.
    std::erase_if(settings.preferences().exportNC.machines, [&](const MachineConfig &m) { return m.id == id; });
    auto saving = settings.savePreferences();
    co_await std::move(saving);
    if (self) self->rebuild();
}

}  // namespace veltra_edit::exportnc
