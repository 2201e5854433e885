/*
 * Starts whole windows through runVeltraApp, as an application would, and also checks the
 * settings, about and support widgets on their own. WindowFixture hands over the parameters,
 * collects exit codes instead of letting the process end, and restores the root navigator key.
 * Closing runs through a coroutine, so tests turn the event loop until closeRunning() is false or
 * the guarded window pointer is null. Changes to the parameters go through the ParamsHolder, which
 * the open window follows.
 */
#include "veltraui/src/frame/title_bar.h"
#include "veltraui/frame/veltra_app.h"
#include "veltraui/settings/settings.h"
#include "veltraui/src/support/support.h"
#include "veltraui/about/about.h"
#include "veltraui/inputs/inputs.h"
#include "veltraui/menu/context_menu.h"
#include "veltraui/toast/toast.h"

#include <QCoroTimer>
#include <QToolButton>
#include "veltraui/tests/test_util.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWindow>

using namespace veltraui;
using namespace veltraui::testing;

namespace {

// The window gets a plain pointer to the parameters, so they must outlive it: TearDown deletes the
// window before the members are destroyed.
struct WindowFixture : ::testing::Test {
    void SetUp() override {
        AppParams p;
        p.title = QStringLiteral("Veltra Edit");
        p.home = new QLabel(QStringLiteral("home"));
        p.themeMode = ThemeMode::light;
        params = std::make_unique<ParamsHolder>(p);
        // Taken before any window opens, since an open window is reachable through the root key,
        // which the whole process shares.
        previousKey = rootNavigatorKey();
    }
    void TearDown() override {
        // After an accepted close the window is already gone and the pointer null; deleting null
        // does nothing.
        delete window.data();
        rootNavigatorKey() = previousKey;
    }
    VeltraWindow *open(AsyncBoolCallback onClose) {
        RunOptions o;
        o.params = params.get();
        o.onClose = std::move(onClose);
        // Stands in for ending the process, which would take the test program down with the
        // window.
        o.exitProcess = [this](int code) { exitCodes.push_back(code); };
        o.initialSize = QSize(800, 500);  // under the minimum
        window = runVeltraApp(std::move(o));
        // The window is shown from the event loop and not within runVeltraApp's call, so tests
        // that click or measure wait for it here.
        spinUntil([&] { return window->isVisible(); });
        return window;
    }
    std::unique_ptr<ParamsHolder> params;
    // Turns null when the window is destroyed, which is how the tests see that a close has gone
    // through.
    QPointer<VeltraWindow> window;
    std::vector<int> exitCodes;
    NavigatorKeyPtr previousKey;
};

}  // namespace

using CloseInterception = WindowFixture;

TEST_F(CloseInterception, RefusalKeepsTheWindowAndASecondRequestWhileAskingIsIgnored) {
    int asked = 0;
    // Empty means the user has not answered yet. The handler keeps its own shared pointer, while
    // the test writes the answer through this one.
    auto answer = std::make_shared<std::optional<bool>>();
    open([&, answer]() -> QCoro::Task<bool> {
        ++asked;
        // Polls every 10 ms. Awaiting the timer hands control back to the event loop, so the
        // window can receive the second close request while the first is pending.
        while (!*answer) {
            QTimer t;
            t.setSingleShot(true);
            t.start(10);
            co_await t;
        }
        co_return **answer;
    });
    // open() asked for 800 x 500.
    EXPECT_EQ(window->size(), QSize(1000, 650)) << "held at the minimum size";
    EXPECT_EQ(rootNavigatorKey()->host(), window->host());
    window->close();
    window->close();  // while the first is still asking
    spinFor(50);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(window->isVisible());
    *answer = false;
    // The refusal only takes effect when the handler wakes from its timer, so the result is looked
    // at after the request has ended.
    spinUntil([&] { return !window->closeRunning(); });
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(exitCodes.empty());

    *answer = true;
    // The answer is already there, so the handler returns without waiting. That it is asked again
    // shows that a refusal does not block later requests.
    window->close();
    spinUntil([&] { return window.isNull(); });
    EXPECT_EQ(asked, 2);
    // Exactly one exit with code 0: neither the refused request nor the ignored one left a code
    // behind.
    EXPECT_EQ(exitCodes, std::vector<int>{0});
}

