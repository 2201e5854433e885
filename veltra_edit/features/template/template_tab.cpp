/*
 * Runs the editor tab of one template: TemplateTab holds the code document, the variable list and
 * the latest preview, and TemplateTabView shows them. A button or dialog answer in the view calls
 * a method of the tab, which changes its state and emits changed; the view then redraws itself
 * from the tab. Typing takes another way, through the controller's after-change listener into
 * editorChange(), which starts or queues an evaluation. save() lays the editor's text and the
 * variable list over the template and hands the result to the manager. After their waits,
 * editorChange() and save() check _alive, and the view's dialog coroutines check a QPointer.
 */
#include "veltra_edit/features/template/template_tab.h"

#include "code_editor/file/file_service.h"
#include "code_editor/highlight/template_highlighter.h"
#include "code_editor/input/qt_environment.h"
#include "code_editor/theme/editor_fonts.h"
#include "code_editor/view/editor.h"
#include "templating/jinja/error.h"
#include "veltra_edit/features/template/template_dialogs.h"
#include "veltra_edit/i18n/strings.g.h"
#include "veltraui/dialogs/dialogs.h"
#include "veltraui/icons/icons.h"
#include "veltraui/inputs/inputs.h"
#include "veltraui/menu/flyout.h"
#include "veltraui/theme/theme.h"
#include "veltraui/toast/toast.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QUuid>
#include <QVBoxLayout>

#include <spdlog/spdlog.h>

namespace veltra_edit::templates {

using namespace templating;

using veltra_edit::i18n::t;

namespace {

// The button has no parent yet; the layout it is added to gives it one. The glyph is coloured for
// the theme in force at the moment of the call.
QPushButton *iconButton(char16_t glyph, const QString &objectName) {
    auto *b = new QPushButton();
    b->setObjectName(objectName);
    b->setProperty("veltraKind", QStringLiteral("subtle"));
    b->setIcon(veltraui::glyphIcon(glyph, veltraui::theme().dark ? Qt::white : Qt::black, 16));
    b->setFixedSize(28, 28);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// The Ignored size policy lets a layout squeeze the label down to 10 pixels, so a long text cannot
// widen its column. The tooltip is decided here, from the text given: with tooltipFrom 26, a text
// of 26 characters gets one and a text of 25 does not. A later setText() does not add one, and a
// limit of 1 << 30 in effect turns it off.
QLabel *elided(const QString &text, int tooltipFrom) {
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setMinimumWidth(10);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    if (text.size() >= tooltipFrom) label->setToolTip(text);
    return label;
}

// The fixed look of the template editor, independent of the editor settings.
std::shared_ptr<const code_editor::EditorTheme> templateEditorTheme(bool dark) {
    // The leading FF is the alpha byte, so the selection colour is opaque. It is the same in both
    // themes: only the brightness follows the dark argument.
    const code_editor::Argb selection = 0xFF5EA7CDU;
    return std::make_shared<const code_editor::EditorTheme>(
        dark ? code_editor::Brightness::dark : code_editor::Brightness::light, selection, false, true, false, 13.0, 4,
        true, code_editor::ligatureCodeStyle().withSize(13),
        code_editor::EditorTheme::defaultNumberTextStyle().withSize(11));
}

// badge and name point at string literals, so they need no owner, and are read as Latin-1. Only
// the explanation is translated.
struct Reference {
    const char *badge;
    const char *name;
    QString explanation;
};

// The list is built anew on each call, so the explanations come from the strings in force at that
// time. Names and signatures stay untranslated because they are what a template author types.
std::vector<Reference> references() {
    const auto &tt = t().features.template_;
    return {{"VAR", "debug", tt.explainers.trueIfTemplateEditMode},
            {"VAR", "filepath", tt.file.fileFullPath},
            {"VAR", "filename", tt.file.fileName},
            {"VAR", "fileext", tt.file.fileExtension},
            {"VAR", "date", tt.formats.date_ddMMyyyy},
            {"VAR", "time", tt.formats.time_hhmmss},
            {"VAR", "datetime", tt.formats.dateTime_ddMMyyyy_hhmmss},
            {"FUNC", "len(data)", tt.explainers.returnsTextLength},
            {"FUNC", "dateFormat(pattern)", tt.explainers.dateFormatting},
            {"FUNC", "print(text)", tt.explainers.appendTextToRenderedCode},
            {"FUNC", "abort(reason)", tt.explainers.interruptAndReturnError},
            {"FUNC", "msgInfo(description, [title])", tt.dialogs.showInfoDialog},
            {"FUNC", "msgError(description, [title])", tt.dialogs.showErrorDialog},
            {"FUNC", "toastInfo(description, [title])", tt.toasts.showInfoToast},
            {"FUNC", "toastWarning(description, [title])", tt.toasts.showWarningToast},
            {"FUNC", "toastError(description, [title])", tt.toasts.showErrorToastToUser},
            {"FUNC", "toastSuccess(description, [title])", tt.toasts.showSuccessToastToUser},
            {"ACC", ".asString", tt.explainers.convertValueToTextType},
            {"ACC", ".runtimeType", tt.explainers.returnsType}};
}

// Empties a layout so that it can be filled again. Widgets go through deleteLater() because a
// redraw can start in a click handler of one of them, as when a variable is removed from its own
// row; deleting at once would pull the widget away under its handler. A nested layout is emptied
// first and then goes with its item, since a QLayout is its own QLayoutItem.
void clearLayout(QLayout *layout) {
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) w->deleteLater();
        if (QLayout *l = item->layout()) clearLayout(l);
        delete item;
    }
}

// The body of the tab. It keeps no state of its own: every change of the
// tab redraws the header, the status bar and the variables from the tab.
class TemplateTabView : public QWidget {
public:
    // Widgets are made first, signals connected next, and the first drawing comes last, because
    // _applyTheme() needs _editor and refresh() needs the labels and both columns. The tab may
    // have changed its state before this view existed, so the closing refresh() fetches what
    // earlier signals announced.
    explicit TemplateTabView(TemplateTab &tab) : _tab(tab) {
        setObjectName(QStringLiteral("templateTab"));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);

