/*
 * Tests the agreement check at two depths. The plain tests replace the dialog, the clock and the
 * folder through hooks and cover which stored acceptances count and what is written after an
 * answer. The fixture tests drive real dialogs in a window: a task is started, the event loop is
 * spun until the dialog is there, and a click or press lets the task go on. Records go to
 * temporary folders, so the user's own eula.json is not touched.
 */
#include "veltra_edit/features/eula/eula_feature.h"
#include "veltra_edit/service/settings/write_queue.h"

#include "veltra_edit/core/services/dialog_service.h"
#include "veltra_edit/features/eula/eula_dialog.h"
#include "veltra_edit/i18n/strings.g.h"
#include "veltraui/dialogs/dialog_route.h"
#include "veltraui/dialogs/dialogs.h"
#include "veltraui/tests/dialog_host.h"
#include "veltraui/tests/test_util.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QKeyEvent>
#include <QMouseEvent>

#include <QCoroTask>
#include <QFile>
#include <QTemporaryDir>

namespace {

using veltra_edit::EulaFeature;

// A key pressed on a widget, as the user's keyboard delivers it.
void pressKey(QWidget *widget, Qt::Key key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    // sendEvent() delivers at once, so the widget has handled the key when this returns.
    QApplication::sendEvent(widget, &press);
}

// A press of the left button at a point of a widget.
void pressAt(QWidget *widget, QPoint at) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), widget->mapToGlobal(QPointF(at)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
}

// The 125 milliseconds must show up as .125 in the written text, so a format that drops them fails
// the tests.
const QDateTime now(QDate(2026, 3, 2), QTime(10, 0, 0, 125));

// One simulated user folder with counters for dialogs and closes. A call of feature() stands for a
// new program start on the same folder. The hooks point back to this object, so it must outlive
// the features it made.
struct EulaRun {
    QTemporaryDir tmp;
    int dialogs = 0;
    int closes = 0;
    bool accept = true;
    QDateTime clock = now;

