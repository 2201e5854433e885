/*
 * Runs four dialogs: choosing a synchronisation, assembling channels, exporting configurations and
 * importing them. In the first two, a widget's signal calls the model, whose onChanged runs a
 * refresh that redraws the widgets from the model; in the other two, the handlers change the model
 * and call refresh themselves. The models of the first two are implemented here and decide when
 * their confirm buttons may be used. Each dialog is shown through one coroutine helper that turns
 * a cancelled answer into none, and the callbacks of the first two models are cleared once their
 * dialogs have closed.
 */
#include "veltra_edit/features/sync/sync_dialogs.h"

#include "veltraui/dialogs/dialog_route.h"

#include "veltra_edit/i18n/strings.g.h"
#include "code_editor/i18n/runtime/language.h"
#include "veltraui/dialogs/dialogs.h"
#include "veltraui/icons/icons.h"
#include "veltraui/theme/theme.h"
#include "veltraui/toast/toast.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace veltra_edit::sync {

using namespace gtools;

using veltra_edit::i18n::t;

namespace {

// True for at least two titles, none empty and no two equal: {"A", "B"} passes, while {"A"}, {"A",
// ""} and {"A", "B", "A"} do not. Each pair is compared once, which is cheap for a handful of
// channels.
bool _distinctNonEmpty(const QStringList &channels) {
    if (channels.size() < 2) return false;
    for (qsizetype i = 0; i < channels.size(); ++i) {
        if (channels[i].isEmpty()) return false;
        for (qsizetype j = i + 1; j < channels.size(); ++j)
            if (channels[i] == channels[j]) return false;
    }
    return true;
}

}  // namespace

// ---- synchronisation dialog model ------------------------------------------

SyncDialogModel::SyncDialogModel(Sync *sync, QString activeTitle, QStringList tabTitles)
    : _sync(sync), _tabTitles(std::move(tabTitles)), _channels{std::move(activeTitle), QString()} {
    // The dialog opens on the configuration used last. When its id is unset or no longer in the
    // list, the first one is taken; an empty list leaves none chosen. The channels start as the
    // active tab's title and one blank to be filled in.
    const auto &configs = _sync->syncConfigs;
    const auto last = std::find_if(configs.begin(), configs.end(),
                                   [&](const SyncConfig &c) { return _sync->lastUsedId && c.id == *_sync->lastUsedId; });
    if (last != configs.end()) _config = *last;
    else if (!configs.empty()) _config = configs.front();
}

// A configuration whose cfg() is none forces this on, whatever the user chose before.
bool SyncDialogModel::channelInOtherFiles() const {
    return _otherFilesChosen || (_config && _config->cfg().isNone());
}

// False exactly when the configuration forces the answer, so the box is then shown ticked and
// locked.
bool SyncDialogModel::canSetChannelOtherFiles() const { return !(_config && _config->cfg().isNone()); }

// The channel titles count only when they come from other files. With {"A", ""} the dialog can be
// confirmed while that is off; once it is on, the second channel must get a title other than "A".
bool SyncDialogModel::canValidate() const {
    if (!_config) return false;
    return !channelInOtherFiles() || _distinctNonEmpty(_channels);
}

// None falls back to the first stored configuration. The other-files choice is not touched, so it
// comes back when the user leaves a configuration that forced it on.
void SyncDialogModel::select(std::optional<SyncConfig> config) {
    if (config) _config = std::move(config);
    else if (!_sync->syncConfigs.empty()) _config = _sync->syncConfigs.front();
    else _config.reset();
    _notify();
}

void SyncDialogModel::setChannelOtherFiles(std::optional<bool> on) {
    // A forced answer is not recorded as the user's choice.
    if (_config && _config->cfg().isNone()) return;
    _otherFilesChosen = on.value_or(false);
    _notify();
}

void SyncDialogModel::addChannel() {
    _channels << QString();
    _notify();
}

// Later channels move down by one, so the rows must be redrawn with new indices. An index out of
// range is ignored without a notification.
void SyncDialogModel::removeChannel(int index) {
    if (index < 0 || index >= _channels.size()) return;
    _channels.removeAt(index);
    _notify();
}

