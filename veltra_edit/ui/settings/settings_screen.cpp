/*
 * Builds the settings screen, its tab and the dialog that edits extension associations. A
 * control's handler writes into the shared preferences and starts a save; the settings service
 * then notifies its listeners, and the pages rebuild from the stored values. The screen around
 * them listens too, but replaces its whole frame only on a new locale or a feature change. The
 * association dialog differs: it edits a copy, and its result reaches the preferences after the
 * dialog is confirmed. Listeners capture raw object pointers, so each owner removes its own in its
 * destructor.
 */
#include "veltra_edit/ui/settings/settings_screen.h"

#include "veltra_edit/core/actions/run_action.h"
#include "veltra_edit/core/app/app_info.h"
#include "veltra_edit/core/files/file_manager.h"
#include "veltra_edit/features/feature/feature_manager.h"
#include "veltra_edit/i18n/strings.g.h"
#include "veltra_edit/service/settings/settings_service.h"
#include "veltra_edit/ui/settings/association_edit.h"
#include "veltra_edit/ui/assets/app_assets.h"
#include "veltra_edit/ui/workbench/home/whats_new.h"
#include "veltraui/about/about.h"
#include "veltraui/dialogs/dialog_route.h"
#include "veltraui/dialogs/dialogs.h"
#include "veltraui/icons/icons.h"
#include "veltraui/inputs/decimal_spin_box.h"
#include "veltraui/inputs/inputs.h"
#include "veltraui/theme/theme.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace veltra_edit {

namespace {

using settings::SettingsService;

// This is the live object, not a copy: a write through it stands at once, and the handlers follow
// it with a save so that the listeners hear of it.
settings::Preferences &_prefs() { return SettingsService::instance().preferences(); }
// Signal handlers cannot await, so the save is handed to runAction and the handler returns without
// its result.
void _save() { runAction(SettingsService::instance().savePreferences(), "save the settings"); }

QIcon _icon(char16_t glyph) { return veltraui::glyphIcon(glyph, QColor(0xFF707070), 16); }

// The index passed to onIndex is the row in items, so callers keep a value list in exactly the
// same order as their labels.
QComboBox *_combo(const QStringList &items, int selected, std::function<void(int)> onIndex) {
    auto *c = new QComboBox;
    c->addItems(items);
    c->setCurrentIndex(selected);  // -1: no selection
    // Sized to its longest item the box puts short texts ("System") against
    // the chevron; the kit's select inputs are at least this wide too.
    c->setMinimumWidth(160);
    // activated fires on a choice by the user, not on setCurrentIndex, so filling the box while a
    // page is built does not start a save.
    QObject::connect(c, &QComboBox::activated, c, [onIndex](int i) { onIndex(i); });
    return c;
}

veltraui::ToggleSwitch *_switch(bool on, std::function<void(bool)> onChanged, bool enabled = true) {
    auto *s = new veltraui::ToggleSwitch;
    // The state is set before the signal is connected. The other way round, building a page could
    // call onChanged, save, and so trigger another rebuild.
    s->setChecked(on);
    s->setEnabled(enabled);
    QObject::connect(s, &veltraui::ToggleSwitch::toggled, s, [onChanged](bool v) { onChanged(v); });
    return s;
}

QLabel *_hint(const QString &text) {
    auto *l = new QLabel(text);
    l->setWordWrap(true);
    return l;
}

// A settings box for a whole number. What was typed is stored when the
// editing ends (Enter, or the focus leaving), clamped into the range, and
// only when it differs from what is stored: every save rebuilds the page.
// A text that does not read ("12.5", "12,5", "1O") stays as typed with its
// error and stores nothing; the spin box would otherwise put its last value
// back, or drop the point and store 125.
class _WholeNumberBox : public veltraui::DecimalSpinBox {
public:
    // _stored starts as the value shown, so entering and leaving an untouched box saves nothing.
    _WholeNumberBox(int value, int min, int max, int largeStep, std::function<void(std::optional<int>)> changed)
        : _largeStep(largeStep), _stored(value), _changed(std::move(changed)) {
        setDecimals(0);
        setRange(min, max);
        setValue(value);
        setSingleStep(1);
    }

protected:
    void keyPressEvent(QKeyEvent *event) override {
        switch (event->key()) {
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            // The step changes the box but stores nothing yet; _commit picks the new number up
            // when the editing ends. Returning here keeps the base class from adding its own page
            // step.
            stepBy(event->key() == Qt::Key_PageUp ? _largeStep : -_largeStep);
            event->accept();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            _commit();  // before the spin box reads its text its own way
            break;
        default: break;
        }
        DecimalSpinBox::keyPressEvent(event);
    }
    void focusOutEvent(QFocusEvent *event) override {
        // Runs before the base class for the same reason as on Enter: the text must be judged as
        // typed, before the spin box corrects it.
        _commit();
        DecimalSpinBox::focusOutEvent(event);
    }

private:
    // Called on Enter and again when the focus leaves, so it must be harmless to repeat: the
    // second call finds the same number in _stored and returns.
    void _commit() {
        if (!readable()) return;
        std::optional<int> next;
        // When there is no number, next stays empty and the callback chooses a default. Otherwise
        // the number is clamped: with a range of 1 to 8, a typed 20 is stored as 8 and a typed 0
        // as 1.
        if (const auto typed = typedValue()) next = int(std::clamp(*typed, minimum(), maximum()));
        if (next == _stored) return;
        // Updated before the callback, because the save it starts can rebuild the page and move
        // the focus; a commit arriving then must already see the new value.
        _stored = next;
        _changed(next);
    }