    std::unique_ptr<EulaFeature> feature() {
        EulaFeature::Hooks h;
        h.folder = tmp.path();
        h.now = [this] { return clock; };
        h.requestClose = [this] { ++closes; };
        h.showDialog = [this]() -> QCoro::Task<bool> {
            ++dialogs;
            co_return accept;
        };
        return std::make_unique<EulaFeature>(h);
    }
    QString file() const { return tmp.path() + "/eula.json"; }
    void write(const QByteArray &bytes) {
        QFile f(file());
        // A failed ASSERT_TRUE returns without a value, so this helper has to be void; it leaves
        // the helper but does not end the calling test.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray read() const {
        QFile f(file());
        // The marker tells a file that is not there from one that is empty.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
};

TEST(Eula, AcceptingWritesTheFileAndLaterStartsSkipTheDialog) {
    EulaRun run;
    // The temporary feature lives until the end of the full expression, so it is still there while
    // waitFor() runs the coroutine, which uses its hooks.
    EXPECT_TRUE(QCoro::waitFor(run.feature()->checkEula()));
    EXPECT_EQ(run.dialogs, 1);
    EXPECT_EQ(run.read(), R"({"version":1,"acceptedOn":"2026-03-02T10:00:00.125"})");
    // The next start: the stored acceptance lies before now.
    run.clock = now.addSecs(3600);
    // The clock had to move first: with the stamp equal to now the record would not count, and the
    // dialog would come up again.
    EXPECT_TRUE(QCoro::waitFor(run.feature()->checkEula()));
    EXPECT_EQ(run.dialogs, 1);
    EXPECT_EQ(run.closes, 0);
}

TEST(Eula, RefusingClosesTheWindowAndWritesNothing) {
    EulaRun run;
    run.accept = false;
    EXPECT_FALSE(QCoro::waitFor(run.feature()->checkEula()));
    EXPECT_EQ(run.closes, 1);
    EXPECT_EQ(run.read(), "<missing>");
}

TEST(Eula, InvalidAcceptancesShowTheDialogAgain) {
    // A valid acceptance with 90 000 nested arrays beside it: unreadable.
    const std::string deep = R"({"version":1,"acceptedOn":"2025-01-01T00:00:00.000","x":)" + std::string(90000, '[') +
                             std::string(90000, ']') + "}";
    // The first two are well formed but do not count; the others are malformed and end in the
    // logged error. The outcome must be the same: one dialog, then a fresh record in place of the
    // bad one.
    const char *cases[] = {
        R"({"version":2,"acceptedOn":"2025-01-01T00:00:00.000"})",
        R"({"version":1,"acceptedOn":"2027-01-01T00:00:00.000"})",  // in the future
        R"({"version":"1","acceptedOn":"2025-01-01T00:00:00.000"})",
        R"({"version":1})",
        R"({"version":1,"acceptedOn":"soon"})",
        R"([1])",
        "not json",
        deep.c_str(),
    };
    for (const char *content : cases) {
        // Cut short because the nested case alone is over 180 000 characters long.
        SCOPED_TRACE(std::string(content).substr(0, 60));
        EulaRun run;
        run.write(content);
        EXPECT_TRUE(QCoro::waitFor(run.feature()->checkEula()));
        EXPECT_EQ(run.dialogs, 1);
        EXPECT_EQ(run.read(), R"({"version":1,"acceptedOn":"2026-03-02T10:00:00.125"})");
    }
}

TEST(Eula, AValidAcceptanceWithMicrosecondsStands) {
    EulaRun run;
    // Six fractional digits, three more than the program writes itself, must still parse.
    run.write(R"({"version":1,"acceptedOn":"2025-06-01T08:30:00.250131"})");
    EXPECT_TRUE(QCoro::waitFor(run.feature()->checkEula()));
    EXPECT_EQ(run.dialogs, 0);
}

TEST(Eula, TheTextComesFromTheAssets) {
    const QString text = veltra_edit::loadEulaText();
    EXPECT_TRUE(text.startsWith("# "));
    EXPECT_NE(text, "EULA file not found");
}

// The agreement as the program shows it: registered by the feature's init
// with the dialog service and shown by key, on a window of the kit's.
class EulaThroughTheDialogService : public veltraui::testing::DialogHostTest {
protected:
    // showDialog stays empty, so the constructor's default takes the way through this service. The
    // service is kept by pointer and must outlive the feature.
    std::unique_ptr<EulaFeature> feature(veltra_edit::DialogService &dialogs) {
        EulaFeature::Hooks h;
        h.folder = tmp.path();
        h.now = [] { return now; };
        h.requestClose = [this] { ++closes; };
        h.dialogs = &dialogs;
        auto f = std::make_unique<EulaFeature>(h);
        f->init();
        return f;
    }
    QPushButton *button(const QString &text) {
        // Gives null while no dialog is on top, which lets the tests spin on it until the button
        // appears.
        auto *route = qobject_cast<veltraui::DialogRoute *>(host->topRoute());
        if (!route) return nullptr;
        for (auto *b : route->card()->findChildren<QPushButton *>())
            if (b->text() == text) return b;
        return nullptr;
    }
    QTemporaryDir tmp;
    int closes = 0;
};

TEST_F(EulaThroughTheDialogService, InitRegistersTheAgreementWhichAnswersThroughTheService) {
    const auto &t = veltra_edit::i18n::t();
    const struct {
        const char *name;
        QString press;
        bool accepted;
    } cases[] = {{"accept", t.base.buttons.accept, true}, {"refuse", t.base.buttons.refuse, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The accept case leaves a file behind, which would fail the refuse case's check that none
        // was written.
        QFile::remove(tmp.path() + "/eula.json");
        veltra_edit::DialogService dialogs;
        EXPECT_FALSE(dialogs.hasBuilder(veltra_edit::dialogKey(veltra_edit::EulaDialogType::eula)));
        auto f = feature(dialogs);
        EXPECT_TRUE(dialogs.hasBuilder(veltra_edit::dialogKey(veltra_edit::EulaDialogType::eula)));
        // The counter belongs to the fixture and runs on over the cases, hence the difference
        // taken below.
        const int closesBefore = closes;
        // Started but not waited for: the check stays in the dialog until the button is clicked
        // below. The feature in f has to live until then, since the coroutine goes on using its
        // hooks.
        auto checked = veltraui::testing::start(f->checkEula());
        ASSERT_TRUE(veltraui::testing::spinUntil([&] { return button(c.press) != nullptr; }));
        auto *title = host->topRoute()->findChild<QLabel *>(QStringLiteral("dialogTitle"));
        ASSERT_TRUE(title);
        EXPECT_EQ(title->text(), t.features.eula.title);
        // Escape answers nothing: the agreement is chosen on purpose.
        pressKey(host->topRoute(), Qt::Key_Escape);
        // Gives a wrongly sent answer time to arrive; without it the next check could pass too
        // early.
        veltraui::testing::spinFor(50);
        EXPECT_FALSE(checked.ready());
        button(c.press)->click();
        EXPECT_EQ(checked.wait(), c.accepted);
        EXPECT_EQ(QFile::exists(tmp.path() + "/eula.json"), c.accepted);
        EXPECT_EQ(closes - closesBefore, c.accepted ? 0 : 1);
        // The old route should be gone before the next case, or button() could find the dialog
        // just answered.
        veltraui::testing::spinUntil([&] { return host->routeCount() == 0; });
    }
}

// The service itself: the data reaches the builder, the builder's answer
// comes back, a dismissal answers none, an unknown key fails.
TEST_F(EulaThroughTheDialogService, TheServiceCarriesTheDataAndTheAnswer) {
    veltra_edit::DialogService dialogs;
    QVariant seen;
    dialogs.registerCustomDialogBuilders(
        {{QStringLiteral("probe"), [&](const veltra_edit::CustomDialogRequest &request,
                                       veltra_edit::DialogService::Completer complete) -> QWidget * {
              seen = request.data;
              auto *ok = veltraui::makeButton(QStringLiteral("Answer"), QStringLiteral("filled"));
              // The click comes after the builder has returned, so the handler keeps copies of the
              // completer and the data instead of references. Doubling shows that the answer was
              // made from the data sent: 21 comes back as 42, and 2 as 4 further down.
              QObject::connect(ok, &QPushButton::clicked, ok, [complete, data = request.data] {
                  complete(veltra_edit::CustomDialogResponse{true, data.toInt() * 2});
              });
              return veltraui::makeContentDialog(QStringLiteral("Probe"), nullptr, {ok}, 400);
          }}});
    {
        auto shown = veltraui::testing::start(dialogs.showCustomDialog(QStringLiteral("probe"), 21));
        ASSERT_TRUE(veltraui::testing::spinUntil([&] { return button(QStringLiteral("Answer")) != nullptr; }));
        EXPECT_EQ(seen.toInt(), 21);
        button(QStringLiteral("Answer"))->click();
        const auto answer = shown.wait();
        ASSERT_TRUE(answer.has_value());
        EXPECT_TRUE(answer->confirmed);
        EXPECT_EQ(answer->data.toInt(), 42);
        veltraui::testing::spinUntil([&] { return host->routeCount() == 0; });
    }
    {
        // Dismissible: a press beside the dialog answers none.
        auto shown = veltraui::testing::start(dialogs.showCustomDialog(QStringLiteral("probe"), 1, true));
        ASSERT_TRUE(veltraui::testing::spinUntil([&] { return host->topRoute() != nullptr; }));
        // The point lies near the corner of the route, outside the card.
        pressAt(host->topRoute(), QPoint(3, 3));
        EXPECT_FALSE(shown.wait().has_value());
        veltraui::testing::spinUntil([&] { return host->routeCount() == 0; });
    }
    {
        // Not dismissible: the press beside it changes nothing.
        auto shown = veltraui::testing::start(dialogs.showCustomDialog(QStringLiteral("probe"), 2));
        ASSERT_TRUE(veltraui::testing::spinUntil([&] { return host->topRoute() != nullptr; }));
        pressAt(host->topRoute(), QPoint(3, 3));
        veltraui::testing::spinFor(50);
        EXPECT_FALSE(shown.ready());
        // The dialog still works after the ignored press, and answering it also clears it away for
        // the part that follows.
        button(QStringLiteral("Answer"))->click();
        EXPECT_EQ(shown.wait()->data.toInt(), 4);
        veltraui::testing::spinUntil([&] { return host->routeCount() == 0; });
    }
    // A key nobody registered fails the wait.
    bool failed = false;
    // The pointers are parameters because a coroutine copies those into its frame, while captures
    // stay in the lambda object. The exception is caught inside and turned into a flag the test
    // can check after the wait.
    auto unknown = [](veltra_edit::DialogService *d, bool *out) -> QCoro::Task<void> {
        try {
            auto shown = d->showCustomDialog(QStringLiteral("nobody"));
            co_await std::move(shown);
        } catch (const std::out_of_range &) {
            *out = true;
        }
    };
    veltraui::testing::startVoid(unknown(&dialogs, &failed)).wait(2000);
    EXPECT_TRUE(failed);
    EXPECT_EQ(host->routeCount(), 0);
}

}  // namespace
