#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>

namespace code_editor {

// An encoding of NC files. The three instances are compared by kind, which is
// the same as identity.
class FileEncoding {
public:
    enum class Kind { system, utf8, latin1 };

    static const FileEncoding system;
    static const FileEncoding utf8;
    static const FileEncoding latin1;

    constexpr Kind kind() const { return kind_; }
    // "system", "utf-8", "latin1"
    QString name() const;
    // The display label: the localised system label, "UTF-8", "LATIN-1".
    QString label() const;
    QString toString() const { return label(); }

    // Nothing when the conversion fails (strict UTF-8; Latin-1 above U+00FF;
    // a byte or character the code page cannot hold).
    std::optional<QString> decode(const char* data, qsizetype size) const;
    std::optional<QString> decode(const QByteArray& bytes) const { return decode(bytes.constData(), bytes.size()); }
    std::optional<QByteArray> encode(QStringView text) const;

    friend constexpr bool operator==(FileEncoding a, FileEncoding b) { return a.kind_ == b.kind_; }

private:
    constexpr explicit FileEncoding(Kind k) : kind_(k) {}
    Kind kind_;
};

} // namespace code_editor
