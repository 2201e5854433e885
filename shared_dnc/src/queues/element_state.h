#pragma once

// How the queue screens read the state of a queue element or child: one
// table from the server's State to a French title and eight action flags,
// the mark at the start of a row, and the texts the rows share (error strip,
// sub-program counter, creation date). Everything here is computed from the
// messages when a row is drawn; nothing talks to the server.

#include "dncsdk/generated/queue.pb.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace shared_dnc {

namespace pb = ::veltradnc::connect;

struct StateData {
    QString title;
    bool removable = false;
    bool savable = false;
    bool cancellable = false;
    bool canRequestProcess = false;
    bool canRequestTransfer = false;
    bool canOpenProcessFile = false;
    bool canOpenMachineFile = false;
    bool canSplit = false;

    bool operator==(const StateData &) const = default;
};

// A value the table does not list reads as QueueStateUnknown.
struct ElementState {
    static StateData data(int state);
    static QString title(int state) { return data(state).title; }
    static bool removable(int state) { return data(state).removable; }
    static bool savable(int state) { return data(state).savable; }
    static bool cancellable(int state) { return data(state).cancellable; }
    static bool canRequestProcess(int state) { return data(state).canRequestProcess; }
    static bool canRequestTransfer(int state) { return data(state).canRequestTransfer; }
    static bool canOpenProcessFile(int state) { return data(state).canOpenProcessFile; }
    static bool canOpenMachineFile(int state) { return data(state).canOpenMachineFile; }
    static bool canSplit(int state) { return data(state).canSplit; }
};

enum class StateMark { removed, error, busy, success, neutralElement, neutralChild };

// Elements of the three queues.
StateMark elementMark(int state);
StateMark outputChildMark(int state);
// Success is tested first, and a removed child shows the neutral mark.
StateMark inputChildMark(int state);
// The glyph of a mark; 0 for the busy ring, which is drawn instead.
char16_t markGlyph(StateMark mark);

// The error strip of an output or input element: the gathered lines and the
// strip's one-line text. shown is false when neither the element nor any
// child has an error code.
struct ErrorSummary {
    bool shown = false;
    QString text;
    QStringList lines;
};
ErrorSummary errorSummary(const pb::OutputElement &element);
ErrorSummary errorSummary(const pb::InputElement &element);

// "2/3 programme(s)": children in success over all children; none without
// children.
std::optional<QString> childCounter(const pb::OutputElement &element);
std::optional<QString> childCounter(const pb::InputElement &element);

// The creation time in local time, "dd/MM/yyyy HH:mm".
QString formatCreatedAt(const google::protobuf::Timestamp &stamp);

}  // namespace shared_dnc
