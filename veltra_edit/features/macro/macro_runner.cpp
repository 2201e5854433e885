#include "veltra_edit/features/macro/macro_runner.h"

#include "veltra_edit/i18n/strings.g.h"

#include <QRegularExpression>

#include <spdlog/spdlog.h>

namespace veltra_edit::macro {

using veltra_edit::i18n::t;

MacroRunner::MacroRunner(std::shared_ptr<const MacroData> macro, std::shared_ptr<const MacroHooks> hooks)
    : _macro(std::move(macro)), _hooks(std::move(hooks)) {}

QStringList MacroRunner::splitArguments(const QString &line) {
    static const QRegularExpression match(QStringLiteral("(\".*?\"|'.*?'|\\S+)"));
    static const QRegularExpression removal(QStringLiteral("^\"|\"$|^'|'$"));
    QStringList out;
    auto it = match.globalMatch(line);
    while (it.hasNext()) {
        QString arg = it.next().captured(0);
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
        if (!ids.contains(a.configID))
            throw MacroException(("Sync config " + a.configID + " not found").toStdString());
        if (!h.openSynchronized) throw MacroException(messages.syncUnavailable.toStdString());
        auto opening = h.openSynchronized(a.file, a.configID);
        co_await std::move(opening);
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

QCoro::Task<void> MacroRunner::run() {
    // Kept alive by the frame for the whole run, whatever the caller does.
    const std::shared_ptr<const MacroData> macro = _macro;
    const std::shared_ptr<const MacroHooks> hooks = _hooks;
    const std::chrono::microseconds start = hooks->now();
    auto elapsedMs = [&] { return QString::number((hooks->now() - start).count() / 1000); };
    std::optional<QString> failure;
    try {
        _checkFiles();
        for (const auto &action : macro->actions) {
            auto step = _run(*action);
            co_await std::move(step);
        }
    } catch (const MacroException &e) {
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
