#pragma once

// NewsService: the home page's source of news entries. No source of news is
// part of the program yet, so an entry carries nothing; the service keeps
// the contract the home page relies on: the first load fills the list after
// 500 ms and notifies once, later loads finish at once.
//
// Threading: UI thread.

#include "code_editor/notifier/listener_list.h"

#include <QCoroTask>

#include <chrono>
#include <vector>

namespace veltra_edit {

struct News {};

class NewsService {
public:
    static constexpr std::chrono::milliseconds loadDelay{500};

    const std::vector<News> &news() const { return _news; }
    QCoro::Task<void> load();

    code_editor::ListenerHandle addListener(std::function<void()> l) { return _listeners.add(std::move(l)); }
    void removeListener(code_editor::ListenerHandle h) { _listeners.remove(h); }

private:
    std::vector<News> _news;
    code_editor::ListenerList<> _listeners;
};

}  // namespace veltra_edit
