#pragma once

#include <QString>

#include <stdexcept>

namespace code_editor {

// A failure of the text model or of file handling, carrying the fixed
// English message that callers show in the error dialog or log.
// Stale or invalid positions are reported as std::out_of_range instead.
class EditorError : public std::runtime_error {
public:
    explicit EditorError(const QString& message)
        : std::runtime_error(message.toStdString())
        , message_(message)
    {
    }
    const QString& message() const { return message_; }

private:
    QString message_;
};

} // namespace code_editor
