#pragma once

// What a failed server call tells the user where a pane shows it inline (an
// error bar, a tooltip): the table's words. The transport's own texts
// ("UNAVAILABLE: Socket closed") say nothing to a machinist and go to the
// log instead. The DNC client's error callback has already toasted the
// failure once; these words stand where the pane would otherwise be empty.

#include <QString>

#include <exception>

namespace shared_dnc {

enum class FailureKind {
    cancelled,        // the client itself cancelled the call: nothing to tell
    connectionLost,   // the server, or the way to it, is gone or does not answer
    malformedAnswer,  // an answer without what the call needs
    tooLarge,         // a list refused for its size: its message says so
    other,
};

// Sees through the client's wrapping of a failure (GrpcException) to what
// failed underneath.
FailureKind failureKind(const std::exception_ptr &error);

// The user's words for the failure: the loss of the connection, an
// incomplete answer or the refusal of a list's size in the table's words,
// `otherwise` for any other failure. The detail goes to the log, after
// `context` (what failed, in a few words).
QString failureText(const std::exception_ptr &error, const QString &otherwise, const char *context);

}  // namespace shared_dnc
