// What a serial send puts on the line for a text, the refusal of a text the
// line cannot carry, and the feature's send and receive around the dialogs.
#include "veltra_edit/features/directcomm/directcomm.h"

#include "dncsdk/tests/sdk_test_support.h"

#include <gtest/gtest.h>

using namespace veltra_edit::directcomm;
using dncsdk::sdktest::run;

TEST(SerialPayload, OneBytePerCharacterUpToU00FF) {
    struct Case {
        QString text;
        QByteArray bytes;
    };
    const Case cases[] = {
        // A CR LF document reaches the send as lines joined by "\n".
        {QStringLiteral("G0 X1\nM30"), QByteArray("G0 X1\nM30")},
        {QStringLiteral("(é)"), QByteArray("(\xE9)")},
        {QString(QChar(0x00FF)) + QChar(0x0000), QByteArray("\xFF\x00", 2)},
        {QString(), QByteArray()},
        // A byte-order mark opening the document is no character of it.
        {QString(QChar(0xFEFF)) + QStringLiteral("O1\nM30"), QByteArray("O1\nM30")},
        {QString(QChar(0xFEFF)), QByteArray()},
    };
    for (const Case &c : cases) {
        const auto payload = serialPayload(c.text);
        ASSERT_TRUE(std::holds_alternative<QByteArray>(payload)) << c.text.toStdString();
        EXPECT_EQ(std::get<QByteArray>(payload), c.bytes) << c.text.toStdString();
    }
    EXPECT_EQ(std::get<QByteArray>(serialPayload(QStringLiteral("G0 X1\nM30"))).size(), 9);
}

TEST(SerialPayload, ACharacterAboveU00FFIsRefusedAtItsFirstLine) {
    struct Case {
        QString text;
        SerialRefusal refusal;
    };
    const Case cases[] = {
        {QStringLiteral("%\nO1000\nG1 X1 (50 €)\nM30 (Ω)"), SerialRefusal{3, QChar(0x20AC)}},
        // Ā is U+0100: its low byte would arrive as a NUL.
        {QString(QChar(0x0100)), SerialRefusal{1, QChar(0x0100)}},
        // A character outside the BMP is two UTF-16 units, both above U+00FF.
        {QStringLiteral("G0\n") + QString::fromUcs4(U"\U0001F600"), SerialRefusal{2, QChar(0xD83D)}},
        // Further on the same character is text, and the line cannot carry it.
        {QStringLiteral("O1\n") + QChar(0xFEFF) + QStringLiteral("M30"), SerialRefusal{2, QChar(0xFEFF)}},
        {QString(QChar(0xFEFF)) + QChar(0xFEFF), SerialRefusal{1, QChar(0xFEFF)}},
    };
    for (const Case &c : cases) {
        const auto payload = serialPayload(c.text);
        ASSERT_TRUE(std::holds_alternative<SerialRefusal>(payload)) << c.text.toStdString();
        EXPECT_EQ(std::get<SerialRefusal>(payload), c.refusal) << c.text.toStdString();
    }
    const QString message = serialRefusalMessage(SerialRefusal{3, QChar(0x20AC)});
    EXPECT_TRUE(message.contains(QStringLiteral("Line 3"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("€ (U+20AC)"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("Nothing was sent"))) << message.toStdString();
}

namespace {

// The feature with every dialog replaced by a recorder.
struct Recorder {
    std::optional<QString> text;
    std::vector<QByteArray> sent;
    std::vector<QString> refusals;
    std::optional<QByteArray> received;
    std::vector<QByteArray> opened;

    DirectCommFeature::Hooks hooks() {
        DirectCommFeature::Hooks h;
        h.activeText = [this] { return text; };
        h.openSendDialog = [this](QByteArray data) -> QCoro::Task<void> {
            sent.push_back(std::move(data));
            co_return;
        };
        h.openReceiveDialog = [this]() -> QCoro::Task<std::optional<QByteArray>> {
            std::optional<QByteArray> answer = received;  // co_return of a member would move it out
            co_return answer;
        };
        h.openContent = [this](QByteArray bytes) -> QCoro::Task<void> {
            opened.push_back(std::move(bytes));
            co_return;
        };
        h.showRefusal = [this](QString message) -> QCoro::Task<void> {
            refusals.push_back(std::move(message));
            co_return;
        };
        return h;
    }
};

}  // namespace

TEST(DirectCommFeatureSend, RefusesAnUnsendableTextWithoutOpeningTheDialog) {
    Recorder r;
    DirectCommFeature feature(r.hooks());
    r.text = QStringLiteral("G0 X0\nG1 X5 ; ≤ 5 mm\nM30");
    run(feature.send());
    EXPECT_TRUE(r.sent.empty()) << "nothing goes to the line";
    ASSERT_EQ(r.refusals.size(), 1u);
    EXPECT_TRUE(r.refusals[0].contains(QStringLiteral("Line 2"))) << r.refusals[0].toStdString();

    r.text = QStringLiteral("G0 X0\nM30");
    run(feature.send());
    ASSERT_EQ(r.sent.size(), 1u);
    EXPECT_EQ(r.sent[0], QByteArray("G0 X0\nM30"));

    r.text.reset();  // the home tab
    run(feature.send());
    EXPECT_EQ(r.sent.size(), 1u);
    EXPECT_EQ(r.refusals.size(), 1u);
}

TEST(DirectCommFeatureReceive, OpensOnlyAConfirmedReception) {
    Recorder r;
    DirectCommFeature feature(r.hooks());
    run(feature.receive());
    EXPECT_TRUE(r.opened.empty()) << "Cancel opens no tab";
    r.received = QByteArray("%\nO2000\nM30\n%\n");
    run(feature.receive());
    ASSERT_EQ(r.opened.size(), 1u);
    EXPECT_EQ(r.opened[0], *r.received);
}

TEST(DirectCommFeatureMenu, SendNeedsAnEditorTabAndReceptionDoesNot) {
    Recorder r;
    DirectCommFeature feature(r.hooks());
    auto entries = [&] {
        const auto menu = feature.menuTools();
        EXPECT_EQ(menu.size(), 1u);
        auto group = std::dynamic_pointer_cast<const code_editor::GroupMenuData>(menu.at(0));
        EXPECT_TRUE(group);
        return group->children();
    };
    auto home = entries();
    ASSERT_EQ(home.size(), 2u);
    EXPECT_TRUE(home[0]->enabled());
    EXPECT_FALSE(home[1]->enabled());
    r.text = QStringLiteral("G0");
    EXPECT_TRUE(entries()[1]->enabled());
}
