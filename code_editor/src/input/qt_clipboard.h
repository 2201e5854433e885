#pragma once

#include "code_editor/controllers/clipboard.h"

namespace code_editor {

// The system clipboard through QGuiApplication::clipboard(), plain text
// only. Qt reads the clipboard synchronously, so a request is answered at
// once; nothing when the clipboard holds no text. UI thread only, with a
// QGuiApplication alive.
class QtClipboard final : public Clipboard {
public:
    void setText(const QString& text) override;
    void requestText(std::function<void(std::optional<QString>)> answer) override;
};

} // namespace code_editor
