#include "veltra_edit/service/news/news_service.h"

#include <QCoroTimer>

namespace veltra_edit {

QCoro::Task<void> NewsService::load() {
    if (!_news.empty()) co_return;
    co_await QCoro::sleepFor(loadDelay);
    // Two loads within the delay both get here; emptying first keeps three.
    _news.clear();
    _news.resize(3);
    _listeners.notify();
}

}  // namespace veltra_edit
