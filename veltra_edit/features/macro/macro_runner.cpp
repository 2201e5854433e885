/*
 * Runs a macro's actions one after the other through the hooks, and holds the pieces around
 * starting programs: a wait with bounded output, the argument splitter, the one-line display form
 * and the store of approved commands. MacroRunner::run() drives it: it checks the files, settles
 * approval for the exec actions, then hands each action to _run(). The steps report failure by
 * throwing, and run() turns the exception into one log line and one error toast. The text shown
 * for approval, the stored key and the started program come from the same path and argument line.
 */
#include "veltra_edit/features/macro/macro_runner.h"

#include "veltra_edit/i18n/strings.g.h"

#include <QCoroProcess>
#include <QCoroSignal>
#include <QCoroTimer>
#include <QProcess>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QRegularExpression>
#include <QSaveFile>

#include <spdlog/spdlog.h>

namespace veltra_edit::macro {

using veltra_edit::i18n::t;

// The parameters are taken by value and the process is owned by the coroutine frame, so both
// outlive each suspension below.
QCoro::Task<ProgramOutput> runProgramAndWait(QString program, QStringList arguments, qint64 limit) {
    auto process = std::make_unique<QProcess>();
    auto output = std::make_shared<ProgramOutput>();
    QProcess *p = process.get();
    // Reads all that is waiting even when nothing more is kept, which empties the pipe for the
    // program. With a limit of 4, a first chunk "abcde" finds room for 4: "abcd" is kept and `cut`
    // set. Exactly "abcd" leaves `cut` false, as a later empty chunk does not exceed a room of 0.
    auto drain = [p, output, limit] {
        const QByteArray chunk = p->readAll();
        const qint64 room = limit - output->text.size();
        if (chunk.size() > room) output->cut = true;
        if (room > 0) output->text.append(chunk.left(room));
    };
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->setProgram(program);
    process->setArguments(arguments);
    QObject::connect(p, &QProcess::readyRead, p, drain);
    process->start();
    // Until it has started or failed to: waiting for the start alone would
    // wait its whole time-out for a program that cannot start.
    // Polled: stateChanged carries Qt's private-signal tag, which awaiting
    // it binds to a null reference.
    while (p->state() == QProcess::Starting) {
        auto pause = QCoro::sleepFor(std::chrono::milliseconds(5));
        co_await std::move(pause);
    }
    // A program that started and crashed later reports another error, so it counts as started and
    // its output is still returned.
    const bool ok = p->error() != QProcess::FailedToStart;
    if (!ok) throw std::runtime_error(p->errorString().toStdString());
    // A short program may have ended during the polling; its finished signal is then already gone
    // and awaiting it would not return. No event loop runs between this test and the await, so the
    // signal cannot slip in between.
    if (p->state() != QProcess::NotRunning) {
        auto finished = qCoro(p, &QProcess::finished);
        co_await std::move(finished);
    }
    // Takes what was still buffered when the program ended, without a readyRead of its own.
    drain();
    co_return *output;
}

QString commandLine(const MacroActionExec &action) {
    return action.arguments.isEmpty() ? action.path : action.path + QLatin1Char(' ') + action.arguments;
}

namespace {

// Whether the character would break the line, hide text or reorder it on
// the screen rather than show as itself.
bool _hidden(char32_t c) {
    // Ordinary space separators are not listed and show as themselves. An unpaired surrogate
    // arrives here as its own code and is marked.
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph: return true;
    default: return false;
    }
}

// The text with every hidden character as a mark: the control pictures
// (line feed as U+240A) for the ASCII controls, "<U+XXXX>" for the others.
void _appendVisible(QString &out, QStringView text) {
    // Steps by code point, one or two UTF-16 units: U+E0041 takes two units and must give one
    // mark, not two surrogate marks.
    for (qsizetype i = 0; i < text.size();) {
        char32_t c = text[i].unicode();
        qsizetype units = 1;
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            units = 2;
        }
        // The control pictures lie at a fixed offset: tab, 0x09, becomes U+2409. Delete, 0x7f, is
        // outside that run and has its own picture, U+2421.
        if (c < 0x20) out += QChar(char16_t(0x2400 + c));
        else if (c == 0x7f) out += QChar(char16_t(0x2421));
        else if (_hidden(c)) out += QStringLiteral("<U+%1>").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper();
        else out += text.mid(i, units);
        i += units;
    }
}

