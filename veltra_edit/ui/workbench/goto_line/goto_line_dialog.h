#pragma once

// The go-to-line dialog: asks for a line number of the active document and
// answers the chosen line as a 0-based index, or none when closed without
// choosing (Escape or a click outside: the dialog is dismissible).

#include "veltraui/dialogs/dialogs.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace veltra_edit {

// A whole number: decimal digits with an optional sign, surrounding white
// space ignored, within the range of a 64-bit integer. None otherwise
// (empty text, letters, decimals, larger numbers).
std::optional<qint64> parseGoToLine(const QString &text);

// The 0-based index for the typed number n: numbers above the line count go
// to the last line, 0 and negative numbers to the first.
int goToLineIndex(qint64 n, int lineCount);

class GoToLineDialog : public veltraui::DialogWidget<int> {
public:
    explicit GoToLineDialog(int lineCount) : _lineCount(lineCount) {}
    QWidget *build(Cancel cancel, Confirm confirm) override;

private:
    int _lineCount;
};

QCoro::Task<std::optional<int>> showGoToLineDialog(int lineCount);

}  // namespace veltra_edit