    int _largeStep;
    // The last value handed to _changed, or the initial one; empty after a commit without a
    // number.
    std::optional<int> _stored;
    std::function<void(std::optional<int>)> _changed;
};

// The row of a whole-number setting: the box, and under the title why what
// was typed cannot be stored.
QWidget *_numberRow(const QString &title, int value, int min, int max, int largeStep,
                    std::function<void(std::optional<int>)> changed) {
    auto *box = new _WholeNumberBox(value, min, max, largeStep, std::move(changed));
    box->setFixedWidth(150);
    auto *problem = new QLabel;
    problem->setObjectName(QStringLiteral("numberProblem"));
    problem->setWordWrap(true);
    problem->setTextFormat(Qt::PlainText);
    // The row gives its hints the caption colour; this one is an error.
    problem->setStyleSheet(QStringLiteral("color: %1;").arg(veltraui::theme().dangerNormal.name()));
    problem->hide();
    // Follows the spin box's inner line edit, so the error appears and goes with each change of
    // the text, while storing waits for the end of the editing. The label is the connection's
    // context, which ends the connection when the label is destroyed.
    QObject::connect(box->findChild<QLineEdit *>(), &QLineEdit::textChanged, problem, [box, problem] {
        problem->setText(box->problem());
        problem->setVisible(!box->readable());
    });
    return veltraui::SettingsPage::buildInput(box, title, problem);
}

// A page that redraws after every save of the settings.
class ShellPage : public veltraui::SettingsPage {
public:
    ShellPage() {
        // The listener captures this, so the handle has to be kept and given back in the
        // destructor; a notification after that would otherwise reach a destroyed page.
        _listener = SettingsService::instance().addListener([this] { rebuild(); });
    }
    ~ShellPage() override { SettingsService::instance().removeListener(_listener); }

private:
    code_editor::ListenerHandle _listener = 0;
};

// The choices for language, theme, ribbon and working folder. Each combo box pairs a list of
// labels with a list of values, and the row number is what links the two.
class GeneralPage : public ShellPage {
public:
    QString title() const override { return i18n::t().settings.generale.button; }
    QIcon icon() const override { return _icon(0xE713); }

protected:
    void buildContent(QVBoxLayout *column) override {
        const auto &t = i18n::t().settings;
        auto &p = _prefs();
        using settings::Language;
        // Must stay in the order of the labels below: row 2 is English in both lists. Inserting a
        // language in one list alone would store the wrong one.
        const std::vector<Language> languages{Language::auto_, Language::french, Language::english, Language::german,
                                              Language::italian};
        const int lang = int(std::find(languages.begin(), languages.end(), p.language) - languages.begin());
        column->addWidget(buildInput(
            _combo({t.generale.language.automatic, t.generale.language.french, t.generale.language.english,
                    t.generale.language.german, t.generale.language.italian},
                   lang,
                   [languages](int i) {
                       // The handler runs long after buildContent has returned, so it has its own
                       // copy of the list and asks for the preferences again. A negative index
                       // falls back to the automatic language.
                       _prefs().language = i >= 0 ? languages[std::size_t(i)] : Language::auto_;
                       _save();
                   }),
            t.generale.language.languageSelection));
        column->addWidget(buildTitle(t.generale.theme.title));
        using settings::ThemeBrightness;
        // Same pairing as for the languages: light, dark, system, in the order of the three
        // labels.
        const std::vector<ThemeBrightness> modes{ThemeBrightness::light, ThemeBrightness::dark, ThemeBrightness::system};
        column->addWidget(buildInput(
            _combo({t.generale.theme.modeLight, t.generale.theme.modeDark, t.generale.theme.modeSystem},
                   int(std::find(modes.begin(), modes.end(), p.theme.brightness) - modes.begin()),
                   [modes](int i) {
                       _prefs().theme.brightness = i >= 0 ? modes[std::size_t(i)] : ThemeBrightness::light;
                       _save();
                   }),
            t.generale.theme.mode));
        using settings::RibbonMode;
        // The order again has to match the labels; row 0 is show, which is also the fallback for a
        // negative index.
        const std::vector<RibbonMode> ribbons{RibbonMode::show, RibbonMode::hover, RibbonMode::slide, RibbonMode::menu};
        column->addWidget(buildInput(
            _combo({t.ribbon.modes.show, t.ribbon.modes.hover, t.ribbon.modes.slide, t.ribbon.modes.menu},
                   int(std::find(ribbons.begin(), ribbons.end(), p.theme.ribbonMode) - ribbons.begin()),
                   [ribbons](int i) {
                       _prefs().theme.ribbonMode = i >= 0 ? ribbons[std::size_t(i)] : RibbonMode::show;
                       _save();
                   }),
            t.ribbon.modeLabel));
        column->addWidget(buildInput(_switch(p.theme.enableFastAccess,
                                             [](bool v) {
                                                 _prefs().theme.enableFastAccess = v;
                                                 _save();
                                             }),
                                     t.ribbon.enableFastAccessLabel));
        column->addWidget(buildTitle(t.generale.workingDir.title));
        auto *buttons = new QWidget;
        auto *row = new QHBoxLayout(buttons);
        row->setContentsMargins(0, 0, 0, 0);
        auto *clear = new QToolButton;
        clear->setIcon(_icon(0xE894));
        QObject::connect(clear, &QToolButton::clicked, clear, [] {
            // An empty working folder means automatic: after the save, the hint beside the buttons
            // shows that text in place of a path.
            _prefs().workingDir.reset();
            _save();
        });
        auto *browse = veltraui::makeButton(i18n::t().base.buttons.browse);
        QObject::connect(browse, &QPushButton::clicked, browse, [] { runAction(_browse(), "choose the working folder"); });
        row->addWidget(clear);
        row->addWidget(browse);
        column->addWidget(buildInput(buttons, t.generale.workingDir.input,
                                     _hint(p.workingDir.value_or(t.generale.workingDir.automatic))));
    }

private:
    // Static, so it does not depend on the page, which may be rebuilt or destroyed while the
    // folder picker is open.
    static QCoro::Task<void> _browse() {
        auto picked = FileManager::instance().pickFolder();
        const auto folder = co_await std::move(picked);
        // No folder was picked: the stored one stays and nothing is saved.
        if (!folder) co_return;
        _prefs().workingDir = *folder;
        // Awaited here instead of going through _save, so that the save belongs to the same action
        // as the choice of the folder.
        auto saved = SettingsService::instance().savePreferences();
        co_await std::move(saved);
    }
};

class EditorPage : public ShellPage {
public:
    QString title() const override { return i18n::t().settings.editor.button; }
    QIcon icon() const override { return _icon(0xE70F); }

protected:
    void buildContent(QVBoxLayout *column) override {
        const auto &t = i18n::t().settings.editor;
        auto &e = _prefs().editor;
        // The value shown, the limits and the default all come from settings::Editor. The 5 is the
        // Page Up and Page Down step: from size 12, Page Up gives 17 if the maximum allows it.
        column->addWidget(_numberRow(t.textSize, e.fontSize(), settings::Editor::minFontSize,
                                     settings::Editor::maxFontSize, 5, [](std::optional<int> v) {
                                         // An emptied box arrives without a value and stores the
                                         // default size, which the rebuilt page then shows.
                                         _prefs().editor.setFontSize(v.value_or(settings::Editor::defaultFontSize));
                                         _save();
                                     }));
        column->addWidget(_numberRow(t.tabSize, e.tabSize(), settings::Editor::minTabSize, settings::Editor::maxTabSize,
                                     1, [](std::optional<int> v) {
                                         _prefs().editor.setTabSize(v.value_or(settings::Editor::defaultTabSize));
                                         _save();
                                     }));
        // Adds one switch row for a bool member of the editor settings. The outer lambda captures
        // by reference because it is called during this build alone; the inner one outlives the
        // build, so it captures nothing but the member pointer, by value.
        auto flag = [&](bool settings::Editor::*member, const QString &label, bool enabled = true, QWidget *hint = nullptr) {
            column->addWidget(buildInput(_switch(e.*member,
                                                 [member](bool v) {
                                                     _prefs().editor.*member = v;
                                                     _save();
                                                 },
                                                 enabled),
                                         label, hint));
        };
        flag(&settings::Editor::enableZoom, t.zoomCtrlWheel);
        // Can be switched while zooming is enabled. Toggling the zoom switch above saves, and the
        // rebuild that follows evaluates this condition afresh, so the two rows need no connection
        // between them.
        flag(&settings::Editor::invertZoom, t.invertZoom, e.enableZoom);
        flag(&settings::Editor::showLigature, t.ligature);
        flag(&settings::Editor::showLineNumber, t.lineNumbers);
        flag(&settings::Editor::showTabArrow, t.showTabArrow);
        flag(&settings::Editor::fullLineSelection, t.selectAllLine);
        flag(&settings::Editor::alwaysShowScrollbar, t.alwaysShowScrollbar);
        flag(&settings::Editor::syncHorizontalScroll, t.syncHorizontalScrollbar);
        flag(&settings::Editor::denySearchLoop, t.preventSearchLoop);
        flag(&settings::Editor::enableSelectionDragging, t.enableSelectionDragging);
        using code_editor::EOL;
        // In the order of the three labels below, since the chosen row indexes this list.
        const std::vector<EOL> eols{EOL::crlf, EOL::lf, EOL::cr};
        int selected = -1;  // the Unknown line end has no entry
        for (std::size_t i = 0; i < eols.size(); ++i)
            if (eols[i] == e.eol) selected = int(i);
        column->addWidget(buildInput(_combo({QStringLiteral("CRLF (Windows)"), QStringLiteral("LF (Unix)"), QStringLiteral("CR (Mac)")},
                                            selected,
                                            [eols](int i) {
                                                _prefs().editor.eol = i >= 0 ? eols[std::size_t(i)] : EOL::crlf;
                                                _save();
                                            }),
                                     t.defaultEOL));
        flag(&settings::Editor::favUtf8, t.favUtf8, true, _hint(t.favUtf8Hint));
        flag(&settings::Editor::forceReadableMode, t.forceReadableMode, true, _hint(t.forceReadableModeHint));
    }

};

class HighlighterPage : public ShellPage {
public:
    QString title() const override { return i18n::t().settings.syntax.title; }
    QIcon icon() const override { return _icon(0xE790); }

protected:
    void buildContent(QVBoxLayout *column) override {
        const auto &t = i18n::t();
        auto &h = _prefs().highlight;
        // none is not filtered out here, unlike in AssociationEdit. Labels and values come from
        // the same list, so row i is types[i].
        const auto types = FileType::values();
        QStringList labels;
        // Stays -1, no selection, if the stored type is not among the values.
        int selected = -1;
        for (std::size_t i = 0; i < types.size(); ++i) {
            labels << types[i].label();
            if (types[i] == h.defaultFileType) selected = int(i);
        }
        column->addWidget(buildInput(_combo(labels, selected,
                                            [types](int i) {
                                                _prefs().highlight.defaultFileType =
                                                    i >= 0 ? types[std::size_t(i)] : FileType::gcode;
                                                _save();
                                            }),
                                     t.settings.syntax.defaultColoringLabel));
        auto *buttons = new QWidget;
        auto *row = new QHBoxLayout(buttons);
        row->setContentsMargins(0, 0, 0, 0);
        auto *reset = new QToolButton;
        reset->setIcon(_icon(0xE777));
        QObject::connect(reset, &QToolButton::clicked, reset, [] { runAction(_reset(), "reset the associations"); });
        auto *edit = veltraui::makeButton(t.settings.buttons.edit);
        QObject::connect(edit, &QPushButton::clicked, edit, [] { runAction(_edit(), "edit the associations"); });
        row->addWidget(reset);
        row->addWidget(edit);
        auto *hint = new QWidget;
        auto *lines = new QVBoxLayout(hint);
        lines->setContentsMargins(0, 0, 0, 0);
        // Shows the stored association read-only, one line per type. A type with ".nc" and ".cnc"
        // reads "[.nc] [.cnc]" after its label; a type without extensions gets no line.
        for (const auto &[type, extensions] : h.association) {
            if (extensions.empty()) continue;
            auto *line = new QWidget;
            auto *l = new QHBoxLayout(line);
            l->setContentsMargins(0, 0, 0, 0);
            auto *label = new QLabel(type.label());
            label->setMinimumWidth(80);
            l->addWidget(label);
            for (const QString &e : extensions) l->addWidget(new QLabel(QStringLiteral("[") + e + QLatin1Char(']')));
            // Takes up the spare width, so the extensions stay next to their label.
            l->addStretch();
            lines->addWidget(line);
        }
        column->addWidget(buildInput(buttons, t.settings.syntax.associationLabel, hint));
    }

private:
    static QCoro::Task<void> _reset() {
        auto asked = veltraui::showConfirmDialog(i18n::t().settings.dialogs.resetSyntaxAssociationsConfirm);
        const bool confirmed = co_await std::move(asked);
        // Without a yes, the association stays as it is and no save is started.
        if (!confirmed) co_return;
        // Replaces the association of all types at once, including extensions the user had added.
        _prefs().highlight.association = defaultAssociation();
        auto saved = SettingsService::instance().savePreferences();
        co_await std::move(saved);
    }
    static QCoro::Task<void> _edit() {
        // The dialog receives its own copy, so the preferences keep their old association while it
        // is open.
        auto shown = showEditHighlightAssociation(_prefs().highlight.association);
        const auto answer = co_await std::move(shown);
        // An empty answer means cancelled or dismissed. An answer whose lists are all empty is
        // still an answer and is stored.
        if (!answer) co_return;
        _prefs().highlight.association = *answer;
        auto saved = SettingsService::instance().savePreferences();
        co_await std::move(saved);
    }
};

// Development builds: one switch per registered feature.
class FeaturesPage : public veltraui::SettingsPage {
public:
    FeaturesPage() {
        // Listens to the feature states, not to the settings: the switches below go through the
        // FeatureManager and do not call _save.
        _listener = FeatureManager::instance().addStateListener([this] { rebuild(); });
    }
    ~FeaturesPage() override { FeatureManager::instance().removeStateListener(_listener); }
    QString title() const override { return QStringLiteral("Features"); }
    QIcon icon() const override { return _icon(0xE74C); }

protected:
    void buildContent(QVBoxLayout *column) override {
        auto &fm = FeatureManager::instance();
        for (Feature *f : fm.all())
            column->addWidget(buildInput(_switch(fm.isEnabled(f),
                                                 [f](bool on) {
                                                     if (on) FeatureManager::instance().enable(f);
                                                     else FeatureManager::instance().disable(f);
                                                 }),
                                         f->name()));
    }

private:
    FeatureNotifier::Handle _listener = 0;
};

// The whole screen; rebuilt when the language or the feature states change.
class SettingsScreen : public QWidget {
public:
    SettingsScreen() {
        _layout = new QVBoxLayout(this);
        _layout->setContentsMargins(0, 0, 0, 0);
        // Remembered so that the listener below can tell a language change from any other save.
        _language = i18n::LocaleSettings::instance().currentLocale();
        // Runs on each notification of the settings service, most of which need no new frame
        // because the shell's pages redraw themselves. It relies on the current locale having been
        // updated before this listener is called; otherwise the comparison would find no change.
        _settingsListener = SettingsService::instance().addListener([this] {
            const auto now = i18n::LocaleSettings::instance().currentLocale();
            if (now == _language) return;
            _language = now;
            _rebuildLater();
        });
        _featureListener = FeatureManager::instance().addStateListener([this] { _rebuildLater(); });
        _build();
    }
    ~SettingsScreen() override {
        SettingsService::instance().removeListener(_settingsListener);
        FeatureManager::instance().removeStateListener(_featureListener);
    }

private:
    // Not inside the notification: the control that caused it is still on
    // the stack.
    void _rebuildLater() {
        // The queued call belongs to this screen, so Qt drops it if the screen is destroyed first.
        // Two notifications in a row queue two builds, the second replacing the frame of the
        // first.
        QMetaObject::invokeMethod(this, [this] { _build(); }, Qt::QueuedConnection);
    }
    void _build() {
        // The position is carried over, not the page itself: if a feature adds or removes a page
        // before it, the same index can select another page. The first build starts at 0.
        const int selected = _frame ? _frame->selectedIndex() : 0;
        // deleteLater lets the old frame finish any event it is still handling; it is destroyed
        // once control is back in the event loop.
        if (_frame) _frame->deleteLater();
        // This order is the order handed to the frame: the shell's pages, the Features page in
        // development builds, then the pages of the features. The About page is passed in a
        // separate list.
        std::vector<veltraui::SettingsPage *> pages{new GeneralPage, new EditorPage, new HighlighterPage};
        if (App::isDev()) pages.push_back(new FeaturesPage);
        for (auto *p : FeatureManager::instance().settingsPages()) pages.push_back(p);
        // Has to come before the logo is loaded from its resource path, since QPixmap gives a null
        // image without an exception when the path cannot be found.
        ensureAppAssets();
        auto *about = new veltraui::AboutSettingsPage(
            QStringLiteral("Veltra Edit"), App::version(), QPixmap(QStringLiteral(":/assets/logo/veltraedit_low.png")),
            [] { runAction(openChangelog(), "open the change log"); }, veltraui::builtInDependencies());
        _frame = new veltraui::Settings(pages, {about});
        _layout->addWidget(_frame);
        // The new frame can be shorter. If index 4 was selected and 4 entries remain, no selection
        // is made and the frame keeps its own starting page.
        if (selected < _frame->entryCount()) _frame->select(selected);
    }

