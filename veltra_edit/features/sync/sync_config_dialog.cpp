/*
 * Edits one synchronisation configuration through a model and a dialog drawn from it. A field's
 * signal calls a setter of the model, which changes its copy and calls onChanged; that callback
 * redraws the error texts and rebuilds the rule cards when the list of rule modes differs from the
 * one last drawn. Typed texts stay beside the configuration until save() has checked them all and
 * copies them in. showSyncConfigDialog joins the two, waits for the answer and then clears the
 * callback, which would otherwise keep the model alive.
 */
#include "veltra_edit/features/sync/sync_config_dialog.h"

#include "gtools/sync_config_check.h"
#include "veltraui/dialogs/dialog_route.h"
#include "veltra_edit/i18n/strings.g.h"
#include "veltraui/dialogs/dialogs.h"
#include "veltraui/icons/icons.h"
#include "veltraui/theme/theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace veltra_edit::sync {

using namespace gtools;

using gtools::SplitMode;
using veltra_edit::i18n::t;

// Moving the value out leaves the optional engaged, so has_value() still tells whether a
// configuration was passed. A new one therefore starts with saving disabled until setName() runs
// the validation.
SyncConfigDialogModel::SyncConfigDialogModel(std::optional<SyncConfig> config, const std::vector<SyncConfig> *stored)
    : _config(config ? std::move(*config) : SyncConfig::empty()), _stored(stored), _canSave(config.has_value()) {
    _name = _config.name;
    _splitValue = _config.splitValue;
    // _values runs parallel to _config.points: entry i is the text of rule i. add() and remove()
    // must change both together.
    for (const SyncConfigPoint &p : _config.points) _values.push_back(p.syncValue);
}

// The one setter that validates, because canSave depends on the name alone.
void SyncConfigDialogModel::setName(QString name) {
    _name = std::move(name);
    validate();
}

// Leaves canSave as it is; a refused text shows its error through onChanged and stops save().
void SyncConfigDialogModel::setSplitValue(QString value) {
    _splitValue = std::move(value);
    _notify();
}

void SyncConfigDialogModel::setValue(int rule, QString value) {
    if (!_ruleIndex(rule)) return;
    _values[size_t(rule)] = std::move(value);
    _notify();
}

// The new rule starts with an empty text, so save() refuses until it is filled in or removed.
void SyncConfigDialogModel::add() {
    _config.points.push_back(SyncConfigPoint{});
    _values.emplace_back();
    _notify();
}

// Later rules move down by one: with rules 0, 1 and 2, removing 1 turns the old rule 2 into rule
// 1. An index kept from before the call is stale.
void SyncConfigDialogModel::remove(int rule) {
    if (!_ruleIndex(rule)) return;
    _config.points.erase(_config.points.begin() + rule);
    _values.erase(_values.begin() + rule);
    _notify();
}

// None, such as a colour name that does not parse, leaves the colour unchanged.
void SyncConfigDialogModel::colorChange(int rule, std::optional<SyncConfigPointColor> color) {
    if (!color || !_ruleIndex(rule)) return;
    _config.points[size_t(rule)].color = *color;
    _notify();
}

void SyncConfigDialogModel::setAdditional(int rule, std::optional<bool> additional) {
    if (!additional || !_ruleIndex(rule)) return;
    _config.points[size_t(rule)].additional = *additional;
    _notify();
}

void SyncConfigDialogModel::syncModeChange(int rule, std::optional<QString> mode) {
    if (!mode || !_ruleIndex(rule)) return;
    _config.points[size_t(rule)].syncMode = *mode;
    _notify();
}

// The split text is kept, so going from the regex mode to another and back shows the expression
// again.
void SyncConfigDialogModel::splitModeChange(std::optional<QString> mode) {
    _config.splitMode = mode.value_or(SplitMode::fanucCode);
    _notify();
}

// Names are compared without regard to case, and the configuration's own stored entry is skipped
// by its id. With "Lathe" stored, another configuration may not be called "LATHE", while the
// stored one can keep its name or change its case. Without a stored list only the form of the name
// is checked.
bool SyncConfigDialogModel::validName() const {
    if (_name.isEmpty() || _name.startsWith(u'@')) return false;
    if (!_stored) return true;
    const QString lower = _name.toLower();
    return std::none_of(_stored->begin(), _stored->end(), [&](const SyncConfig &c) {
        return c.name.toLower() == lower && c.id != _config.id;
    });
}

std::optional<QString> SyncConfigDialogModel::nameError() const {
    const auto &s = t().features.sync;
    // Tested first because validName() refuses an empty name too, and the user would get the less
    // exact message.
    if (_name.isEmpty()) return s.validationNameEmpty;
    if (!validName()) return s.validationNameNotValid;
    return std::nullopt;
}