// One word of the command: as it is up to `longest` characters, else its
// start and the whole length of what it stands for.
void _appendWord(QString &out, QStringView word, qsizetype length, qsizetype longest) {
    // `length` decides, not the size of `word`: an argument of 80 characters in quotes is a word
    // of 82 and is still shown whole.
    if (length <= longest) {
        _appendVisible(out, word);
        return;
    }
    // Three quarters are kept: 60 of 80, 195 of 260. The word must be at least that long, which
    // holds because `length` is never more than the word's own size. The count is taken before
    // marking, so marks can make the shown start longer.
    qsizetype kept = longest * 3 / 4;
    // A cut between the halves of a surrogate pair would show a mark for half a character; one
    // unit less keeps pairs whole.
    if (QChar::isHighSurrogate(word[kept - 1].unicode())) --kept;
    QString start;
    _appendVisible(start, word.first(kept));
    out += t().features.macros.messages.shortened(start, QString::number(length));
}

}  // namespace

QString shownCommand(const MacroActionExec &action) {
    QString out;
    _appendWord(out, action.path, action.path.size(), kShownPathLength);
    if (action.arguments.isEmpty()) return out;
    out += QLatin1Char(' ');
    // Word by word as splitArguments reads the line, the length being that
    // of the argument the program gets; what lies between is shown as it is.
    static const QRegularExpression word(QStringLiteral("(\".*?\"|'.*?'|\\S+)"));
    // Both patterns repeat those of splitArguments and must change together with them, or the
    // question would show other words and lengths than the program receives.
    static const QRegularExpression quotes(QStringLiteral("^\"|\"$|^'|'$"));
    const QStringView line(action.arguments);
    qsizetype done = 0;
    auto it = word.globalMatch(action.arguments);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // The gap between two words is whitespace, since any other character belongs to a match; a
        // line feed in it becomes a mark here.
        _appendVisible(out, line.sliced(done, m.capturedStart() - done));
        const qsizetype length = QString(m.captured()).remove(quotes).size();
        _appendWord(out, m.capturedView(), length, kShownArgumentLength);
        done = m.capturedEnd();
    }
    _appendVisible(out, line.sliced(done));
    return out;
}

QString shownCommandList(const QStringList &shownCommands) {
    // The count tells the reader how many lines to expect. That holds only for entries made by
    // shownCommand, which leaves no line break in them.
    return t().features.macros.messages.programCount(shownCommands.size()) + QLatin1Char('\n') +
           shownCommands.join(QLatin1Char('\n'));
}

QString ExecApprovals::key(const MacroActionExec &action) {
    // JSON quoting keeps the border between the two parts: path "a b" without arguments gives ["a
    // b",""], path "a" with argument "b" gives ["a","b"], though both read alike as a command
    // line.
    const Json pair = Json::array({action.path.toStdString(), action.arguments.toStdString()});
    const QByteArray text = QByteArray::fromStdString(pair.dump());
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex());
}

const QSet<QString> &ExecApprovals::_load() const {
    if (_keys) return *_keys;
    // Set before the file is read, so a missing or unreadable file also counts as loaded and is
    // not tried again by this object. Later changes to the file from elsewhere are not seen.
    _keys.emplace();
    QFile f(_file);
    if (!f.exists()) return *_keys;
    try {
        if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error(f.errorString().toStdString());
        const QByteArray bytes = f.readAll();
        // A flat array of hexadecimal texts; anything else approves nothing,
        // and nothing nested is even read.
        const Json j = Json::parse(bytes.constBegin(), bytes.constEnd(), [](int depth, Json::parse_event_t, Json &) {
            // Entries of the outer array come at depth 1. A value inside a nested array comes at
            // depth 2 and ends the parse there, so a very deep file is not built up in memory.
            if (depth > 1) throw std::runtime_error("nested too deeply");
            return true;
        });
        if (!j.is_array()) throw std::runtime_error("not a JSON array");
        // Entries that are not texts are passed over. A text that is no digest is kept but matches
        // no key.
        for (const Json &k : j)
            if (k.is_string()) _keys->insert(QString::fromStdString(k.get<std::string>()));
    } catch (const std::exception &e) {
        // Nothing is approved then: every command is asked for again.
        spdlog::warn("macro approvals {} unreadable: {}", _file.toStdString(), e.what());
        // Drops entries inserted before the failure, so that a store is not accepted in part.
        _keys->clear();
    }
    return *_keys;
}

