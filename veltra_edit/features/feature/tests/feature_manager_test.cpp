/*
 * Checks how the manager registers features, switches them on and off, forwards their
 * notifications and merges their contributions, and how panes compare. The fixture registers two
 * features of one type and a late one of a derived type, then keeps plain pointers to them. Tests
 * set fields on these fakes, call the manager and compare its answer with the counters and the log
 * the fakes filled. The manager owns the features, so the pointers are good only while the fixture
 * lives.
 */
#include "veltra_edit/features/feature/feature_manager.h"

#include <gtest/gtest.h>

#include <QCoroTask>

namespace {

using namespace veltra_edit;
using code_editor::ActionMenuData;
using code_editor::ShortcutModiferState;

std::shared_ptr<const ActionMenuData> _entry(const QString &label) {
    return std::make_shared<ActionMenuData>(label, [] {});
}

// A feature whose contributions are set by the test and that records calls.
class FakeFeature : public Feature {
public:
    MenuList file, nc;
    FeatureShortcutMap shortcuts;
    std::optional<OnOpenResult> answer;
    bool disableAllowed = true;
    // One log can be shared by several features, which makes the order of calls across them
    // visible; null records nothing.
    std::vector<QString> *log = nullptr;
    int inits = 0, disposes = 0;

    void init() override { ++inits; }
    void dispose() override {
        ++disposes;
        Feature::dispose();
    }
    QCoro::Task<std::optional<OnOpenResult>> onOpen(QString path) override {
        if (log) log->push_back(name() + ":" + path);
        co_return answer;
    }
    MenuList menuFile() const override { return file; }
    MenuList menuNC() const override { return nc; }
    FeatureShortcutMap actions() const override { return shortcuts; }
    bool canDisable() const override { return disableAllowed; }
};
// A type of its own lets a lookup by type find C alone, while a lookup of FakeFeature matches all
// three and answers with the first.
class OtherFeature : public FakeFeature {};

struct FeatureManagerTest : ::testing::Test {
    FeatureManager manager;
    FakeFeature *a = nullptr, *b = nullptr;
    OtherFeature *c = nullptr;
    int stateNotes = 0;

