/*
 * Shows the dialog that creates or edits one macro. showMacroDialog() opens a MacroDialog, whose
 * build() puts a MacroView over a MacroData. Colour, action list and action fields are written to
 * that record as they change; name and description follow only on Save, through confirmInto(). An
 * existing macro is edited in the very object passed in, so a caller that wants to drop changes on
 * Cancel must pass a copy. The action cards are discarded and rebuilt from the record whenever the
 * list changes, because their handlers hold positions in it.
 */
#include "veltra_edit/features/macro/macro_dialog.h"

#include "veltra_edit/core/files/file_manager.h"
#include "veltra_edit/features/macro/macro_runner.h"
#include "veltra_edit/i18n/strings.g.h"
#include "veltra_edit/service/settings/settings_service.h"
#include "gtools/hex_color.h"
#include "gtools/sync_config.h"
#include "veltraui/dialogs/dialogs.h"
#include "veltraui/icons/icons.h"
#include "veltraui/inputs/inputs.h"
#include "veltraui/theme/theme.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace veltra_edit::macro {

using gtools::HexColor;
using veltra_edit::i18n::t;

// The translated name for the user. macroActionTypeName() is the fixed one for files and object
// names; the two must not be swapped.
QString macroActionTypeTitle(MacroActionType type) {
    const auto &b = t().base.buttons;
    switch (type) {
    case MacroActionType::open: return b.open;
    case MacroActionType::exec: return b.exec;
    case MacroActionType::sync: return b.sync;
    case MacroActionType::compare: return b.compare;
    case MacroActionType::close: return b.close;
    }
    return {};
}

// The position in this list is the index in the colour box, and entries are matched as text
// against HexColor::toHex(), so they must keep exactly that form. The first, fully transparent one
// corresponds to the colour of a new macro.
const QStringList &macroColors() {
    static const QStringList colors{QStringLiteral("#00000000"), QStringLiteral("#fff7630c"), QStringLiteral("#ff0078d4"),
                                    QStringLiteral("#ff744da9"), QStringLiteral("#ff00b294"), QStringLiteral("#ffffeb3b")};
    return colors;
}

MacroDialogHooks MacroDialogHooks::defaults() {
    MacroDialogHooks h;
    // The lambda captures nothing, so the suspended coroutine does not depend on the lambda object
    // staying alive.
    h.pickFile = []() -> QCoro::Task<std::optional<QString>> {
        veltra_edit::OpenRequest request;
        request.allowMultiple = false;
        auto asked = veltra_edit::FileManager::instance().openRequest(request);
        const auto picked = co_await std::move(asked);
        // A dismissed file dialog and an empty selection both mean that nothing was picked.
        if (!picked || picked->isEmpty()) co_return std::nullopt;
        co_return picked->front();
    };
    h.syncConfigs = [] {
        std::vector<std::pair<QString, QString>> out;
        // If the settings cannot be read, the error ends here and the list stays short or empty;
        // the dialog still opens.
        try {
            const auto &sync = veltra_edit::settings::SettingsService::instance().preferences().sync;
            for (const auto &c : sync.syncConfigs) out.emplace_back(c.id, c.name);
        } catch (const std::exception &) {
        }
        return out;
    };
    return h;
}

