#pragma once

#include <QCoroTask>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QHBoxLayout;

namespace veltraui {

enum class ButtonMode { normal, filled, danger, success };
// The standard button in the red or green shades of the current brightness.
class DangerButton : public QPushButton {
    Q_OBJECT
public:
    explicit DangerButton(const QString &label, QWidget *parent = nullptr);
};
class SuccessButton : public QPushButton {
    Q_OBJECT
public:
    explicit SuccessButton(const QString &label, QWidget *parent = nullptr);
};
QPushButton *makeModeButton(ButtonMode mode, const QString &label, std::function<void()> action);

// The labelled row every input is built on: a card with the title (" *" in
// red when required), an optional extra row and hint at the left, the control
// at the right.
class BaseInline : public QWidget {
    Q_OBJECT
public:
    BaseInline(QWidget *control, std::optional<QString> title, QWidget *extra = nullptr, QWidget *hint = nullptr,
               bool required = false, QWidget *parent = nullptr);
    QWidget *control() const { return _control; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *_control;
};

// Caret after the value of a text field changed under it: it keeps its
// distance from the end of the text; never negative.
int caretAfterValueChange(int caret, int newLength, int oldLength);
// A host text as typed, without line breaks and surrounding white space.
QString cleanHost(const QString &typed);

// A toggle switch, Fluent style.
class ToggleSwitch : public QWidget {
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget *parent = nullptr);
    bool isChecked() const { return _checked; }
    void setChecked(bool on);
    QSize sizeHint() const override { return {40, 20}; }

signals:
    void toggled(bool on);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool _checked = false;
    bool _hover = false;
};

class BoolInput : public BaseInline {
    Q_OBJECT
public:
    BoolInput(QString title, bool value, std::function<void(bool)> onChanged, QWidget *hint = nullptr,
              bool required = false, QWidget *parent = nullptr);
    ToggleSwitch *toggle() const { return _switch; }
    void setValue(bool value) { _switch->setChecked(value); }

private:
    ToggleSwitch *_switch;
};

// One-line or multi-line text box whose value the caller keeps in step with
// the change action; setValue follows the caret rule.
class StringInput : public BaseInline {
    Q_OBJECT
public:
    struct Options {
        std::optional<QString> value;
        std::function<void(QString)> onChanged;
        std::optional<QString> title;
        QWidget *hint = nullptr;
        bool required = false;
        std::optional<int> minLines;
        int maxLines = 1;
        std::function<std::optional<QString>(const QString &)> validator;
    };
    explicit StringInput(Options options, QWidget *parent = nullptr);

    void setValue(std::optional<QString> value);
    QString text() const;
    int caret() const;
    void setCaret(int position);
    // Runs the validator (as the surrounding form would); answers whether the
    // text is valid and shows the error under the box.
    bool validate();
    QLineEdit *lineEdit() const { return _line; }
    QPlainTextEdit *textEdit() const { return _multi; }

private:
    Options _options;
    QLineEdit *_line = nullptr;
    QPlainTextEdit *_multi = nullptr;
    QLabel *_error = nullptr;
};

class PasswordInput : public BaseInline {
    Q_OBJECT
public:
    PasswordInput(std::optional<QString> value, std::function<void(QString)> onChanged, QString title,
                  QWidget *hint = nullptr, bool required = false, QWidget *parent = nullptr);
    QLineEdit *lineEdit() const { return _line; }
    void setValue(std::optional<QString> value);

private:
    QLineEdit *_line;
};

using PingFunction = std::function<QCoro::Task<bool>(QString)>;

// Pings a host on press: ring while it runs, then a green check or a red
// mark for five seconds, then the ping glyph again.
class PingButton : public QPushButton {
    Q_OBJECT
public:
    PingButton(QString host, PingFunction ping, std::function<void(bool)> onPingState, QWidget *parent = nullptr);

    void setHost(QString host);
    bool pinging() const { return _pinging; }
    std::optional<bool> result() const { return _result; }
    static constexpr int resetAfterMs = 5000;
    // Runs a ping as a press does; the ping function's failure is passed on.
    QCoro::Task<void> press();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void _refresh();