        auto *main = new QWidget();
        auto *mainCol = new QVBoxLayout(main);
        mainCol->setContentsMargins(0, 0, 0, 0);
        mainCol->setSpacing(0);
        auto *header = new QWidget();
        auto *headerRow = new QHBoxLayout(header);
        headerRow->setContentsMargins(12, 8, 12, 8);
        auto *names = new QVBoxLayout();
        names->setSpacing(0);
        _name = elided(QString(), 1 << 30);
        _name->setObjectName(QStringLiteral("templateName"));
        _name->setFont(veltraui::ThemeManager::uiFont(14, QFont::DemiBold));
        _id = elided(QString(), 1 << 30);
        _id->setObjectName(QStringLiteral("templateId"));
        _id->setEnabled(false);
        names->addWidget(_name);
        names->addWidget(_id);
        headerRow->addLayout(names, 1);
        auto *edit = iconButton(veltraui::glyph::edit, QStringLiteral("editHeader"));
        connect(edit, &QPushButton::clicked, this, [this] { veltraui::runDetached(_editHeader(), "template header"); });
        headerRow->addWidget(edit);
        mainCol->addWidget(header);

        // The editor begins with only the controller and the focus node; theme, highlighter and
        // keyboard follow in _applyTheme() at the end of the constructor.
        code_editor::Editor::Inputs in;
        in.controller = &tab.controller();
        in.focusNode = &tab.focusNode();
        _editor = new code_editor::Editor(std::move(in));
        _editor->setObjectName(QStringLiteral("templateEditor"));
        mainCol->addWidget(_editor, 1);
        setFocusProxy(_editor);

        _status = new QWidget();
        _status->setObjectName(QStringLiteral("templateStatus"));
        // The height is fixed so that the editor above does not change size when the status
        // switches between one line and a title with details.
        _status->setFixedHeight(100);
        _statusCol = new QVBoxLayout(_status);
        _statusCol->setContentsMargins(8, 8, 8, 8);
        mainCol->addWidget(_status);
        row->addWidget(main, 2);