namespace {

QPixmap swatch(const QString &hex) {
    QPixmap pm(100, 14);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = HexColor::fromHex(hex);
    p.setBrush(c);
    // A transparent fill would be invisible, so that swatch gets a dashed grey outline instead.
    p.setPen(c.alpha() == 0 ? QPen(QColor(128, 128, 128), 1, Qt::DashLine) : Qt::NoPen);
    // The half pixel offsets centre the one pixel outline on whole pixels and keep it inside the
    // 100 x 14 image.
    p.drawRoundedRect(QRectF(0.5, 0.5, 99, 13), 3, 3);
    return pm;
}

QPushButton *smallButton(const QString &text, const QString &objectName) {
    auto *b = new QPushButton(text);
    b->setObjectName(objectName);
    b->setFixedSize(30, 28);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

class MacroView : public QWidget {
public:
    MacroView(std::shared_ptr<MacroData> cfg, bool editing, MacroDialogHooks hooks, QPushButton *save)
        : _cfg(std::move(cfg)), _hooks(std::move(hooks)), _save(save) {
        const auto &tt = t();
        auto *col = new QVBoxLayout(this);
        col->setContentsMargins(0, 0, 0, 0);
        // Adds a row of label and edit, with the message line below it if there is one, and
        // returns the edit so that the caller can keep it.
        auto field = [&](const QString &label, const QString &value, const char *name, QLabel *message) {
            auto *row = new QHBoxLayout();
            row->addWidget(new QLabel(label), 1);
            auto *edit = new QLineEdit(value);
            edit->setObjectName(QString::fromLatin1(name));
            edit->setFixedWidth(250);
            row->addWidget(edit);
            col->addLayout(row);
            if (message) {
                message->setStyleSheet(QStringLiteral("color: #c42b1c;"));
                message->setAlignment(Qt::AlignRight);
                col->addWidget(message);
            }
            // The edit already has its text, so building the form does not trigger validate(),
            // which needs _name and _nameMessage to be set.
            connect(edit, &QLineEdit::textChanged, this, [this] { validate(); });
            return edit;
        };
        _nameMessage = new QLabel();
        _nameMessage->setObjectName(QStringLiteral("nameMessage"));
        _name = field(tt.base.labels.name, _cfg->name, "macroName", _nameMessage);
        _description = field(tt.base.labels.description, _cfg->description, "macroDescription", nullptr);

        auto *colorRow = new QHBoxLayout();
        colorRow->addWidget(new QLabel(tt.base.labels.color), 1);
        _color = new QComboBox();
        _color->setObjectName(QStringLiteral("macroColor"));
        _color->setFixedWidth(250);
        _color->setIconSize(QSize(100, 14));
        for (const QString &hex : macroColors()) _color->addItem(QIcon(swatch(hex)), QString(), hex);
        // A colour outside the palette gives index -1, which leaves the box without a selection.
        _color->setCurrentIndex(int(macroColors().indexOf(HexColor::toHex(_cfg->color))));
        // Connected after the initial selection, so opening the dialog never writes the colour:
        // one outside the palette survives until the user picks another.
        connect(_color, &QComboBox::currentIndexChanged, this, [this](int i) {
            _cfg->color = i < 0 ? QColor::fromRgba(0) : HexColor::fromHex(macroColors()[i]);
        });
        colorRow->addWidget(_color);
        col->addLayout(colorRow);

        auto *addRow = new QHBoxLayout();
        addRow->addStretch(1);
        auto *add = new QPushButton(tt.base.labels.action);
        add->setObjectName(QStringLiteral("addAction"));
        add->setIcon(veltraui::glyphIcon(veltraui::glyph::add, veltraui::theme().dark ? Qt::white : Qt::black, 16));
        // setMenu() does not take ownership, so the menu gets the button as its parent in order to
        // be deleted with it.
        auto *menu = new QMenu(add);
        for (MacroActionType type : {MacroActionType::open, MacroActionType::exec, MacroActionType::sync,
                                     MacroActionType::compare, MacroActionType::close}) {
            QAction *entry = menu->addAction(macroActionTypeTitle(type));
            // Built from the fixed type name, for example "add_open", so it stays the same in all
            // languages.
            entry->setObjectName(QStringLiteral("add_") + macroActionTypeName(type));
            connect(entry, &QAction::triggered, this, [this, type] {
                _cfg->actions.push_back(MacroAction::make(type));
                // Must come before the flag is set: _rebuildActions() clears _showLast, and in the
                // other order the new card would not be scrolled to.
                _rebuildActions();
                // The new card is the last one: it comes into view as soon as
                // the list has its new height.
                _showLast = true;
            });
        }
        add->setMenu(menu);
        addRow->addWidget(add);
        col->addLayout(addRow);

        auto *cards = new QWidget();
        _cards = new QVBoxLayout(cards);
        _cards->setContentsMargins(0, 0, 0, 0);
        auto *scroll = new QScrollArea();
        _scroll = scroll;
        scroll->setWidget(cards);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setMinimumHeight(300);
        // Drawn on the card like the kit's own scrolling dialog texts.
        scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
        scroll->viewport()->setAutoFillBackground(false);
        cards->setAutoFillBackground(false);
        col->addWidget(scroll, 1);
        // At the time of the click the scroll bar still has its old range, so scrolling waits for
        // this signal. The flag is not cleared here: further range changes also go to the end
        // until the next rebuild.
        connect(scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int max) {
            if (_showLast) _scroll->verticalScrollBar()->setValue(max);
        });
        _rebuildActions();
        // A new macro shows the name error at once but enables nothing until
        // a field changes; an edited one is checked as soon as it shows.
        _nameMessage->setText(_name->text().isEmpty() ? tt.features.macros.validation.nameRequired : QString());
        if (editing) validate();
    }

    bool valid() const { return _valid; }

    // The only place where name and description reach the record. The Save handler calls it after
    // checking valid() and before handing the record on.
    void confirmInto() {
        _cfg->name = _name->text();
        _cfg->description = _description->text();
    }

    // Only an empty name blocks saving; the text is not trimmed, so a single blank counts as a
    // name. Runs on changes to the description too, where it simply confirms the state of the
    // name.
    void validate() {
        const bool empty = _name->text().isEmpty();
        _nameMessage->setText(empty ? t().features.macros.validation.nameRequired : QString());
        _valid = !empty;
        _save->setEnabled(_valid);
    }

private:
    // Replaces all cards, not just the changed one, because each handler captured its index and
    // the up and down buttons depend on the number of actions.
    void _rebuildActions() {
        _showLast = false;
        while (QLayoutItem *item = _cards->takeAt(0)) {
            // The rebuild often runs inside a click on a button of one of these cards.
            // deleteLater() lets that signal finish before its sender is destroyed. The stretch at
            // the end is an item without a widget, hence the test.
            if (QWidget *w = item->widget()) w->deleteLater();
            // takeAt() hands the layout item to the caller, separately from the widget it held.
            delete item;
        }
        const size_t count = _cfg->actions.size();
        for (size_t i = 0; i < count; ++i) _cards->addWidget(_card(i, count));
        _cards->addStretch(1);
    }

    // Asks for a file without blocking, passes a picked path to store, and rebuilds the cards so
    // that the new path shows.
    void _browse(std::function<void(QString)> store) {
        QPointer<MacroView> self(this);
        auto pick = _hooks.pickFile;
        // Everything the coroutine needs comes in as a parameter and is copied into its frame.
        // Captures would live in the lambda object, which is gone once _browse() returns while the
        // file dialog is still open.
        auto task = [](QPointer<MacroView> self, std::function<QCoro::Task<std::optional<QString>>()> pick,
                       std::function<void(QString)> store) -> QCoro::Task<void> {
            auto asked = pick();
            const auto picked = co_await std::move(asked);
            // The macro dialog may have been closed in the meantime. The test comes before
            // store(), which writes into an action of the record this view was keeping alive.
            if (!self) co_return;
            if (picked) store(*picked);
            self->_rebuildActions();
        };
        veltraui::runDetached(task(self, pick, std::move(store)), "macro browse");
    }

    QWidget *_card(size_t index, size_t count) {
        const auto &tt = t();
        const auto &fields = tt.features.macros.fields;
        // Points to the action itself, not to its slot in the vector, so it stays valid when
        // actions are reordered.
        MacroAction *action = _cfg->actions[index].get();
        auto *card = new QFrame();
        card->setObjectName(QStringLiteral("actionCard"));
        card->setFrameShape(QFrame::StyledPanel);
        auto *col = new QVBoxLayout(card);
        auto *head = new QHBoxLayout();
        auto *title = new QLabel(macroActionTypeTitle(action->type()));
        title->setFont(veltraui::ThemeManager::uiFont(12, QFont::DemiBold));
        head->addWidget(title, 1);
        auto *up = smallButton(QStringLiteral("\u2191"), QStringLiteral("moveUp"));
        auto *down = smallButton(QStringLiteral("\u2193"), QStringLiteral("moveDown"));
        auto *remove = smallButton(QString(), QStringLiteral("removeAction"));
        remove->setIcon(veltraui::glyphIcon(veltraui::glyph::close, veltraui::theme().dark ? Qt::white : Qt::black, 14));
        // Disabling the buttons at the ends also protects _move(): for the first card index - 1
        // would wrap around, since size_t has no negative values.
        up->setEnabled(index > 0);
        down->setEnabled(index + 1 < count);
        connect(up, &QPushButton::clicked, this, [this, index] { _move(index, index - 1); });
        connect(down, &QPushButton::clicked, this, [this, index] { _move(index, index + 1); });
        connect(remove, &QPushButton::clicked, this, [this, index] {
            _cfg->actions.erase(_cfg->actions.begin() + std::ptrdiff_t(index));
            _rebuildActions();
        });
        head->addWidget(up);
        head->addWidget(down);
        head->addWidget(remove);
        col->addLayout(head);
        // This outer lambda runs at once and may capture by reference. The inner ones run on a
        // later click, so they hold the field pointer by value.
        auto browse = [&](const QString &label, QString *field) {
            col->addWidget(new veltraui::BrowseInput(*field, [this, field] {
                _browse([field](QString picked) { *field = std::move(picked); });
            }, label));
        };
        switch (action->type()) {
        case MacroActionType::open: browse(fields.filePath, &static_cast<MacroActionOpen *>(action)->path); break;
        case MacroActionType::exec: {
            auto *a = static_cast<MacroActionExec *>(action);
            browse(fields.executablePath, &a->path);
            veltraui::StringInput::Options o;
            o.title = fields.arguments;
            o.value = a->arguments;
            // The command as it will start, kept in step with the arguments.
            auto *command = new QLabel(tt.features.macros.messages.command(commandLine(*a)));
            command->setObjectName(QStringLiteral("execCommand"));
            // The command is shown as typed; with automatic detection, text that looks like markup
            // could be rendered as rich text.
            command->setTextFormat(Qt::PlainText);
            command->setWordWrap(true);
            command->setTextInteractionFlags(Qt::TextSelectableByMouse);
            // Input and label are separate children of the card and either may be destroyed first,
            // so the callback checks that the label still exists.
            QPointer<QLabel> shown(command);
            // Updates the action and the label directly. A rebuild here would replace the input
            // being typed in and lose its focus after each change.
            o.onChanged = [a, shown](QString text) {
                a->arguments = std::move(text);
                if (shown) shown->setText(t().features.macros.messages.command(commandLine(*a)));
            };
            col->addWidget(new veltraui::StringInput(std::move(o)));
            col->addWidget(new veltraui::BoolInput(fields.waitForExit, a->wait, [a](bool on) { a->wait = on; }));
            col->addWidget(command);
            break;
        }
        case MacroActionType::sync: {
            auto *a = static_cast<MacroActionSync *>(action);
            browse(fields.file, &a->file);
            // The hook may be unset; the selection is then built without any configurations.
            const auto configs = _hooks.syncConfigs ? _hooks.syncConfigs() : std::vector<std::pair<QString, QString>>{};
            std::vector<QString> ids;
            QHash<QString, QString> names;
            for (const auto &[id, name] : configs) {
                ids.push_back(id);
                names.insert(id, name);
            }
            // An id without a known name is labelled with the id itself, so a configuration
            // deleted since then can still be recognised. The name table is captured by copy
            // because the function that labels the entries outlives this call.
            col->addWidget(veltraui::makeSelectInput<QString>(
                [this, a](QString id) {
                    a->configID = std::move(id);
                    _rebuildActions();
                },
                a->configID, ids, fields.syncConfig,
                [names](const QString &id) { return names.value(id, id); }));
            break;
        }
        case MacroActionType::compare: {
            auto *a = static_cast<MacroActionCompare *>(action);
            browse(fields.leftFile, &a->leftFile);
            browse(fields.rightFile, &a->rightFile);
            break;
        }
        case MacroActionType::close: {
            auto *a = static_cast<MacroActionClose *>(action);
            auto *hint = new QLabel(tt.features.macros.hints.closeAllHint);
            hint->setEnabled(false);
            col->addWidget(new veltraui::BoolInput(tt.base.buttons.closeAll, a->closeAll, [a](bool on) { a->closeAll = on; }, hint));
            col->addWidget(new veltraui::BoolInput(fields.askForSave, a->askForSave, [a](bool on) { a->askForSave = on; }));
            break;
        }
        }
        return card;
    }

    // Takes the action out, closes the gap, then inserts it, so the target is its position in the
    // final list. From [A, B, C], _move(0, 1) leaves [B, C] and then gives [B, A, C]; _move(2, 1)
    // gives [A, C, B].
    void _move(size_t from, size_t to) {
        auto moved = std::move(_cfg->actions[from]);
        _cfg->actions.erase(_cfg->actions.begin() + std::ptrdiff_t(from));
        _cfg->actions.insert(_cfg->actions.begin() + std::ptrdiff_t(to), std::move(moved));
        _rebuildActions();
    }

    // Shared with the dialog's Save handler and, when an existing macro is edited, with the
    // caller. The cards point into its actions.
    std::shared_ptr<MacroData> _cfg;
    MacroDialogHooks _hooks;
    // Not created here: it belongs to the dialog's button row, and this view only switches it on
    // and off.
    QPushButton *_save;
    QLineEdit *_name;
    QLineEdit *_description;
    QLabel *_nameMessage;
    QComboBox *_color;
    QVBoxLayout *_cards;
    QScrollArea *_scroll;
    // Set after an action is added, cleared by the next rebuild, so moving or removing a card does
    // not scroll to the end.
    bool _showLast = false;
    // Stays false until validate() has run once with a name present.
    bool _valid = false;
};

// A null macro means a new one: build() then starts from an empty record and leaves Save disabled
// until the first valid change.
class MacroDialog : public veltraui::DialogWidget<std::shared_ptr<MacroData>> {
public:
    MacroDialog(std::shared_ptr<MacroData> macro, MacroDialogHooks hooks) : _macro(std::move(macro)), _hooks(std::move(hooks)) {}

