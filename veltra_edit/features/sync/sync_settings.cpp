/*
 * Builds the settings page that lists the stored synchronisation configurations and starts the
 * feature's operations on them. The page changes no data itself: buttons start coroutines of
 * SyncFeature, which edit the stored section and save it. A listener on the settings service
 * rebuilds the content, so rows are made afresh from the list rather than updated one by one. The
 * feature is held by reference and must outlive the page.
 */
#include "veltra_edit/features/sync/sync_settings.h"

#include "veltra_edit/core/app/app_info.h"
#include "veltra_edit/features/sync/sync_feature.h"
#include "veltra_edit/i18n/strings.g.h"
#include "veltra_edit/service/settings/settings_service.h"
#include "veltra_edit/ui/workbench/workbench_services.h"
#include "veltraui/icons/icons.h"
#include "veltraui/inputs/inputs.h"
#include "veltraui/theme/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace veltra_edit::sync {

using namespace gtools;

using veltra_edit::i18n::t;

namespace {

// Read at each use, so icons take the text colour of the theme in force when they are built.
QColor _ink() { return veltraui::theme().textPrimary; }

// Returned without a parent; the layout it is added to gives it one. The object name identifies
// the button, and buttons of the same kind in different rows share it.
QPushButton *_iconButton(char16_t glyph, const QString &name) {
    auto *b = new QPushButton;
    b->setObjectName(name);
    b->setIcon(veltraui::glyphIcon(glyph, _ink(), 16));
    b->setFixedSize(32, 32);
    return b;
}

}  // namespace

SyncSettings::SyncSettings(SyncFeature &feature, QWidget *parent) : SettingsPage(parent), _feature(feature) {
    setObjectName(QStringLiteral("syncSettings"));
    // Without a settings service the page still works but does not refresh itself.
    if (auto *s = veltra_edit::settingsServiceOrNull()) {
        // The listener is held by the service, outside the page, so it checks through a QPointer
        // that the page still exists.
        QPointer<SyncSettings> self(this);
        _listener = s->addListener([self] {
            if (self) self->rebuild();
        });
        _listening = true;
    }
}

SyncSettings::~SyncSettings() {
    // The listener handle means something only if one was registered, and the service may have
    // gone before the page, so both are checked.
    if (_listening)
        if (auto *s = veltra_edit::settingsServiceOrNull()) s->removeListener(_listener);
}

QString SyncSettings::title() const { return t().features.sync.settings.button; }

QIcon SyncSettings::icon() const { return veltraui::glyphIcon(0xE72C, _ink(), 16); }

void SyncSettings::buildContent(QVBoxLayout *column) {
    // A local pointer lets the lambdas capture the feature itself instead of the page.
    auto *feature = &_feature;
    auto *head = new QWidget;
    auto *headRow = new QHBoxLayout(head);
    headRow->setContentsMargins(0, 0, 0, 0);
    headRow->addWidget(buildTitle(t().features.sync.settings.title), 1);
    auto *add = _iconButton(0xE710, QStringLiteral("syncAddConfig"));
    connect(add, &QPushButton::clicked, this, [feature] { veltraui::runDetached(feature->addConfig(), "adding a configuration"); });
    headRow->addWidget(add);
    // The entries are made when the menu calls this function, so their labels and icons follow the
    // language and theme of that moment.
    auto *more = new veltraui::MoreMenu([feature](std::function<void()> close) {
        QList<QWidget *> entries;
        auto entry = [&](char16_t glyph, const QString &label, const QString &name, std::function<QCoro::Task<void>()> run) {
            auto *b = new QPushButton(veltraui::glyphIcon(glyph, _ink(), 16), label);
            b->setObjectName(name);
            b->setFlat(true);
            // close and run are captured by value because the click comes long after entry has
            // returned. The menu is closed first, so that it is not left open over the dialog the
            // operation shows.
            QObject::connect(b, &QPushButton::clicked, b, [close, run] {
                close();
                veltraui::runDetached(run(), "synchronisation configurations");
            });
            entries << b;
        };
        entry(0xE8E5, t().base.buttons.import, QStringLiteral("syncImport"), [feature] { return feature->importConfigs(); });
        entry(0xE74E, t().base.buttons.export_, QStringLiteral("syncExport"), [feature] { return feature->exportConfigs(); });
        entry(0xE8A5, t().features.sync.importGeneric, QStringLiteral("syncImportGeneric"),
              [feature] { return feature->importGenericConfigs(); });
        // The internal presets are offered in debug mode only.
        if (veltra_edit::App::kDebugMode())
            entry(0xE8A5, t().features.sync.importInternal, QStringLiteral("syncImportInternal"),
                  [feature] { return feature->importInternalConfigs(); });
        return entries;
    });
    more->setObjectName(QStringLiteral("syncMore"));
    headRow->addWidget(more);
    column->addWidget(head);
    for (const SyncConfig &config : feature->stored().syncConfigs) {
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("syncConfigRow"));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(8, 4, 8, 4);
        auto *name = new QLabel(config.name);
        // A label otherwise guesses the format, and a name such as "<b>A</b>", perhaps from an
        // imported file, would be rendered as markup instead of shown as typed.
        name->setTextFormat(Qt::PlainText);
        line->addWidget(name, 1);
        auto *edit = _iconButton(0xE70F, QStringLiteral("syncEditConfig"));
        auto *remove = _iconButton(0xE8BB, QStringLiteral("syncDeleteConfig"));
        // Copied for the click handlers: a reference into the list could dangle once
        // configurations are added or removed. The feature looks the id up again and copes with
        // one that no longer exists.
        const QString id = config.id;
        connect(edit, &QPushButton::clicked, this,
                [feature, id] { veltraui::runDetached(feature->editConfig(id), "editing a configuration"); });
        connect(remove, &QPushButton::clicked, this,
                [feature, id] { veltraui::runDetached(feature->deleteConfig(id), "deleting a configuration"); });
        line->addWidget(edit);
        line->addWidget(remove);
        column->addWidget(row);
    }
}

}  // namespace veltra_edit::sync
