/*
 * Puts up the modal dialogs for inserting a template, for creating or editing one and for creating
 * or editing a template variable. The coroutines at the end each make a shared dialog object, show
 * it, await the response and reduce it to a bool or an optional. A dialog's build() makes the
 * widgets and wires its buttons to the cancel and confirm callbacks it is given. The insert and
 * variable views keep their state in members and draw their changing widgets again from it, so an
 * input must write each edit back before the next redraw.
 */
#include "veltra_edit/features/template/template_dialogs.h"

#include "veltra_edit/features/template/template_forms.h"
#include "veltra_edit/i18n/strings.g.h"
#include "veltraui/dialogs/dialogs.h"
#include "veltraui/inputs/inputs.h"
#include "veltraui/toast/toast.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <spdlog/spdlog.h>

namespace veltra_edit::templates {

using namespace templating;

using veltra_edit::i18n::t;

namespace {

// Deletes the children of a layout-managed content widget so that it can be
// drawn again from the state.
void clearLayout(QLayout *layout) {
    // takeAt(0) unlinks the first item on each pass and returns null once the layout is empty.
    // Stretches come out here too, with neither widget nor layout, and are simply deleted.
    while (QLayoutItem *item = layout->takeAt(0)) {
        // Deferred, because the widget may be the one whose signal is being handled: a click on a
        // template row leads through _select() and rebuild() to this line.
        if (QWidget *w = item->widget()) w->deleteLater();
        // A nested layout is its own layout item, so it is emptied first and then freed by the
        // delete below.
        if (QLayout *l = item->layout()) clearLayout(l);
        delete item;
    }
}

// Builds a two-line button with the name above the smaller id. The callback is connected with the
// button as context, so the connection ends with the row.
QWidget *templateRow(const Template &tpl, std::function<void()> onPressed) {
    auto *button = new QPushButton();
    button->setObjectName(QStringLiteral("templateRow"));
    button->setProperty("veltraKind", QStringLiteral("subtle"));
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(48);
    auto *col = new QVBoxLayout(button);
    col->setContentsMargins(12, 6, 12, 6);
    col->setSpacing(0);
    auto *name = new QLabel(tpl.name());
    // Both labels lie on top of the button; without this attribute they would take the mouse
    // events and a press on the text would not reach the button.
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *id = new QLabel(tpl.id());
    id->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont small = id->font();
    // The id is drawn at 85 percent of the label's own size, so 10 pt becomes 8.5 pt.
    small.setPointSizeF(small.pointSizeF() * 0.85);
    id->setFont(small);
    // Disabled only for the dimmed text colour; the row itself stays clickable.
    id->setEnabled(false);
    col->addWidget(name);
    col->addWidget(id);
    QObject::connect(button, &QPushButton::clicked, button, std::move(onPressed));
    return button;
}

// ---- insert ------------------------------------------------------------------------------

class InsertView : public QWidget {
public:
    // The view passes through two stages, the list of templates and then the inputs for the chosen
    // one's variables, with an evaluation at the end. The stage follows from _chosen and
    // _computing, which rebuild() reads.
    InsertView(TemplateType kind, TemplateManager *manager, TemplateParam param, InsertAction action,
               std::function<void()> cancel, std::function<void()> confirm)
        : _kind(kind), _manager(manager), _param(std::move(param)), _action(std::move(action)),
          _cancel(std::move(cancel)), _confirm(std::move(confirm)) {
        auto *col = new QVBoxLayout(this);
        col->setContentsMargins(0, 0, 0, 0);
        _content = new QWidget();
        _contentCol = new QVBoxLayout(_content);
        _contentCol->setContentsMargins(0, 0, 0, 0);
        auto *scroll = new QScrollArea();
        scroll->setWidget(_content);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setMinimumHeight(260);
        scroll->setMaximumHeight(620);
        // Drawn on the card like the kit's own scrolling dialog texts.
        scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
        scroll->viewport()->setAutoFillBackground(false);
        _content->setAutoFillBackground(false);
        col->addWidget(scroll, 1);
        // The button pointers are still null here, so this first pass draws only the content.
        // InsertDialog::build() sets them and calls rebuild() again.
        rebuild();
    }

    // A dialog dismissed while evaluating abandons the evaluation too.
    ~InsertView() override { *_cancelled = true; }