// None becomes the empty title, which canValidate() then refuses if the channels are in use.
void SyncDialogModel::setChannel(int index, std::optional<QString> title) {
    if (index < 0 || index >= _channels.size()) return;
    _channels[index] = title.value_or(QString());
    _notify();
}

// Needs a chosen configuration, since it is dereferenced without a test: call it only after
// canValidate() has answered true. It also records the id in the shared Sync object, which is
// where the next dialog finds its first choice. The titles are handed over even when they are not
// in use.
SyncDialogData SyncDialogModel::save() {
    _sync->lastUsedId = _config->id;
    return SyncDialogData{*_config, channelInOtherFiles(), _channels};
}

// ---- assembly dialog model ---------------------------------------------------

AssembleDialogModel::AssembleDialogModel(QString activeTitle, QStringList tabTitles)
    : _tabTitles(std::move(tabTitles)), _channels{std::move(activeTitle), QString()} {}

// The same rule as for channels from other files, but here it always applies.
bool AssembleDialogModel::canAssemble() const { return _distinctNonEmpty(_channels); }

void AssembleDialogModel::addChannel() {
    _channels << QString();
    _notify();
}

// The model would remove the first channel as well; it is the dialog that keeps that row's button
// disabled.
void AssembleDialogModel::removeChannel(int index) {
    if (index < 0 || index >= _channels.size()) return;
    _channels.removeAt(index);
    _notify();
}

void AssembleDialogModel::setChannel(int index, std::optional<QString> title) {
    if (index < 0 || index >= _channels.size()) return;
    _channels[index] = title.value_or(QString());
    _notify();
}

// ---- widgets -----------------------------------------------------------------

namespace {

QColor _ink() { return veltraui::theme().textPrimary; }

// Accepts presses on the empty parts of a dialog body, so they do not travel up to the parent
// widgets.
class _PressSink : public QWidget {
protected:
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
};

// Empties a layout for a redraw. Widgets are deleted later because the redraw is often started by
// a signal from one of them, such as a row's delete button; the layout items belong to the caller
// after takeAt() and can go at once.
void _clear(QLayout *layout) {
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) w->deleteLater();
        delete item;
    }
}

// One "Channel n" row: a choice of the editor tabs' titles and a delete
// button.
QWidget *_channelRow(int index, const QString &current, const QStringList &titles, bool enabled, bool deletable,
                     std::function<void(int, QString)> set, std::function<void(int)> remove) {
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    // Shown and named from 1 while the callbacks count from 0: the row "1" reports index 0.
    line->addWidget(new QLabel(t().features.sync.channel(index + 1)), 1);
    auto *choice = new QComboBox;
    choice->setObjectName(QStringLiteral("syncChannel%1").arg(index + 1));
    choice->setFixedWidth(250);
    // A blank first entry lets the user clear a channel; its text reaches the model as the empty
    // title.
    choice->addItem(QString());
    for (const QString &title : titles) choice->addItem(title);
    // The blank entry shifts the titles by one. A title at position 2 is item 3, and one that is
    // not among the tabs gives -1 + 1 = 0, the blank.
    choice->setCurrentIndex(std::max(0, int(titles.indexOf(current)) + 1));
    choice->setEnabled(enabled);
    // Fires for the user's choices only, so setting the index above does not call back into the
    // model.
    QObject::connect(choice, &QComboBox::activated, row, [set, index, choice](int) { set(index, choice->currentText()); });
    line->addWidget(choice);
    auto *del = new QPushButton;
    del->setObjectName(QStringLiteral("syncChannelDelete%1").arg(index + 1));
    del->setIcon(veltraui::glyphIcon(0xE8BB, _ink(), 16));
    del->setFixedSize(32, 32);
    del->setEnabled(deletable);
    QObject::connect(del, &QPushButton::clicked, row, [remove, index] { remove(index); });
    line->addWidget(del);
    return row;
}

// The view of SyncDialogModel. It keeps no state of its own: whatever can change is read from the
// model at each refresh.
class SyncDialog : public veltraui::DialogWidget<SyncDialogData> {
public:
    explicit SyncDialog(std::shared_ptr<SyncDialogModel> model) : _model(std::move(model)) {}

