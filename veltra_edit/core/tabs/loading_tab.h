#pragma once

// The tab that holds a tab's place while its content is prepared in the
// background (a file decoded on the worker pool, a comparison computed...).
//
// Life: the wait starts when the tab is made; the caller opens the tab
// through the tab manager right after. The wait first yields one event-loop
// turn, so the tab is always open before it can be replaced. When the result
// is ready, the builder makes the real tab on the UI thread and the manager
// puts it in the loading tab's place; when the loading tab was closed (or
// refused as a duplicate) meanwhile, the real tab is disposed unseen.
// A failure anywhere is logged, shown in the error dialog, and the loading
// tab is closed; nothing else of the application changes.
//
// The wait never touches the loading tab object after it may have been
// deleted: it holds a QPointer and a shared state of its own.

#include "veltra_edit/core/tabs/tab_manager.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QtConcurrent>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace veltra_edit {

// Shared between the loading tab, its wait and whoever awaits the final tab.
class LoadingWaitState : public QObject {
    Q_OBJECT
public:
    bool done = false;
    QPointer<ATab> result;  // the real tab, or null after a failure
    void finish(ATab *tab) {
        done = true;
        result = tab;
        emit finished();
    }
signals:
    void finished();
};

class LoadingTab : public veltraui::WidgetTab<> {
public:
    template <class R>
    using Builder = std::function<QCoro::Task<ATab *>(QString title, R result)>;

    // Pending-result form: waits on `future` (a failure of the future counts
    // as a failure of the load).
    template <class R>
    static LoadingTab *fromFuture(Builder<R> builder, QFuture<R> future, QString title,
                                  TabManager *manager = &TabManager::instance());

    // Worker form: runs job(arg) on the worker pool. The argument and the
    // result are copied across threads; the job shares nothing else.
    template <class A, class R>
    static LoadingTab *worker(Builder<R> builder, std::function<R(A)> job, A arg, QString title,
                              TabManager *manager = &TabManager::instance());

    // Completes with the real tab once it has taken this tab's place, or
    // with null after a failure or when this tab was closed meanwhile.
    // May be awaited after this tab has been deleted.
    QCoro::Task<ATab *> waitOn() const { return _awaitState(_state); }

    // The indicator text (a fixed text, not from the text tables).
    static QString indicatorText(const QString &title);

private:
    LoadingTab(QString title, TabManager *manager);
    void _start(std::function<QCoro::Task<ATab *>()> prepare);

    static QCoro::Task<ATab *> _awaitState(std::shared_ptr<LoadingWaitState> state);
    static QCoro::Task<void> _run(QPointer<LoadingTab> self, QPointer<TabManager> manager,
                                  std::shared_ptr<LoadingWaitState> state,
                                  std::function<QCoro::Task<ATab *>()> prepare);

    template <class R>
    static QCoro::Task<ATab *> _fromFuture(QFuture<R> future, Builder<R> builder, QString title);
    template <class R>
    struct _Outcome {
        std::optional<R> value;
        std::exception_ptr error;
    };
    template <class R>
    static QCoro::Task<ATab *> _fromWorker(QFuture<_Outcome<R>> future, Builder<R> builder, QString title);

    TabManager *_manager;
    std::shared_ptr<LoadingWaitState> _state = std::make_shared<LoadingWaitState>();
};

template <class R>
QCoro::Task<ATab *> LoadingTab::_fromFuture(QFuture<R> future, Builder<R> builder, QString title) {
    R value = co_await future;
    auto build = builder(title, std::move(value));
    ATab *tab = co_await build;
    co_return tab;
}

template <class R>
QCoro::Task<ATab *> LoadingTab::_fromWorker(QFuture<_Outcome<R>> future, Builder<R> builder, QString title) {
    _Outcome<R> outcome = co_await future;
    if (outcome.error) std::rethrow_exception(outcome.error);
    auto build = builder(title, std::move(*outcome.value));
    ATab *tab = co_await build;
    co_return tab;
}

template <class R>
LoadingTab *LoadingTab::fromFuture(Builder<R> builder, QFuture<R> future, QString title, TabManager *manager) {
    auto *tab = new LoadingTab(title, manager);
    tab->_start([future, builder, title] { return _fromFuture<R>(future, builder, title); });
    return tab;
}

template <class A, class R>
LoadingTab *LoadingTab::worker(Builder<R> builder, std::function<R(A)> job, A arg, QString title,
                               TabManager *manager) {
    auto *tab = new LoadingTab(title, manager);
    // The job's exception is carried back as a value: QFuture would turn any
    // std::exception into an anonymous QUnhandledException and lose its text.
    QFuture<_Outcome<R>> future = QtConcurrent::run([job = std::move(job), arg = std::move(arg)]() {
        _Outcome<R> outcome;
        try {
            outcome.value.emplace(job(arg));
        } catch (...) {
            outcome.error = std::current_exception();
        }
        return outcome;
    });
    tab->_start([future, builder, title] { return _fromWorker<R>(future, builder, title); });
    return tab;
}

}  // namespace veltra_edit