    // These three sit outside the view, in the dialog's button row, and are assigned after
    // construction. Code that uses them in rebuild() has to check for null.
    QPushButton *left = nullptr;
    QPushButton *right = nullptr;
    veltraui::ProgressRing *ring = nullptr;

    // Redraws content and buttons from the state. Choosing: Cancel and a disabled Insert. Filling
    // in: Previous and an enabled Insert. Evaluating: Cancel, and a disabled button without text
    // under the ring. Call it after every change to _chosen or _computing.
    void rebuild() {
        clearLayout(_contentCol);
        const auto &labels = t();
        if (!_chosen) {
            const auto &list = _kind == TemplateType::component ? _manager->components() : _manager->programs();
            for (const Template &tpl : list) {
                // The row keeps its own copy of the template. As clearLayout() defers deletion,
                // that copy outlives the redraw which _select() starts from inside this callback.
                _contentCol->addWidget(templateRow(tpl, [this, tpl] { _select(tpl); }));
            }
            if (list.empty()) {
                // An empty list and a disabled Insert say nothing of what to
                // do: where a template is made, in the panel's own words.
                const auto &tl = labels.features.template_;
                const QString library = tl.labels.templateLibrary;
                auto *hint = new QLabel(_kind == TemplateType::component
                                            ? tl.dialogs.noComponentTemplates(library, tl.labels.componentSingular)
                                            : tl.dialogs.noProgramTemplates(library, tl.labels.programSingular));
                hint->setObjectName(QStringLiteral("noTemplatesHint"));
                hint->setWordWrap(true);
                // Plain text keeps Qt from reading characters in the labels as markup.
                hint->setTextFormat(Qt::PlainText);
                _contentCol->addWidget(hint);
            }
        } else {
            // Inputs are created in the order of _variables and tied to their element by index.
            for (size_t i = 0; i < _variables.size(); ++i) _contentCol->addWidget(_input(i));
        }
        _contentCol->addStretch(1);
        // While the evaluation runs the left button abandons it.
        if (left) left->setText(_chosen && !_computing ? labels.base.buttons.previous : labels.base.buttons.cancel);
        if (right) {
            // Insert needs a chosen template and no evaluation under way; pressRight() tests the
            // same condition again.
            right->setEnabled(_chosen && !_computing);
            right->setText(_computing ? QString() : labels.features.template_.buttons.insert);
        }
        if (ring) ring->setVisible(_computing);
    }

    // The left button has three meanings: abandon a running evaluation, close the dialog from the
    // list, or return from the inputs to the list. The running case is tested first because
    // _chosen is set then as well.
    void pressLeft() {
        if (_computing) {
            *_cancelled = true;
            // The flag set just above stays set after the dialog is gone, so _confirmNow() returns
            // without confirming when its await ends.
            _cancel();
            return;
        }
        if (!_chosen) {
            _cancel();
            return;
        }
        // Going back drops the entered values; choosing the same template again starts from the
        // values the template holds.
        _chosen.reset();
        _variables.clear();
        rebuild();
    }

    void pressRight() {
        // A QCoro task runs at once up to its first suspension, so _computing is already true when
        // the call returns and a second press does nothing.
        if (_chosen && !_computing) veltraui::runDetached(_confirmNow(), "template insert");
    }

private:
    // Makes the input that fits the variable's type. The callbacks capture the index rather than
    // the reference v, and replace the whole element with the copy that the with...Input helper
    // returns for the new entry.
    QWidget *_input(size_t index) {
        const Variable &v = _variables[index];
        const QString label = v.description;
        QWidget *w = nullptr;
        switch (v.type) {
        case VariableType::text: {
            veltraui::StringInput::Options o;
            o.value = v.value;
            o.title = label;
            o.required = v.required;
            o.onChanged = [this, index](QString text) { _variables[index] = withTextInput(_variables[index], text); };
            w = new veltraui::StringInput(std::move(o));
            break;
        }
        case VariableType::int_:
        case VariableType::double_: {
            veltraui::NumberInput::Options o;
            o.value = shownNumber(v);
            o.minimum = inputMinimum(v);
            o.maximum = inputMaximum(v);
            o.title = label;
            o.required = v.required;
            // Whole numbers are entered without decimals, floating-point ones with up to six.
            o.decimals = v.type == VariableType::int_ ? 0 : 6;
            o.onChanged = [this, index](std::optional<double> n) {
                _variables[index] = withNumberInput(_variables[index], n);
            };
            w = new veltraui::NumberInput(std::move(o));
            break;
        }
        case VariableType::bool_:
            w = new veltraui::BoolInput(
                label, shownBool(v), [this, index](bool on) { _variables[index] = withBoolInput(_variables[index], on); },
                nullptr, v.required);
            break;
        }
        // The object name carries the variable's name, so a variable called width gets
        // variable_width.
        w->setObjectName(QStringLiteral("variable_") + v.name);
        return w;
    }