    QWidget *build(Cancel cancel, Confirm confirm) override {
        const auto &s = t().features.sync;
        auto model = _model;
        auto *body = new _PressSink;
        body->setMinimumWidth(440);
        auto *col = new QVBoxLayout(body);
        col->setContentsMargins(0, 0, 0, 0);
        auto *cancelButton = veltraui::makeButton(t().base.buttons.cancel);
        auto *select = veltraui::makeButton(t().base.buttons.select, QStringLiteral("filled"));
        select->setObjectName(QStringLiteral("syncSelect"));
        QObject::connect(cancelButton, &QPushButton::clicked, [cancel] { cancel(); });
        QObject::connect(select, &QPushButton::clicked, [model, confirm] {
            // Asked again at the click because save() relies on it.
            if (model->canValidate()) confirm(model->save());
        });
        // With nothing to choose from, the dialog is only a notice with Cancel. It returns before
        // onChanged is set, so there is nothing to redraw.
        if (model->sync().syncConfigs.empty()) {
            auto *none = new QLabel(s.noConfig);
            none->setObjectName(QStringLiteral("syncNoConfig"));
            col->addWidget(none, 0, Qt::AlignCenter);
            select->setEnabled(false);
            return veltraui::makeContentDialog(s.title, body, {cancelButton, select}, 500);
        }
        auto *configRow = new QHBoxLayout;
        configRow->addWidget(new QLabel(s.config), 1);
        auto *config = new QComboBox;
        config->setObjectName(QStringLiteral("syncConfigChoice"));
        // As wide as the channel choices below it: a name is not cut short.
        config->setFixedWidth(250);
        // The id goes along as item data, so the choice does not depend on names being unique.
        for (const SyncConfig &c : model->sync().syncConfigs) config->addItem(c.name, c.id);
        config->setCurrentIndex(model->config() ? config->findData(model->config()->id) : -1);
        configRow->addWidget(config);
        col->addLayout(configRow);
        auto *otherFiles = new QCheckBox(s.canalOtherFiles);
        otherFiles->setObjectName(QStringLiteral("syncOtherFiles"));
        col->addWidget(otherFiles);
        auto *rows = new QWidget;
        auto *rowsCol = new QVBoxLayout(rows);
        rowsCol->setContentsMargins(0, 0, 0, 0);
        col->addWidget(rows);
        auto *add = veltraui::makeButton(s.addChannel);
        add->setObjectName(QStringLiteral("syncAddChannel"));
        col->addWidget(add, 0, Qt::AlignRight);

        // Watches the body, because the model belongs to the caller as well and can change after
        // the widgets are gone.
        QPointer<QWidget> guard(body);
        auto refresh = [=] {
            // Without the blocker, setChecked() would emit toggled, which calls the model, which
            // notifies and runs this refresh again. It also keeps a forced tick from being taken
            // for the user's.
            const QSignalBlocker block(otherFiles);
            otherFiles->setChecked(model->channelInOtherFiles());
            otherFiles->setEnabled(model->canSetChannelOtherFiles());
            // The rows are rebuilt at each change, since a removal renumbers the ones after it.
            _clear(rowsCol);
            const bool show = model->channelInOtherFiles();
            rows->setVisible(show);
            add->setVisible(show);
            if (show) {
                // Any channel can be given another title, but the first row cannot be deleted.
                for (int i = 0; i < int(model->channels().size()); ++i)
                    rowsCol->addWidget(_channelRow(
                        i, model->channels()[i], model->tabTitles(), true, i > 0,
                        [model](int index, QString title) { model->setChannel(index, title); },
                        [model](int index) { model->removeChannel(index); }));
            }
            select->setEnabled(model->canValidate());
            // Rows have come or gone, so the dialog's height is adjusted last.
            veltraui::refitDialog(body);
        };
        QObject::connect(config, &QComboBox::activated, body, [model, config](int) {
            const QString id = config->currentData().toString();
            // Looks the chosen id up in the stored list and hands the model a copy of that
            // configuration.
            for (const SyncConfig &c : model->sync().syncConfigs)
                if (c.id == id) model->select(c);
        });
        QObject::connect(otherFiles, &QCheckBox::toggled, body, [model](bool on) { model->setChannelOtherFiles(on); });
        QObject::connect(add, &QPushButton::clicked, body, [model] { model->addChannel(); });
        // The closure keeps the model alive through refresh and is itself stored in the model;
        // showSyncDialog clears it to break that cycle.
        model->onChanged = [guard, refresh] {
            if (guard) refresh();
        };
        // Draws the first state; until then the box, the rows and the button do not reflect the
        // model.
        refresh();
        return veltraui::makeContentDialog(s.title, body, {cancelButton, select}, 500);
    }

private:
    std::shared_ptr<SyncDialogModel> _model;
};