    void SetUp() override {
        manager.addStateListener([this] { ++stateNotes; });
        manager.registerFeatures({{"A", [] { return std::make_unique<FakeFeature>(); }},
                                  {"B", [] { return std::make_unique<FakeFeature>(); }}},
                                 {{"C", [] { return std::make_unique<OtherFeature>(); }}});
        auto all = manager.all();
        // The casts rely on all() giving registration order, with the late feature last; a change
        // to the list above must be matched here.
        a = static_cast<FakeFeature *>(all[0]);
        b = static_cast<FakeFeature *>(all[1]);
        c = static_cast<OtherFeature *>(all[2]);
        // The listener was added before registration, so the count is cleared to leave each test
        // with only its own changes.
        stateNotes = 0;
    }
};

TEST_F(FeatureManagerTest, RegistrationNamesAndEnablesEveryFeatureOnce) {
    EXPECT_EQ(a->name(), "A");
    EXPECT_EQ(c->name(), "C");
    EXPECT_EQ(manager.enabled().size(), 3u);
    EXPECT_EQ(a->inits, 1);
    EXPECT_EQ(c->inits, 1);
    EXPECT_EQ(&manager.get<OtherFeature>(), c);
    EXPECT_EQ(&manager.get<FakeFeature>(), a);  // the first of that type
    EXPECT_TRUE(manager.isEnabled<OtherFeature>());
}

TEST_F(FeatureManagerTest, EnableAndDisableAreIdempotentAndRespectCanDisable) {
    manager.enable(a);  // already enabled
    EXPECT_EQ(a->inits, 1);
    EXPECT_EQ(stateNotes, 0);

    manager.disable(a);
    EXPECT_EQ(a->disposes, 1);
    EXPECT_EQ(stateNotes, 1);
    manager.disable(a);
    EXPECT_EQ(a->disposes, 1);
    EXPECT_EQ(stateNotes, 1);

    b->disableAllowed = false;
    // A refused disable changes nothing: the feature stays enabled and no state note is sent, so
    // the count stays at 1.
    manager.disable(b);
    EXPECT_TRUE(manager.isEnabled(b));
    EXPECT_EQ(stateNotes, 1);

    manager.enable(a);
    // Enabling again after a disable runs init a second time, so a feature's init has to work more
    // than once on the same object.
    EXPECT_EQ(a->inits, 2);
    EXPECT_EQ(stateNotes, 2);
}

TEST_F(FeatureManagerTest, ForwardersFollowTheEnabledState) {
    int menuNotes = 0;
    manager.addMenuListener([&] { ++menuNotes; });
    a->notifyMenuListener();
    EXPECT_EQ(menuNotes, 1);
    manager.disable(a);
    // The disabled feature still sends its notification; the count stays at 1 because the manager
    // no longer passes it on.
    a->notifyMenuListener();
    EXPECT_EQ(menuNotes, 1);
    manager.enable(a);
    a->notifyMenuListener();
    EXPECT_EQ(menuNotes, 2);  // hooked once again, not twice
}

TEST_F(FeatureManagerTest, AggregatesFollowRegistrationOrderAndSkipDisabledFeatures) {
    a->file = {_entry("a1"), _entry("a2")};
    c->file = {_entry("c1")};
    // Asks the manager anew on each call, so the same lambda shows the list before and after the
    // disable.
    auto labels = [&] {
        QStringList out;
        for (const auto &m : manager.menuFile()) out << m->label();
        return out;
    };
    EXPECT_EQ(labels(), (QStringList{"a1", "a2", "c1"}));
    EXPECT_TRUE(manager.menuNC().empty());
    manager.disable(a);
    EXPECT_EQ(labels(), QStringList{"c1"});
}

TEST_F(FeatureManagerTest, ALaterFeatureReplacesTheShortcutsOfTheSameKey) {
    int ran = 0;
    a->shortcuts[Qt::Key_K] = {FeatureShortcut{.action = [&] { ran = 1; }}, FeatureShortcut{.action = [] {}}};
    a->shortcuts[Qt::Key_J] = {FeatureShortcut{.action = [] {}}};
    c->shortcuts[Qt::Key_K] = {FeatureShortcut{.action = [&] { ran = 3; }}};
    auto merged = manager.actions();
    // A's two entries for this key give way to C's single one, so the size is 1 and not 3. Key_J,
    // which only A fills, keeps its entry.
    ASSERT_EQ(merged[Qt::Key_K].size(), 1u);
    // Running the action tells whose list was kept: 3 comes from C, 1 would come from A.
    merged[Qt::Key_K][0].action();
    EXPECT_EQ(ran, 3);
    EXPECT_EQ(merged[Qt::Key_J].size(), 1u);
}

TEST_F(FeatureManagerTest, OnOpenAsksInOrderAndStopsAtTheFirstAnswer) {
    std::vector<QString> log;
    a->log = b->log = c->log = &log;
    b->answer = OnOpenResult{nullptr, false};
    // waitFor runs an event loop until the task ends, so a plain test function can use a
    // coroutine's result.
    auto r = QCoro::waitFor(manager.onOpen("x.tpl"));
    ASSERT_TRUE(r.has_value());
    EXPECT_FALSE(r->continueOpen);
    EXPECT_EQ(log, (std::vector<QString>{"A:x.tpl", "B:x.tpl"}));

    log.clear();
    manager.disable(b);
    // With B disabled nobody has an answer, so both remaining features are asked and the result is
    // empty.
    EXPECT_FALSE(QCoro::waitFor(manager.onOpen("y.nc")).has_value());
    EXPECT_EQ(log, (std::vector<QString>{"A:y.nc", "C:y.nc"}));
}

TEST(Pane, EqualityByKeyOrContent) {
    // Qt allows a widget only once a QApplication exists, so the test program has to create one
    // first.
    QWidget w;
    const Pane p1{"k", "One", 0, &w};
    // The shared key is enough, though title and widget differ.
    EXPECT_EQ(p1, (Pane{"k", "Other title", 0, nullptr}));
    EXPECT_EQ(p1, (Pane{"", "x", 0, &w}));
    EXPECT_FALSE(p1 == (Pane{"j", "x", 0, nullptr}));
    // Two panes built from identical values compare unequal here, so equality must not be taken
    // for a field by field comparison.
    EXPECT_FALSE((Pane{"", "x", 0, nullptr}) == (Pane{"", "x", 0, nullptr}));
    EXPECT_EQ(p1.toString(), "Pane{key: k, title: One}");
}

}  // namespace
