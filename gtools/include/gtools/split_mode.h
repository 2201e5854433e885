#pragma once

// How a multi-channel file is cut into channels: a mode code and, for the
// separation-line and regular-expression modes, their value. Lives with the
// synchronisation settings because a configuration hands one to the channel
// splitter; the splitter itself is a feature (features/split_program).

#include <QString>

namespace gtools {

class SplitMode {
public:
    // Every code is a backslash, "@" and a lower-case word; compared exactly.
    static inline const QString fanucCode = QStringLiteral("\\@fanuc");
    static inline const QString mitsubishiCode = QStringLiteral("\\@mitsubishi");
    static inline const QString swissnanoCode = QStringLiteral("\\@swissnano");
    static inline const QString sigmaCode = QStringLiteral("\\@sigma");
    static inline const QString valueCode = QStringLiteral("\\@value");
    static inline const QString regexCode = QStringLiteral("\\@regex");
    static inline const QString noneCode = QStringLiteral("\\@none");

    static const SplitMode& fanuc();
    static const SplitMode& mitsubishi();
    static const SplitMode& swissnano();
    static const SplitMode& sigma();
    static const SplitMode& none();
    static SplitMode value(QString separationLine) { return SplitMode(valueCode, std::move(separationLine)); }
    static SplitMode regex(QString pattern) { return SplitMode(regexCode, std::move(pattern)); }

    // The value is kept for "\@value" and "\@regex" only; an unknown code
    // gives "\@none".
    static SplitMode valueOf(const QString& code, const QString& value);

    const QString& code() const { return _code; }
    const QString& value() const { return _value; }
    bool isNone() const { return _code == noneCode; }

    friend bool operator==(const SplitMode&, const SplitMode&) = default;

private:
    SplitMode(QString code, QString value) : _code(std::move(code)), _value(std::move(value)) {}
    QString _code;
    QString _value;
};

}  // namespace gtools