        auto *side = new QWidget();
        side->setFixedWidth(300);
        auto *sideCol = new QVBoxLayout(side);
        sideCol->setContentsMargins(8, 8, 8, 8);
        auto *varHead = new QHBoxLayout();
        auto *varTitle = new QLabel(t().features.template_.explainers.variables);
        varTitle->setFont(veltraui::ThemeManager::uiFont(13, QFont::DemiBold));
        varHead->addWidget(varTitle, 1);
        auto *add = iconButton(veltraui::glyph::add, QStringLiteral("addVariable"));
        connect(add, &QPushButton::clicked, this, [this] { veltraui::runDetached(_addVariable(), "template variable"); });
        varHead->addWidget(add);
        sideCol->addLayout(varHead);
        auto *varList = new QWidget();
        _varCol = new QVBoxLayout(varList);
        _varCol->setContentsMargins(0, 0, 0, 0);
        _varCol->setSpacing(2);
        auto *varScroll = new QScrollArea();
        varScroll->setWidget(varList);
        varScroll->setWidgetResizable(true);
        varScroll->setFrameShape(QFrame::NoFrame);
        // The stretch factors 3 and 2 share the free height: the variables get three fifths, the
        // references below two fifths.
        sideCol->addWidget(varScroll, 3);

        auto *refTitle = new QLabel(t().features.template_.explainers.variablesFunctionsAccessors);
        refTitle->setFont(veltraui::ThemeManager::uiFont(13, QFont::DemiBold));
        refTitle->setWordWrap(true);
        sideCol->addWidget(refTitle);
        auto *refList = new QWidget();
        auto *refCol = new QVBoxLayout(refList);
        refCol->setContentsMargins(0, 0, 0, 0);
        for (const Reference &r : references()) {
            auto *line = new QWidget();
            auto *lineRow = new QHBoxLayout(line);
            lineRow->setContentsMargins(0, 2, 0, 2);
            auto *texts = new QVBoxLayout();
            texts->setSpacing(0);
            auto *name = new QLabel(QString::fromLatin1(r.name));
            name->setFont(veltraui::ThemeManager::uiFont(11, QFont::DemiBold));
            // The longest signatures wrap at their blanks: the column is 300 wide.
            name->setWordWrap(true);
            auto *explanation = new QLabel(r.explanation);
            explanation->setWordWrap(true);
            explanation->setEnabled(false);
            texts->addWidget(name);
            texts->addWidget(explanation);
            lineRow->addLayout(texts, 1);
            lineRow->addWidget(new veltraui::Badge(QString::fromLatin1(r.badge)), 0, Qt::AlignTop);
            refCol->addWidget(line);
        }
        refCol->addStretch(1);
        auto *refScroll = new QScrollArea();
        refScroll->setWidget(refList);
        refScroll->setWidgetResizable(true);
        refScroll->setFrameShape(QFrame::NoFrame);
        refScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        sideCol->addWidget(refScroll, 2);
        row->addWidget(side);

        // With this as the context object, both connections end with the view, so neither the tab
        // nor the longer-lived theme manager can call a deleted one.
        connect(&tab, &veltraui::ATab::changed, this, [this] { refresh(); });
        connect(&veltraui::ThemeManager::instance(), &veltraui::ThemeManager::changed, this, [this] { _applyTheme(); });
        _applyTheme();
        refresh();
    }

    // Members are destroyed before the QWidget base deletes its children. Left to that order,
    // _highlighter would be gone while the editor still stood, so the editor is deleted by hand
    // first.
    ~TemplateTabView() override {
        // The editor reads the highlighter while it exists.
        delete _editor;
    }

    void refresh() {
        const Template &tpl = _tab.templ();
        _name->setText(tpl.name());
        _id->setText(tpl.id());
        _refreshStatus();
        _refreshVariables();
    }

private:
    // Runs once from the constructor and again on each theme change. The highlighter takes its
    // colours when it is made, so a new one is needed each time. The inputs are also built from
    // scratch, which is why controller and focus node are filled in again.
    void _applyTheme() {
        const bool dark = veltraui::theme().dark;
        auto highlighter = std::make_unique<code_editor::TemplateHighlighter>(dark);
        code_editor::Editor::Inputs in;
        in.controller = &_tab.controller();
        in.focusNode = &_tab.focusNode();
        in.theme = templateEditorTheme(dark);
        in.highlighter = highlighter.get();
        in.keyboard = &code_editor::installQtEditorEnvironment();
        // The editor switches to the new highlighter before the old one goes.
        _editor->setInputs(std::move(in));
        _highlighter = std::move(highlighter);
    }

