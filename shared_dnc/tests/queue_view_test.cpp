/*
 * Tests the queue view of one machine over fake queues: which drops it takes, which buttons and
 * menu entries a row offers, and what it shows when a list fails or is too long. ViewFixture
 * supplies the fakes and a machine queue over them; a test fills their server lists, opens a
 * QueueView and waits until loading ends before reading widgets. Later changes are made in the
 * fake's server list first and then announced through the queue's update methods. Rights come from
 * grant, which sets hooks shared by the whole program, so a test that calls it clears them at the
 * end.
 */
#include "shared_dnc/queues/queue_view.h"

#include "dncsdk/shared/exceptions.h"
#include "dncsdk/tests/sdk_test_support.h"
#include "shared_dnc/limits.h"
#include "shared_dnc/machines/machine_services.h"
#include "shared_dnc/src/permissions/permissions.h"
#include "shared_dnc/src/queues/input_queue.h"
#include "shared_dnc/queues/machine_queue.h"
#include "shared_dnc/src/queues/output_queue.h"
#include "shared_dnc/src/queues/receiving_queue.h"
#include "shared_dnc/tests/fake_queues.h"
#include "veltraui/inputs/inputs.h"
#include "veltraui/toast/toast.h"
#include "shared_dnc/tests/quiet_queue.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QToolButton>

namespace shared_dnc {
namespace {

using dncsdk::sdktest::spinUntil;

// Serves both as the id of the fixture's machine and as the host part of the machine paths, so the
// two agree.
const QString uuid = QStringLiteral("0123456789abcdef0123456789abcdef0123");

// Makes a file entry whose transferable attribute has three states: true, false, or left out
// altogether when nullopt is passed.
explorer::EntityPtr file(const QString &path, std::optional<bool> transferable = true)
{
    explorer::AttributeMap attributes;
    if (transferable)
        attributes.emplace_back(QStringLiteral("transferable"), *transferable);
    return explorer::makeFile(std::make_shared<DncPathParser>(), path, attributes);
}

TEST(QueueTarget, AcceptsOnlyTransferableFilesOfItsKind)
{
    const QString rmt = QStringLiteral("veltrafs://machine-rmt.") + uuid;
    const QString src = QStringLiteral("veltrafs://machine-src.") + uuid;
    const auto folder = explorer::makeDirectory(std::make_shared<DncPathParser>(), rmt + "/PROG");
    // Each row gives the entries and whether the input and the output queue should accept them.
    struct Case {
        const char *name;
        std::vector<explorer::EntityPtr> entries;
        bool input, output;
    };
    const std::vector<Case> cases = {
        {"remote files", {file(rmt + "/O1000"), file(rmt + "/PROG/O3000")}, true, false},
        {"source files", {file(src + "/O1000.nc")}, false, true},
        {"a folder among files", {file(rmt + "/O1000"), folder}, false, false},
        {"not transferable", {file(rmt + "/O1000"), file(rmt + "/O2000", false)}, false, false},
        {"no transferable attribute", {file(rmt + "/O1000", std::nullopt)}, false, false},
        {"both kinds", {file(rmt + "/O1000"), file(src + "/O1000.nc")}, false, false},
        {"a configuration file", {file(QStringLiteral("veltrafs://config/NC/O1.nc"))}, false, false},
        {"nothing", {}, false, false},
    };
    // Every selection is tried against both schemes, so a file of one kind is also shown to be
    // refused by the other queue. One unsuitable entry refuses the whole selection, and an empty
    // selection is refused too.
    for (const auto &c : cases) {
        EXPECT_EQ(QueueTarget::accepts(c.entries, DncPathScheme::machineRmt()), c.input) << c.name;
        EXPECT_EQ(QueueTarget::accepts(c.entries, DncPathScheme::machineSrc()), c.output) << c.name;
    }
}

// Decides by the start of the source: rfind from position 0 matches only there. An element without
// a source therefore has nothing to compare with.
class ViewQueue final : public fake::QuietQueue {
public:
    using QuietQueue::QuietQueue;
    // As a host that reaches only the files of its own computer.
    bool comparesWithSource(const pb::InputElement &e) const override { return e.source().rfind("veltrafs://config/", 0) == 0; }
};

// Installs a logged-in user that holds just the listed rights. A key both listed and read by the
// queues gets two entries, the granted one first, so a lookup that stops at the first match finds
// the grant.
void grant(std::vector<std::string> granted)
{
    PermissionHooks hooks;
    // The list is captured by value because the hook is called after this function has returned,
    // each time building a new user.
    hooks.loggedUser = [granted] {
        pb::User user;
        for (const auto &id : granted) {
            auto *state = user.add_computedpermissions();
            state->set_id(id);
            state->set_grant(true);
        }
        // Every other right the lists read exists and is refused.
        for (const auto *keys : {&OutputQueue::permissionKeys(), &InputQueue::permissionKeys(), &ReceivingQueue::permissionKeys()})
            for (const auto &[k, key] : *keys) {
                auto *state = user.add_computedpermissions();
                state->set_id(key.toStdString());
                state->set_grant(false);
            }
        for (const char *key : {"root.manager.queue.output.append", "root.manager.queue.input.append"}) {
            auto *state = user.add_computedpermissions();
            state->set_id(key);
            state->set_grant(false);
        }
        return std::optional<pb::User>(user);
    };
    hooks.warnLater = [](const QString &, const QString &) {};
    setPermissionHooks(hooks);
}

// Buttons of a row by their glyph: "E724+" enabled, "E724-" greyed.
QStringList buttons(QWidget *row)
{
    // The action group is made on the first hover.
    for (auto *tile : row->findChildren<RowTile *>())
        tile->ensureActions();
    QStringList out;
    for (auto *b : row->findChildren<QToolButton *>()) {
        // A button without the glyph property yields 0 and is left out of the result.
        const int glyph = b->property("glyph").toInt();
        if (glyph)
            out << QString::number(glyph, 16).toUpper() + (b->isEnabled() ? "+" : "-");
    }
    return out;
}

// The order of members matters: the fakes are constructed from log and the queue is given pointers
// to the fakes, so the queue is declared last and destroyed first.
struct ViewFixture {
    fake::CallLog log;
    fake::Input input{log};
    fake::Output output{log};
    fake::Receiving receiving{log};
    fake::Files files{log};
    std::shared_ptr<MachineService> machine;
    std::unique_ptr<ViewQueue> queue;