    // Takes a working copy of the template's variables, so edits in the inputs leave the template
    // as it is. With no variables to fill in, the stage with the inputs is skipped and evaluation
    // starts directly.
    void _select(const Template &tpl) {
        _chosen = tpl;
        _variables = tpl.variables();
        if (_variables.empty()) {
            veltraui::runDetached(_confirmNow(), "template insert");
            return;
        }
        rebuild();
    }

    // Evaluates the chosen template and confirms the dialog. The view can be destroyed while the
    // action is awaited, so whatever is needed afterwards is copied into locals first and members
    // are touched again only after checking self.
    QCoro::Task<void> _confirmNow() {
        QPointer<InsertView> self(this);
        _computing = true;
        // Shows the ring and turns the left button into Cancel before the work begins.
        rebuild();
        // The evaluator gets the components even when a program is inserted. The code is passed as
        // lines split at the newline, so a text ending in one yields an empty last line.
        TemplateEvaluator evaluator(_manager->components(), _chosen->code().split(QLatin1Char('\n')), _param.filePath,
                                    _variables, false);
        InsertAction action = _action;
        std::function<void()> confirm = _confirm;
        const std::shared_ptr<bool> cancelled = _cancelled;
        try {
            // The action shares the cancel flag and can look at it while it runs.
            auto run = action(std::move(evaluator), _cancelled);
            co_await std::move(run);
        } catch (const std::exception &e) {
            // The action reports its own failures; anything else is logged.
            spdlog::error("template insert: {}", e.what());
        }
        // Set by pressLeft() or by the destructor. The dialog has then been cancelled or is gone,
        // and confirming it would be wrong.
        if (*cancelled) co_return;
        // An exception caught above also leads here, so the dialog is confirmed after a logged
        // failure too.
        confirm();
        // The confirm callback may have destroyed the view; only a surviving one is put back into
        // its idle state.
        if (self) {
            _computing = false;
            rebuild();
        }
    }

    TemplateType _kind;
    // Not owned. It is read on redraws of the list and when an evaluation starts, so it must
    // outlive the view.
    TemplateManager *_manager;
    TemplateParam _param;
    InsertAction _action;
    std::function<void()> _cancel, _confirm;
    // Empty while the list is shown; set from the choice of a template until Previous is pressed.
    std::optional<Template> _chosen;
    // The values as edited so far. Its size must not change while inputs for it are in use, since
    // they address it by index.
    std::vector<Variable> _variables;
    bool _computing = false;
    // Held by shared pointer because the coroutine and the action may outlive the view. Nothing in
    // the view sets it back to false, so a cancelled view stays cancelled.
    std::shared_ptr<bool> _cancelled = std::make_shared<bool>(false);
    QWidget *_content;
    QVBoxLayout *_contentCol;
};

// Carries no data in its response: the insertion is done by the action, and the caller learns only
// whether the dialog was confirmed.
class InsertDialog : public veltraui::DialogWidget<std::monostate> {
public:
    InsertDialog(TemplateType kind, TemplateManager *manager, TemplateParam param, InsertAction action)
        : _kind(kind), _manager(manager), _param(std::move(param)), _action(std::move(action)) {}