    QString _host;
    PingFunction _ping;
    std::function<void(bool)> _onPingState;
    bool _pinging = false;
    std::optional<bool> _result;
    QTimer _reset;
    int _phase = 0;
    QTimer _spin;
};

class HostInput : public BaseInline {
    Q_OBJECT
public:
    HostInput(std::optional<QString> value, std::function<void(QString)> onChanged, PingFunction ping,
              QString title, bool required = false, QWidget *parent = nullptr);
    QLineEdit *lineEdit() const { return _line; }
    PingButton *pingButton() const { return _ping; }
    void setValue(std::optional<QString> value);

private:
    QLineEdit *_line;
    PingButton *_ping;
    std::function<void(QString)> _onChanged;
};

// A number box limited to [minimum, maximum] with steps 1 and 10 (Page keys).
// An empty box is "nothing".
class NumberInput : public BaseInline {
    Q_OBJECT
public:
    struct Options {
        std::optional<double> value;
        std::optional<double> minimum, maximum;
        std::function<void(std::optional<double>)> onChanged;
        QString title;
        QWidget *hint = nullptr;
        bool required = false;
        int decimals = 0;  // 0: whole numbers
    };
    explicit NumberInput(Options options, QWidget *parent = nullptr);
    QDoubleSpinBox *spinBox() const { return _box; }
    QLineEdit *lineEdit() const { return _edit; }
    std::optional<double> value() const;

private:
    QDoubleSpinBox *_box;
    QLineEdit *_edit;
    std::function<void(std::optional<double>)> _onChanged;
};

// A choice among items of any type, shown by text (or a builder's text); a
// value that is not among the items shows a message and stays selected.
class SelectInputBase : public BaseInline {
    Q_OBJECT
public:
    SelectInputBase(QStringList itemTexts, std::optional<int> selected, std::optional<QString> valueText,
                    std::function<void(int)> onIndex, QString title, QWidget *hint, QWidget *trailing,
                    QWidget *parent = nullptr);
    QComboBox *comboBox() const { return _combo; }
    // The message shown ("A value is required", "<value> is invalid"), or none.
    std::optional<QString> message() const;

private:
    QComboBox *_combo;
    QLabel *_message = nullptr;
};

template <class T>
SelectInputBase *makeSelectInput(std::function<void(T)> onChanged, std::optional<T> value, std::vector<T> items,
                                 QString title, std::function<QString(const T &)> itemText, QWidget *hint = nullptr,
                                 QWidget *trailing = nullptr) {
    QStringList texts;
    std::optional<int> selected;
    for (size_t i = 0; i < items.size(); ++i) {
        texts << itemText(items[i]);
        if (value && items[i] == *value) selected = int(i);
    }
    std::function<void(int)> onIndex;
    if (onChanged) onIndex = [onChanged, items](int i) { onChanged(items[size_t(i)]); };
    std::optional<QString> valueText;
    if (value) valueText = itemText(*value);
    return new SelectInputBase(texts, selected, valueText, onIndex, std::move(title), hint, trailing);
}

class BrowseInput : public BaseInline {
    Q_OBJECT
public:
    BrowseInput(QString path, std::function<void()> onBrowse, QString title, QWidget *parent = nullptr);
};

class ButtonInput : public BaseInline {
    Q_OBJECT
public:
    ButtonInput(std::optional<QString> title, QWidget *extra, QString label, QWidget *hint,
                std::function<void()> onPressed, ButtonMode mode = ButtonMode::normal, QWidget *parent = nullptr);
    QPushButton *button() const { return _button; }

private:
    QPushButton *_button;
};

class ErrorInput : public BaseInline {
    Q_OBJECT
public:
    explicit ErrorInput(QString error, QWidget *parent = nullptr);
};

// A rounded label; without a colour the accent's darkest (dark theme) or
// lightest (light theme) shade.
class Badge : public QWidget {
    Q_OBJECT
public:
    explicit Badge(std::optional<QString> text, std::optional<QColor> colour = std::nullopt,
                   QWidget *content = nullptr, QMargins inner = {8, 2, 8, 2}, QMargins outer = {},
                   QWidget *parent = nullptr);
    QColor backgroundColour() const;
    QString text() const { return _text; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _text;
    std::optional<QColor> _colour;
    QMargins _outer;
};

class ExampleHint : public QWidget {
    Q_OBJECT
public:
    explicit ExampleHint(QStringList examples, QWidget *parent = nullptr);
};

// An icon button that opens a menu flyout of entries below-left of it.
class MoreMenu : public QPushButton {
    Q_OBJECT
public:
    using EntriesBuilder = std::function<QList<QWidget *>(std::function<void()> close)>;
    explicit MoreMenu(EntriesBuilder entries, std::optional<char16_t> icon = std::nullopt, QWidget *parent = nullptr);

    // Whether its list is open; users that show the button only on hover
    // keep it while the list is open.
    bool isOpen() const { return !_flyout.isNull(); }

signals:
    void openChanged(bool open);

private:
    void _open();
    EntriesBuilder _entries;
    QPointer<QWidget> _flyout, _barrier;
};

}  // namespace veltraui