    ViewFixture()
    {
        pb::MachineId id;
        id.set_uuid(uuid.toStdString());
        // The source is empty and the service is not loaded by the fixture, so the machine stays
        // unconnected.
        machine = std::make_shared<MachineService>(id, MachineSource{});
        queue = std::make_unique<ViewQueue>(machine, QueueCalls{&input, &output, &receiving, &files});
    }
};

TEST(QueueView, RowsOfferWhatTheStateAllowsAndTheRightsGrant)
{
    // No right to cancel an output transfer is granted, which is why the transferring child's
    // button is greyed below.
    grant({"root.manager.queue.output.transfer", "root.manager.queue.output.remove", "root.manager.queue.input.remove",
           "root.manager.queue.input.transfer.cancel"});
    ViewFixture f;
    auto ready = fake::element<pb::OutputElement>("ready", pb::QueueStateReady);
    auto split = fake::element<pb::OutputElement>("split", pb::QueueStateReady);
    split.set_split(true);
    // children_size already counts the child just added, so the ids are split-child-1 (ready) and
    // split-child-2 (transferring).
    for (auto state : {pb::QueueStateReady, pb::QueueStateTransferring}) {
        auto *c = split.add_children();
        c->mutable_id()->set_uuid("split-child-" + std::to_string(split.children_size()));
        // g++ 12 sees an overlapping copy in the inlined "literal" + std::string; there is none.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
        c->set_header("O" + std::to_string(split.children_size()));
#pragma GCC diagnostic pop
        c->set_state(state);
    }
    auto failed = fake::element<pb::OutputElement>("failed", pb::QueueStateErrorTransfer);
    failed.set_errorcode(14);
    failed.set_errortext("the machine does not answer");
    f.output.store.server = {ready, split, failed};
    f.receiving.store.server = {fake::element<pb::ReceivingElement>("r", pb::QueueStateTransferring)};
    QueueView view(f.queue.get());
    view.resize(300, 900);
    view.show();
    ASSERT_TRUE(spinUntil([&] { return !view.loading(); }));
    ASSERT_FALSE(view.errorText());
    auto *rows = view.outputQueue()->rows();
    ASSERT_EQ(rows->rowCount(), 3);

    // The machine is not connected yet: transfers stay greyed.
    EXPECT_EQ(buttons(rows->row("ready")), (QStringList{"E724-", "E74D+"}));
    // A split element has neither its own transfer nor cancel button; its
    // children have theirs.
    EXPECT_EQ(buttons(rows->row("split")), (QStringList{"E74D+", "E724-", "E711-"}));
    // A failed element offers the same buttons as a ready one, so its transfer can be asked for
    // again once the machine is connected.
    EXPECT_EQ(buttons(rows->row("failed")), (QStringList{"E724-", "E74D+"}));
    auto *strip = rows->row("failed")->findChild<QLabel *>(QStringLiteral("errorText"));
    ASSERT_TRUE(strip);
    EXPECT_EQ(strip->text(), QStringLiteral("the machine does not answer"));
    // Splitting needs every child ready.
    auto *splitTile = rows->row("split")->findChild<RowTile *>();
    // The action group has to exist before actions() can be searched for the menu.
    splitTile->ensureActions();
    const QStringList splitMenu = splitTile->actions()->findChild<veltraui::MoreMenu *>()->property("entries").toStringList();
    // One child is still transferring, so no split entry appears; the suffix (off) marks an entry
    // that is greyed.
    EXPECT_EQ(splitMenu, (QStringList{"Ouvrir (off)", "Ouvrir (hexa) (off)"}));
    // The input cancel right is the one granted, and it enables this button of the receiving row.
    EXPECT_EQ(buttons(view.receivingQueue()->rows()->row("r")), (QStringList{"E711+"}));

    // A state change rebuilds that row only; the others keep their widgets.
    // The allocator may hand a freed tile's address to its replacement, so
    // the old tile is told apart by a mark, and the kept card by a guard
    // that a deletion clears.
    QPointer<RowCard> before = rows->row("split");
    rows->row("ready")->findChild<RowTile *>()->setProperty("builtBeforeTheChange", true);
    auto done = ready;
    done.set_state(pb::QueueStateSuccess);
    // The server's copy is changed first, since the update is given only an id and reads the
    // element back.
    f.output.store.server[0] = done;
    pb::QueueElementId id;
    id.set_uuid("ready");
    dncsdk::sdktest::run(f.queue->updateOutput(pb::BusMessage::updated, id));
    EXPECT_EQ(rows->row("split"), before.data());
    // A missing mark means that this tile is a new one.
    EXPECT_FALSE(rows->row("ready")->findChild<RowTile *>()->property("builtBeforeTheChange").isValid());
    // A finished element loses its transfer button and keeps the remaining one.
    EXPECT_EQ(buttons(rows->row("ready")), (QStringList{"E74D+"}));
    setPermissionHooks({});
}

TEST(QueueView, AFailedLoadShowsItsErrorAndRightsGateTheDropTargets)
{
    grant({"root.manager.queue.input.append"});
    // The error bar says why in the table's words; the transport's text
    // ("UNAVAILABLE: Socket closed") is for the log.
    const struct {
        const char *name;
        // Two failures arrive wrapped in a GrpcException and get a sentence of their own; the
        // plain runtime_error falls to the general one.
        std::exception_ptr failure;
        QString said;
    } failures[] = {
        {"server gone",
         std::make_exception_ptr(dncsdk::GrpcException(
             std::make_exception_ptr(dncsdk::StatusError(grpc::Status(grpc::StatusCode::UNAVAILABLE, "Socket closed"))))),
         QStringLiteral("The connection to the DNC server was lost.")},
        {"incomplete answer",
         std::make_exception_ptr(dncsdk::GrpcException(std::make_exception_ptr(dncsdk::MalformedAnswerException("no id")))),
         QStringLiteral("The DNC server sent an incomplete answer.")},
        {"refused", std::make_exception_ptr(std::runtime_error("List refused")),
         QStringLiteral("The queues of this machine could not be read.")},
    };
    for (const auto &c : failures) {
        ViewFixture f;
        // Only the output list fails, yet that is enough for the whole view to show the error.
        f.output.store.listFailure = c.failure;
        QueueView view(f.queue.get());
        view.show();
        ASSERT_TRUE(spinUntil([&] { return !view.loading(); })) << c.name;
        EXPECT_EQ(view.errorText(), c.said) << c.name;
        auto *bar = view.findChild<veltraui::InfoBar *>(QStringLiteral("queueError"));
        ASSERT_TRUE(bar) << c.name;
        const auto labels = bar->findChildren<QLabel *>();
        // The same sentence must stand in a label of the bar, not only in errorText.
        EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [&](QLabel *l) { return l->text() == c.said; })) << c.name;
        EXPECT_FALSE(view.outputQueue()) << c.name;
    }
    ViewFixture f;
    f.input.store.failLists = true;
    QueueView view(f.queue.get());
    view.show();
    ASSERT_TRUE(spinUntil([&] { return !view.loading(); }));
    EXPECT_TRUE(view.errorText());