TEST_F(CloseInterception, FailingHandlerKeepsTheWindowOpen) {
    open([]() -> QCoro::Task<bool> {
        // The co_return below is never reached but makes the lambda a coroutine. The exception is
        // therefore stored in the task and appears where it is awaited, not at the call.
        throw std::runtime_error("save failed");
        co_return true;
    });
    window->close();
    spinUntil([&] { return !window->closeRunning(); });
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(exitCodes.empty());
}

TEST_F(CloseInterception, WindowClosedWithADialogOpenResolvesTheDialog) {
    open([]() -> QCoro::Task<bool> { co_return true; });
    auto pending = start(showConfirmDialog(QStringLiteral("still there?")));
    // A QCoro task runs at once up to its first suspension, so the dialog is already on the host
    // when start() returns.
    ASSERT_EQ(window->host()->routeCount(), 1);
    window->close();
    // wait() also gives false when it times out, but spinUntil has then recorded a failure, so a
    // dialog left hanging cannot pass for a dismissed one.
    EXPECT_FALSE(pending.wait());
    spinUntil([&] { return window.isNull(); });
}

TEST_F(CloseInterception, TitleBarFollowsTheParameters) {
    open(nullptr);
    auto *title = window->titleBar()->findChild<QLabel *>(QStringLiteral("title"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), QStringLiteral("Veltra Edit"));
    EXPECT_FALSE(window->titleBar()->menuBar()) << "no menus, no menu bar";
    EXPECT_FALSE(window->titleBar()->findChild<QLabel *>(QStringLiteral("logo")));
    AppParams p = params->value();
    p.title = QStringLiteral("O1000.nc - Veltra Edit");
    // An empty list is enough for a menu bar: what counts is whether the pointer is set, not
    // whether there are entries.
    p.menus = std::make_shared<std::vector<std::shared_ptr<const code_editor::GroupMenuData>>>();
    params->setValue(p);
    // Looked up anew, because a rebuild may replace the label and the old pointer must not be
    // relied on.
    title = window->titleBar()->findChild<QLabel *>(QStringLiteral("title"));
    EXPECT_EQ(title->text(), QStringLiteral("O1000.nc - Veltra Edit"));
    EXPECT_TRUE(window->titleBar()->menuBar());
    EXPECT_TRUE(window->titleBar()->findChild<QWidget *>(QStringLiteral("supportAction")));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("O1000.nc - Veltra Edit"));

    // A window title that the application set itself (the active tab's) is
    // not reset by a rebuild that leaves the parameters' title as it was.
    window->setWindowTitle(QStringLiteral("prog.anc - Veltra Edit"));
    // Dropping the menus makes the parameters differ, so setValue notifies and the bar is rebuilt
    // although the title is the same.
    p.menus = nullptr;
    params->setValue(p);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("prog.anc - Veltra Edit"));
}

TEST_F(CloseInterception, ReleasedHeadersNeverShowAsWindowsOfTheirOwn) {
    open(nullptr);
    // Two quick rebuilds: the first header leaves the title bar before the
    // show that adopting it queued has run.
    QPointer<QWidget> first = new QLabel(QStringLiteral("first"));
    // Guarded pointers, so that the check below can tell whether the title bar deleted a header it
    // released.
    QPointer<QWidget> second = new QLabel(QStringLiteral("second"));
    AppParams p = params->value();
    p.header = first;
    params->setValue(p);
    p.header = second;
    // No event loop turn lies between the two setValue calls, so whatever the first one queued is
    // still pending here. spinFor then lets it run.
    params->setValue(p);
    spinFor(50);
    ASSERT_TRUE(first && second);
    EXPECT_FALSE(first->isVisible());
    // A widget without a parent counts as a window of its own, so showing a released header would
    // open a stray window.
    EXPECT_FALSE(first->isWindow() && first->isVisible());
    EXPECT_TRUE(second->isVisible());
    EXPECT_EQ(second->window(), window.data());
    // A header handed in again after its release shows in the bar again.
    p.header = first;
    params->setValue(p);
    spinFor(50);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->window(), window.data());
    EXPECT_FALSE(second->isVisible());
    // Released headers are not deleted by the bar, so the test does it. The first is still in the
    // bar at this point; a widget's destructor takes it out of its parent.
    delete first.data();
    delete second.data();
}