    void _refreshStatus() {
        clearLayout(_statusCol);
        // Compiling is asked first, then the error, so a running evaluation shows as information
        // whatever came before it. statusTitle() tests in the same order; keep the two alike, or
        // colour and text will disagree.
        const veltraui::ToastSeverity severity = _tab.compiling() ? veltraui::ToastSeverity::info
                                                 : _tab.error()   ? veltraui::ToastSeverity::warning
                                                                  : veltraui::ToastSeverity::success;
        const QStringList details = _tab.statusDetails();
        std::optional<QString> description;
        // Without a result there are no details, and the bar gets no description at all instead of
        // an empty one.
        if (!details.isEmpty()) description = details.join(QLatin1Char('\n'));
        auto *bar = new veltraui::InfoBar(severity, _tab.statusTitle(), description, false);
        bar->setObjectName(QStringLiteral("templateStatusBar"));
        _statusCol->addWidget(bar);
        _statusCol->addStretch(1);
    }

    void _refreshVariables() {
        clearLayout(_varCol);
        const auto &vars = _tab.variables();
        for (size_t i = 0; i < vars.size(); ++i) _varCol->addWidget(_variableRow(i, vars[i]));
        _varCol->addStretch(1);
    }

    // The row keeps its position in the list, not the variable itself. That holds because each
    // change of the list emits changed, and _refreshVariables() then replaces all rows with
    // freshly numbered ones. Code that alters the list without _notify() would leave rows pointing
    // at the wrong entry.
    QWidget *_variableRow(size_t index, const Variable &v) {
        auto *row = new QPushButton();
        row->setObjectName(QStringLiteral("variableRow_") + v.name);
        row->setProperty("veltraKind", QStringLiteral("subtle"));
        row->setMinimumHeight(48);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(8, 4, 4, 4);
        auto *texts = new QVBoxLayout();
        texts->setSpacing(0);
        // The red asterisk marks the variables that are not required.
        const QString shownName = v.required ? v.name.toHtmlEscaped()
                                             : v.name.toHtmlEscaped() + QStringLiteral("<span style='color:#d13438'> *</span>");
        auto *name = new QLabel(shownName);
        // Rich text is needed for the coloured asterisk, which is why the name is escaped above: a
        // name such as a<b would otherwise be read as markup.
        name->setTextFormat(Qt::RichText);
        if (v.name.size() >= 16) name->setToolTip(v.name);
        // The label lets mouse events through to the button beneath, so a click on the name opens
        // the variable too.
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *description = elided(v.description, 26);
        description->setEnabled(false);
        texts->addWidget(name);
        texts->addWidget(description);
        line->addLayout(texts, 1);
        // A variable without a default shows "-". Values of 8 or more characters also get a
        // tooltip, because the badge is held to 80 pixels.
        const QString valueText = v.defaultValue ? v.computedValue().toOutput() : QStringLiteral("-");
        auto *badge = new veltraui::Badge(valueText);
        badge->setMaximumWidth(80);
        if (valueText.size() >= 8) badge->setToolTip(valueText);
        line->addWidget(badge);
        auto *copy = iconButton(veltraui::glyph::copy, QStringLiteral("copyVariable"));
        const QString varName = v.name;
        connect(copy, &QPushButton::clicked, this, [varName] {
            QApplication::clipboard()->setText(varName);
            veltraui::showSuccessToast(t().base.toast.copySuccess(varName));
        });
        line->addWidget(copy);
        auto *remove = new veltraui::MoreMenu(
            [this, index](std::function<void()> close) -> QList<QWidget *> {
                auto *confirm = new veltraui::DangerButton(t().base.buttons.confirm);
                confirm->setObjectName(QStringLiteral("confirmRemoveVariable"));
                // The menu is closed before the removal, because removeVariable() redraws the list
                // and so schedules this row and its menu for deletion. The QPointer covers a view
                // that has gone by then.
                QPointer<TemplateTabView> self(this);
                connect(confirm, &QPushButton::clicked, confirm, [self, index, close] {
                    close();
                    if (self) self->_tab.removeVariable(index);
                });
                return {confirm};
            },
            veltraui::glyph::close);
        remove->setObjectName(QStringLiteral("removeVariable"));
        line->addWidget(remove);
        connect(row, &QPushButton::clicked, this,
                [this, index] { veltraui::runDetached(_editVariable(index), "template variable"); });
        return row;
    }