bool ExecApprovals::approved(const MacroActionExec &action) const { return _load().contains(key(action)); }

void ExecApprovals::approve(const std::vector<const MacroActionExec *> &actions) {
    // Works on a copy, which replaces the cached set only after the commit; when writing throws,
    // the memory still matches the old file.
    QSet<QString> keys = _load();
    for (const MacroActionExec *a : actions) keys.insert(key(*a));
    QStringList sorted(keys.begin(), keys.end());
    // A set has no fixed order; sorted, the same approvals give the same bytes.
    sorted.sort();
    Json j = Json::array();
    for (const QString &k : sorted) j.push_back(k.toStdString());
    QDir().mkpath(QFileInfo(_file).absolutePath());
    QSaveFile f(_file);
    const QByteArray bytes = QByteArray::fromStdString(j.dump());
    // QSaveFile replaces the old file only in commit(), so a failure at any of the three steps
    // leaves the earlier approvals in place. A folder that could not be made shows up here as a
    // failed open.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        throw std::runtime_error(("cannot remember the approval: " + f.errorString()).toStdString());
    _keys = std::move(keys);
}

MacroRunner::MacroRunner(std::shared_ptr<const MacroData> macro, std::shared_ptr<const MacroHooks> hooks)
    : _macro(std::move(macro)), _hooks(std::move(hooks)) {}

QStringList MacroRunner::splitArguments(const QString &line) {
    // The quoted forms come first, else "out dir" would break at its space. A quote with no
    // partner falls through to the last form, and so does one inside a word: x"y" stays one
    // argument.
    static const QRegularExpression match(QStringLiteral("(\".*?\"|'.*?'|\\S+)"));
    static const QRegularExpression removal(QStringLiteral("^\"|\"$|^'|'$"));
    QStringList out;
    auto it = match.globalMatch(line);
    while (it.hasNext()) {
        QString arg = it.next().captured(0);
        // Strips one quote at each end, of either kind. A bare "" becomes an empty argument and is
        // still passed on.
        arg.replace(removal, QString());
        out << arg;
    }
    return out;
}

void MacroRunner::_checkFiles() const {
    const auto &h = *_hooks;
    if (!h.fileExists) return;
    auto check = [&](const QString &path) {
        if (!h.fileExists(path))
            throw MacroException(t().features.macros.messages.fileNotFound(path).toStdString());
    };
    for (const auto &a : _macro->actions) {
        // The casts are unchecked and rely on type() naming the real class. Programs of exec
        // actions are not looked for here; a missing one shows only at its start.
        switch (a->type()) {
        case MacroActionType::open: check(static_cast<const MacroActionOpen &>(*a).path); break;
        case MacroActionType::sync: check(static_cast<const MacroActionSync &>(*a).file); break;
        case MacroActionType::compare:
            check(static_cast<const MacroActionCompare &>(*a).leftFile);
            check(static_cast<const MacroActionCompare &>(*a).rightFile);
            break;
        default: break;
        }
    }
}

