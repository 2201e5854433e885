/*
 * Turns the stored machine list into rows of buttons and runs each click as a coroutine that
 * changes the list in the preferences, saves, then rebuilds the page. The configuration dialog is
 * reached through a replaceable hook, filled with the real dialog when the caller gives none. A
 * rebuild can also come from the settings listener, so the page may redraw or be destroyed while a
 * coroutine waits. For that reason the coroutines test a QPointer before touching the page again,
 * and the click handlers hold copies instead of references into the list.
 */
#include "veltra_edit/features/directcomm/settings/settings.h"

#include "veltra_edit/features/directcomm/dialogs/machine_config_dialog.h"
#include "veltra_edit/i18n/strings.g.h"
#include "veltra_edit/service/settings/settings_service.h"
#include "veltraui/icons/icons.h"
#include "veltraui/theme/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace veltra_edit::directcomm {

namespace {

constexpr char16_t kPageGlyph = 0xE724;
constexpr char16_t kDeleteGlyph = 0xE74D;

QColor ink() { return veltraui::theme().textPrimary; }

// A reference into the live preferences: a change through it shows in memory at once, but is
// stored only by the savePreferences call that follows.
DirectComm &section() { return settings::SettingsService::instance().preferences().directComm; }

// One configuration's row: a faint card (3 % of dark grey on light, of
// white on dark) with rounded corners.
class MachineRow : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = veltraui::theme().dark ? QColor(Qt::white) : QColor(0x32, 0x31, 0x30);
        fill.setAlphaF(0.03);
        // Without this the painter's default pen would draw an outline around the card.
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()), 4, 4);
    }
};

// The button has no parent yet; the layout it is added to hands it to the row's widget. The icon
// takes the text colour of the moment it is built.
QPushButton *iconButton(char16_t glyph, const QString &objectName) {
    auto *b = new QPushButton();
    b->setObjectName(objectName);
    b->setIcon(veltraui::glyphIcon(glyph, ink(), 16));
    b->setFixedSize(32, 32);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// The configuration is moved into the coroutine, but the service is held by reference, so it has
// to outlive the open dialog.
QCoro::Task<std::optional<MachineConfig>> askForMachine(std::optional<MachineConfig> config,
                                                        DirectCommService &service) {
    auto showing = showMachineConfigDialog(std::move(config), service);
    auto answer = co_await std::move(showing);
    if (!answer.confirmed || !answer.data) co_return std::nullopt;
    co_return std::move(answer.data);
}

}  // namespace

DirectCommSettings::DirectCommSettings(QWidget *parent) : DirectCommSettings(Hooks{}, parent) {}

DirectCommSettings::DirectCommSettings(Hooks hooks, QWidget *parent) : SettingsPage(parent), _hooks(std::move(hooks)) {
    // A given editDialog wins, and Hooks::service then has no effect. The default captures the
    // service pointer and not the page, so an open dialog does not depend on the page's lifetime.
    if (!_hooks.editDialog) {
        DirectCommService *service = _hooks.service ? _hooks.service : &DirectCommService::instance();
        _hooks.editDialog = [service](std::optional<MachineConfig> config) {
            return askForMachine(std::move(config), *service);
        };
    }
    QPointer<DirectCommSettings> self(this);
    _listener = settings::SettingsService::instance().addListener([self] {
        if (self) self->rebuild();
    });
}

// The settings service is shared and would otherwise keep a dead callback for each page that was
// closed.
DirectCommSettings::~DirectCommSettings() { settings::SettingsService::instance().removeListener(_listener); }

QString DirectCommSettings::title() const { return i18n::t().features.directcomm.settings.title; }

QIcon DirectCommSettings::icon() const { return veltraui::glyphIcon(kPageGlyph, ink(), 16); }

