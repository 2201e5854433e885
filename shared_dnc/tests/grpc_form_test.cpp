/*
 * Checks the form layer that shows and edits protobuf messages by field name, from the single
 * value up to the whole navigation frame. GrpcData reads and writes one field, the input builder
 * puts a widget on it, the group builder repeats a set of inputs over a list, and RebuildHost
 * replaces a screen while keeping its state. The tests drive real Qt widgets with simulated clicks
 * and keys, then look at the message or at a record of the callbacks. Messages are declared before
 * the views that edit them, so that they are destroyed after them. Widgets are found by object
 * name or class, so renaming one breaks the lookups here.
 */
#include "shared_dnc/forms/grpc_data.h"
#include "shared_dnc/forms/grpc_form.h"

#include "dncsdk/generated/machine_config.pb.h"
#include "dncsdk/generated/protocol.pb.h"
#include "dncsdk/generated/queue.pb.h"
#include "dncsdk/tests/sdk_test_support.h"
#include "veltraui/inputs/inputs.h"

#include <google/protobuf/wrappers.pb.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace shared_dnc {
namespace {

namespace pb = ::veltradnc::connect;
namespace gp = google::protobuf;

// What the builder shows for one field of one kind.
struct KindCase {
    const char *what;
    // A factory, because gp::Message is abstract and each case needs a fresh message of its own
    // type.
    std::function<std::unique_ptr<gp::Message>()> make;
    QString field;
    const char *widgetClass;  // the kit input, or null for a text
    QString text;             // the text shown instead of an input
};

template <class M>
std::function<std::unique_ptr<gp::Message>()> of()
{
    return [] { return std::make_unique<M>(); };
}

TEST(GrpcForm, TheInputFollowsTheFieldKind)
{
    // Kinds without an input show a text in its place, and only an unknown key gives an
    // ErrorInput. A repeated field is rejected as a whole, even though its elements are messages.
    const KindCase cases[] = {
        {"bool", of<pb::MachineConfig>(), "autoSend", "veltraui::BoolInput", {}},
        {"string", of<pb::MachineConfig>(), "name", "veltraui::StringInput", {}},
        {"enum", of<pb::MachineConfig>(), "protocolType", "veltraui::SelectInputBase", {}},
        {"int32", of<pb::MachineConfigTool>(), "toolId", "veltraui::NumberInput", {}},
        {"int64", of<pb::InputElement>(), "rank", "veltraui::NumberInput", {}},
        {"message", of<pb::MachineConfig>(), "illustration", nullptr, "MESSAGE INPUT TYPE"},
        {"one-of member", of<pb::ReadMachineProtocolResponse>(), "serial", nullptr, "MESSAGE INPUT TYPE"},
        {"repeated", of<pb::MachineConfig>(), "filter", nullptr, "UNKNOWN INPUT TYPE: filter (11)"},
        {"bytes", of<pb::Illustration>(), "data", nullptr, "UNKNOWN INPUT TYPE: data (12)"},
        {"double", of<gp::DoubleValue>(), "value", nullptr, "UNKNOWN INPUT TYPE: value (1)"},
        {"unknown key", of<pb::MachineConfig>(), "nope", "veltraui::ErrorInput", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Declared before the view, so it is still alive while the view refers to it.
        auto message = c.make();
        GrpcInputBuilder view({QStringLiteral("Titre"), c.field}, *message);
        if (c.widgetClass) {
            bool found = false;
            // Compares the exact class name from the meta object. In Qt a subclass without
            // Q_OBJECT reports the name of its base, so such a class is found under the base name.
            for (auto *w : view.findChildren<QWidget *>())
                found |= QByteArray(w->metaObject()->className()) == c.widgetClass;
            EXPECT_TRUE(found) << c.widgetClass;
        } else {
            auto labels = view.findChildren<QLabel *>();
            ASSERT_FALSE(labels.isEmpty());
            // The replacement text must be the first label found.
            EXPECT_EQ(labels.front()->text(), c.text);
        }
    }
}

// Walks one GrpcData through each kind of field. A call that does not fit is answered with false
// or an empty optional, and the message keeps its former value.
TEST(GrpcForm, DataReadsWritesAndClearsEveryKind)
{
    pb::MachineConfig config;
    GrpcData d(config);
    EXPECT_EQ(d.getBool("autoSend"), false);
    EXPECT_TRUE(d.set("autoSend", true));
    EXPECT_TRUE(config.autosend());
    EXPECT_TRUE(d.set("name", QStringLiteral("Tour")));
    EXPECT_EQ(d.getString("name"), QStringLiteral("Tour"));
    const auto *smb = pb::ProtocolType_descriptor()->FindValueByName("ProtocolTypeSmb");
    EXPECT_TRUE(d.set("protocolType", EnumValue{smb}));
    EXPECT_EQ(config.protocoltype(), pb::ProtocolTypeSmb);
    EXPECT_EQ(d.getString("protocolType"), QStringLiteral("ProtocolTypeSmb"));
    // The enum has just been read as text by its value name, and that name does not parse as a
    // number.
    EXPECT_EQ(d.getInt("protocolType"), std::nullopt) << "a name is no integer";
    EXPECT_FALSE(d.set("name", true)) << "a value the field cannot hold";
    // The refused bool has not touched the name written earlier.
    EXPECT_EQ(config.name(), "Tour");
    EXPECT_FALSE(d.set("nope", true));
    EXPECT_FALSE(d.clear("nope"));
    EXPECT_EQ(d.get("nope"), std::nullopt);

    // Reading an unset sub-message does not set it; writing copies it.
    ASSERT_TRUE(d.get("illustration"));
    EXPECT_FALSE(config.has_illustration());
    pb::Illustration picture;
    picture.set_name("fanuc");
    // The cast to the base pointer is needed to select the message alternative of the value; a
    // pointer to the concrete type is not that type.
    EXPECT_TRUE(d.set("illustration", static_cast<const gp::Message *>(&picture)));
    EXPECT_EQ(config.illustration().name(), "fanuc");
    EXPECT_TRUE(d.clear("illustration"));
    EXPECT_FALSE(config.has_illustration());
    // Writing an empty value works like clear: the string goes back to its default.
    EXPECT_TRUE(d.set("name", std::nullopt));
    EXPECT_EQ(config.name(), "");

    // A repeated field reads as its live list.
    config.add_filter()->set_name("ISO");
    // Taken while the list has one element. The size of 2 after the next add_filter shows that it
    // refers to the field and holds no copy.
    const auto list = std::get<ListRef>(*d.get("filter"));
    config.add_filter();
    EXPECT_EQ(list.size(), 2);
    // messageAt gives a generic message, so the name has to be set through reflection. The write
    // lands in config itself.
    list.messageAt(1)->GetReflection()->SetString(list.messageAt(1), list.messageAt(1)->GetDescriptor()->FindFieldByName("name"), "H");
    EXPECT_EQ(config.filter(1).name(), "H");

    // Integers, and the text readers over them.
    pb::MachineConfigTool tool;
    GrpcData t(tool);
    EXPECT_TRUE(t.set("toolId", qint64(12)));
    EXPECT_EQ(t.getInt("toolId"), 12);
    EXPECT_EQ(t.getString("toolId"), QStringLiteral("12"));
    EXPECT_TRUE(t.set("description", QStringLiteral("12")));
    // Text is parsed on reading: "12" gives 12, while "x" gives no value instead of 0.
    EXPECT_EQ(t.getInt("description"), 12);
    EXPECT_TRUE(t.set("description", QStringLiteral("x")));
    EXPECT_EQ(t.getInt("description"), std::nullopt);
    EXPECT_TRUE(t.set("description", QStringLiteral("true")));
    // Only the exact text "true" counts as true, so "True" reads as false.
    EXPECT_EQ(t.getBool("description"), true);
    EXPECT_TRUE(t.set("description", QStringLiteral("True")));
    EXPECT_EQ(t.getBool("description"), false);
    // The field holds 12, yet a number other than zero is not taken as true.
    EXPECT_EQ(t.getBool("toolId"), false);
}

// The members of a protobuf one-of share one slot, so setting the second clears the first without
// a call to clear.
TEST(GrpcForm, SettingAOneOfMemberReplacesTheOtherOne)
{
    pb::ReadMachineProtocolResponse answer;
    GrpcData d(answer);
    pb::ProtocolSerial serial;
    serial.set_serialport("COM1");
    pb::ProtocolFocas focas;
    focas.set_ip("10.0.0.2");
    EXPECT_TRUE(d.set("serial", static_cast<const gp::Message *>(&serial)));
    EXPECT_EQ(answer.protocol_case(), pb::ReadMachineProtocolResponse::kSerial);
    EXPECT_TRUE(d.set("focas", static_cast<const gp::Message *>(&focas)));
    EXPECT_EQ(answer.protocol_case(), pb::ReadMachineProtocolResponse::kFocas);
    // The member that is not set reads as its default.
    const auto *read = std::get<const gp::Message *>(*d.get("serial"));
    EXPECT_TRUE(isEmptyMessage(*read));
    // A message of another type is refused before anything is written, so focas is still set and
    // the next line has something to clear.
    EXPECT_FALSE(d.set("focas", static_cast<const gp::Message *>(&serial))) << "another message type";
    EXPECT_TRUE(d.clear("focas"));
    EXPECT_EQ(answer.protocol_case(), pb::ReadMachineProtocolResponse::PROTOCOL_NOT_SET);
}

TEST(GrpcForm, InputsWriteIntoTheMessageBeforeOnChanged)
{
    pb::MachineConfig config;
    std::vector<std::string> seen;
    // Takes a snapshot at the moment of the call. If the callback ran before the write, seen[0]
    // would lack the new value, although config would look right afterwards.
    auto onChanged = [&] { seen.push_back(config.ShortDebugString()); };

    // The empty braces skip the optional parameters in front of onChanged, which is the seventh
    // member.
    GrpcInputBuilder sw({QStringLiteral("Envoi"), QStringLiteral("autoSend"), {}, {}, {}, {}, onChanged}, config);
    sw.findChild<veltraui::ToggleSwitch *>()->setChecked(true);
    // Stands for the user's click. A single entry in seen means that setChecked and this signal
    // together notify just once.
    emit sw.findChild<veltraui::ToggleSwitch *>()->toggled(true);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], "autoSend: true");