    // The view can be destroyed while the dialog is open. The tab's destructor deletes the view
    // while its own members still exist, so a live self also means that _tab may be used. A
    // dismissed dialog gives an empty answer and changes nothing.
    QCoro::Task<void> _editHeader() {
        QPointer<TemplateTabView> self(this);
        auto asked = _tab.hooks().editDialog(_tab.templ());
        auto edited = co_await std::move(asked);
        if (self && edited) _tab.replaceTemplate(*edited);
    }

    QCoro::Task<void> _addVariable() {
        QPointer<TemplateTabView> self(this);
        auto asked = _tab.hooks().variableDialog(std::nullopt);
        auto made = co_await std::move(asked);
        if (self && made) _tab.addVariable(*made);
    }

    // The index is checked before the dialog and again after it, since the list can shrink in
    // between: index 2 of three entries no longer fits once one is removed, and the answer is
    // dropped. The dialog works on a copy, so it does not depend on the list staying as it was.
    QCoro::Task<void> _editVariable(size_t index) {
        QPointer<TemplateTabView> self(this);
        if (index >= _tab.variables().size()) co_return;
        const Variable current = _tab.variables()[index];
        auto asked = _tab.hooks().variableDialog(current);
        auto changed = co_await std::move(asked);
        if (self && changed && index < _tab.variables().size()) _tab.replaceVariable(index, *changed);
    }

    // A plain reference: the view must not outlive the tab, which ~TemplateTab() ensures by
    // deleting it.
    TemplateTab &_tab;
    QLabel *_name;
    QLabel *_id;
    code_editor::Editor *_editor;
    std::unique_ptr<code_editor::TemplateHighlighter> _highlighter;
    QWidget *_status;
    QVBoxLayout *_statusCol;
    QVBoxLayout *_varCol;
};

// Splitting keeps empty parts, so that joining with "\n" in code() gives the same text back:
// "a\nb\n" becomes the three lines "a", "b" and "". Empty code still gives one empty line.
std::vector<code_editor::FileLine> codeLines(const QString &code) {
    std::vector<code_editor::FileLine> lines;
    for (const QString &line : code.split(QLatin1Char('\n'))) lines.emplace_back(line);
    return lines;
}

}  // namespace

// Only params has a fallback in the constructor. The other three hooks are called as they are, so
// a caller who builds Hooks by hand must set each one that its actions reach.
TemplateTab::Hooks TemplateTab::defaultHooks() {
    Hooks h;
    h.saveDialog = [](QString title) { return veltra_edit::showEditorSaveDialog(std::move(title), QString(), false); };
    h.editDialog = [](Template tpl) { return showEditTemplateDialog(std::move(tpl), std::nullopt); };
    h.variableDialog = [](std::optional<Variable> v) { return showCreateVariableDialog(std::move(v)); };
    h.params = [] { return code_editor::ControllerParams{}; };
    return h;
}

// A stored template gives the same id on each call, for example "tab-template-x" for the file "x",
// so its open tab can be found again. Without a file each call makes a new UUID, which keeps
// several unsaved templates apart; such an id must be kept, not computed again.
QString TemplateTab::tabId(const Template &tpl) {
    return QStringLiteral("tab-template-") +
           (tpl.file() ? *tpl.file() : QUuid::createUuid().toString(QUuid::WithoutBraces));
}

// The base class is initialised first and reads tpl before it is moved into _template. _variables
// is copied from _template and _modified reads its file, so both must stay declared after it. A
// template without a file counts as unsaved from the start, even if nothing is typed.
TemplateTab::TemplateTab(TemplateManager *manager, Template tpl, Hooks hooks)
    : ATab(tabId(tpl), true, tpl.name()), _manager(manager), _template(std::move(tpl)),
      _variables(_template.variables()), _hooks(std::move(hooks)), _modified(!_template.file()) {
    code_editor::FileIO io;
    io.eol = code_editor::EOL::lf;
    std::shared_ptr<code_editor::FileService> document = code_editor::FileService::fromLines(codeLines(_template.code()), io);
    // The stored code is not a change: only edits make the tab unsaved.
    document->textManager().resetTextChange();
    _controller = code_editor::EditorController::singleSync(
        _hooks.params ? _hooks.params : code_editor::ControllerParamsProvider([] { return code_editor::ControllerParams{}; }),
        std::move(document));
    // The listener holds its own share of the flag, so the flag can be read even when the tab is
    // gone.
    auto alive = _alive;
    _afterChange = _controller->activeController()->addAfterChangeListener([this, alive] {
        if (*alive) veltraui::runDetached(editorChange(), "template preview");
    });
    // The first preview needs no edit. The coroutine runs at once up to its first wait, so the tab
    // is already compiling when the constructor returns.
    veltraui::runDetached(editorChange(), "template preview");
}

