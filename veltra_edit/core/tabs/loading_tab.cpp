/*
 * Holds a tab's place while its content is prepared, then gives that place to the real tab. _start
 * launches the static coroutine _run, which awaits the prepare callback, has the manager swap the
 * two tabs and finally calls finish on the shared wait state. _awaitState turns that finish into a
 * result for whoever waits. The indicator widget takes no part in this exchange: it only reacts to
 * being shown and hidden.
 */
#include "veltra_edit/core/tabs/loading_tab.h"

#include "veltraui/dialogs/dialogs.h"

#include <QCoroSignal>
#include <QCoroTimer>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <spdlog/spdlog.h>

#include <chrono>

namespace veltra_edit {

namespace {

// The body of a loading tab: nothing for the first 50 ms (quick loads never
// flash an indicator), then a ring and the text fading in over 250 ms.
class LoadingIndicator : public QWidget {
public:
    explicit LoadingIndicator(const QString &title) {
        auto *outer = new QVBoxLayout(this);
        outer->setAlignment(Qt::AlignCenter);
        _box = new QWidget(this);
        // The style sheet below selects the box by this object name, so the two must change
        // together or the black rounded background is lost.
        _box->setObjectName(QStringLiteral("loadingBox"));
        _box->setAttribute(Qt::WA_StyledBackground);
        _box->setStyleSheet(QStringLiteral("#loadingBox { background: black; border-radius: 10px; }"
                                           "QLabel { color: white; }"));
        auto *inner = new QVBoxLayout(_box);
        inner->setContentsMargins(10, 10, 10, 10);
        inner->setSpacing(10);
        auto *ring = new veltraui::ProgressRing(4.5, _box);
        inner->addWidget(ring, 0, Qt::AlignHCenter);
        auto *label = new QLabel(LoadingTab::indicatorText(title), _box);
        label->setObjectName(QStringLiteral("loadingText"));
        inner->addWidget(label, 0, Qt::AlignHCenter);
        outer->addWidget(_box);
        _opacity = new QGraphicsOpacityEffect(_box);
        // At opacity 0 the box already takes part in the layout, so nothing moves when the fade
        // begins; setGraphicsEffect then makes the box the owner of the effect.
        _opacity->setOpacity(0);
        _box->setGraphicsEffect(_opacity);
        _timer.setSingleShot(true);
        _timer.setInterval(50);
        QObject::connect(&_timer, &QTimer::timeout, this, [this] {
            auto *fade = new QPropertyAnimation(_opacity, "opacity", this);
            fade->setDuration(250);
            fade->setStartValue(0.0);
            fade->setEndValue(1.0);
            fade->start(QAbstractAnimation::DeleteWhenStopped);
        });
    }

protected:
    void showEvent(QShowEvent *event) override {
        QWidget::showEvent(event);
        if (!_started) {
            // Remembered so that coming back to the tab does not run the fade from 0 a second
            // time.
            _started = true;
            _timer.start();
        }
    }
    void hideEvent(QHideEvent *event) override {
        QWidget::hideEvent(event);
        _timer.stop();
    }

private:
    QWidget *_box;
    QGraphicsOpacityEffect *_opacity;
    QTimer _timer;
    bool _started = false;
};

}  // namespace

LoadingTab::LoadingTab(QString title, TabManager *manager)
    : WidgetTab(new LoadingIndicator(title), QStringLiteral("loading-tab-") + title, title), _manager(manager) {}

QString LoadingTab::indicatorText(const QString &title) {
    return QStringLiteral("Chargement de ") + title + QStringLiteral("...");
}

void LoadingTab::_start(std::function<QCoro::Task<ATab *>()> prepare) {
    // Nobody awaits the run itself; it catches everything it can raise.
    veltraui::runDetached(_run(QPointer<LoadingTab>(this), QPointer<TabManager>(_manager), _state, std::move(prepare)),
                          "loading tab");
}

QCoro::Task<ATab *> LoadingTab::_awaitState(std::shared_ptr<LoadingWaitState> state) {
    // The flag is tested first because a signal emitted before this call would not be seen again,
    // and the wait would then never end.
    if (!state->done) {
        auto finished = qCoro(state.get(), &LoadingWaitState::finished);
        co_await finished;
    }
    // The result is a weak pointer, so a real tab that was deleted since finish comes back as
    // null.
    co_return state->result.data();
}

QCoro::Task<void> LoadingTab::_run(QPointer<LoadingTab> self, QPointer<TabManager> manager,
                                   std::shared_ptr<LoadingWaitState> state,
                                   std::function<QCoro::Task<ATab *>()> prepare) {
    // Let the caller open the tab before anything can replace it.
    auto turn = QCoro::sleepFor(std::chrono::milliseconds(0));
    co_await turn;
    // C++ forbids co_await inside a catch handler, so the exception is kept here and dealt with
    // once the handler has been left.
    std::exception_ptr failure;
    ATab *real = nullptr;
    try {
        auto work = prepare();
        real = co_await work;
        if (!manager) throw std::runtime_error("the tab manager is gone");
        auto replace = manager->replaceWith(self.data(), real);
        co_await replace;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        // replaceWith disposed the real tab when this tab had been closed.
        state->finish(real && manager && manager->locate(real) ? real : nullptr);
        co_return;
    }
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &e) {
        spdlog::error("loading tab: {}", e.what());
    } catch (...) {
        spdlog::error("loading tab: unknown failure");
    }
    try {
        auto dialog = veltraui::showErrorDialog(veltraui::ErrorValue::fromException(failure));
        co_await dialog;
        // Both are tested again because the user may have closed the tab, or the manager may have
        // gone, while the dialog was open.
        if (self && manager) {
            auto close = manager->close(self.data(), false);
            co_await close;
        }
    } catch (const std::exception &e) {
        spdlog::error("loading tab: closing after a failure: {}", e.what());
    }
    // Waiters are released only now, after the dialog was dismissed and the close was attempted.
    state->finish(nullptr);
}

}  // namespace veltra_edit