    QWidget *build(Cancel cancel, Confirm confirm) override {
        // The view confirms without arguments, so the callback is wrapped to pass an empty result.
        auto *view = new InsertView(_kind, _manager, _param, _action, cancel, [confirm] { confirm(std::nullopt); });
        auto *left = veltraui::makeButton(QString());
        auto *rightBox = new QWidget();
        auto *stack = new QStackedLayout(rightBox);
        // StackAll keeps both pages visible, which lets the ring lie over the button instead of
        // replacing it.
        stack->setStackingMode(QStackedLayout::StackAll);
        auto *right = veltraui::makeButton(QString(), QStringLiteral("filled"));
        right->setObjectName(QStringLiteral("insertButton"));
        auto *ringBox = new QWidget();
        auto *ringRow = new QHBoxLayout(ringBox);
        ringRow->setContentsMargins(0, 0, 0, 0);
        auto *ring = new veltraui::ProgressRing(2.5);
        ring->setFixedSize(18, 18);
        ringRow->addWidget(ring, 0, Qt::AlignCenter);
        // The ring's page covers the whole button, so it has to let mouse events through or Insert
        // could not be clicked.
        ringBox->setAttribute(Qt::WA_TransparentForMouseEvents);
        stack->addWidget(right);
        stack->addWidget(ringBox);
        // In StackAll mode the current widget is the one raised to the top.
        stack->setCurrentWidget(ringBox);
        rightBox->setMinimumSize(right->sizeHint());
        view->left = left;
        view->right = right;
        view->ring = ring;
        // The buttons are not children of the view, so their handlers check that it still exists.
        QPointer<InsertView> guard(view);
        QObject::connect(left, &QPushButton::clicked, left, [guard] {
            if (guard) guard->pressLeft();
        });
        QObject::connect(right, &QPushButton::clicked, right, [guard] {
            if (guard) guard->pressRight();
        });
        // Gives the buttons, created with empty texts, their first labels and enabled state.
        view->rebuild();
        return veltraui::makeContentDialog(t().features.template_.dialogs.insertTemplateTitle, view, {left, rightBox}, 600);
    }

private:
    TemplateType _kind;
    TemplateManager *_manager;
    TemplateParam _param;
    InsertAction _action;
};

// ---- create / edit ----------------------------------------------------------------------

QWidget *formRow(const QString &label, QWidget *control, QLabel *message) {
    // Lays out the title and a control of fixed width on one line, with the error text below. The
    // caller creates the message label and keeps the pointer to update it; the row's layout takes
    // it over as a child.
    auto *row = new QWidget();
    auto *col = new QVBoxLayout(row);
    col->setContentsMargins(0, 0, 0, 10);
    col->setSpacing(2);
    auto *line = new QHBoxLayout();
    line->addWidget(new QLabel(label), 1);
    control->setFixedWidth(250);
    line->addWidget(control);
    col->addLayout(line);
    message->setObjectName(QStringLiteral("formMessage"));
    message->setStyleSheet(QStringLiteral("color: #c42b1c;"));
    message->setAlignment(Qt::AlignRight);
    // A hidden widget takes no room in a layout, so the row grows only once there is an error to
    // show.
    message->setVisible(false);
    col->addWidget(message);
    return row;
}

// No text means no error: the label is emptied and hidden.
void showMessage(QLabel *label, const std::optional<QString> &text) {
    label->setText(text.value_or(QString()));
    label->setVisible(text.has_value());
}

// Edits only the identifier and the name. The template returned on Save comes from
// editedTemplate(), which is given the original, if there is one, along with the two texts.
class EditTemplateDialog : public veltraui::DialogWidget<Template> {
public:
    EditTemplateDialog(std::optional<Template> edited, std::optional<TemplateType> kind)
        : _edited(std::move(edited)), _kind(kind) {}

