#pragma once

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <coroutine>
#include <functional>
#include <utility>

class QAbstractAnimation;
class QAbstractButton;
class QGraphicsOpacityEffect;

namespace veltraui {

// Tells an awaiting coroutine that its dialog has answered and its card is
// gone. It lives in the coroutine frame; the route only holds a guarded
// pointer to it.
class DialogCompletion : public QObject {
    Q_OBJECT
public:
    // What the coroutine awaits (a named value: see showDialog).
    struct Answered {
        DialogCompletion *completion;
        bool await_ready() const { return completion->_finished; }
        void await_suspend(std::coroutine_handle<> awaiting) { completion->_awaiting = awaiting; }
        void await_resume() const {}
    };
    Answered answered() { return Answered{this}; }

    // The first call only: the card going and the route going (the window
    // closing meanwhile) both finish it. Resumes the awaiting coroutine at
    // once, inside the call, rather than on a later turn of the event loop
    // (where it would wait behind the repaint the closing dialog causes, and
    // the work the answer starts with it); so the caller calls it from the
    // event loop, never from inside a destructor or a widget's handler.
    // Nothing of this object is touched after the resumption, which may
    // end the coroutine and this object with it.
    void finish() {
        if (_finished) return;
        _finished = true;
        emit done();
        if (auto awaiting = std::exchange(_awaiting, {})) awaiting.resume();
    }
signals:
    void done();

private:
    bool _finished = false;
    std::coroutine_handle<> _awaiting;
};

// One modal route of the frame: a barrier over the page (below the title bar)
// and the dialog card centred on it. `dismissible` lets Escape and a press on
// the barrier close it without a response. Otherwise the keys answer through
// the content dialog's action row: Escape presses its cancel button (the one
// labelled Cancel or Close in any of the kit's languages, or the only
// button), Enter its default button (the filled one, else the last; a
// focused push button of the card
// takes Enter itself; a field with the property "veltraKeepsEnter" keeps it
// for its own use). When the route closes, the focus goes back to the
// widget that had it when the dialog opened.
//
// While it is the top route of its frame, nothing it covers takes the keys:
// a focus that lands on the page below (a file picker closing hands it to
// the window's first control, often the editor) comes back to the control
// of the dialog that had it last, or to the route (see FrameHost::covers).
class DialogRoute : public QWidget {
    Q_OBJECT
public:
    DialogRoute(bool dismissible, QWidget *card);
    ~DialogRoute() override;

    void setCompletion(DialogCompletion *completion) { _completion = completion; }
    // Null once the route closes (the card goes then).
    QWidget *card() const { return _closing ? nullptr : _card.data(); }
    bool dismissible() const { return _dismissible; }
    // Starts the closing transition. The focus goes back at once; the card
    // is taken down on the next turn of the event loop, a picture of it
    // fading in its place. Once the card is gone the route stops being one
    // of its frame's routes and reports completion, while the picture still
    // fades, so that what the dialog started (a rewrite of the whole
    // program) does not wait for the fade. The route deletes itself when the
    // fade ends. Calling it twice is harmless.
    void closeRoute();
    bool closing() const { return _closing; }
    // Gives the keys back to the dialog: to the control of the card that had
    // them last, when it is still there, else to the route (Enter and Escape
    // answer as the action row says).
    void takeFocus();
    // A widget under the dialog that the program (not the window system)
    // asked to focus while the dialog was open: it gets the focus when the
    // dialog closes, instead of the one the dialog came from.
    void focusAfterClose(QWidget *widget) { _focusAfter = widget; }

signals:
    void dismissed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;

private:
    void _place();
    void _focusFirst();
    QWidget *_focusBack() const;
    void _afterCard();
    void _leave();
    static QWidget *_focusOnOpen();

    bool _dismissible;
    bool _closing = false;
    QPointer<QWidget> _card;
    QPointer<QWidget> _focusBefore;
    QPointer<QWidget> _focusAfter;
    QPointer<QWidget> _lastFocus;  // the card's control that had the keys last
    QMetaObject::Connection _focusWatch;
    QMetaObject::Connection _cardGone;
    QPointer<QGraphicsOpacityEffect> _fade;  // the card's, while it is there
    QPointer<QAbstractAnimation> _opening;
    QPointer<DialogCompletion> _completion;
    // While closing: what the card looked like, where it was, how opaque.
    QPixmap _picture;
    QRect _pictureAt;
    qreal _pictureOpacity = 0.0;
};

// The toolkit's content dialog: title, content, and the action buttons at the
// bottom right on a footer band, at most `maxWidth` wide.
QWidget *makeContentDialog(const QString &title, QWidget *content, QList<QWidget *> actions, int maxWidth);

// The buttons of a content dialog's action row that Escape and Enter press;
// null when the dialog has none (no action row, or Escape taken away).
QAbstractButton *dialogCancelButton(QWidget *card);
QAbstractButton *dialogDefaultButton(QWidget *card);
// For a dialog whose answer must be chosen on purpose (the end-user
// agreement): Escape then presses nothing.
void keepEscapeFromButtons(QWidget *card);

// What Escape and Enter do on a dialog whose card is not a content dialog
// (a screen of its own, without the kit's action row): the route calls
// these instead of looking for buttons. An empty function leaves its key
// doing nothing. Escape still dismisses a dismissible dialog; Enter still
// goes to a focused push button of the card, and a field that keeps Enter
// ("veltraKeepsEnter") keeps it.
struct DialogKeys {
    std::function<void()> escape;
    std::function<void()> enter;
};
void setDialogKeys(QWidget *card, DialogKeys keys);

// Where the keys are when a window of its own (a file picker) opens over the
// frame; `restore` gives them back there once it has closed, before the
// window system hands the frame's window its focus back: on its own, Qt
// would give it to the control that had it in that window, or to the
// window's first control when that one is gone, often the editor under a
// dialog. A control that went meanwhile is left alone (see
// FrameHost::covers for what then keeps the keys from the page).
class FocusBookmark {
public:
    FocusBookmark();
    void restore() const;

private:
    QPointer<QWidget> _widget;
};

// The route places its card once, from the content's size when it is shown;
// a dialog whose rows come and go calls this from inside its card so that a
// new row is not squeezed into the old height. The card is placed again
// after the current change, when the layouts know their new size.
void refitDialog(QWidget *inside);

}  // namespace veltraui
