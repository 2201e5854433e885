/*
 * Builds each management dialog as a bare card, drives its widgets by name and compares what its
 * confirm or cancel operation receives. Built does the common work: it hands the dialog two
 * recording callbacks, owns the returned card and looks up child widgets. A test creates the
 * dialog, wraps it in a Built, clicks or types, then reads what was recorded. One dialog object is
 * built several times here, so a card must start with fresh state each time.
 */
#include "shared_dnc/dialogs/management_dialogs.h"

#include "veltraui/inputs/inputs.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace shared_dnc {
namespace {

// A dialog's card built with recording cancel and confirm operations.
template <class T>
struct Built {
    std::unique_ptr<QWidget> card;
    bool cancelled = false;
    // The outer optional tells whether confirm ran at all; the inner one is the value it was
    // given, which may itself be empty.
    std::optional<std::optional<T>> confirmed;

    explicit Built(veltraui::DialogWidget<T> &dialog)
    {
        // Both callbacks hold the address of this Built, so it must stay where it was constructed
        // for as long as the card can call them.
        card.reset(dialog.build([this] { cancelled = true; }, [this](std::optional<T> v) { confirmed = std::move(v); }));
    }
    template <class W = QPushButton>
    W *find(const QString &name) const
    {
        auto *w = card->findChild<W *>(name);
        EXPECT_NE(w, nullptr) << name.toStdString();
        return w;
    }
};

TEST(ManagementDialogs, NewMachineConfirmsTheNameAsTyped)
{
    CreateMachineDialog dialog;
    Built<QString> built(dialog);
    QTest::keyClicks(built.find<QLineEdit>("name"), "Tour 2");
    QTest::keyClick(built.find<QLineEdit>("name"), Qt::Key_Return);
    ASSERT_TRUE(built.confirmed && *built.confirmed);
    EXPECT_EQ(**built.confirmed, QStringLiteral("Tour 2"));

    // A second card from the same dialog starts without the text typed into the first, and
    // creating with nothing typed still confirms.
    Built<QString> empty(dialog);
    empty.find("Créer")->click();
    ASSERT_TRUE(empty.confirmed);
    EXPECT_EQ(**empty.confirmed, QString());
}

TEST(ManagementDialogs, LegacyImportNeedsFilesAndReplacesTheList)
{
    std::vector<QStringList> answers{{"/m/a.mch", "/m/b.mch"}, {}, {"/m/c.mch"}};
    std::size_t asked = 0;
    // Each request for files takes the next prepared answer: two files, then none, then one. A
    // fourth request would read past the end of the list.
    ImportLegacyMachineDialog dialog([&]() -> QCoro::Task<QStringList> { co_return answers[asked++]; });
    Built<ImportLegacyMachineData> built(dialog);
    auto *import = built.find("importer");
    EXPECT_FALSE(import->isEnabled());
    EXPECT_TRUE(built.find<veltraui::ToggleSwitch>("allowInvalidProtocol")->isChecked());
    built.find("Parcourir")->click();
    QTRY_VERIFY(import->isEnabled());
    built.find("Parcourir")->click();  // cancelled: the list stays
    // The cancelled pick changes nothing visible, so the counter is the sign that the request has
    // run.
    QTRY_COMPARE(asked, std::size_t(2));
    built.find("Parcourir")->click();
    QTRY_COMPARE(asked, std::size_t(3));
    built.find<veltraui::ToggleSwitch>("allowInvalidProtocol")->setChecked(false);
    import->click();
    ASSERT_TRUE(built.confirmed && *built.confirmed);
    // Just the last pick is left: a.mch and b.mch were replaced, not extended.
    EXPECT_EQ((*built.confirmed)->files, QStringList{"/m/c.mch"});
    EXPECT_FALSE((*built.confirmed)->allowInvalidProtocol);
}

TEST(ManagementDialogs, UnsavedChangesFilterPresetAndReplace)
{
    CancelChangesDialog changes;
    const std::pair<const char *, CancelResponse> answers[] = {{"Annuler", CancelResponse::cancel},
                                                               {"Fermer sans enregistrer", CancelResponse::forceClose},
                                                               {"Enregistrer et fermer", CancelResponse::closeAndSave}};
    for (const auto &[label, expected] : answers) {
        Built<CancelResponse> built(changes);
        built.find(label)->click();
        ASSERT_TRUE(built.confirmed && *built.confirmed) << label;
        EXPECT_EQ(**built.confirmed, expected) << label;
    }

    CreateFilterDialog filter;
    Built<FilterType> untouched(filter);
    untouched.find("Créer")->click();
    EXPECT_EQ(**untouched.confirmed, FilterType::standard);
    Built<FilterType> heidenhain(filter);
    heidenhain.find<QComboBox>("preset")->setCurrentIndex(1);
    heidenhain.find("Créer")->click();
    EXPECT_EQ(**heidenhain.confirmed, FilterType::heidenhain);
    Built<FilterType> cancelled(filter);
    cancelled.find("Annuler")->click();
    EXPECT_TRUE(cancelled.cancelled);
    // Cancelling runs the cancel operation alone; confirm is not called with an empty value.
    EXPECT_FALSE(cancelled.confirmed);

    // Without the right the box is unticked and greyed, and the response says false; with it the
    // box starts ticked.
    InputQueueReplaceDialog denied(QStringLiteral("C:/NC/O1000.nc"), QStringLiteral("O1000"), false);
    Built<InputQueueReplaceResponse> noRight(denied);
    auto *box = noRight.find<QCheckBox>("deleteAfterReplace");
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(box->isEnabled());
    noRight.find("Remplacer")->click();
    EXPECT_FALSE((*noRight.confirmed)->deleteAfterReplace);
    InputQueueReplaceDialog allowed(QStringLiteral("C:/NC/O1000.nc"), QStringLiteral("O1000"), true);
    Built<InputQueueReplaceResponse> withRight(allowed);
    EXPECT_TRUE(withRight.find<QCheckBox>("deleteAfterReplace")->isChecked());
    withRight.find("Remplacer")->click();
    EXPECT_TRUE((*withRight.confirmed)->deleteAfterReplace);
    EXPECT_EQ(toString(CancelResponse::forceClose), QStringLiteral("CancelResponse.forceClose"));
    EXPECT_EQ(toString(FilterType::eip700), QStringLiteral("FilterType.eip700"));
}

}  // namespace
}  // namespace shared_dnc
