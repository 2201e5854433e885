#pragma once

#include <QString>

#include <exception>
#include <string>

namespace templating::jinja {

// Every failure of lexing, parsing or rendering. `message()` is the bare
// message (several are fixed texts that callers compare or show as they
// are); the position is kept apart, 1-based, 0 when unknown.
class TemplateError : public std::exception {
public:
    explicit TemplateError(QString message, int line = 0, int column = 0)
        : _message(std::move(message)), _line(line), _column(column), _what(_message.toStdString()) {}

    const QString &message() const { return _message; }
    int line() const { return _line; }
    int column() const { return _column; }
    bool hasPosition() const { return _line > 0; }
    void setPosition(int line, int column) { _line = line; _column = column; }
    // The message followed by the position, for status bars and the CLI.
    QString describe() const {
        if (_line <= 0) return _message;
        return QStringLiteral("%1 (line %2, column %3)").arg(_message).arg(_line).arg(_column);
    }
    const char *what() const noexcept override { return _what.c_str(); }

private:
    QString _message;
    int _line;
    int _column;
    std::string _what;
};

// Raised when the render's stop token is set; never caught by templates.
class RenderCancelled : public std::exception {
public:
    const char *what() const noexcept override { return "render cancelled"; }
};

}  // namespace templating::jinja