    GrpcInputBuilder text({QStringLiteral("Nom"), QStringLiteral("name")}, config);
    // Sends one key at a time, so the field is written after each character. No onChanged is given
    // here, and the write must happen all the same.
    QTest::keyClicks(text.findChild<QLineEdit *>(), "T1");
    EXPECT_EQ(config.name(), "T1");

    // Only the accepted values, in definition order; a value left out shows the kit's note.
    EnumInclude noUnknown = [](const EnumValue &v) { return v.number() != 0; };
    GrpcInputBuilder list({QStringLiteral("Protocole"), QStringLiteral("protocolType"), {}, {}, noUnknown,
                           [](const EnumValue &v) { return v.name().mid(12); }},
                          config);
    // The label function cuts the 12 characters of "ProtocolType", so "ProtocolTypeSerial" is
    // offered as "Serial".
    auto *combo = list.findChild<QComboBox *>();
    ASSERT_EQ(combo->count(), 7);
    EXPECT_EQ(combo->itemText(0), QStringLiteral("Serial"));
    EXPECT_EQ(combo->itemText(6), QStringLiteral("Eip700"));
    auto *select = list.findChild<veltraui::SelectInputBase *>();
    // The current value is not among the choices, so the input has to say so instead of quietly
    // showing the first one.
    EXPECT_TRUE(select->message().has_value()) << "ProtocolTypeUnknown is not offered";
    combo->setCurrentIndex(3);
    // QComboBox emits activated only for a user's choice, not for setCurrentIndex, so the test
    // emits it itself. Index 3 is the position in the filtered list, not the enum number.
    emit combo->activated(3);
    EXPECT_EQ(config.protocoltype(), pb::ProtocolTypeSmb);

