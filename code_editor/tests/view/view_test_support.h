/*
 * Shared helpers for the view tests. The first half builds documents, sample text and themes with
 * fixed defaults, so a test names just what it varies. The second half sends mouse, key and wheel
 * events to a widget and turns the event loop until a condition holds. Events are delivered
 * synchronously, so a handler has run when the helper returns, while paints and timers still need
 * one of the waiting functions.
 */
#pragma once

#include "code_editor/controllers/controller.h"
#include "code_editor/file/file_service.h"
#include "code_editor/theme/editor_fonts.h"
#include "code_editor/theme/editor_theme.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace code_editor::test {

inline std::shared_ptr<FileService> documentOf(const QString& text, FileIOState state = FileIOState::writable)
{
    // Views measure text as soon as they are set up, so the fonts are registered along with the
    // document.
    registerEditorFonts();
    return std::shared_ptr<FileService>(FileService::openContentSync(text.toUtf8(), std::nullopt, state));
}

// "L1\nL2\n..." with `n` lines.
inline QString numberedLines(int n, const QString& prefix = QStringLiteral("N"))
{
    // Labels count from 1 and X values from 0: two lines give "N1 G01 X0.5" and "N2 G01 X1.5".
    // There is no break after the last line, so the document has exactly the requested number of
    // lines.
    QStringList lines;
    lines.reserve(n);
    for (int i = 0; i < n; ++i)
        lines << prefix + QString::number(i + 1) + QStringLiteral(" G01 X") + QString::number(i) + QStringLiteral(".5");
    return lines.join(u'\n');
}

inline EditorTheme themeWith(Brightness brightness = Brightness::light, bool showLineNumber = true,
                             bool fullLineSelection = false, int tabSize = 4, bool showTabArrow = false)
{
    return EditorTheme(brightness, 0xFF0078D4, fullLineSelection, showLineNumber, false, std::nullopt, tabSize,
                       showTabArrow, ligatureCodeStyle(), EditorTheme::defaultNumberTextStyle());
}

} // namespace code_editor::test

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWindow>
#include <QWidget>

#include <functional>

namespace code_editor::test {

// Input helpers that send real Qt events to a widget (the library's tests
// do without QtTest).

inline void wait(int ms)
{
    QElapsedTimer t;
    t.start();
    // Events keep being handled while time passes, so timers and paints still run; a plain sleep
    // would hold them up.
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Turns the event loop until `condition` holds or the watchdog (15 s) ends.
inline bool waitFor(const std::function<bool()>& condition, int watchdogMs = 15000)
{
    QElapsedTimer t;
    t.start();
    while (!condition() && t.elapsed() < watchdogMs)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    // Asked once more after the loop, so a condition met in the last turn still counts. It runs
    // many times and should have no side effects.
    return condition();
}

inline void mouse(QWidget* w, QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons,
                  Qt::KeyboardModifiers modifiers = {})
{
    QMouseEvent e(type, at, w->mapToGlobal(at), button, buttons, modifiers);
    QApplication::sendEvent(w, &e);
}

inline void press(QWidget* w, QPointF at, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers m = {})
{
    // While a button is pressed it belongs to the held buttons as well; on release Qt no longer
    // lists it there.
    mouse(w, QEvent::MouseButtonPress, at, b, b, m);
}
inline void release(QWidget* w, QPointF at, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers m = {})
{
    mouse(w, QEvent::MouseButtonRelease, at, b, Qt::NoButton, m);
}
inline void drag(QWidget* w, QPointF at, Qt::KeyboardModifiers m = {})
{
    // A move is caused by no button, but the left one is reported as held, which makes it a drag.
    mouse(w, QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton, m);
}
inline void click(QWidget* w, QPointF at, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers m = {})
{
    press(w, at, b, m);
    release(w, at, b, m);
}

// A key press and release as the window system would deliver them, to the
// focused widget (the application filters see them first).
inline void key(QWidget* w, int qtKey, Qt::KeyboardModifiers m = {}, const QString& text = {}, quint32 scanCode = 0)
{
    QKeyEvent down(QEvent::KeyPress, qtKey, m, scanCode, 0, 0, text);
    QApplication::sendEvent(w, &down);
    QKeyEvent up(QEvent::KeyRelease, qtKey, m, scanCode, 0, 0, text);
    QApplication::sendEvent(w, &up);
}

inline void typeText(QWidget* w, const QString& text)
{
    // Qt's key codes for letters equal the upper-case characters, so "a" is sent as key 0x41 with
    // the text "a" and no Shift.
    for (QChar c : text)
        key(w, c.toUpper().unicode(), {}, QString(c));
}

inline void wheel(QWidget* w, QPointF at, QPoint angle, Qt::KeyboardModifiers m = {})
{
    // The pixel delta stays empty, as with an ordinary mouse wheel, so the angle alone tells how
    // far to scroll; 120 is one usual notch.
    QWheelEvent e(at, w->mapToGlobal(at), QPoint(), angle, Qt::NoButton, m, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}

inline bool showAndWait(QWidget* w)
{
    w->show();
    // Visible is not enough, since painting starts once the window is exposed. The window handle
    // is checked first because a widget without a native window has none.
    return waitFor([w] { return w->isVisible() && w->windowHandle() && w->windowHandle()->isExposed(); });
}

} // namespace code_editor::test