// Answers the channel titles in the order in which they are to be assembled, as the rows show
// them.
class AssembleDialog : public veltraui::DialogWidget<QStringList> {
public:
    explicit AssembleDialog(std::shared_ptr<AssembleDialogModel> model) : _model(std::move(model)) {}

    QWidget *build(Cancel cancel, Confirm confirm) override {
        const auto &s = t().features.sync;
        auto model = _model;
        auto *body = new _PressSink;
        body->setMinimumWidth(440);
        auto *col = new QVBoxLayout(body);
        col->setContentsMargins(0, 0, 0, 0);
        auto *add = veltraui::makeButton(s.addChannel);
        add->setObjectName(QStringLiteral("assembleAddChannel"));
        col->addWidget(add, 0, Qt::AlignRight);
        auto *rows = new QWidget;
        auto *rowsCol = new QVBoxLayout(rows);
        rowsCol->setContentsMargins(0, 0, 0, 0);
        col->addWidget(rows);
        col->addWidget(new veltraui::InfoBar(veltraui::ToastSeverity::info, s.assembleInfoStart, std::nullopt, false));
        auto *cancelButton = veltraui::makeButton(t().base.buttons.cancel);
        auto *assemble = veltraui::makeButton(s.assembleButton, QStringLiteral("filled"));
        assemble->setObjectName(QStringLiteral("assembleButton"));
        QObject::connect(cancelButton, &QPushButton::clicked, [cancel] { cancel(); });
        QObject::connect(assemble, &QPushButton::clicked, [model, confirm] {
            if (model->canAssemble()) confirm(model->channels());
        });
        QPointer<QWidget> guard(body);
        auto refresh = [=] {
            _clear(rowsCol);
            // The first channel is the active program: its title can be neither changed nor
            // deleted here, unlike in the synchronisation dialog.
            for (int i = 0; i < int(model->channels().size()); ++i)
                rowsCol->addWidget(_channelRow(
                    i, model->channels()[i], model->tabTitles(), i > 0, i > 0,
                    [model](int index, QString title) { model->setChannel(index, title); },
                    [model](int index) { model->removeChannel(index); }));
            assemble->setEnabled(model->canAssemble());
            veltraui::refitDialog(body);
        };
        QObject::connect(add, &QPushButton::clicked, body, [model] { model->addChannel(); });
        // As in the synchronisation dialog, this stores the model in its own callback until
        // showAssembleDialog clears it.
        model->onChanged = [guard, refresh] {
            if (guard) refresh();
        };
        refresh();
        return veltraui::makeContentDialog(s.assembleTitle, body, {cancelButton, assemble}, 500);
    }

private:
    std::shared_ptr<AssembleDialogModel> _model;
};

// Confirms only after a path has been picked, so the answer carries both the target and the
// finished data. The picker, host name and clock come from the caller, which lets them be
// replaced.
class ExportConfigDialog : public veltraui::DialogWidget<ExportData> {
public:
    ExportConfigDialog(std::shared_ptr<ExportConfigDialogModel> model, PathPicker pick,
                       std::function<std::optional<QString>()> host, std::function<QDateTime()> now)
        : _model(std::move(model)), _pick(std::move(pick)), _host(std::move(host)), _now(std::move(now)) {}