    // Not editable: no change action, the input disabled.
    GrpcInputBuilder locked({QStringLiteral("Nom"), QStringLiteral("name")}, config, false);
    EXPECT_FALSE(locked.findChild<QLineEdit *>()->isEnabled());

    // Emptying a number box clears the field.
    pb::MachineConfigTool tool;
    tool.set_toolid(5);
    GrpcInputBuilder number({QStringLiteral("ID"), QStringLiteral("toolId")}, tool);
    auto *edit = number.findChild<veltraui::NumberInput *>()->lineEdit();
    // Select and delete empty the box of the 5 first. The result must be 42, with nothing left of
    // the old digit.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, "42");
    EXPECT_EQ(tool.toolid(), 42);
}

// The buttons depend on which callbacks are given and on the position of the item; which sections
// start open depends on the number of items and on whether they are empty.
TEST(GrpcForm, ListEditorButtonsAndStartRules)
{
    pb::MachineConfig config;
    auto *list = config.GetDescriptor()->FindFieldByName("filter");
    std::vector<std::string> calls;
    // Builds new parameters for each editor. Without moves the two callbacks stay unset, and the
    // editor must then leave the move buttons out altogether, not just disable them.
    auto params = [&](bool moves) {
        GrpcGroupBuilder::Params p;
        // Refers to the field in config, so items added later appear in the next editor built from
        // it.
        p.items = ListRef{&config, list};
        p.inputs = {input({QStringLiteral("Nom"), QStringLiteral("name")})};
        p.onAdd = [&] { calls.push_back("add"); };
        // The callbacks only record. They do not change the list, so the item numbers stay valid
        // through all the clicks below.
        p.onDelete = [&](int i, gp::Message &) { calls.push_back("delete " + std::to_string(i)); };
        if (moves) {
            p.onMoveUp = [&](int i, gp::Message &) { calls.push_back("up " + std::to_string(i)); };
            p.onMoveDown = [&](int i, gp::Message &) { calls.push_back("down " + std::to_string(i)); };
        }
        p.expandable = true;
        return p;
    };

    config.add_filter()->set_name("A");
    {
        // The block ends this editor before the list grows.
        GrpcGroupBuilder one(params(false));
        EXPECT_TRUE(one.findChild<Section *>("item0")->expanded()) << "a single item opens";
        EXPECT_EQ(one.findChild<QToolButton *>("moveUp"), nullptr);
        EXPECT_EQ(one.findChild<QToolButton *>("moveDown"), nullptr);
    }
    config.add_filter();  // just added: empty
    config.add_filter()->set_name("C");
    // With several items only the empty one opens, so that a newly added item is ready to fill in:
    // item1 here, between the filled A and C.
    GrpcGroupBuilder three(params(true));
    EXPECT_FALSE(three.findChild<Section *>("item0")->expanded());
    EXPECT_TRUE(three.findChild<Section *>("item1")->expanded());
    EXPECT_FALSE(three.findChild<Section *>("item2")->expanded());
    // Each item has buttons of the same names, so the search starts at the item's own widget.
    auto buttons = [&](int item, const char *name) { return three.findChild<QWidget *>(QStringLiteral("item%1").arg(item))->findChild<QToolButton *>(name); };
    // The first item cannot go up and the last cannot go down; the button is there but disabled.
    EXPECT_FALSE(buttons(0, "moveUp")->isEnabled());
    EXPECT_TRUE(buttons(0, "moveDown")->isEnabled());
    EXPECT_TRUE(buttons(2, "moveUp")->isEnabled());
    EXPECT_FALSE(buttons(2, "moveDown")->isEnabled());
    buttons(1, "moveUp")->click();
    buttons(1, "moveDown")->click();
    buttons(2, "delete")->click();
    three.findChild<QAbstractButton *>("add")->click();
    // The callbacks receive the index of the item whose button was clicked, counted from 0.
    EXPECT_EQ(calls, (std::vector<std::string>{"up 1", "down 1", "delete 2", "add"}));
}