    // Another machine's queue loads afresh and clears the error.
    ViewFixture other;
    view.setQueue(other.queue.get());
    // Loading is reported as soon as the queue is set, before the test lets any event be
    // processed.
    EXPECT_TRUE(view.loading());
    ASSERT_TRUE(spinUntil([&] { return !view.loading(); }));
    EXPECT_FALSE(view.errorText());
    ASSERT_TRUE(view.inputTarget());
    // Only the input append right is granted, so one target is enabled and the other is not.
    EXPECT_TRUE(view.inputTarget()->enabledNow());
    EXPECT_FALSE(view.outputTarget()->enabledNow());
    // An empty queue shows neither the clear button nor the count.
    EXPECT_FALSE(view.outputQueue()->findChild<QToolButton *>(QStringLiteral("clearQueue")));
    // With no rows the receiving list shrinks no further than its minimum height.
    EXPECT_EQ(view.receivingQueue()->rows()->height(), ReceivingQueue::minimumHeight);
    setPermissionHooks({});
}

// A queue beyond any machine's size is refused with a message; each of the
// three lists counts on its own, and one just at the bound still shows.
TEST(QueueView, AQueueOfAnAbsurdSizeIsRefusedWithAMessage)
{
    // The smallest count that is refused; the last case below uses the bound itself, which is
    // accepted.
    const std::size_t over = maxQueueElements + 1;
    const struct {
        const char *list;
        std::size_t count;
        bool refused;
    } cases[] = {{"input", over, true}, {"output", over, true}, {"receiving", over, true}, {"output", maxQueueElements, false}};
    for (const auto &c : cases) {
        ViewFixture f;
        // assign repeats one element, so all entries of a list share an id; these checks concern
        // only the count.
        const std::string list = c.list;
        if (list == "input")
            f.input.store.server.assign(c.count, fake::element<pb::InputElement>("in", pb::QueueStateReady));
        else if (list == "output")
            f.output.store.server.assign(c.count, fake::element<pb::OutputElement>("out", pb::QueueStateReady));
        else
            f.receiving.store.server.assign(c.count, fake::element<pb::ReceivingElement>("r", pb::QueueStateTransferring));
        QueueView view(f.queue.get());
        view.show();
        ASSERT_TRUE(spinUntil([&] { return !view.loading(); }, 60000)) << c.list;
        if (c.refused) {
            EXPECT_EQ(view.errorText(), tooManyElementsText(c.count)) << c.list;
            // A single oversized list leaves all three empty, so no partial queue is kept.
            EXPECT_TRUE(f.queue->inputs().empty() && f.queue->outputs().empty() && f.queue->receivings().empty()) << c.list;
        } else {
            EXPECT_FALSE(view.errorText()) << c.list;
            EXPECT_EQ(f.queue->outputs().size(), c.count);
        }
    }
}