    QWidget *build(Cancel cancel, Confirm confirm) override {
        const auto &s = t().features.sync;
        auto model = _model;
        auto *body = new _PressSink;
        body->setMinimumWidth(400);
        auto *col = new QVBoxLayout(body);
        col->setContentsMargins(0, 0, 0, 0);
        auto *all = new QCheckBox(s.exportSelectAll);
        all->setObjectName(QStringLiteral("exportSelectAll"));
        // The third state stands for a partial selection.
        all->setTristate(true);
        col->addWidget(all);
        auto *line = new QFrame;
        line->setFrameShape(QFrame::HLine);
        col->addWidget(line);
        auto *list = new QWidget;
        auto *listCol = new QVBoxLayout(list);
        // boxes[i] belongs to selection()[i]. The boxes are made once, so the selection must keep
        // its length while the dialog is open.
        std::vector<QCheckBox *> boxes;
        for (int i = 0; i < int(model->selection().size()); ++i) {
            auto *box = new QCheckBox(model->selection()[size_t(i)].first.name);
            box->setObjectName(QStringLiteral("exportConfig%1").arg(i));
            listCol->addWidget(box);
            boxes.push_back(box);
        }
        col->addWidget(list);
        auto *host = new QCheckBox(s.identifyHost);
        host->setObjectName(QStringLiteral("exportIdentifyHost"));
        host->setChecked(model->identifyHost());
        col->addWidget(host);
        auto *cancelButton = veltraui::makeButton(t().base.buttons.cancel);
        auto *exportButton = veltraui::makeButton(t().base.buttons.export_, QStringLiteral("filled"));
        exportButton->setObjectName(QStringLiteral("exportButton"));
        // Shared by refresh and the export coroutine, which outlives the click that started it.
        auto busy = std::make_shared<bool>(false);
        QPointer<QWidget> guard(body);
        auto refresh = [=] {
            // The coroutine redraws after the picker returns, and the dialog may have been closed
            // by then.
            if (!guard) return;
            // setCheckState() below would otherwise emit stateChanged and select or clear the
            // whole list in answer to a single box.
            const QSignalBlocker block(all);
            const auto status = model->allSelectedStatus();
            // No status means some are selected and some are not.
            all->setCheckState(!status ? Qt::PartiallyChecked : *status ? Qt::Checked : Qt::Unchecked);
            for (size_t i = 0; i < boxes.size(); ++i) {
                const QSignalBlocker b(boxes[i]);
                boxes[i]->setChecked(model->selection()[i].second);
                // While the path is being picked, the configurations cannot be changed and neither
                // button can be pressed, so a second export cannot start.
                boxes[i]->setEnabled(!*busy);
            }
            cancelButton->setEnabled(!*busy);
            exportButton->setEnabled(!*busy && model->canExport());
        };
        // A box with three states steps from unchecked to partial, then to checked, then to
        // unchecked. A click with nothing selected thus arrives as partial and one with some
        // selected as checked; both select all, and refresh puts the box right. Only a click on
        // the checked box clears the selection.
        QObject::connect(all, &QCheckBox::stateChanged, body, [model, refresh](int state) {
            // A click on an indeterminate box counts as selecting all.
            model->updateAllSelection(state == Qt::Unchecked ? std::optional<bool>(false) : std::nullopt);
            refresh();
        });
        for (size_t i = 0; i < boxes.size(); ++i)
            QObject::connect(boxes[i], &QCheckBox::toggled, body, [model, refresh, i](bool on) {
                model->updateSelection(int(i), on);
                refresh();
            });
        QObject::connect(host, &QCheckBox::toggled, body, [model](bool on) { model->setIdentifyHost(on); });
        QObject::connect(cancelButton, &QPushButton::clicked, [cancel] { cancel(); });
        auto pick = _pick;
        auto hostName = _host;
        auto now = _now;
        QObject::connect(exportButton, &QPushButton::clicked, [=] {
            // The lambda captures nothing and takes all it needs as parameters: these are copied
            // into the coroutine's frame, while captures would be lost with the lambda object when
            // the click handler returns and the coroutine is still waiting.
            auto run = [](std::shared_ptr<ExportConfigDialogModel> m, PathPicker picker,
                          std::function<std::optional<QString>()> h, std::function<QDateTime()> clock,
                          std::shared_ptr<bool> isBusy, std::function<void()> redraw, Confirm done) -> QCoro::Task<void> {
                *isBusy = true;
                // Locks the controls before the picker opens.
                redraw();
                auto picked = picker();
                const std::optional<QString> path = co_await std::move(picked);
                *isBusy = false;
                redraw();
                // Giving up the path is not an answer: the dialog stays open with its selection.
                if (!path) co_return;
                // The host name is asked for only when the box is ticked and the caller supplied a
                // source for it.
                const std::optional<QString> name = m->identifyHost() && h ? h() : std::nullopt;
                // Built after the wait, so the time is that of the export and not of the click.
                // Without a clock from the caller the system time is used.
                done(ExportData{*path, m->exportData(name, clock ? clock() : QDateTime::currentDateTime())});
            };
            // A click handler cannot wait for the picker, so the coroutine runs on its own.
            veltraui::runDetached(run(model, pick, hostName, now, busy, refresh, confirm), "exporting configurations");
        });
        refresh();
        return veltraui::makeContentDialog(s.exportTitle, body, {cancelButton, exportButton}, 500);
    }

private:
    std::shared_ptr<ExportConfigDialogModel> _model;
    PathPicker _pick;
    std::function<std::optional<QString>()> _host;
    std::function<QDateTime()> _now;
};