// ---- settings frame ------------------------------------------------------------

namespace {
// A page with no content of its own. The rebuilds are counted by SettingsPage, whose
// rebuildCount() the test reads.
class CountingPage : public SettingsPage {
public:
    explicit CountingPage(QString t, ChangeNotifier *watch = nullptr) : _t(std::move(t)) {
        // Registered in the constructor, so the notifier is already listed when the page is handed
        // to the frame.
        if (watch) watched().push_back(watch);
    }
    QString title() const override { return _t; }
    QIcon icon() const override { return {}; }

protected:
    void buildContent(QVBoxLayout *) override {}

private:
    QString _t;
};
}  // namespace

namespace {

// Counts the paint events of the object it watches.
struct PaintCounter : QObject {
    int paints = 0;
    // Returns false so that the paint still reaches the window. A filter sees only the events of
    // the object it is installed on, not those of its children.
    bool eventFilter(QObject *, QEvent *e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};

}  // namespace

TEST_F(WindowFixture, WorkAfterTheWindowIsReadyStartsOnceItsFirstFrameIsPainted) {
    PaintCounter counter;
    // A copy taken when the later work starts. Reading the counter after the wait would also count
    // frames painted since, and hide a start that came too early.
    std::optional<int> paintsWhenAfterRan;
    bool afterRan = false;
    RunOptions o;
    o.params = params.get();
    o.exitProcess = [this](int code) { exitCodes.push_back(code); };
    o.onWindowReady = [&]() -> QCoro::Task<void> {
        // The filter goes in before show(), or the first paint could be missed. The callback uses
        // the fixture's window, which is set only when runVeltraApp has returned.
        window->installEventFilter(&counter);
        window->show();
        co_return;
    };
    o.afterWindowReady = [&]() -> QCoro::Task<void> {
        paintsWhenAfterRan = counter.paints;
        afterRan = true;
        co_return;
    };
    window = runVeltraApp(std::move(o));
    // Asserted, because the optional read on the next line is empty until the work has run.
    ASSERT_TRUE(spinUntil([&] { return afterRan; }));
    EXPECT_GE(*paintsWhenAfterRan, 1);
    window->removeEventFilter(&counter);

    // Every guard of the window is still counted after the wait: a guard
    // released twice on the way frees the shared guard block while others
    // hold it, which the sanitizer reports when the last ones go.
    {
        // Two more guards on the same window, so several share one guard block when the window is
        // deleted. Each must read null afterwards, as must the fixture's own.
        QPointer<VeltraWindow> first(window.data());
        QPointer<VeltraWindow> second(window.data());
        delete window.data();
        QObject sweeper;  // installing a filter sweeps the application's dead filter entries
        qApp->installEventFilter(&sweeper);
        qApp->removeEventFilter(&sweeper);
        EXPECT_TRUE(first.isNull());
        EXPECT_TRUE(second.isNull());
    }
    EXPECT_TRUE(window.isNull());
}

TEST_F(WindowFixture, AWindowThatIsNeverShownDoesNotHoldBackTheWorkAfterIt) {
    bool afterRan = false;
    RunOptions o;
    o.params = params.get();
    o.exitProcess = [this](int code) { exitCodes.push_back(code); };
    // A callback given here decides about showing the window, and this one leaves it hidden, so no
    // first frame ever comes.
    o.onWindowReady = []() -> QCoro::Task<void> { co_return; };
    o.afterWindowReady = [&]() -> QCoro::Task<void> {
        afterRan = true;
        co_return;
    };
    window = runVeltraApp(std::move(o));
    // The limit is 500 ms instead of the usual 15 s, so waiting long for a paint that cannot come
    // would fail.
    ASSERT_TRUE(spinUntil([&] { return afterRan; }, 500));
}

TEST(SettingsFrame, CompactPaneFooterIndexAndWatchedNotifiers) {
    // Declared before the frame, so it outlives the pages that listen to it.
    ChangeNotifier notifier;
    auto *watching = new CountingPage(QStringLiteral("a"), &notifier);
    Settings frame({watching, new CountingPage(QStringLiteral("b")), new CountingPage(QStringLiteral("c"))},
                   {new CountingPage(QStringLiteral("about"))});
    frame.resize(700, 500);
    frame.show();
    // The pane depends on the width: closed at 700, open at 800, and it follows a resize without
    // any click.
    EXPECT_FALSE(frame.paneOpen());
    frame.resize(800, 500);
    EXPECT_TRUE(frame.paneOpen());
    EXPECT_EQ(frame.selectedIndex(), 0);
    // Building the page may already have counted, so the test compares with the count at this
    // point and not with a fixed number.
    const int before = watching->rebuildCount();
    emit notifier.changed();
    EXPECT_EQ(watching->rebuildCount(), before + 1);
    // Footer pages continue the numbering of the main ones: a, b and c are 0 to 2, so the about
    // page is 3.
    QTest::mouseClick(&frame, Qt::LeftButton, {}, frame.entryRect(3).center());
    EXPECT_EQ(frame.selectedIndex(), 3);
    // dispose() ends the listening although the page itself still exists, so the count can be read
    // afterwards.
    watching->dispose();
    emit notifier.changed();
    EXPECT_EQ(watching->rebuildCount(), before + 1) << "no reaction after dispose";
}

TEST(AboutPage, GroupsBadgesAndDescriptions) {
    const Dependencies &d = builtInDependencies();
    EXPECT_EQ(d.direct.length(), int(d.direct.all().size()));
    EXPECT_TRUE(d.direct.hasSourceColumn());
    EXPECT_FALSE(d.development.hasSourceColumn());
    EXPECT_FALSE(d.transitive.hasSourceColumn());
    // front() needs a non-empty list, so the built-in dependencies must hold at least one package
    // of each of these three kinds.
    EXPECT_EQ(sourceBadge(d.direct.sdk.front()), std::optional<QString>(QStringLiteral("SDK")));
    EXPECT_EQ(sourceBadge(d.direct.own.front()), std::optional<QString>(QStringLiteral("Veltra")));
    EXPECT_EQ(sourceBadge(d.direct.hosted.front()), std::nullopt);
    // A \r\n pair counts as one line break and gives one space, not two.
    EXPECT_EQ(oneLine(QStringLiteral("a\nb\r\nc")), QStringLiteral("a b c"));
    Package none;
    EXPECT_EQ(licenseText(none), QStringLiteral("No license available for this package"));
    // The licence texts named by the list are delivered with the program.
    for (const auto *g : {&d.direct, &d.development, &d.transitive}) {
        for (const auto &p : g->all()) {
            // Packages without a licence file get the fallback text checked above, so only the
            // named ones are tried.
            if (!p.licenseAsset) continue;
            EXPECT_NO_THROW(EXPECT_FALSE(licenseText(p).isEmpty())) << p.name.toStdString();
        }
    }
    About about(QStringLiteral("Veltra Edit"), QStringLiteral("1.0.0"), QPixmap(), nullptr, d);
    QStringList badges;
    // One badge per group, expected in the order direct, development, transitive.
    for (auto *b : about.findChildren<Badge *>(QStringLiteral("groupLength"))) badges << b->text();
    EXPECT_EQ(badges, (QStringList{QString::number(d.direct.length()), QString::number(d.development.length()),
                                   QString::number(d.transitive.length())}));
}

// ---- support --------------------------------------------------------------------

TEST(SupportPanel, LanguagePagesCopyAndRemoteAssistanceFailure) {
    // The arguments after the language are the French, German and English pages. Italian has none
    // of its own and gets the English one.
    EXPECT_EQ(pageForLanguage(QStringLiteral("it"), QStringLiteral("fr"), QStringLiteral("de"), QStringLiteral("en")),
              QStringLiteral("en"));
    EXPECT_EQ(pageForLanguage(QStringLiteral("de"), QStringLiteral("fr"), QStringLiteral("de"), QStringLiteral("en")),
              QStringLiteral("de"));

    auto key = std::make_shared<NavigatorKey>();
    FrameHost host(key);
    host.resize(1000, 700);
    host.show();
    auto previous = rootNavigatorKey();
    rootNavigatorKey() = key;
    QStringList copied;
    // A copy, not a reference, so the replaced functions can be put back at the end. Until then
    // nothing touches the real clipboard or opens a browser.
    auto saved = supportPlatform();
    supportPlatform().copyText = [&](const QString &t) { copied << t; };
    supportPlatform().openUrl = [](const QUrl &) {};
    SupportContacts c = supportContacts();
    // The number shown and the number dialled differ in their spaces, so the check below can tell
    // which of them is copied. It has to be the one for dialling.
    c.phoneDisplay = QStringLiteral("+41 00 000 00 00");
    c.phoneDial = QStringLiteral("+41000000000");
    setSupportContacts(c);
    SupportWidget panel(nullptr);
    panel.findChildren<QToolButton *>(QStringLiteral("copy")).front()->click();
    EXPECT_EQ(copied, QStringList{QStringLiteral("+41000000000")});
    // The panel has no host of its own; the toast gets here through the root key set above.
    ASSERT_EQ(host.toasts()->entries().size(), 1u);
    EXPECT_EQ(host.toasts()->entries().front()->title, QStringLiteral("Phone number has been copied"));

    // Always fails once called. The dialog opened first is cancelled without using it, the second
    // one runs it through the accept button.
    auto starter = std::make_shared<const std::function<QCoro::Task<void>()>>([]() -> QCoro::Task<void> {
        throw std::runtime_error("QuickSupport tool not found: C:/x.exe");
        co_return;
    });
    // Not dismissible, but Escape presses its Cancel button like a click.
    auto escaped = startVoid(showAssistanceDialog(starter));
    ASSERT_TRUE(host.topRoute());
    QTest::keyClick(host.topRoute(), Qt::Key_Escape);
    EXPECT_TRUE(escaped.wait());
    spinUntil([&] { return host.routeCount() == 0; });
    auto pending = startVoid(showAssistanceDialog(starter));
    QWidget *route = host.topRoute();
    ASSERT_TRUE(route);
    auto *accept = route->findChild<QPushButton *>(QStringLiteral("accept"));
    accept->click();
    // The failure comes back through a task, so the bar is waited for. The dialog stays open to
    // show it.
    spinUntil([&] { return !route->findChildren<InfoBar *>().isEmpty(); });
    EXPECT_EQ(route->findChild<InfoBar *>()->findChild<QLabel *>(QStringLiteral("title"))->text(),
              QStringLiteral("Exception: QuickSupport tool not found: C:/x.exe"));
    // After a failed start only Cancel is left to press, so the dialog can still be closed.
    EXPECT_FALSE(accept->isEnabled());
    auto *cancel = route->findChild<QPushButton *>(QStringLiteral("cancel"));
    EXPECT_TRUE(cancel->isEnabled());
    cancel->click();
    // Waits for the dialog's task to finish before the platform functions and the root key are put
    // back, so that it does not end under other settings.
    pending.wait();
    supportPlatform() = saved;
    rootNavigatorKey() = previous;
}

#if __has_include("veltraui/i18n/strings.g.h")
#include "veltraui/i18n/strings.g.h"
#include "veltraui/src/texts/kit_texts.h"

TEST(KitTexts, FollowTheLanguageAndItalianGetsTheEnglishSupportPage) {
    auto &locale = i18n::LocaleSettings::instance();
    locale.setLocaleSync(i18n::AppLocale::it);
    EXPECT_EQ(kitLanguageCode(), QStringLiteral("it"));
    EXPECT_EQ(pageForLanguage(kitLanguageCode(), QStringLiteral("fr"), QStringLiteral("de"), QStringLiteral("en")),
              QStringLiteral("en"));
    EXPECT_EQ(kitTexts().windowClose, QStringLiteral("Chiudi"));
    // The language is switched while running. kitTexts() is called again for each check, because
    // the texts depend on the language set at that moment.
    locale.setLocaleSync(i18n::AppLocale::en);
    EXPECT_EQ(kitTexts().windowClose, QStringLiteral("Close"));
    EXPECT_EQ(kitTexts().inputsInvalidValue(QStringLiteral("c")), QStringLiteral("c is invalid"));
    EXPECT_EQ(kitTexts().remoteParagraphs.size(), 3);
}
#endif

// Escape closes whatever flyout of the window is open, as a menu closes:
// the next click then reaches the button it is aimed at. (The flyout used
// to stay open, and that click only met its dismiss barrier.)
TEST_F(WindowFixture, AClickAfterEscapeClosedAFlyoutReachesItsTarget) {
    using namespace code_editor;
    auto *page = new QWidget;
    auto *target = new QPushButton(QStringLiteral("Open"), page);
    target->setGeometry(300, 200, 120, 40);
    int clicks = 0;
    QObject::connect(target, &QPushButton::clicked, target, [&] { ++clicks; });
    AppParams p = params->value();
    p.home = page;
    auto file = std::make_shared<GroupMenuData>(
        QStringLiteral("File"), std::vector<MenuDataPtr>{std::make_shared<ActionMenuData>(QStringLiteral("Save"), [] {})});
    p.menus = std::make_shared<std::vector<std::shared_ptr<const GroupMenuData>>>(
        std::vector<std::shared_ptr<const GroupMenuData>>{file});
    // Set before the window opens, so it starts with this page and menu and needs no rebuild.
    params->setValue(p);
    open(nullptr);
    window->resize(1000, 650);
    // Keys and clicks go to the native window, so Qt chooses the receiver. A click sent straight
    // to the button would reach it even with a barrier on top, and the test would prove nothing.
    QWindow *win = window->windowHandle();
    ASSERT_TRUE(win);
    Menu *bar = window->titleBar();
    // Each case brings its own way to open a flyout and to tell whether it is open; the steps in
    // the loop are the same for all of them.
    struct Case {
        const char *name;
        std::function<void()> open;
        std::function<bool()> isOpen;
    };
    const std::vector<Case> cases = {
        {"a menu of the menu bar",
         [&] { QTest::mousePress(bar->menuBar()->entryButtons()[0], Qt::LeftButton); },
         [&] { return bar->menuBar()->flyout() != nullptr; }},
        {"the Support flyout",
         [&] { QTest::mouseClick(bar->findChild<QWidget *>(QStringLiteral("supportAction")), Qt::LeftButton); },
         [&] {
             // Looked up on each call, since the flyout may be gone after Escape; not found counts
             // as closed.
             auto *f = window->host()->findChild<QWidget *>(QStringLiteral("actionFlyout"));
             return f && f->isVisible();
         }},
        {"a context menu",
         [&] {
             ContextMenuData data;
             data.items = {std::make_shared<ContextMenuItem>(QStringLiteral("Copy"), [] {})};
             window->host()->contextMenu()->show(data, QPoint(600, 300));
         },
         [&] { return window->host()->contextMenu()->isShown(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The page and the button are shared by the cases, so the counter starts at 0 for each.
        clicks = 0;
        c.open();
        // Without this check a flyout that never opened would pass as one that Escape had closed.
        ASSERT_TRUE(c.isOpen());
        QTest::keyClick(win, Qt::Key_Escape);
        // What Escape removed is gone before it is looked for.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(c.isOpen()) << "Escape closes it";
        // The click is given in window coordinates, while the button's position is relative to its
        // page.
        const QPoint at = target->mapTo(window.data(), target->rect().center());
        QTest::mouseClick(win, Qt::LeftButton, {}, at);
        EXPECT_EQ(clicks, 1) << "the click reached the button";
    }
}