TEST(GrpcForm, SectionsKeepTheirStateAcrossRebuilds)
{
    pb::MachineConfig config;
    config.add_filter()->set_name("A");
    config.add_filter()->set_name("B");
    // Runs the function again for each rebuild, which gives a completely new editor over the same
    // message.
    RebuildHost host([&] {
        GrpcGroupBuilder::Params p;
        p.items = ListRef{&config, config.GetDescriptor()->FindFieldByName("filter")};
        p.expandable = true;
        return new GrpcGroupBuilder(std::move(p));
    });
    // Looks the section up each time, since a pointer kept from before the rebuild would refer to
    // the replaced widget.
    auto section = [&] { return host.content()->findChild<Section *>("item1"); };
    // With two filled items the default is collapsed. The open state after the rebuild can
    // therefore come only from the host carrying it over.
    EXPECT_FALSE(section()->expanded());
    section()->setExpanded(true);
    host.rebuild();
    EXPECT_TRUE(section()->expanded());
}

// Covers entries whose presence depends on the message, and lists inside list items. buildEntries
// returns views without an owner, so the test deletes each batch itself.
TEST(GrpcForm, ConditionsSubGroupsAndNestedLists)
{
    pb::MachineConfig config;
    auto *filter = config.add_filter();
    auto *tool = config.add_tools();
    // Two offsets are needed, as the click below is on the second one, item1.
    tool->add_offsets();
    tool->add_offsets();

    // Three kinds of entry: an input shown only while name is "show", a group tied to the bool
    // treatFile, and a plain base entry that has nothing to build.
    const std::vector<GrpcInputPtr> filterInputs = {
        input({QStringLiteral("Masque"), QStringLiteral("mask"), {}, {}, {}, {}, {},
               [](const GrpcData &d) { return d.getString("name") == QStringLiteral("show"); }}),
        std::make_shared<GrpcSubGroup>(QStringLiteral("Traitement"), std::vector<GrpcInputPtr>{input({QStringLiteral("Id"), QStringLiteral("useIdentifier")})},
                                       QStringLiteral("treatFile")),
        std::make_shared<GrpcInput>(),
    };
    // Entries that are not shown are empty, hidden views.
    auto shown = [&](const std::vector<QWidget *> &views, int i) { return !views[size_t(i)]->testAttribute(Qt::WA_WState_ExplicitShowHide); };
    auto views = buildEntries(filterInputs, *filter, 0, true, "f");
    // isVisible would be false for either result, since no window is on screen. The helper looks
    // instead at the flag Qt sets when a widget is explicitly shown or hidden.
    EXPECT_FALSE(shown(views, 0));
    EXPECT_FALSE(shown(views, 1));
    // The base entry gives a placeholder, so the views still match the inputs index by index.
    EXPECT_EQ(views[2]->objectName(), QStringLiteral("unavailable"));
    qDeleteAll(views);
    filter->set_name("show");
    filter->set_treatfile(true);
    // Built a second time because the first views are gone; the conditions now find name and
    // treatFile set.
    views = buildEntries(filterInputs, *filter, 0, true, "f");
    EXPECT_TRUE(shown(views, 0));
    ASSERT_TRUE(qobject_cast<Section *>(views[1]));
    EXPECT_FALSE(static_cast<Section *>(views[1])->expanded()) << "a group starts collapsed";
    qDeleteAll(views);

    std::vector<std::string> calls;
    auto nested = std::make_shared<GrpcGroupInput>(GrpcGroupInput::Params{QStringLiteral("Offsets"), QStringLiteral("offsets")});
    nested->isList = true;
    nested->subInputs = [](int, gp::Message &) { return std::vector<GrpcInputPtr>{input({QStringLiteral("Nom"), QStringLiteral("name")})}; };
    // parent is the index given to buildEntries for the item that contains this list. With 3
    // passed below, add reports "add 3" and deleting the second offset reports "delete 3.1".
    nested->onAdd = [&](int parent) { calls.push_back("add " + std::to_string(parent)); };
    nested->onDelete = [&](int parent, int i) { calls.push_back("delete " + std::to_string(parent) + "." + std::to_string(i)); };
    // A group whose field does not exist must become an error view, without stopping the entries
    // beside it.
    auto missing = std::make_shared<GrpcGroupInput>(GrpcGroupInput::Params{QStringLiteral("X"), QStringLiteral("nope")});
    missing->isList = true;
    views = buildEntries({nested, missing}, *tool, 3, true, "t");
    views[0]->findChild<QAbstractButton *>("add")->click();
    views[0]->findChild<QWidget *>("item1")->findChild<QToolButton *>("delete")->click();
    EXPECT_EQ(calls, (std::vector<std::string>{"add 3", "delete 3.1"}));
    EXPECT_TRUE(qobject_cast<veltraui::ErrorInput *>(views[1]));
    qDeleteAll(views);
}

