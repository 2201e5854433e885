/*
 * Copies and pastes plain text through Qt's clipboard, calling back before requestText returns.
 */
#include "code_editor/src/input/qt_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace code_editor {

void QtClipboard::setText(const QString& text)
{
    if (QClipboard* c = QGuiApplication::clipboard())
        c->setText(text);
}

void QtClipboard::requestText(std::function<void(std::optional<QString>)> answer)
{
    QClipboard* c = QGuiApplication::clipboard();
    const QMimeData* data = c ? c->mimeData() : nullptr;
    // No clipboard and no text end the same way, so answer runs once on either path.
    if (!data || !data->hasText()) {
        answer(std::nullopt);
        return;
    }
    answer(data->text());
}

} // namespace code_editor