// The view goes while _controller and _focus still exist, because its editor was given both. If a
// parent widget has already deleted the view, the QPointer is null and the delete does nothing.
TemplateTab::~TemplateTab() {
    if (!_disposed) dispose();
    delete _view.data();
}

// The view is made on first use and then reused. Should its parent delete it, the QPointer turns
// null and the next call builds a new one from the tab's state.
QWidget *TemplateTab::build() {
    if (!_view) _view = new TemplateTabView(*this);
    return _view;
}

std::optional<QIcon> TemplateTab::icon() const {
    return veltraui::glyphIcon(veltraui::glyph::document, veltraui::theme().dark ? Qt::white : Qt::black, 16);
}

char16_t TemplateTab::closeIcon() const { return needSave() ? veltraui::glyph::unsaved : veltraui::glyph::close; }

QCoro::Task<void> TemplateTab::requestFocus() {
    _focus.requestFocus();
    co_return;
}

// May be called more than once; the destructor calls it if nobody has. The flag falls first, so
// that a waiting evaluation or save leaves the tab alone from here on, and the listener is removed
// while the controller can still be asked for its pane.
void TemplateTab::dispose() {
    if (_disposed) return;
    _disposed = true;
    *_alive = false;
    if (_controller) {
        if (auto *pane = _controller->activeController()) pane->removeAfterChangeListener(_afterChange);
        _controller->dispose();
    }
    ATab::dispose();
}

// Unsaved work has two sources: _modified stands for the variables, the header and a template
// never stored, the document's flag for the code.
bool TemplateTab::needSave() const {
    if (_modified) return true;
    auto *pane = _controller->activeController();
    // The document's own change flag: the file service would count every
    // non-empty document without a path as unsaved, and a template has no path.
    return pane && pane->fileService().textManager().changed();
}

QString TemplateTab::code() const {
    QStringList lines;
    const auto all = _controller->activeController()->fileService().textManager().getAllLines();
    lines.reserve(all.size());
    // A null line counts as an empty one, so the number of lines stays the same. editorChange()
    // gathers its lines by the same rule, which keeps the previewed text equal to the stored one.
    all.forEach([&](int, const code_editor::FileLine &line) { lines << (line.isNullLine() ? QString() : line.content()); });
    return lines.join(QLatin1Char('\n'));
}

// Returns true without writing when nothing is unsaved. The template to store is put together
// before the wait, from the text and variables of that moment.
QCoro::Task<bool> TemplateTab::save() {
    if (!needSave()) co_return true;
    auto alive = _alive;
    TemplateChanges changes;
    changes.code = code();
    changes.variables = _variables;
    const Template toStore = _template.copyWith(changes);
    auto stored = _manager->saveTemplate(toStore);
    Template saved = co_await std::move(stored);
    // The tab may have been disposed during the wait, so the flag is read from the local copy
    // before any member is touched.
    if (!*alive) co_return true;
    _template = std::move(saved);
    // A new template's tab began under a provisional id; from its first
    // save on it is the tab of that stored file, so that opening the
    // template from the library selects this tab instead of making a second
    // one whose saves would overwrite this one's.
    if (const QString stored = tabId(_template); id() != stored) setId(stored);
    // Both marks must be cleared, or needSave() would stay true. The signal comes last, so that
    // whoever hears it already finds the tab saved and under its final id.
    _modified = false;
    _controller->activeController()->fileService().textManager().resetTextChange();
    _notify();
    co_return true;
}