QCoro::Task<void> MacroRunner::_run(const MacroAction &action) {
    const auto &h = *_hooks;
    const auto &messages = t().features.macros.messages;
    switch (action.type()) {
    case MacroActionType::open: {
        auto opening = h.openFile(static_cast<const MacroActionOpen &>(action).path);
        co_await std::move(opening);
        break;
    }
    case MacroActionType::exec: {
        const auto &a = static_cast<const MacroActionExec &>(action);
        const QStringList arguments = splitArguments(a.arguments);
        // _approve passes over an empty program, so this is where it fails, after the actions
        // before it have run.
        if (a.path.isEmpty()) throw MacroException(messages.noProgram.toStdString());
        if (a.wait) {
            auto running = h.runAndWait(a.path, arguments);
            co_await std::move(running);
        } else {
            const qint64 pid = h.startDetached(a.path, arguments);
            h.infoToast(QStringLiteral("Process started with PID ") + QString::number(pid), std::nullopt);
        }
        break;
    }
    case MacroActionType::sync: {
        const auto &a = static_cast<const MacroActionSync &>(action);
        const QStringList ids = h.syncConfigIds ? h.syncConfigIds() : QStringList();
        // Without a syncConfigIds hook the list is empty, so every configuration fails here before
        // the test for openSynchronized is reached.
        if (!ids.contains(a.configID))
            throw MacroException(("Sync config " + a.configID + " not found").toStdString());
        if (!h.openSynchronized) throw MacroException(messages.syncUnavailable.toStdString());
        auto opening = h.openSynchronized(a.file, a.configID);
        const bool opened = co_await std::move(opening);
        if (!opened) throw MacroException(("Failed to open file " + a.file).toStdString());
        break;
    }
    case MacroActionType::compare: {
        const auto &a = static_cast<const MacroActionCompare &>(action);
        if (!h.compareFiles) throw MacroException(messages.compareUnavailable.toStdString());
        auto comparing = h.compareFiles(a.leftFile, a.rightFile);
        co_await std::move(comparing);
        break;
    }
    case MacroActionType::close: {
        auto closing = static_cast<const MacroActionClose &>(action).closeAll ? h.closeAll() : h.closeActive();
        co_await std::move(closing);
        break;
    }
    }
}

QCoro::Task<void> MacroRunner::_approve() const {
    const auto &h = *_hooks;
    if (!h.approvals) co_return;
    std::vector<const MacroActionExec *> pending;
    QStringList commands;
    for (const auto &a : _macro->actions) {
        if (a->type() != MacroActionType::exec) continue;
        const auto *exec = static_cast<const MacroActionExec *>(a.get());
        // A command that occurs twice is listed twice, as nothing is approved until the question
        // has been answered.
        if (exec->path.isEmpty() || h.approvals->approved(*exec)) continue;
        pending.push_back(exec);
        commands << shownCommand(*exec);
    }
    if (pending.empty()) co_return;
    // Stays false when there is a store but no askApproval hook: unapproved commands are then
    // refused.
    bool allowed = false;
    if (h.askApproval) {
        auto asking = h.askApproval(_macro->name, commands);
        allowed = co_await std::move(asking);
    }
    if (!allowed) throw MacroException(t().features.macros.messages.notApproved.toStdString());
    // Comes before the first action, so a store that cannot be written stops the run with nothing
    // done.
    h.approvals->approve(pending);
}

QCoro::Task<void> MacroRunner::run() {
    // Kept alive by the frame for the whole run, whatever the caller does.
    const std::shared_ptr<const MacroData> macro = _macro;
    const std::shared_ptr<const MacroHooks> hooks = _hooks;
    // Taken before the checks and the question, so the reported time includes the user's time to
    // answer.
    const std::chrono::microseconds start = hooks->now();
    auto elapsedMs = [&] { return QString::number((hooks->now() - start).count() / 1000); };
    std::optional<QString> failure;
    try {
        // Files first: a macro that names a missing one fails without asking about its programs.
        _checkFiles();
        auto approving = _approve();
        co_await std::move(approving);
        for (const auto &action : macro->actions) {
            auto step = _run(*action);
            co_await std::move(step);
        }
    } catch (const MacroException &e) {
        // MacroException is itself a runtime_error, so its handler has to stand before the general
        // one to get the prefix.
        failure = QStringLiteral("Exception: ") + QString::fromUtf8(e.what());
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    if (failure) {
        spdlog::error("Macro {} failed: {}", macro->name.toStdString(), failure->toStdString());
        hooks->errorToast(QStringLiteral("Macro failed after ") + elapsedMs() + QStringLiteral("ms"), failure);
        co_return;
    }
    const QString elapsed = elapsedMs();
    spdlog::info("Macro {} executed in {} ms", macro->name.toStdString(), elapsed.toStdString());
    hooks->successToast(QStringLiteral("Macro executed in ") + elapsed + QStringLiteral("ms"), std::nullopt);
}

}  // namespace veltra_edit::macro