// "Comparer avec le fichier d'origine" is offered only for a source that the
// host can compare with; "Comparer avec..." for every element.
TEST(QueueView, TheSourceComparisonIsOfferedOnlyWhereTheHostReachesTheSource)
{
    grant({"root.manager.queue.input.download", "root.manager.queue.input.save"});
    ViewFixture f;
    auto local = fake::element<pb::InputElement>("local", pb::QueueStateSuccess);
    // Begins with the prefix that ViewQueue accepts, so this row alone gets the comparison with
    // its source.
    local.set_source("veltrafs://config//work/nc/O1234.nc");
    auto machine = fake::element<pb::InputElement>("machine", pb::QueueStateSuccess);
    machine.set_source("veltrafs://machine-rmt." + uuid.toStdString() + "/O1000");
    auto none = fake::element<pb::InputElement>("none", pb::QueueStateSuccess);
    f.input.store.server = {local, machine, none};
    QueueView view(f.queue.get());
    view.resize(300, 900);
    view.show();
    ASSERT_TRUE(spinUntil([&] { return !view.loading(); }));
    // Reads the menu of the row with this key, creating its actions first, as they are otherwise
    // made on hover.
    auto menu = [&](const std::string &key) {
        auto *tile = view.inputQueue()->rows()->row(key)->findChild<RowTile *>();
        tile->ensureActions();
        return tile->actions()->findChild<veltraui::MoreMenu *>()->property("entries").toStringList();
    };
    // These two entries head each of the three menus and stay greyed; the comparison entries
    // follow them.
    const QStringList opens{"Ouvrir (off)", "Ouvrir (hexa) (off)"};
    EXPECT_EQ(menu("local"), (opens + QStringList{"Comparer avec le fichier d'origine", "Comparer avec..."}));
    EXPECT_EQ(menu("machine"), opens + QStringList{"Comparer avec..."});
    EXPECT_EQ(menu("none"), opens + QStringList{"Comparer avec..."});
    setPermissionHooks({});
}

