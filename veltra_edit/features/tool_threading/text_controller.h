#pragma once

#include "veltra_edit/features/tool_threading/change_notifier.h"

#include <QString>

namespace veltra_edit::threading {

// Editable text holder of a calculator input: the screen's text box edits it,
// the model listens to it. Notifies on every actual change.
class TextController : public ChangeNotifier {
public:
    explicit TextController(QString text = {}) : _text(std::move(text)) {}

    const QString &text() const { return _text; }
    void setText(const QString &text)
    {
        if (text == _text) {
            return;
        }
        _text = text;
        notifyListeners();
    }

private:
    QString _text;
};

} // namespace veltra_edit::threading
