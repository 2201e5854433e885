#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <vector>

namespace code_editor {

// A line-end kind. The four instances are compared by kind, which is the
// same as identity. `none` ("Unknown") means "no choice" in settings; it is
// never detected and never used to split or write.
class EOL {
public:
    enum class Kind { crlf, lf, cr, none };

    static const EOL crlf;
    static const EOL lf;
    static const EOL cr;
    static const EOL none;

    constexpr Kind kind() const { return kind_; }
    QString sequence() const;
    QString label() const;
    QString toString() const { return label(); }

    // The first line break decides: CR LF -> crlf, lone CR -> cr, LF -> lf;
    // a text without breaks -> lf.
    static EOL test(QStringView text);

    // The text cut into lines. Every CR LF, lone CR and lone LF ends a line,
    // whatever this instance is: an NC block must never be joined to its
    // neighbour because the file mixes line ends. (Splitting only at this
    // instance's sequence and deleting the other breaks would join blocks.)
    QStringList splitLines(QStringView text) const;

    friend constexpr bool operator==(EOL a, EOL b) { return a.kind_ == b.kind_; }

private:
    constexpr explicit EOL(Kind k) : kind_(k) {}
    Kind kind_;
};

} // namespace code_editor
