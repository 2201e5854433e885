#pragma once

// Interpreter errors. Each carries the message of the failure; the
// instruction errors also carry the offending line, so that a caller can
// always point the user at it.

#include "gcode/program.h"

#include <QByteArray>
#include <QString>

#include <exception>

namespace gcode {

class VmException : public std::exception {
public:
    explicit VmException(QString message) : _message(std::move(message)) {}

    const QString &message() const { return _message; }
    virtual QString toString() const { return _message; }
    // UTF-8 of toString(), kept alive by the exception.
    const char *what() const noexcept override;

private:
    QString _message;
    mutable QByteArray _what;
};

class InstructionException : public VmException {
public:
    InstructionException(LineInfo info, QString message) : VmException(std::move(message)), _info(std::move(info)) {}

    const LineInfo &info() const { return _info; }
    // "InstructionError: " + message, or + the line's text form when the
    // message is empty.
    QString toString() const override;

protected:
    QString _withPrefix(const char *prefix) const;

private:
    LineInfo _info;
};

class InvalidParameterException : public InstructionException {
public:
    using InstructionException::InstructionException;
    QString toString() const override;
};

// The duration of a move fed per revolution (G95, or G99 on the lathe)
// while no spindle speed is known: the time cannot be computed.
class SpindleSpeedUnknown : public InstructionException {
public:
    using InstructionException::InstructionException;
};

// Thrown by a run whose stop token was triggered; not a failure of the
// program, so it is no VmException.
class RunCancelled : public std::exception {
public:
    const char *what() const noexcept override { return "interpretation cancelled"; }
};

}  // namespace gcode