void DirectCommSettings::buildContent(QVBoxLayout *column) {
    auto *head = new QWidget();
    auto *headRow = new QHBoxLayout(head);
    headRow->setContentsMargins(0, 0, 0, 0);
    // The stretch of 1 gives the heading all spare width, which puts the add button at the right
    // edge.
    headRow->addWidget(buildTitle(title()), 1);
    auto *addButton = iconButton(veltraui::glyph::add, QStringLiteral("directCommAdd"));
    QPointer<DirectCommSettings> self(this);
    // A slot cannot await, so the task runs detached and the click returns while the dialog is
    // still open.
    connect(addButton, &QPushButton::clicked, this, [self] {
        if (self) veltraui::runDetached(self->add(), "serial machine add");
    });
    headRow->addWidget(addButton);
    column->addWidget(head);
    column->addSpacing(15);
    for (const MachineConfig &machine : section().machines) {
        auto *row = new MachineRow();
        row->setObjectName(QStringLiteral("directCommMachineRow"));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(10, 4, 4, 4);
        auto *name = new QLabel(machine.name);
        // The name is free text: left to auto-detection, "<b>Mill</b>" would be taken as rich text
        // and lose its tags.
        name->setTextFormat(Qt::PlainText);
        line->addWidget(name, 1);
        auto *editButton = iconButton(veltraui::glyph::edit, QStringLiteral("directCommEdit"));
        auto *deleteButton = iconButton(kDeleteGlyph, QStringLiteral("directCommDelete"));
        line->addWidget(editButton);
        line->addWidget(deleteButton);
        // The loop variable refers into the vector, which may grow or shrink before the click, so
        // the handler keeps its own copy.
        const MachineConfig copy = machine;
        connect(editButton, &QPushButton::clicked, this, [self, copy] {
            if (self) veltraui::runDetached(self->edit(copy), "serial machine edit");
        });
        // Deletion goes by id, not by position: once the first row is gone, a remembered index 1
        // would mean the machine after the intended one.
        const QString id = machine.id;
        connect(deleteButton, &QPushButton::clicked, this, [self, id] {
            if (self) veltraui::runDetached(self->remove(id), "serial machine delete");
        });
        column->addWidget(row);
    }
}

QCoro::Task<void> DirectCommSettings::add() {
    QPointer<DirectCommSettings> self(this);
    auto asking = _hooks.editDialog(std::nullopt);
    std::optional<MachineConfig> made = co_await std::move(asking);
    if (!made) co_return;
    // The list is looked up only after the dialog has answered, so the new machine goes to the end
    // of the list as it is now.
    section().machines.push_back(std::move(*made));
    auto saving = settings::SettingsService::instance().savePreferences();
    co_await std::move(saving);
    // Since the dialog closed only the settings were used, so a page destroyed meanwhile misses
    // the redraw but the machine is still stored.
    if (self) self->rebuild();
}

QCoro::Task<void> DirectCommSettings::edit(MachineConfig config) {
    QPointer<DirectCommSettings> self(this);
    // The search below uses the id the dialog was opened with, whatever id the answer carries.
    const QString id = config.id;
    auto asking = _hooks.editDialog(config.clone());
    std::optional<MachineConfig> edited = co_await std::move(asking);
    if (edited) {
        // In the place of the one edited, found again by its id: the list may
        // have changed while the dialog was open. One deleted meanwhile is
        // not brought back.
        auto &machines = section().machines;
        auto it = std::find_if(machines.begin(), machines.end(), [&](const MachineConfig &m) { return m.id == id; });
        if (it != machines.end()) {
            *it = std::move(*edited);
            auto saving = settings::SettingsService::instance().savePreferences();
            co_await std::move(saving);
        }
    }
    // Unlike add, this redraws after a cancelled dialog too, and after a machine that was no
    // longer found.
    if (self) self->rebuild();
}

QCoro::Task<void> DirectCommSettings::remove(QString id) {
    QPointer<DirectCommSettings> self(this);
    auto &machines = section().machines;
    // Every entry with this id goes, where edit replaces only the first. An unknown id removes
    // nothing, yet the save and the redraw still follow.
    std::erase_if(machines, [&](const MachineConfig &m) { return m.id == id; });
    auto saving = settings::SettingsService::instance().savePreferences();
    co_await std::move(saving);
    if (self) self->rebuild();
}

}  // namespace veltra_edit::directcomm