    QWidget *build(Cancel cancel, Confirm confirm) override {
        const auto &tt = t();
        auto *content = new QWidget();
        auto *col = new QVBoxLayout(content);
        col->setContentsMargins(0, 0, 0, 0);
        auto *idEdit = new QLineEdit(_edited ? _edited->id() : QString());
        idEdit->setObjectName(QStringLiteral("identifier"));
        auto *nameEdit = new QLineEdit(_edited ? _edited->name() : QString());
        nameEdit->setObjectName(QStringLiteral("name"));
        auto *idMessage = new QLabel();
        auto *nameMessage = new QLabel();
        col->addWidget(formRow(tt.features.template_.labels.identifier, idEdit, idMessage));
        col->addWidget(formRow(tt.base.labels.name, nameEdit, nameMessage));
        auto *cancelButton = veltraui::makeButton(tt.base.buttons.cancel);
        auto *save = veltraui::makeButton(tt.base.buttons.save, QStringLiteral("filled"));
        save->setObjectName(QStringLiteral("saveButton"));
        // Unset until a field changes, also when an existing template is edited.
        save->setEnabled(false);
        // Checks both fields on every change to either, so typing an identifier can also bring up
        // the error of a name not yet touched. The widget pointers are captured by value because
        // the lambda outlives build().
        auto validate = [idEdit, nameEdit, idMessage, nameMessage, save] {
            const auto idError = identifierError(idEdit->text());
            const auto nameError = templateNameError(nameEdit->text());
            showMessage(idMessage, idError);
            showMessage(nameMessage, nameError);
            save->setEnabled(!idError && !nameError);
        };
        QObject::connect(idEdit, &QLineEdit::textChanged, idEdit, validate);
        QObject::connect(nameEdit, &QLineEdit::textChanged, nameEdit, validate);
        QObject::connect(cancelButton, &QPushButton::clicked, cancelButton, cancel);
        // Local copies, so that the Save handler below captures values and does not depend on the
        // dialog object. Without a given kind the template counts as a program.
        const auto edited = _edited;
        const TemplateType kind = _kind.value_or(TemplateType::program);
        QObject::connect(save, &QPushButton::clicked, save, [=] {
            if (!save->isEnabled()) return;
            confirm(editedTemplate(edited, kind, idEdit->text(), nameEdit->text()));
        });
        return veltraui::makeContentDialog(editTemplateDialogTitle(_edited, _kind), content, {cancelButton, save}, 600);
    }

private:
    std::optional<Template> _edited;
    std::optional<TemplateType> _kind;
};

// ---- variable ----------------------------------------------------------------------------

// The kit's number box writes its value back into its text when it is
// shown, so a bound left empty would read as the box's lower limit. The
// text is cleared again once the box is on screen, unless the user has
// typed into it by then.
class EmptyOnShow : public QObject {
public:
    // The input is the parent, so a helper whose box is never shown is deleted along with it.
    explicit EmptyOnShow(veltraui::NumberInput *input) : QObject(input), _input(input) {
        input->spinBox()->installEventFilter(this);
    }

    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Show) {
            // A zero timer fires after the current event has been handled, when the box has
            // already written its value. With this object as context, nothing runs if the input is
            // deleted first.
            QTimer::singleShot(0, this, [this] {
                if (!_input->lineEdit()->isModified()) _input->lineEdit()->clear();
                // One showing is enough; the helper removes itself so that later ones leave the
                // text alone.
                deleteLater();
            });
        }
        // Only watches; the event goes on to the box.
        return false;
    }

private:
    veltraui::NumberInput *_input;
};

// Edits a VariableForm. Each input writes its change into _form and then calls validate(), which
// sets the Save button it was handed.
class VariableView : public QWidget {
public:
    VariableView(std::optional<Variable> given, QPushButton *save) : _form(VariableForm::from(given)), _save(save) {
        _col = new QVBoxLayout(this);
        _col->setContentsMargins(0, 0, 0, 0);
        const auto &tt = t();
        veltraui::StringInput::Options name;
        name.value = _form.name;
        name.title = tt.base.labels.name;
        name.onChanged = [this](QString text) {
            // Must come before validate(), as the name's validator ignores the text it is given
            // and reads _form.
            _form.name = text;
            validate();
        };
        name.validator = [this](const QString &) { return _form.nameError(); };
        _name = new veltraui::StringInput(std::move(name));
        _name->setObjectName(QStringLiteral("variableName"));
        veltraui::StringInput::Options description;
        description.value = _form.description;
        description.title = tt.base.labels.description;
        description.onChanged = [this](QString text) {
            _form.description = text;
            validate();
        };
        auto *descriptionInput = new veltraui::StringInput(std::move(description));
        descriptionInput->setObjectName(QStringLiteral("variableDescription"));
        const std::vector<VariableType> types{VariableType::text, VariableType::int_, VariableType::double_,
                                              VariableType::bool_};
        auto *type = veltraui::makeSelectInput<VariableType>(
            [this](VariableType chosen) {
                _form.type = chosen;
                // Replaces only the inputs that depend on the type. The default and the bounds
                // stay in the form, so switching from one number type to the other keeps them.
                _rebuildTyped();
                validate();
            },
            _form.type, types, tt.base.labels.type, [](const VariableType &v) { return variableTypeLabel(v); });
        type->setObjectName(QStringLiteral("variableType"));
        _col->addWidget(_name);
        _col->addWidget(descriptionInput);
        _col->addWidget(type);
        _typed = new QWidget();
        _typedCol = new QVBoxLayout(_typed);
        _typedCol->setContentsMargins(0, 0, 0, 0);
        _col->addWidget(_typed);
        _col->addStretch(1);
        // The dialog is placed once, at its first size: room for the tallest
        // set of typed inputs (default, minimum and maximum) from the start,
        // so that choosing a number type later squeezes nothing.
        const VariableType chosen = _form.type;
        _form.type = VariableType::double_;
        _rebuildTyped();
        // Measured while the inputs for a floating-point variable are in place; the real type is
        // then put back and its inputs are drawn.
        _typed->setMinimumHeight(_typed->sizeHint().height());
        _form.type = chosen;
        _rebuildTyped();
        // An edited variable is checked once as soon as the dialog shows.
        if (given) validate();
    }