// The smallest page the frame can show. Its body is a label with the title, so the test can tell
// from the text which page is open.
struct Page final : GrpcBasePage {
    QString name;
    explicit Page(QString n) : name(std::move(n)) {}
    QString title() const override { return name; }
    char16_t icon() const override { return 0xE80F; }
    // Returns a new widget without a parent, so the caller takes ownership.
    QWidget *build() override
    {
        auto *l = new QLabel(name);
        l->setObjectName(QStringLiteral("body"));
        return l;
    }
};

// Drives the frame as a user would: pane buttons, back button, mouse back button and the save
// shortcut.
TEST(GrpcForm, NavigationFrameBackButtonsAndShortcuts)
{
    int backs = 0, saves = 0;
    GrpcUiBuilder::Params p;
    p.items = {std::make_shared<Page>("Général"), std::make_shared<Page>("Filtres")};
    p.footerItems = {std::make_shared<Page>("RAVIK")};
    p.onBack = [&] { ++backs; };
    GrpcUiBuilder frame(p);
    frame.resize(900, 600);
    frame.show();
    // The first page is open from the start, without a click.
    EXPECT_EQ(frame.findChild<QLabel *>("body")->text(), QStringLiteral("Général"));
    frame.findChild<QToolButton *>("pane:RAVIK")->click();
    QCoreApplication::processEvents();
    // Numbering runs through items and then footerItems: after 0 and 1, the footer page is 2.
    EXPECT_EQ(frame.selected(), 2);

    frame.findChild<QToolButton *>("back")->click();
    EXPECT_EQ(backs, 1);
    QWidget *inside = frame.findChild<QWidget *>("paneList");
    // Sent to a widget inside the frame, not to the frame itself, because the mouse back button
    // has to work wherever the pointer is.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), inside->mapToGlobal(QPointF(5, 5)), Qt::BackButton, Qt::BackButton,
                      Qt::NoModifier);
    QApplication::sendEvent(inside, &press);
    // Waits for the count instead of reading it at once, so a reaction that arrives through the
    // event loop is accepted too.
    EXPECT_TRUE(dncsdk::sdktest::spinUntil([&] { return backs == 2; }));

    // Without onSave, Ctrl+S does nothing; with it, it saves.
    QApplication::setActiveWindow(&frame);
    // Qt shortcuts fire only in the active window, so the frame is activated and given the focus.
    // Otherwise a count of 0 would prove nothing.
    frame.setFocus();
    QTest::keyClick(&frame, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(saves, 0);
    p.onSave = [&] { ++saves; };
    // A second frame, built after onSave was added to the parameters.
    GrpcUiBuilder saving(p);
    saving.show();
    QApplication::setActiveWindow(&saving);
    saving.setFocus();
    QTest::keyClick(&saving, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(saves, 1);
}

}  // namespace
}  // namespace shared_dnc

