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
#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <utility>

using namespace compare;

namespace {

// One side as the comparison reads it: the file's bytes decoded as the
// documents decode them (every kind of line end ends a line, see
// ByteLines), split into lines; or why the file could not be read.
struct Side {
    // Open while the text is in use: the text may be a mapping of it.
    QFile file;
    QByteArray text;
    ByteLines lines;
    QString failure;
};

void readSide(const QString &path, Side &side) {
    QFile &file = side.file;
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly)) {
        side.failure = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return;
    }
    QByteArray bytes;
    const qint64 size = file.isSequential() ? 0 : file.size();
    if (size > 0) {
        // A file's pages are mapped rather than copied into fresh memory:
        // on a small pair, the page faults of a copy cost more than all
        // the reading. What cannot be mapped is read, in one read into a
        // buffer of the file's size (readAll would grow its buffer as it
        // goes).
        if (const uchar *mapped = file.map(0, size)) {
            bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(mapped), size);
            file.seek(size);
        } else {
            bytes.resize(size);
            bytes.truncate(std::max<qint64>(file.read(bytes.data(), size), 0));
        }
    }
    // Whatever a growing file has added since (all of what has no size).
    if (const QByteArray more = file.readAll(); !more.isEmpty()) {
        bytes += more;
    }
    side.text = comparableUtf8(std::move(bytes));
    side.lines = ByteLines(side.text);
}

// Reads the left side on a thread of its own while the caller reads the
// right one, unless the caller is through before the thread has started (on
// a busy machine a new thread may wait milliseconds for a core, more than
// a small file takes): then the caller reads it too, and the thread, once
// it runs, finds nothing to do.
void readBoth(const QString &leftPath, Side &left, const QString &rightPath, Side &right) {
    struct Claim {
        std::atomic<bool> taken{false};
        std::atomic<bool> done{false};
    };
    const auto claim = std::make_shared<Claim>();
    // The thread touches the sides only when it takes the left one, and
    // the caller then waits for it: it may outlive the caller otherwise.
    std::thread([claim, &leftPath, &left] {
        if (!claim->taken.exchange(true)) {
            readSide(leftPath, left);
            claim->done.store(true);
            claim->done.notify_one();
        }
    }).detach();
    readSide(rightPath, right);
    if (!claim->taken.exchange(true)) {
        readSide(leftPath, left);
    } else {
        claim->done.wait(false);
    }
}

// The rows as text on standard output, through one buffer that each row
// is written into in place: a pair is tens of thousands of rows, most of
// them two lines of the files copied out.
class Printer : public RowSink {
public:
    Printer(const ByteLines &left, const ByteLines &right)
        : _left(left), _right(right), _capacity(kFlushAt + 4096), _data(new char[_capacity]) {}

    void equalRows(size_t leftLine, size_t rightLine, size_t count) override {
        for (size_t k = 0; k < count; ++k) {
            const QByteArrayView leftText = _left.line(leftLine + k);
            const QByteArrayView rightText = _right.line(rightLine + k);
            char *out = _room(kIndexDigits + 7 + size_t(leftText.size()) + size_t(rightText.size()));
            out = _index(out);
            out = _copy(out, "\t| ", 3);
            out = _copy(out, leftText.data(), size_t(leftText.size()));
            out = _copy(out, "\t| ", 3);
            out = _copy(out, rightText.data(), size_t(rightText.size()));
            *out++ = '\n';
            _done(out);
        }
    }

    void row(const FileLine &left, const FileLine &right) override {
        _done(_index(_room(kIndexDigits)));
        _describe(left);
        _describe(right);
        _put("\n", 1);
    }

    void text(const std::string &text) { _put(text.data(), text.size()); }

    bool finish() {
        _flush();
        return _written && cli::outputComplete();
    }

private:
    // Large enough that writing costs nothing beside formatting, small
    // enough not to count beside a small pair's own memory.
    static constexpr size_t kFlushAt = size_t(64) << 10;
    // The most digits of a number.
    static constexpr size_t kIndexDigits = 20;

    // Room for `size` more bytes at the end of the buffer.
    char *_room(size_t size) {
        if (_used + size > _capacity) {
            _flush();
            if (size > _capacity) {
                // A line longer than the buffer: it grows to hold it.
                _capacity = size;
                _data.reset(new char[_capacity]);
            }
        }
        return _data.get() + _used;
    }
    // The buffer holds what was written up to `end`.
    void _done(char *end) {
        _used = size_t(end - _data.get());
        if (_used >= kFlushAt) {
            _flush();
        }
    }
    static char *_copy(char *out, const char *bytes, size_t size) {
        std::memcpy(out, bytes, size);
        return out + size;
    }
    void _put(const char *bytes, size_t size) { _done(_copy(_room(size), bytes, size)); }
    char *_index(char *out) { return std::to_chars(out, out + kIndexDigits, _rows++).ptr; }
    void _number(int value) {
        char *out = _room(kIndexDigits);
        _done(std::to_chars(out, out + kIndexDigits, value).ptr);
    }
    // "|", the flags (F filler, H highlighted, each decoration's [start-end]),
    // a space and the text in UTF-8, written straight into the buffer: a
    // pair with many changed lines prints mostly these rows.
    void _describe(const FileLine &line) {
        _put("\t|", 2);
        if (line.isNullLine()) {
            _put("F", 1);
        }
        if (line.highlight()) {
            _put("H", 1);
        }
        if (line.hasDecorations()) {
            for (const auto &d : line.decorations()) {
                _put("[", 1);
                _number(d.start);
                _put("-", 1);
                _number(d.end);
                _put("]", 1);
            }
        }
        _put(" ", 1);
        const QString &text = line.text(_scratch);
        const char16_t *units = reinterpret_cast<const char16_t *>(text.constData());
        const size_t size = size_t(text.size());
        // Narrowed in one pass that also finds whether all was ASCII; the
        // rare line that was not is written again as UTF-8.
        char *out = _room(size);
        char16_t seen = 0;
        for (size_t i = 0; i < size; ++i) {
            out[i] = char(units[i]);
            seen |= units[i];
        }
        if (seen < 0x80) {
            _done(out + size);
        } else {
            const QByteArray utf8 = text.toUtf8();
            _put(utf8.constData(), size_t(utf8.size()));
        }
    }
    void _flush() {
        if (_used > 0 && std::fwrite(_data.get(), 1, _used, stdout) != _used) {
            _written = false;
        }
        _used = 0;
    }

    const ByteLines &_left;
    const ByteLines &_right;
    size_t _capacity;
    std::unique_ptr<char[]> _data;
    size_t _used = 0;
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
    // The two files are read, checked and split at once: on a small pair
    // that is a good part of the run. The left one's failure is told
    // first, as when they are read one after the other.
    Side leftSide;
    Side rightSide;
    readBoth(args[0], leftSide, args[1], rightSide);
    for (const Side *side : {&leftSide, &rightSide}) {
        if (!side->failure.isEmpty()) {
            return cli::failure(side->failure);
        }
    }
    const ByteLines &left = leftSide.lines;
    const ByteLines &right = rightSide.lines;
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
