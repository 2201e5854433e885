#pragma once

// A tab kind for the manager's tests: it records the hooks the manager calls
// and answers its close hook from a script.

#include "veltra_edit/core/tabs/tab_manager.h"
#include "veltraui/tests/test_util.h"

#include <QCoroTimer>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace veltra_edit::testing {

// Survives the tab, so a test can check what happened after deletion.
struct TabLog {
    std::vector<std::string> calls;  // "activate", "deactivate", "onClose(several,action)", "closing", "dispose"
    int count(const std::string &what) const {
        int n = 0;
        for (const auto &c : calls)
            if (c.rfind(what, 0) == 0) ++n;
        return n;
    }
};

inline const char *closeActionName(CloseActions a) {
    switch (a) {
    case CloseActions::ok: return "ok";
    case CloseActions::cancel: return "cancel";
    case CloseActions::saveAll: return "saveAll";
    case CloseActions::saveNone: return "saveNone";
    }
    return "?";
}

class FakeTab : public ATab, public DuplicableTab {
public:
    explicit FakeTab(QString id, QString title = {}, bool duplicable = false)
        : ATab(id, true, title.isEmpty() ? id : title), _duplicable(duplicable) {}

    std::shared_ptr<TabLog> log = std::make_shared<TabLog>();
    // Answers of onClose, in order; when empty the requested action is answered.
    std::deque<CloseActions> closeAnswers;
    // closing() lets the event loop turn once before it ends.
    bool closingTakesATurn = false;

    QWidget *build() override {
        if (!_view) _view = new QWidget;
        return _view.data();
    }
    ~FakeTab() override { delete _view.data(); }
    QCoro::Task<void> activate() override {
        log->calls.push_back("activate");
        auto base = ATab::activate();
        co_await base;
    }
    QCoro::Task<void> deactivate() override {
        log->calls.push_back("deactivate");
        auto base = ATab::deactivate();
        co_await base;
    }
    QCoro::Task<CloseActions> onClose(bool several, CloseActions action) override {
        log->calls.push_back(std::string("onClose(") + (several ? "several" : "single") + "," +
                             closeActionName(action) + ")");
        if (closeAnswers.empty()) co_return action;
        const CloseActions answer = closeAnswers.front();
        closeAnswers.pop_front();
        co_return answer;
    }
    QCoro::Task<void> closing() override {
        log->calls.push_back("closing");
        if (closingTakesATurn) {
            auto turn = QCoro::sleepFor(std::chrono::milliseconds(0));
            co_await turn;
        }
    }
    void dispose() override {
        log->calls.push_back("dispose");
        ATab::dispose();
    }
    bool isDuplicable() const override { return _duplicable; }
    ATab *duplicate() override { return new FakeTab(id(), title(), _duplicable); }

private:
    bool _duplicable;
    QPointer<QWidget> _view;  // borrowed by the views that show it
};

// Awaits a task of the manager on the test's event loop, with a watchdog.
template <class T>
T await(QCoro::Task<T> task) {
    return veltraui::testing::start(std::move(task)).wait();
}
inline void awaitVoid(QCoro::Task<void> task) { veltraui::testing::startVoid(std::move(task)).wait(); }

// The message of the failure the task ends with, or "" when it succeeds.
template <class T>
QCoro::Task<std::string> _catchTask(QCoro::Task<T> task) {
    try {
        co_await task;
    } catch (const std::exception &e) {
        co_return std::string(e.what());
    }
    co_return std::string();
}
template <class T>
std::string failureOf(QCoro::Task<T> task) {
    return await(_catchTask(std::move(task)));
}

}  // namespace veltra_edit::testing