namespace shared_dnc {
namespace {

// Typing into a field whose change rebuilds the whole screen keeps the
// focus and the caret in the new field.
TEST(GrpcForm, ARebuildKeepsTheFocusAndTheCaret)
{
    pb::MachineFilter filter;
    // notify needs the host, but the host's constructor needs notify. The pointer breaks this
    // circle and is filled in once screen exists, before any key is typed.
    RebuildHost *host = nullptr;
    auto notify = [&] { host->scheduleRebuild(); };
    RebuildHost screen([&] {
        auto *column = new QWidget;
        auto *layout = new QVBoxLayout(column);
        layout->addWidget(new GrpcInputBuilder({QStringLiteral("Nom"), QStringLiteral("name"), {}, {}, {}, {}, notify}, filter));
        layout->addWidget(new GrpcInputBuilder({QStringLiteral("Masque"), QStringLiteral("mask"), {}, {}, {}, {}, notify}, filter));
        return column;
    });
    host = &screen;
    screen.show();
    QApplication::setActiveWindow(&screen);
    // Finds the field in the current content on each call, as a rebuild replaces the line edits.
    auto edit = [&](const char *field) { return screen.content()->findChild<GrpcInputBuilder *>(field)->findChild<QLineEdit *>(); };
    edit("mask")->setFocus();
    QTest::keyClicks(edit("mask"), "*.n");
    // Lets the scheduled rebuild run, so the next key meets the new widgets.
    QCoreApplication::processEvents();
    // Typed into whatever has the focus, not into the mask field by name. If the rebuild lost the
    // focus, the letter would go astray and the mask would stay "*.n".
    QTest::keyClicks(QApplication::focusWidget(), "c");
    QCoreApplication::processEvents();
    EXPECT_EQ(filter.mask(), "*.nc");
    EXPECT_EQ(QApplication::focusWidget(), edit("mask"));
    // Four characters typed, so the caret is at 4. Had the caret gone back to the start after the
    // first rebuild, the mask would read "c*.n".
    EXPECT_EQ(edit("mask")->cursorPosition(), 4);
}

}  // namespace
}  // namespace shared_dnc
