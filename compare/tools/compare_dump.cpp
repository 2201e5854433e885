// compare_dump LEFT RIGHT: aligns two text files as the compare tab does and
// prints one row per aligned line pair, then the sections.
//
// Row format: index, then for each side "|" + flags + text, where the flags
// are F (filler), H (highlighted) and the decorated column ranges [s-e].
// Exit code 1 when a file cannot be read or the two sides do not align to
// the same number of rows.
//
// The files are compared as their bytes: runs of equal lines are printed
// straight from them, so two 64 MiB files cost about their own size in
// memory, and the time is that of reading them once.
#include "compare/src/compare/file_compare.h"
#include "compare/compare/whole_text_diff.h"

#include "cli/tool_cli.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string>
#include <utility>

using namespace compare;

namespace {

bool readText(const QString &path, QByteArray &out) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        cli::failure(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
        return false;
    }
    // One read into a buffer of the file's size, where readAll would grow
    // its buffer as it goes (and whatever a growing file has added since).
    QByteArray bytes;
    const qint64 size = file.isSequential() ? 0 : file.size();
    if (size > 0) {
        bytes.resize(size);
        bytes.truncate(std::max<qint64>(file.read(bytes.data(), size), 0));
    }
    bytes += file.readAll();
    // Decoded as the documents decode it; every kind of line end ends a
    // line (ByteLines).
    out = comparableUtf8(std::move(bytes));
    return true;
}

// The rows as text on standard output, through one buffer.
class Printer : public RowSink {
public:
    Printer(const ByteLines &left, const ByteLines &right) : _left(left), _right(right) {
        _buffer.reserve(kFlushAt + 4096);
    }

    void equalRows(size_t leftLine, size_t rightLine, size_t count) override {
        for (size_t k = 0; k < count; ++k) {
            const QByteArrayView leftText = _left.line(leftLine + k);
            const QByteArrayView rightText = _right.line(rightLine + k);
            _index();
            _buffer += "\t| ";
            _buffer.append(leftText.data(), size_t(leftText.size()));
            _buffer += "\t| ";
            _buffer.append(rightText.data(), size_t(rightText.size()));
            _buffer += '\n';
            _flushIfFull();
        }
    }

    void row(const FileLine &left, const FileLine &right) override {
        _index();
        _describe(left);
        _describe(right);
        _buffer += '\n';
        _flushIfFull();
    }

    void text(const std::string &text) { _buffer += text; }

    bool finish() {
        _flush();
        return _written && cli::outputComplete();
    }

private:
    // Large enough that writing costs nothing beside formatting, small
    // enough not to count beside a small pair's own memory.
    static constexpr size_t kFlushAt = size_t(64) << 10;

    void _index() { _number(_rows++); }
    template <class Number>
    void _number(Number value) {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        _buffer.append(digits, size_t(end - digits));
    }
    // "|", the flags (F filler, H highlighted, each decoration's [start-end]),
    // a space and the text in UTF-8, written straight into the buffer: a
    // pair with many changed lines prints mostly these rows.
    void _describe(const FileLine &line) {
        _buffer += "\t|";
        if (line.isNullLine()) {
            _buffer += 'F';
        }
        if (line.highlight()) {
            _buffer += 'H';
        }
        for (const auto &d : line.decorations()) {
            _buffer += '[';
            _number(d.start);
            _buffer += '-';
            _number(d.end);
            _buffer += ']';
        }
        _buffer += ' ';
        const QString &text = line.text(_scratch);
        const char16_t *units = reinterpret_cast<const char16_t *>(text.constData());
        const qsizetype size = text.size();
        if (std::all_of(units, units + size, [](char16_t c) { return c < 0x80; })) {
            for (qsizetype i = 0; i < size; ++i) {
                _buffer += char(units[i]);
            }
        } else {
            const QByteArray utf8 = text.toUtf8();
            _buffer.append(utf8.constData(), size_t(utf8.size()));
        }
    }
    void _flushIfFull() {
        if (_buffer.size() >= kFlushAt) {
            _flush();
        }
    }
    void _flush() {
        if (!_buffer.empty() && std::fwrite(_buffer.data(), 1, _buffer.size(), stdout) != _buffer.size()) {
            _written = false;
        }
        _buffer.clear();
    }

    const ByteLines &_left;
    const ByteLines &_right;
    std::string _buffer;
    QString _scratch;
    size_t _rows = 0;
    bool _written = true;
};

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Aligns two text files as the compare tab does and prints one row per aligned line pair, then the sections."));
    parser.addPositionalArgument(QStringLiteral("left"), QStringLiteral("The left file."));
    parser.addPositionalArgument(QStringLiteral("right"), QStringLiteral("The right file."));
    if (const auto rc = cli::parse(parser, app.arguments(), {2, 2})) {
        return *rc;
    }
    const QStringList args = parser.positionalArguments();
    QByteArray leftText, rightText;
    if (!readText(args[0], leftText) || !readText(args[1], rightText)) {
        return cli::exitFailure;
    }
    const ByteLines left(leftText);
    const ByteLines right(rightText);
    Printer out(left, right);
    const TextAlignment aligned = alignTexts(left, right, kWholeFileTimeoutSeconds, out);
    std::string sections = "sections:";
    for (const Section &s : aligned.sections) {
        sections += ' ' + std::to_string(s.start) + '-' + std::to_string(s.end);
    }
    sections += '\n';
    out.text(sections);
    if (!out.finish()) {
        return cli::failure(QStringLiteral("cannot write the rows"));
    }
    if (aligned.leftRows != aligned.rightRows) {
        return cli::failure(
            QStringLiteral("the sides have %1 and %2 rows").arg(aligned.leftRows).arg(aligned.rightRows));
    }
    return 0;
}