    QVBoxLayout *_layout;
    // A QPointer, so it turns null when Qt deletes the frame and the first build can test it as
    // well.
    QPointer<veltraui::Settings> _frame;
    i18n::AppLocale _language;
    code_editor::ListenerHandle _settingsListener = 0;
    FeatureNotifier::Handle _featureListener = 0;
};

veltraui::WidgetTab<>::Options _tabOptions() {
    veltraui::WidgetTab<>::Options o;
    o.icon = _icon(0xE713);
    return o;
}

// The association dialog.
class AssociationDialog : public veltraui::DialogWidget<ExtensionAssociation> {
public:
    explicit AssociationDialog(ExtensionAssociation current) : _edit(std::make_shared<AssociationEdit>(current)) {}

    QWidget *build(Cancel cancel, Confirm confirm) override {
        const auto &t = i18n::t();
        auto *scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        scroll->setMinimumHeight(360);
        auto *body = new QWidget;
        // The layout is kept because _fill empties and refills it while the scroll area and its
        // body stay in place.
        _cards = new QVBoxLayout(body);
        scroll->setWidget(body);
        _fill();
        auto *cancelButton = veltraui::makeButton(t.base.buttons.cancel);
        auto *saveButton = veltraui::makeButton(t.base.buttons.save, QStringLiteral("filled"));
        // The Save handler shares ownership of the working copy and so does not need this dialog
        // object. It reads the entries at the click, with the additions and removals made up to
        // then.
        auto edit = _edit;
        QObject::connect(cancelButton, &QPushButton::clicked, cancelButton, [cancel] { cancel(); });
        QObject::connect(saveButton, &QPushButton::clicked, saveButton, [confirm, edit] { confirm(edit->entries()); });
        return veltraui::makeContentDialog(t.settings.dialogs.fileAssocTitle, scroll, {cancelButton, saveButton}, 600);
    }

private:
    // Redraws all cards from the working copy. It is called once from build and then after each
    // successful addition or each click on an extension.
    void _fill() {
        while (QLayoutItem *item = _cards->takeAt(0)) {
            // takeAt hands over the layout item but does not delete the widget in it, so both are
            // disposed of. The closing stretch is an item without a widget, hence the test.
            if (item->widget()) item->widget()->deleteLater();
            delete item;
        }
        const auto &entries = _edit->entries();
        for (int i = 0; i < int(entries.size()); ++i) {
            auto *card = new QWidget;
            auto *column = new QVBoxLayout(card);
            column->addWidget(new QLabel(entries[std::size_t(i)].first.label()));
            auto *badges = new QHBoxLayout;
            for (const QString &e : entries[std::size_t(i)].second) {
                auto *remove = new QPushButton(e + QStringLiteral("  ✕"));
                // Both captures are copies. The index stays right across refills because the edit
                // changes the extensions inside an entry, not the number or order of the entries.
                QObject::connect(remove, &QPushButton::clicked, remove, [this, i, e] {
                    _edit->remove(i, e);
                    // The clicked button is one of the widgets _fill discards, so the refill waits
                    // until this handler has returned. The call is tied to the body widget and is
                    // dropped if that is destroyed first.
                    QMetaObject::invokeMethod(_cards->parentWidget(), [this] { _fill(); }, Qt::QueuedConnection);
                });
                badges->addWidget(remove);
            }
            badges->addStretch();
            column->addLayout(badges);
            auto *input = new QHBoxLayout;
            auto *field = new QLineEdit;
            // Enter here adds the typed extension; it does not save the dialog.
            field->setProperty("veltraKeepsEnter", true);
            auto *add = new QToolButton;
            add->setText(QStringLiteral("+"));
            // An empty field is not valid, and textChanged does not fire for the initial text, so
            // the button starts disabled.
            add->setEnabled(false);
            QObject::connect(field, &QLineEdit::textChanged, add, [this, i, add](const QString &text) {
                // Checked on each change: "." leaves the button disabled, ".n" enables it unless
                // the entry already has it.
                add->setEnabled(_edit->isValid(i, text));
            });
            auto commit = [this, i, field] {
                // Enter reaches this even while the button is disabled, so the result of add
                // decides. On a refused text the cards are not rebuilt and the text stays in the
                // field for correction.
                if (!_edit->add(i, field->text())) return;
                QMetaObject::invokeMethod(_cards->parentWidget(), [this] { _fill(); }, Qt::QueuedConnection);
            };
            QObject::connect(add, &QToolButton::clicked, add, commit);
            QObject::connect(field, &QLineEdit::returnPressed, field, commit);
            input->addWidget(field, 1);
            input->addWidget(add);
            column->addLayout(input);
            _cards->addWidget(card);
        }
        // Keeps the cards together at the top when the area is taller than they are.
        _cards->addStretch();
    }