    QWidget *build(Cancel cancel, Confirm confirm) override {
        const bool editing = bool(_macro);
        auto cfg = _macro ? _macro : std::make_shared<MacroData>();
        auto *cancelButton = veltraui::makeButton(t().base.buttons.cancel);
        auto *save = veltraui::makeButton(t().base.buttons.save, QStringLiteral("filled"));
        save->setObjectName(QStringLiteral("saveButton"));
        // Must come before the view is created, because for an existing macro with a name the
        // view's constructor enables the button.
        save->setEnabled(false);
        auto *view = new MacroView(cfg, editing, _hooks, save);
        QObject::connect(cancelButton, &QPushButton::clicked, cancelButton, cancel);
        QPointer<MacroView> guard(view);
        // Name and description are stored before confirm(), so the record the caller receives is
        // complete. The guard covers a view that is already gone.
        QObject::connect(save, &QPushButton::clicked, save, [guard, cfg, confirm] {
            if (!guard || !guard->valid()) return;
            guard->confirmInto();
            confirm(cfg);
        });
        return veltraui::makeContentDialog(t().features.macros.dialogTitle, view, {cancelButton, save}, 600);
    }

private:
    std::shared_ptr<MacroData> _macro;
    MacroDialogHooks _hooks;
};

}  // namespace

// Pass null to create a macro. Returns the edited object itself or the newly made one, and null
// when the dialog ends without a confirmation.
QCoro::Task<std::shared_ptr<MacroData>> showMacroDialog(std::shared_ptr<MacroData> macro, MacroDialogHooks hooks) {
    auto dialog = std::make_shared<MacroDialog>(std::move(macro), std::move(hooks));
    const veltraui::DialogOptions options{true, nullptr};
    auto shown = veltraui::showDialog<std::shared_ptr<MacroData>>(dialog, options);
    auto response = co_await std::move(shown);
    // Both parts are tested because a confirmation may come without data, as the type of the
    // response allows.
    if (!response.confirmed || !response.data) co_return std::shared_ptr<MacroData>();
    co_return *response.data;
}

}  // namespace veltra_edit::macro