// Shows where and when the data was exported, then one row per configuration with its box and its
// way of settling a name that exists already.
class ImportConfigDialog : public veltraui::DialogWidget<std::vector<SyncConfig>> {
public:
    explicit ImportConfigDialog(std::shared_ptr<ImportConfigDialogModel> model) : _model(std::move(model)) {}

    QWidget *build(Cancel cancel, Confirm confirm) override {
        const auto &s = t().features.sync;
        auto model = _model;
        // A plain widget is enough, because this dialog is shown as not dismissible and a click
        // has no barrier to close.
        auto *body = new QWidget;
        body->setMinimumWidth(400);
        auto *col = new QVBoxLayout(body);
        col->setContentsMargins(0, 0, 0, 0);
        const auto &source = model->data().exportSource;
        // The date as the application's language writes it, not the
        // number-format locale.
        const QLocale locale(code_editor::i18n::languageCode(code_editor::i18n::ProcessLanguage::current()));
        const QString date = model->date(locale);
        auto *about = new QLabel(source ? s.exportedOnHostDate(*source, date) : s.exportedOnDate(date));
        about->setObjectName(QStringLiteral("importAbout"));
        about->setWordWrap(true);
        col->addWidget(about);
        auto *list = new QWidget;
        auto *listCol = new QVBoxLayout(list);
        // boxes[i], actions[i] and rows()[i] belong together; all are filled once in the order of
        // the rows.
        std::vector<QCheckBox *> boxes;
        std::vector<QComboBox *> actions;
        for (int i = 0; i < int(model->rows().size()); ++i) {
            auto *row = new QWidget;
            row->setFixedHeight(50);
            auto *line = new QHBoxLayout(row);
            auto *box = new QCheckBox(model->rows()[size_t(i)].config.name);
            box->setObjectName(QStringLiteral("importConfig%1").arg(i));
            line->addWidget(box, 1);
            auto *action = new QComboBox;
            action->setObjectName(QStringLiteral("importAction%1").arg(i));
            // The order matters: item 0 is rename and item 1 replace, in refresh and in the
            // handler below.
            action->addItem(s.importRename);
            action->addItem(s.importReplace);
            line->addWidget(action);
            listCol->addWidget(row);
            boxes.push_back(box);
            actions.push_back(action);
        }
        col->addWidget(list);
        auto *warningHost = new QWidget;
        auto *warningCol = new QVBoxLayout(warningHost);
        warningCol->setContentsMargins(0, 0, 0, 0);
        col->addWidget(warningHost);
        auto *cancelButton = veltraui::makeButton(t().base.buttons.cancel);
        auto *importButton = veltraui::makeButton(t().base.buttons.import, QStringLiteral("filled"));
        importButton->setObjectName(QStringLiteral("importButton"));
        // No real count equals -1, so the first refresh takes the branch that fits the dialog,
        // even with nothing to replace.
        auto shownCount = std::make_shared<int>(-1);
        QPointer<QWidget> guard(body);
        auto refresh = [=] {
            if (!guard) return;
            for (size_t i = 0; i < boxes.size(); ++i) {
                const auto &row = model->rows()[i];
                // Keeps setChecked() from reporting the redraw as a click of the user.
                const QSignalBlocker b(boxes[i]);
                boxes[i]->setChecked(row.selected);
                // The choice has a meaning only for a selected row whose name is taken, and is
                // hidden otherwise.
                actions[i]->setVisible(row.selected && row.exists);
                const QSignalBlocker a(actions[i]);
                actions[i]->setCurrentIndex(row.action == NameAction::replace ? 1 : 0);
            }
            const int count = model->replaceCount();
            // The warning is replaced, and the dialog fitted again, only when the number changes:
            // going from 1 to 2 replacements redraws it, going back to 0 removes it.
            if (count != *shownCount) {
                *shownCount = count;
                _clear(warningCol);
                if (count > 0)
                    warningCol->addWidget(new veltraui::InfoBar(veltraui::ToastSeverity::warning, s.replaceCount(count),
                                                                std::nullopt, false));
                veltraui::refitDialog(body);
            }
            importButton->setEnabled(model->canImport());
        };
        for (size_t i = 0; i < boxes.size(); ++i) {
            QObject::connect(boxes[i], &QCheckBox::toggled, body, [model, refresh, i](bool on) {
                model->updateSelection(int(i), on);
                refresh();
            });
            QObject::connect(actions[i], &QComboBox::activated, body, [model, refresh, i](int index) {
                model->updateAction(int(i), index == 1 ? NameAction::replace : NameAction::rename);
                refresh();
            });
        }
        QObject::connect(cancelButton, &QPushButton::clicked, [cancel] { cancel(); });
        QObject::connect(importButton, &QPushButton::clicked, [model, confirm] {
            if (model->canImport()) confirm(model->import());
        });
        refresh();
        return veltraui::makeContentDialog(s.importTitle, body, {cancelButton, importButton}, 500);
    }

private:
    std::shared_ptr<ImportConfigDialogModel> _model;
};