// With nothing unsaved the given action is handed back. saveAll and saveNone act without a
// question; only ok asks the user. The answer then tells the caller how to go on: dontSave gives
// ok, dontSaveAll gives saveNone, and a dismissed question gives cancel.
QCoro::Task<veltraui::CloseActions> TemplateTab::onClose(bool several, veltraui::CloseActions action) {
    using veltraui::CloseActions;
    Q_UNUSED(several);
    if (!needSave()) co_return action;
    switch (action) {
    case CloseActions::saveAll: {
        auto saving = save();
        co_await std::move(saving);
        co_return CloseActions::saveAll;
    }
    case CloseActions::saveNone: co_return CloseActions::saveNone;
    case CloseActions::ok: {
        auto asked = _hooks.saveDialog(title());
        const auto answer = co_await std::move(asked);
        if (!answer) co_return CloseActions::cancel;
        switch (*answer) {
        case veltra_edit::EditorSaveAction::dontSave: co_return CloseActions::ok;
        case veltra_edit::EditorSaveAction::dontSaveAll: co_return CloseActions::saveNone;
        case veltra_edit::EditorSaveAction::save: {
            auto saving = save();
            const bool saved = co_await std::move(saving);
            co_return saved ? CloseActions::ok : CloseActions::cancel;
        }
        }
        co_return CloseActions::cancel;
    }
    default: co_return action;
    }
}

// Old error and result are dropped at once, since they belong to a text that is no longer shown.
// If an evaluation is running, only a flag is set: three changes during one run set it three times
// and lead to a single further run.
QCoro::Task<void> TemplateTab::editorChange() {
    _error.reset();
    _result.reset();
    if (_compiling) {
        _recompile = true;
        co_return;
    }
    _compiling = true;
    _notify();
    auto alive = _alive;
    QStringList lines;
    {
        const auto all = _controller->activeController()->fileService().textManager().getAllLines();
        lines.reserve(all.size());
        all.forEach([&](int, const code_editor::FileLine &line) { lines << (line.isNullLine() ? QString() : line.content()); });
    }
    // The evaluator gets its own copy of the lines, so typing can go on meanwhile. It lives in the
    // coroutine's frame and so lasts until the wait is over.
    TemplateEvaluator evaluator(_manager->components(), std::move(lines), std::nullopt, _variables, true);
    // The outcome is gathered in locals because the tab may be gone when the wait ends; the
    // members are written only after the check of _alive. When an exception is caught, result
    // stays empty and error holds its text.
    std::optional<TemplateResult> result;
    std::optional<QString> error;
    try {
        auto computing = evaluator.compute();
        result = co_await std::move(computing);
    } catch (const templating::jinja::TemplateError &e) {
        error = e.describe();
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    if (!*alive) co_return;
    _result = std::move(result);
    _error = std::move(error);
    // This must be cleared before the re-run starts, or the new call would only queue itself
    // again. That call sets it back to true and drops the result just stored, so the closing
    // _notify() shows the tab compiling, not an outdated success.
    _compiling = false;
    if (_recompile) {
        _recompile = false;
        veltraui::runDetached(editorChange(), "template preview");
    }
    _notify();
}

void TemplateTab::addVariable(Variable v) {
    _variables.push_back(std::move(v));
    _modified = true;
    _notify();
}

// An index past the end is ignored: nothing is marked unsaved and no signal is sent.
void TemplateTab::replaceVariable(size_t index, Variable v) {
    if (index >= _variables.size()) return;
    _variables[index] = std::move(v);
    _modified = true;
    _notify();
}

void TemplateTab::removeVariable(size_t index) {
    if (index >= _variables.size()) return;
    // Later entries move down by one: with three variables, removing index 1 turns the old index 2
    // into 1. The signal below makes the view number its rows anew.
    _variables.erase(_variables.begin() + std::ptrdiff_t(index));
    _modified = true;
    _notify();
}

// Neither the editor's text nor _variables is touched. save() lays both over the template, so the
// code and variables inside tpl do not replace those of the tab.
void TemplateTab::replaceTemplate(Template tpl) {
    _template = std::move(tpl);
    _modified = true;
    _notify();
}

QString TemplateTab::statusTitle() const {
    const auto &m = t().features.template_.messages;
    if (_compiling) return m.compiling;
    if (_error) return *_error;
    // The line count falls back to 0 when there is no result, so the optional is not read while
    // empty.
    return m.compileSuccess + QLatin1Char(' ') + m.linesCount(QString::number(_result ? _result->lines.size() : 0));
}

QStringList TemplateTab::statusDetails() const {
    if (!_result) return {};
    const auto &m = t().features.template_.messages;
    // The counts are divided by 1000 to give milliseconds: a count of 3000 is shown as 3.
    return {m.compileTimeMs(QString::number(_result->compileDuration.count() / 1000)),
            m.totalTimeMs(QString::number(_result->totalDuration.count() / 1000))};
}

}  // namespace veltra_edit::templates
