/*
 * Checks the rules that turn the state and errors of a queue element into what a row displays:
 * title, allowed actions, mark, error strip, child counter and creation date. The tests are mostly
 * tables that are walked row by row, with the state or case name added to each failure message.
 * The functions under test take plain values or protobuf messages, so no service or window is
 * needed. The expected titles and texts are the French ones the user reads.
 */
#include "shared_dnc/src/queues/element_state.h"

#include <gtest/gtest.h>

#include <QDateTime>

namespace shared_dnc {
namespace {

// Each flags string holds one character per action, 'x' for allowed and '-' for not. A change to
// one action of one state therefore shows up as one differing character.
TEST(ElementState, TheTableGivesEachStateItsTitleAndActions)
{
    struct Row {
        int state;
        const char *title;
        // removable, savable, cancellable, process, transfer, open process, open machine, split
        const char *flags;
    };
    // 42 and -1 are no known states and must give the same row as QueueStateUnknown: only removal
    // is allowed.
    const std::vector<Row> table = {
        {pb::QueueStateRequestProcess, "En attente de traitement", "x-------"},
        {pb::QueueStateProcessing, "Traitement en cours", "--------"},
        {pb::QueueStateErrorProcess, "Erreur de traitement", "x--x----"},
        {pb::QueueStateReady, "Prêt", "x---xxxx"},
        {pb::QueueStateCancelled, "Transfert annulé", "x---xxx-"},
        {pb::QueueStateRequestTransfer, "En attente de transfert", "--x--xx-"},
        {pb::QueueStateTransferring, "En cours de transfert", "--x--xx-"},
        {pb::QueueStateErrorTransfer, "Erreur de transfert", "x---xxx-"},
        {pb::QueueStateSuccess, "Succès", "xx---xx-"},
        {pb::QueueStateRemoved, "Supprimé", "--------"},
        {pb::QueueStateUnknown, "État inconnu", "x-------"},
        {42, "État inconnu", "x-------"},
        {-1, "État inconnu", "x-------"},
    };
    for (const auto &row : table) {
        // The order of this array must match the order of the columns in the flags strings, or the
        // comparison checks the wrong action.
        const StateData d = ElementState::data(row.state);
        const bool flags[] = {d.removable, d.savable, d.cancellable, d.canRequestProcess,
                              d.canRequestTransfer, d.canOpenProcessFile, d.canOpenMachineFile, d.canSplit};
        std::string got;
        for (bool f : flags)
            got += f ? 'x' : '-';
        // The titles contain accents, so the bytes are decoded as UTF-8 before comparing.
        EXPECT_EQ(d.title, QString::fromUtf8(row.title)) << row.state;
        EXPECT_EQ(got, row.flags) << row.state;
        EXPECT_EQ(ElementState::removable(row.state), d.removable);
    }
}

TEST(ElementState, MarksFollowTheirOwnOrderPerRowKind)
{
    struct Row {
        int state;
        StateMark element, outputChild, inputChild;
    };
    using M = StateMark;
    // The three row kinds differ in two places only. A removed element is neutral as an input
    // child, and a ready or unknown state has its own neutral mark as an output child.
    const std::vector<Row> table = {
        {pb::QueueStateRemoved, M::removed, M::removed, M::neutralElement},
        {pb::QueueStateErrorProcess, M::error, M::error, M::error},
        {pb::QueueStateErrorTransfer, M::error, M::error, M::error},
        {pb::QueueStateProcessing, M::busy, M::busy, M::busy},
        {pb::QueueStateTransferring, M::busy, M::busy, M::busy},
        {pb::QueueStateSuccess, M::success, M::success, M::success},
        {pb::QueueStateReady, M::neutralElement, M::neutralChild, M::neutralElement},
        {99, M::neutralElement, M::neutralChild, M::neutralElement},
    };
    for (const auto &row : table) {
        EXPECT_EQ(elementMark(row.state), row.element) << row.state;
        EXPECT_EQ(outputChildMark(row.state), row.outputChild) << row.state;
        EXPECT_EQ(inputChildMark(row.state), row.inputChild) << row.state;
    }
    EXPECT_EQ(markGlyph(M::removed), 0xE74D);
    EXPECT_EQ(markGlyph(M::neutralChild), 0xE761);
}

// Builds an element with the given error and one child per pair. Children get the headers O1, O2
// and so on in list order, which the expected lines refer to.
pb::OutputElement withErrors(int code, const char *text, std::vector<std::pair<int, const char *>> children)
{
    pb::OutputElement e;
    e.set_errorcode(code);
    e.set_errortext(text);
    int n = 0;
    for (const auto &[childCode, childText] : children) {
        auto *c = e.add_children();
        // g++ 12 sees an overlapping copy in the inlined "literal" + std::string; there is none.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
        c->set_header("O" + std::to_string(++n));
#pragma GCC diagnostic pop
        c->set_errorcode(childCode);
        c->set_errortext(childText);
    }
    return e;
}

TEST(ElementState, TheErrorStripGathersElementAndChildErrors)
{
    struct Case {
        const char *name;
        pb::OutputElement element;
        bool shown;
        QString text;
        QStringList lines;
    };
    // The code decides, not the text: code 0 hides its text. A code without text shows "-" and
    // adds no line. One line puts its own text in the strip, two lines give "Plusieurs erreurs".
    // In the last case the faultless first child is skipped, yet the line still says O2.
    const std::vector<Case> cases = {
        {"no error", withErrors(0, "ignored", {{0, "ignored too"}}), false, {}, {}},
        {"code without any text", withErrors(3, "", {{0, ""}}), true, "-", {}},
        {"element text", withErrors(14, "machine absente", {}), true, "machine absente", {"Erreur 14: machine absente"}},
        {"element and child", withErrors(5, "refus", {{7, "plein"}}), true, "Plusieurs erreurs",
         {"Erreur 5: refus", "O1 Erreur 7: plein"}},
        {"one child only", withErrors(0, "", {{0, ""}, {7, "plein"}}), true, "plein", {"O2 Erreur 7: plein"}},
    };
    for (const auto &c : cases) {
        const ErrorSummary s = errorSummary(c.element);
        EXPECT_EQ(s.shown, c.shown) << c.name;
        // Text and lines are compared only for a strip that is shown; a hidden one may hold
        // anything.
        if (c.shown) {
            EXPECT_EQ(s.text, c.text) << c.name;
            EXPECT_EQ(s.lines, c.lines) << c.name;
        }
    }
}

TEST(ElementState, CounterAndDate)
{
    pb::OutputElement e;
    // Without children there is no counter at all, rather than "0/0".
    EXPECT_FALSE(childCounter(e));
    for (auto state : {pb::QueueStateSuccess, pb::QueueStateSuccess, pb::QueueStateReady})
        e.add_children()->set_state(state);
    // Only the two children in the success state count as done; the ready one adds to the total of
    // three.
    EXPECT_EQ(childCounter(e), QStringLiteral("2/3 programme(s)"));

    google::protobuf::Timestamp zero;
    // The expected text goes through local time as well, so the check holds in any time zone.
    EXPECT_EQ(formatCreatedAt(zero), QDateTime::fromSecsSinceEpoch(0, Qt::UTC).toLocalTime().toString("dd/MM/yyyy HH:mm"));
}

}  // namespace
}  // namespace shared_dnc