// T is named by the caller and D is deduced. The cast gives showDialog the base type it takes, and
// the parameter in the coroutine's frame holds the dialog until the answer is there.
template <class T, class D>
QCoro::Task<std::optional<T>> _show(std::shared_ptr<D> dialog, bool dismissible) {
    veltraui::DialogOptions o;
    o.dismissible = dismissible;
    auto shown = veltraui::showDialog<T>(std::static_pointer_cast<veltraui::DialogWidget<T>>(dialog), o);
    veltraui::DialogResponse<T> answer = co_await std::move(shown);
    // A cancelled dialog and an answer without data look the same to the caller.
    if (!answer.confirmed || !answer.data) co_return std::nullopt;
    co_return std::move(*answer.data);
}

}  // namespace

QCoro::Task<std::optional<SyncDialogData>> showSyncDialog(std::shared_ptr<SyncDialogModel> model) {
    auto shown = _show<SyncDialogData>(std::make_shared<SyncDialog>(model), true);
    auto answer = co_await std::move(shown);
    // Releases the closure that holds the model, and with it the pointers to the widgets.
    model->onChanged = nullptr;
    co_return answer;
}

QCoro::Task<std::optional<QStringList>> showAssembleDialog(std::shared_ptr<AssembleDialogModel> model) {
    auto shown = _show<QStringList>(std::make_shared<AssembleDialog>(model), true);
    auto answer = co_await std::move(shown);
    // Breaks the same cycle for the assembly model.
    model->onChanged = nullptr;
    co_return answer;
}

// There is no callback to clear afterwards: this dialog's handlers redraw it themselves.
QCoro::Task<std::optional<ExportData>> showExportConfigDialog(std::shared_ptr<ExportConfigDialogModel> model,
                                                             PathPicker pickPath,
                                                             std::function<std::optional<QString>()> hostName,
                                                             std::function<QDateTime()> now) {
    auto dialog = std::make_shared<ExportConfigDialog>(model, std::move(pickPath), std::move(hostName), std::move(now));
    auto shown = _show<ExportData>(dialog, true);
    auto answer = co_await std::move(shown);
    co_return answer;
}

QCoro::Task<std::optional<std::vector<SyncConfig>>> showImportConfigDialog(std::shared_ptr<ImportConfigDialogModel> model) {
    // Not dismissible, so the selection is not lost to a click beside the dialog.
    auto shown = _show<std::vector<SyncConfig>>(std::make_shared<ImportConfigDialog>(model), false);
    auto answer = co_await std::move(shown);
    co_return answer;
}

}  // namespace veltra_edit::sync