std::optional<QString> SyncConfigDialogModel::splitPatternError() const {
    if (_config.splitMode != SplitMode::regexCode) return std::nullopt;
    // The check runs on a probe holding the text as typed; _config.splitValue keeps the old text
    // until save().
    SyncConfig probe;
    probe.splitMode = _config.splitMode;
    probe.splitValue = _splitValue;
    return syncConfigPatternError(probe);
}

std::optional<QString> SyncConfigDialogModel::rulePatternError(int rule) const {
    if (!_ruleIndex(rule)) return std::nullopt;
    // A copy of the rule, for its mode, with the typed text put in place of the stored one.
    SyncConfigPoint probe = _config.points[size_t(rule)];
    probe.syncValue = _values[size_t(rule)];
    return syncPointPatternError(probe);
}

void SyncConfigDialogModel::validate() {
    // Covers the name only. Empty rule texts and bad patterns are left to save(), so an enabled
    // Save button can still be refused.
    _canSave = !nameError().has_value();
    _notify();
}

// Every check comes before the first write, so a refusal leaves _config as it was. The caller gets
// a copy.
std::optional<SyncConfig> SyncConfigDialogModel::save() {
    if (!validName()) return std::nullopt;
    if (std::any_of(_values.begin(), _values.end(), [](const QString &v) { return v.isEmpty(); })) return std::nullopt;
    // Only the value mode demands a text here; in the regex mode the engine judges the expression,
    // and in the other modes the text is stored without a check.
    if (_config.splitMode == SplitMode::valueCode && _splitValue.isEmpty()) return std::nullopt;
    if (splitPatternError()) return std::nullopt;
    for (int i = 0; i < int(_values.size()); ++i)
        if (rulePatternError(i)) return std::nullopt;
    _config.name = _name;
    _config.splitValue = _splitValue;
    // The index is valid for both vectors because they grow and shrink together.
    for (size_t i = 0; i < _values.size(); ++i) _config.points[i].syncValue = _values[i];
    return _config;
}

// ---- dialog ----------------------------------------------------------------

namespace {

QColor _ink() { return veltraui::theme().textPrimary; }

QPixmap _swatch(const SyncConfigPointColor &color) {
    QPixmap pm(100, 14);
    // A new pixmap has undefined content; it is cleared first so that a colour with alpha blends
    // over nothing.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.fillRect(pm.rect(), QColor::fromRgba(color.withAlpha()));
    return pm;
}

QLabel *_error() {
    auto *label = new QLabel;
    label->setWordWrap(true);
    // Plain text keeps a "<" or "&" in a message from being read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QStringLiteral("color: #d13438;"));
    return label;
}

// A click inside the card must not reach the barrier that dismisses it.
class _PressSink : public QWidget {
protected:
    // An ignored press would go on to the parent widget; accepting it ends its way here.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
};

class SyncConfigDialog : public veltraui::DialogWidget<SyncConfig> {
public:
    explicit SyncConfigDialog(std::shared_ptr<SyncConfigDialogModel> model) : _model(std::move(model)) {}