    const VariableForm &form() const { return _form; }

    // Refreshes the name's own error display, while Save depends on the whole form, including the
    // default and the bounds.
    void validate() {
        _name->validate();
        _save->setEnabled(_form.valid());
    }

private:
    // Draws the inputs for the current type from _form. Since these are new widgets, the form is
    // the only place where entered values survive a change of type.
    void _rebuildTyped() {
        clearLayout(_typedCol);
        const auto &tt = t();
        const auto &labels = tt.features.template_.labels;
        const auto &validation = tt.features.template_.validation;
        switch (_form.type) {
        case VariableType::int_:
        case VariableType::double_: {
            veltraui::NumberInput::Options d;
            d.title = labels.defaultValue;
            d.decimals = 6;
            // The form stores the default as text for all types, so it has to be parsed for the
            // number box; an unset one leaves the box without a value.
            if (_form.defaultValue) d.value = parseDecimal(*_form.defaultValue);
            d.onChanged = [this](std::optional<double> n) {
                // A cleared input stores a text that is not a number.
                _form.defaultValue = n ? jinja::Value(*n).toOutput() : QString();
                validate();
            };
            // Read before the options are moved into the input, after which they can no longer be
            // relied on.
            const bool emptyDefault = !d.value;
            auto *defaultInput = new veltraui::NumberInput(std::move(d));
            if (emptyDefault) new EmptyOnShow(defaultInput);
            defaultInput->setObjectName(QStringLiteral("variableDefault"));
            _typedCol->addWidget(defaultInput);
            // Makes the minimum and the maximum input alike; the member pointer says which bound
            // an edit goes to. The lambda captures by reference and is used only within this call,
            // whereas onChanged, which lives on, copies the field pointer.
            auto bound = [&](const QString &title, const QString &hint, std::optional<double> value,
                             std::optional<double> VariableForm::*field, const char *objectName) {
                veltraui::NumberInput::Options o;
                o.title = title;
                o.decimals = 6;
                o.value = value;
                auto *hintLabel = new QLabel(hint);
                hintLabel->setEnabled(false);
                o.hint = hintLabel;
                o.onChanged = [this, field](std::optional<double> n) {
                    // A cleared input delivers no number, which removes the bound.
                    _form.*field = n;
                    validate();
                };
                auto *input = new veltraui::NumberInput(std::move(o));
                if (!value) new EmptyOnShow(input);
                input->setObjectName(QString::fromLatin1(objectName));
                _typedCol->addWidget(input);
            };
            bound(labels.minValue, validation.leaveEmptyForNoMin, _form.min, &VariableForm::min, "variableMin");
            bound(labels.maxValue, validation.leaveEmptyForNoMax, _form.max, &VariableForm::max, "variableMax");
            break;
        }
        case VariableType::bool_: {
            // Only the exact text "true" shows as on. An unset default compares unequal and shows
            // as off, and it stays unset until the switch is used.
            auto *input = new veltraui::BoolInput(labels.defaultValue, _form.defaultValue == QStringLiteral("true"),
                                                  [this](bool on) {
                                                      _form.defaultValue =
                                                          on ? QStringLiteral("true") : QStringLiteral("false");
                                                      validate();
                                                  });
            input->setObjectName(QStringLiteral("variableDefault"));
            _typedCol->addWidget(input);
            break;
        }
        case VariableType::text: {
            veltraui::StringInput::Options o;
            o.title = labels.defaultValue;
            // An unset default looks like an empty one, but after the first edit the form holds a
            // text, even if that is empty again.
            o.value = _form.defaultValue.value_or(QString());
            o.onChanged = [this](QString text) {
                _form.defaultValue = text;
                validate();
            };
            auto *input = new veltraui::StringInput(std::move(o));
            input->setObjectName(QStringLiteral("variableDefault"));
            _typedCol->addWidget(input);
            break;
        }
        }
        _typedCol->addStretch(1);
    }