// A queue read again after an event passes the same bound as the first
// load: the view shows the refusal instead of building the rows, and the
// queues again once a later reload keeps the list.
TEST(QueueView, AReloadAfterAnEventBeyondTheBoundIsRefusedWithTheMessage)
{
    ViewFixture f;
    f.output.store.server = {fake::element<pb::OutputElement>("o1")};
    f.input.store.server = {fake::element<pb::InputElement>("i1")};
    QueueView view(f.queue.get());
    view.show();
    ASSERT_TRUE(spinUntil([&] { return !view.loading(); }));
    ASSERT_EQ(view.shownError(), QString());

    const std::size_t over = maxQueueElements + 1;
    f.output.store.server.assign(over, fake::element<pb::OutputElement>("out"));
    // An event without an id makes the queue read its whole list again.
    dncsdk::sdktest::run(f.queue->updateOutput(pb::BusMessage::other, std::nullopt));
    EXPECT_EQ(f.queue->refusal(), tooManyElementsText(over));
    EXPECT_TRUE(f.queue->outputs().empty()) << "no list beyond the bound is kept";
    EXPECT_EQ(view.shownError(), tooManyElementsText(over));
    // The queue's data is gone, but the view still holds the one row built from the first load.
    EXPECT_EQ(view.outputQueue()->rows()->rowCount(), 1) << "the rows were not rebuilt for the refused list";

    // Another queue's reload keeps the refusal; the refused queue's own
    // reload within the bound brings the queues back.
    dncsdk::sdktest::run(f.queue->updateInput(pb::BusMessage::other, std::nullopt));
    EXPECT_EQ(view.shownError(), tooManyElementsText(over));
    f.output.store.server = {fake::element<pb::OutputElement>("o1"), fake::element<pb::OutputElement>("o2")};
    dncsdk::sdktest::run(f.queue->updateOutput(pb::BusMessage::other, std::nullopt));
    // Two elements lie within the bound, so the refusal is lifted and the rows are rebuilt from
    // the new list, 1 becoming 2.
    EXPECT_EQ(f.queue->refusal(), QString());
    EXPECT_EQ(view.shownError(), QString());
    EXPECT_EQ(view.outputQueue()->rows()->rowCount(), 2);
}

}  // namespace
}  // namespace shared_dnc