    QWidget *build(Cancel cancel, Confirm confirm) override {
        const auto &s = t().features.sync;
        const auto &d = s.settings.dialog;
        // The lambdas below copy this shared pointer, so the model lives as long as any of them.
        auto model = _model;
        auto *body = new _PressSink;
        body->setMinimumWidth(400);
        auto *col = new QVBoxLayout(body);
        col->setContentsMargins(0, 0, 0, 0);

        col->addWidget(new QLabel(t().base.labels.name));
        auto *name = new QLineEdit(model->name());
        name->setObjectName(QStringLiteral("syncConfigName"));
        col->addWidget(name);
        auto *nameError = _error();
        nameError->setObjectName(QStringLiteral("syncConfigNameError"));
        col->addWidget(nameError);

        col->addWidget(new QLabel(d.sep));
        auto *split = new QComboBox;
        split->setObjectName(QStringLiteral("syncConfigSplitMode"));
        const std::vector<std::pair<QString, QString>> modes{{d.modeFanuc, SplitMode::fanucCode},
                                                             {d.modeMitsubishi, SplitMode::mitsubishiCode},
                                                             {d.modeChars, SplitMode::valueCode},
                                                             {d.modeRegex, SplitMode::regexCode},
                                                             {d.modeNone, SplitMode::noneCode}};
        for (const auto &[label, code] : modes) split->addItem(label, code);
        // findData() gives -1 for a mode that is not in the list, which leaves the box without a
        // choice.
        split->setCurrentIndex(split->findData(model->config().splitMode));
        col->addWidget(split);
        auto *splitLabel = new QLabel;
        auto *splitValue = new QLineEdit(model->splitValue());
        splitValue->setObjectName(QStringLiteral("syncConfigSplitValue"));
        auto *splitError = _error();
        col->addWidget(splitLabel);
        col->addWidget(splitValue);
        col->addWidget(splitError);

        auto *add = new QPushButton;
        add->setObjectName(QStringLiteral("syncConfigAddRule"));
        add->setIcon(veltraui::glyphIcon(0xE710, _ink(), 16));
        add->setFixedSize(32, 32);
        col->addWidget(add, 0, Qt::AlignRight);

        auto *rules = new QWidget;
        auto *rulesCol = new QVBoxLayout(rules);
        rulesCol->setContentsMargins(0, 0, 0, 0);
        col->addWidget(rules, 1);

        // The model can outlive the widgets; onChanged looks at this pointer before it touches any
        // of them.
        QPointer<QWidget> guard(body);
        // Field texts and the errors under them, redrawn at every change;
        // the rule cards are rebuilt only when their number or kind changes.
        auto refreshTexts = [=] {
            // One field serves two modes: the separation line in the value mode and the expression
            // in the regex mode. In the others it is hidden.
            const bool value = model->config().splitMode == SplitMode::valueCode;
            const bool regex = model->config().splitMode == SplitMode::regexCode;
            splitLabel->setText(value ? d.sepLine : d.regex);
            splitLabel->setVisible(value || regex);
            splitValue->setVisible(value || regex);
            splitError->setText(model->splitPatternError().value_or(QString()));
            splitError->setVisible(model->splitPatternError().has_value());
            nameError->setText(model->nameError().value_or(QString()));
            for (int i = 0; i < int(model->values().size()); ++i) {
                auto *error = rules->findChild<QLabel *>(QStringLiteral("syncRuleError%1").arg(i));
                if (!error) continue;
                error->setText(model->rulePatternError(i).value_or(QString()));
                error->setVisible(model->rulePatternError(i).has_value());
            }
        };
        // The rule modes as last drawn, one entry per card. Typing in a value leaves the list
        // equal, so the cards stay and the field keeps its focus and cursor; adding a rule or
        // changing a mode makes it differ and the cards are rebuilt.
        auto shape = std::make_shared<QStringList>();
        std::function<void()> rebuildRules;
        rebuildRules = [=]() {
            while (QLayoutItem *item = rulesCol->takeAt(0)) {
                // Deleted later, not at once: the rebuild can run inside a signal of a button or
                // box on this very card. The layout item is no longer owned by the layout after
                // takeAt() and is deleted here.
                if (QWidget *w = item->widget()) w->deleteLater();
                delete item;
            }
            const auto &points = model->config().points;
            // The handlers of a card capture its index. That holds because a removal changes the
            // length of the mode list and so always leads to new cards.
            for (int i = 0; i < int(points.size()); ++i) {
                const SyncConfigPoint &p = points[size_t(i)];
                auto *card = new QFrame;
                card->setObjectName(QStringLiteral("syncRule%1").arg(i));
                card->setFrameShape(QFrame::StyledPanel);
                auto *grid = new QGridLayout(card);
                auto *mode = new QComboBox;
                mode->setObjectName(QStringLiteral("syncRuleMode%1").arg(i));
                mode->addItem(d.codeM, SyncConfigPoint::mcodeMode);
                mode->addItem(d.regex, SyncConfigPoint::regexMode);
                mode->setCurrentIndex(mode->findData(p.syncMode));
                grid->addWidget(new QLabel(d.syncType), 0, 0);
                grid->addWidget(mode, 1, 0);
                auto *value = new QLineEdit(model->values()[size_t(i)]);
                value->setObjectName(QStringLiteral("syncRuleValue%1").arg(i));
                value->setFixedWidth(150);
                // The caption depends on the mode, which is why a change of mode alone must
                // rebuild the cards.
                grid->addWidget(new QLabel(p.syncMode == SyncConfigPoint::mcodeMode ? d.codeMRange : d.regexSync), 0, 1);
                grid->addWidget(value, 1, 1);
                auto *additional = new QCheckBox(d.additionalSync);
                additional->setObjectName(QStringLiteral("syncRuleAdditional%1").arg(i));
                additional->setChecked(p.additional);
                additional->setEnabled(i > 0);
                grid->addWidget(additional, 2, 0, 1, 2);
                auto *color = new QComboBox;
                color->setObjectName(QStringLiteral("syncRuleColor%1").arg(i));
                color->setIconSize(QSize(100, 14));
                for (const SyncConfigPointColor *c : SyncConfigPointColor::values()) {
                    // The name travels as item data and is parsed back into a colour when the user
                    // picks one.
                    color->addItem(QIcon(_swatch(*c)), QString(), c->name());
                    if (*c == p.color) color->setCurrentIndex(color->count() - 1);
                }
                grid->addWidget(new QLabel(d.highlight), 3, 0);
                grid->addWidget(color, 3, 1);
                auto *error = _error();
                error->setObjectName(QStringLiteral("syncRuleError%1").arg(i));
                grid->addWidget(error, 4, 0, 1, 2);
                auto *remove = new QPushButton;
                remove->setObjectName(QStringLiteral("syncRuleDelete%1").arg(i));
                remove->setIcon(veltraui::glyphIcon(0xE8BB, _ink(), 16));
                remove->setFixedSize(32, 32);
                grid->addWidget(remove, 0, 2, 2, 1, Qt::AlignTop);
                // activated comes only from a choice by the user, so setCurrentIndex() above does
                // not report back to the model. With the card as context the connection ends with
                // it.
                QObject::connect(mode, &QComboBox::activated, card, [model, mode, i](int) {
                    model->syncModeChange(i, mode->currentData().toString());
                });
                QObject::connect(value, &QLineEdit::textEdited, card,
                                 [model, i](const QString &text) { model->setValue(i, text); });
                // Connected after setChecked(), so drawing the initial state does not count as a
                // change.
                QObject::connect(additional, &QCheckBox::toggled, card,
                                 [model, i](bool on) { model->setAdditional(i, on); });
                QObject::connect(color, &QComboBox::activated, card, [model, color, i](int) {
                    model->colorChange(i, SyncConfigPointColor::parse(color->currentData().toString()));
                });
                QObject::connect(remove, &QPushButton::clicked, card, [model, i] { model->remove(i); });
                rulesCol->addWidget(card);
            }
            // Keeps the cards at the top. The next rebuild takes this item out too; it has no
            // widget, hence the test there.
            rulesCol->addStretch(1);
        };

        auto *cancelButton = veltraui::makeButton(t().base.buttons.cancel);
        cancelButton->setObjectName(QStringLiteral("syncConfigCancel"));
        auto *saveButton = veltraui::makeButton(t().base.buttons.save, QStringLiteral("filled"));
        saveButton->setObjectName(QStringLiteral("syncConfigSave"));
        QObject::connect(cancelButton, &QPushButton::clicked, [cancel] { cancel(); });
        QObject::connect(saveButton, &QPushButton::clicked, [model, confirm] {
            // Without an answer from save() the dialog stays open with its texts.
            if (auto saved = model->save()) confirm(std::move(*saved));
        });
        QObject::connect(name, &QLineEdit::textEdited, body, [model](const QString &text) { model->setName(text); });
        QObject::connect(splitValue, &QLineEdit::textEdited, body,
                         [model](const QString &text) { model->setSplitValue(text); });
        QObject::connect(split, &QComboBox::activated, body,
                         [model, split](int) { model->splitModeChange(split->currentData().toString()); });
        QObject::connect(add, &QPushButton::clicked, body, [model] { model->add(); });

        // This closure holds the model and the model holds the closure, a cycle that
        // showSyncConfigDialog breaks when the dialog has closed.
        model->onChanged = [=] {
            if (!guard) return;
            QStringList now;
            for (const SyncConfigPoint &p : model->config().points) now << p.syncMode;
            if (now != *shape) {
                *shape = now;
                rebuildRules();
            }
            refreshTexts();
            // Comes after the cards and errors have changed, because both alter the height the
            // dialog needs.
            veltraui::refitDialog(body);
            saveButton->setEnabled(model->canSave());
        };
        // Records what is about to be drawn; left empty, the first keystroke would rebuild all
        // cards of a configuration with rules.
        for (const SyncConfigPoint &p : model->config().points) *shape << p.syncMode;
        rebuildRules();
        refreshTexts();
        saveButton->setEnabled(model->canSave());
        return veltraui::makeContentDialog(t().features.sync.settings.title, body, {cancelButton, saveButton}, 500);
    }

private:
    std::shared_ptr<SyncConfigDialogModel> _model;
};

}  // namespace

// `stored` is read at each name check, so the list must stay alive and in place until the task has
// finished.
QCoro::Task<std::optional<SyncConfig>> showSyncConfigDialog(std::optional<SyncConfig> config,
                                                            const std::vector<SyncConfig> *stored) {
    auto model = std::make_shared<SyncConfigDialogModel>(std::move(config), stored);
    auto dialog = std::make_shared<SyncConfigDialog>(model);
    veltraui::DialogOptions o;
    o.dismissible = true;
    auto shown = veltraui::showDialog<SyncConfig>(dialog, o);
    veltraui::DialogResponse<SyncConfig> answer = co_await std::move(shown);
    model->onChanged = nullptr;
    // Cancelling and dismissing both end here.
    if (!answer.confirmed || !answer.data) co_return std::nullopt;
    co_return std::move(*answer.data);
}

}  // namespace veltra_edit::sync
