/*
 * Turns queue messages and state numbers into what the rows display. One switch gives the title
 * and action flags, others give the row mark and then its glyph. The error and counter logic lives
 * in two templates, and the public overloads for output and input elements only instantiate them.
 * No function keeps anything between calls, so they can be called in any order.
 */
#include "shared_dnc/src/queues/element_state.h"

#include <QDateTime>
#include <QLocale>

namespace shared_dnc {

namespace {

// Columns: removable, savable, cancellable, canRequestProcess,
// canRequestTransfer, canOpenProcessFile, canOpenMachineFile, canSplit.
StateData row(const char *title, bool rm, bool sv, bool cn, bool rp, bool rt, bool op, bool om, bool sp)
{
    // The initialisation is positional, so the arguments must follow the order in which StateData
    // declares its fields. Two swapped flags would still compile.
    return StateData{QString::fromUtf8(title), rm, sv, cn, rp, rt, op, om, sp};
}

// Error codes decide whether the strip is shown, while texts decide what it says. An element with
// code 0 but a text therefore still adds a line once one of its children has a code.
template <class Element>
ErrorSummary summarise(const Element &element)
{
    ErrorSummary out;
    out.shown = element.errorcode() != 0;
    for (const auto &child : element.children())
        out.shown = out.shown || child.errorcode() != 0;
    if (!out.shown)
        return out;
    const QString elementText = QString::fromStdString(element.errortext());
    if (!elementText.isEmpty())
        out.lines << QStringLiteral("Erreur %1: %2").arg(element.errorcode()).arg(elementText);
    QString firstChildText;
    for (const auto &child : element.children()) {
        if (child.errortext().empty())
            continue;
        const QString text = QString::fromStdString(child.errortext());
        if (firstChildText.isEmpty())
            firstChildText = text;
        out.lines << QStringLiteral("%1 Erreur %2: %3").arg(QString::fromStdString(child.header())).arg(child.errorcode()).arg(text);
    }
    // Two or more lines collapse into the general text. A single line shows its bare text, without
    // the code or the child's header. A code without any text leaves no line and ends in the dash.
    if (out.lines.size() >= 2)
        out.text = QStringLiteral("Plusieurs erreurs");
    else if (!elementText.isEmpty())
        out.text = elementText;
    else if (!firstChildText.isEmpty())
        out.text = firstChildText;
    else
        out.text = QStringLiteral("-");
    return out;
}

// Failed and removed children stay in the total: one success, one error and one removed give "1/3
// programme(s)".
template <class Element>
std::optional<QString> count(const Element &element)
{
    if (element.children_size() == 0)
        return std::nullopt;
    int done = 0;
    for (const auto &child : element.children())
        done += child.state() == pb::QueueStateSuccess ? 1 : 0;
    return QStringLiteral("%1/%2 programme(s)").arg(done).arg(element.children_size());
}

}  // namespace

// Keep removable and cancellable exclusive: the two states that can be cancelled, waiting for
// transfer and transferring, are not removable. Only Ready can be split and only Success can be
// saved.
StateData ElementState::data(int state)
{
    switch (state) {
    case pb::QueueStateRequestProcess: return row("En attente de traitement", true, false, false, false, false, false, false, false);
    case pb::QueueStateProcessing: return row("Traitement en cours", false, false, false, false, false, false, false, false);
    case pb::QueueStateErrorProcess: return row("Erreur de traitement", true, false, false, true, false, false, false, false);
    case pb::QueueStateReady: return row("Prêt", true, false, false, false, true, true, true, true);
    case pb::QueueStateCancelled: return row("Transfert annulé", true, false, false, false, true, true, true, false);
    case pb::QueueStateRequestTransfer: return row("En attente de transfert", false, false, true, false, false, true, true, false);
    case pb::QueueStateTransferring: return row("En cours de transfert", false, false, true, false, false, true, true, false);
    case pb::QueueStateErrorTransfer: return row("Erreur de transfert", true, false, false, false, true, true, true, false);
    case pb::QueueStateSuccess: return row("Succès", true, true, false, false, false, true, true, false);
    case pb::QueueStateRemoved: return row("Supprimé", false, false, false, false, false, false, false, false);
    default: return row("État inconnu", true, false, false, false, false, false, false, false);
    }
}

StateMark elementMark(int state)
{
    switch (state) {
    case pb::QueueStateRemoved: return StateMark::removed;
    case pb::QueueStateErrorProcess:
    case pb::QueueStateErrorTransfer: return StateMark::error;
    case pb::QueueStateProcessing:
    case pb::QueueStateTransferring: return StateMark::busy;
    case pb::QueueStateSuccess: return StateMark::success;
    default: return StateMark::neutralElement;
    }
}

// Follows elementMark and swaps only the neutral mark, so a state newly given its own mark there
// changes here too.
StateMark outputChildMark(int state)
{
    const StateMark mark = elementMark(state);
    return mark == StateMark::neutralElement ? StateMark::neutralChild : mark;
}

// Written out separately from elementMark, so a change there does not reach input children. The
// fallback is the element's neutral mark, not neutralChild.
StateMark inputChildMark(int state)
{
    if (state == pb::QueueStateSuccess)
        return StateMark::success;
    if (state == pb::QueueStateErrorProcess || state == pb::QueueStateErrorTransfer)
        return StateMark::error;
    if (state == pb::QueueStateProcessing || state == pb::QueueStateTransferring)
        return StateMark::busy;
    return StateMark::neutralElement;
}

char16_t markGlyph(StateMark mark)
{
    switch (mark) {
    case StateMark::removed: return 0xE74D;
    case StateMark::error: return 0xE783;
    case StateMark::busy: return 0;
    case StateMark::success: return 0xE73E;
    case StateMark::neutralElement: return 0xEA03;
    case StateMark::neutralChild: return 0xE761;
    }
    // Reached only by a value outside the enum. Without a default label, the compiler can warn
    // when a new mark has no case.
    return 0xEA03;
}

ErrorSummary errorSummary(const pb::OutputElement &element) { return summarise(element); }
ErrorSummary errorSummary(const pb::InputElement &element) { return summarise(element); }
std::optional<QString> childCounter(const pb::OutputElement &element) { return count(element); }
std::optional<QString> childCounter(const pb::InputElement &element) { return count(element); }

QString formatCreatedAt(const google::protobuf::Timestamp &stamp)
{
    // Seconds and nanoseconds are joined into milliseconds: 10 s and 500000000 ns give 10500. The
    // integer division drops anything finer.
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(stamp.seconds() * 1000 + stamp.nanos() / 1000000, Qt::UTC).toLocalTime();
    return QLocale().toString(local, QStringLiteral("dd/MM/yyyy HH:mm"));
}

}  // namespace shared_dnc