    std::shared_ptr<AssociationEdit> _edit;
    // Set by build before its first _fill; the queued refills also depend on it.
    QVBoxLayout *_cards = nullptr;
};

}  // namespace

SettingsTab::SettingsTab()
    : veltraui::WidgetTab<>(new SettingsScreen, QStringLiteral("tab-settings"), i18n::t().settings.title, _tabOptions()) {
    // The constructor sets the title in the current language; this refreshes it on later settings
    // notifications, whether or not the language was what changed.
    _listener = SettingsService::instance().addListener([this] { setTitle(i18n::t().settings.title); });
}

SettingsTab::~SettingsTab() { SettingsService::instance().removeListener(_listener); }

// A null tab gives false, as dynamic_cast of a null pointer is null.
bool isSettingsTab(veltraui::ATab *tab) { return dynamic_cast<SettingsTab *>(tab) != nullptr; }

QCoro::Task<std::optional<ExtensionAssociation>> showEditHighlightAssociation(ExtensionAssociation current) {
    // The coroutine holds the dialog object until the answer is in, which its button and field
    // handlers need because they capture this.
    auto dialog = std::make_shared<AssociationDialog>(std::move(current));
    veltraui::DialogOptions options;
    // A click outside closes the dialog like Cancel, discarding the working copy.
    options.dismissible = true;
    auto shown = veltraui::showDialog<ExtensionAssociation>(dialog, options);
    const auto response = co_await std::move(shown);
    // Both are required: a confirmation without data counts as no answer, so callers have a single
    // empty case to handle.
    if (!response.confirmed || !response.data) co_return std::nullopt;
    co_return *response.data;
}

QCoro::Task<void> openChangelog() {
    WidgetTabOptions options;
    // The icon takes the theme's text colour at the moment of opening.
    options.icon = veltraui::glyphIcon(0xE310, veltraui::theme().textPrimary, 16);
    auto opened = FileManager::instance().openWidget(new WhatsNew, QStringLiteral("tab-changelog"),
                                                     QStringLiteral("Changelog"), options);
    co_await std::move(opened);
}

}  // namespace veltra_edit