    VariableForm _form;
    // Belongs to the dialog's button row, not to this view.
    QPushButton *_save;
    QVBoxLayout *_col;
    veltraui::StringInput *_name;
    QWidget *_typed;
    QVBoxLayout *_typedCol;
};

class VariableDialog : public veltraui::DialogWidget<Variable> {
public:
    explicit VariableDialog(std::optional<Variable> given) : _given(std::move(given)) {}

    QWidget *build(Cancel cancel, Confirm confirm) override {
        const auto &tt = t();
        auto *cancelButton = veltraui::makeButton(tt.base.buttons.cancel);
        auto *save = veltraui::makeButton(tt.base.buttons.save, QStringLiteral("filled"));
        save->setObjectName(QStringLiteral("saveButton"));
        // Has to precede the creation of the view, whose constructor validates a given variable
        // and may enable the button. For a new variable it stays disabled until the first valid
        // edit.
        save->setEnabled(false);
        auto *view = new VariableView(_given, save);
        QObject::connect(cancelButton, &QPushButton::clicked, cancelButton, cancel);
        QPointer<VariableView> guard(view);
        QObject::connect(save, &QPushButton::clicked, save, [guard, confirm] {
            // The form is checked again at the click, and the guard covers a view that is already
            // gone.
            if (!guard || !guard->form().valid()) return;
            try {
                // The form builds the variable before the dialog's confirm is called, so if that
                // throws, the dialog stays open with the input intact and the error appears as a
                // toast. Catching it here also keeps exceptions out of Qt's signal delivery.
                confirm(guard->form().confirm());
            } catch (const std::exception &e) {
                spdlog::error("variable dialog: {}", e.what());
                veltraui::showErrorToast(QString::fromUtf8(e.what()));
            }
        });
        return veltraui::makeContentDialog(tt.base.labels.variable, view, {cancelButton, save}, 600);
    }

private:
    std::optional<Variable> _given;
};

}  // namespace

// Returns true once the dialog was confirmed and false when it was cancelled or dismissed. The
// local shared pointer keeps the dialog object alive in the coroutine until the response arrives.
QCoro::Task<bool> showInsertTemplateDialog(TemplateType kind, TemplateManager *manager, TemplateParam param,
                                           InsertAction action) {
    auto dialog = std::make_shared<InsertDialog>(kind, manager, std::move(param), std::move(action));
    const veltraui::DialogOptions options{true, nullptr};
    auto shown = veltraui::showDialog<std::monostate>(dialog, options);
    const auto response = co_await std::move(shown);
    co_return response.confirmed;
}

QCoro::Task<std::optional<Template>> showEditTemplateDialog(std::optional<Template> edited,
                                                            std::optional<TemplateType> kind) {
    auto dialog = std::make_shared<EditTemplateDialog>(std::move(edited), kind);
    const veltraui::DialogOptions options{true, nullptr};
    auto shown = veltraui::showDialog<Template>(dialog, options);
    auto response = co_await std::move(shown);
    // A cancelled dialog yields no template, which callers must tell apart from a saved one.
    if (!response.confirmed) co_return std::nullopt;
    co_return response.data;
}

// Without a given variable the form starts as a new one and is not checked until something is
// entered. The result is empty if the dialog was not confirmed; storing the returned variable is
// up to the caller.
QCoro::Task<std::optional<Variable>> showCreateVariableDialog(std::optional<Variable> given) {
    auto dialog = std::make_shared<VariableDialog>(std::move(given));
    const veltraui::DialogOptions options{true, nullptr};
    auto shown = veltraui::showDialog<Variable>(dialog, options);
    auto response = co_await std::move(shown);
    if (!response.confirmed) co_return std::nullopt;
    co_return response.data;
}

}  // namespace veltra_edit::templates
