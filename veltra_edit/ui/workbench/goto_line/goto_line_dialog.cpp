/*
 * Reads a line number from a text box and turns it into a valid 0-based index. The text passes
 * through parseGoToLine() twice: on each change, to enable the button, and again on Enter or a
 * click, where goToLineIndex() clamps the number before it is confirmed. Text that can't be parsed
 * keeps the dialog open and shows an error bar.
 */
#include "veltra_edit/ui/workbench/goto_line/goto_line_dialog.h"

#include "veltra_edit/i18n/strings.g.h"
#include "veltraui/dialogs/dialog_route.h"
#include "veltraui/toast/toast.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>

namespace veltra_edit {

using veltra_edit::i18n::t;

// " +12 " gives 12 and "-3" gives -3, while "12a" stops before the end and a number such as
// 9999999999999999999 is out of range; both give none.
std::optional<qint64> parseGoToLine(const QString &text) {
    const QByteArray bytes = text.trimmed().toLatin1();
    if (bytes.isEmpty()) return std::nullopt;
    const char *begin = bytes.constData();
    const char *end = begin + bytes.size();
    // from_chars takes a minus sign but no plus sign; a lone sign is no number.
    if (*begin == '+') {
        ++begin;
        // Without the test for a minus, "+-5" would be read as -5.
        if (begin == end || *begin == '-') return std::nullopt;
    }
    // toLatin1 turns non-Latin-1 characters into '?', which from_chars rejects.
    qint64 value = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, value, 10);
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

int goToLineIndex(qint64 n, int lineCount) {
    if (n <= 0) return 0;
    // Of 120 lines, 7 gives 6 and 500 gives 119. The outer max covers a count of 0, where the
    // inner part is -1. Clamping in 64 bits comes before the narrowing to int, so huge numbers
    // don't wrap.
    return static_cast<int>(std::max<qint64>(0, std::min<qint64>(n, lineCount) - 1));
}

QWidget *GoToLineDialog::build(Cancel, Confirm confirm) {
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    auto *label = new QLabel(t().editor.gotoLine.noLine(QString::number(_lineCount)));
    col->addWidget(label);
    auto *box = new QLineEdit;
    box->setObjectName(QStringLiteral("gotoLineBox"));
    col->addWidget(box);
    label->setBuddy(box);
    // Holds the error bar once shown; it stays until the dialog closes.
    auto *errorSlot = new QVBoxLayout;
    errorSlot->setContentsMargins(0, 0, 0, 0);
    col->addLayout(errorSlot);

    auto *go = veltraui::makeButton(t().editor.gotoLine.go, QStringLiteral("filled"));
    go->setObjectName(QStringLiteral("gotoLineGo"));
    go->setEnabled(false);
    const int lineCount = _lineCount;
    // Enter reaches this even while the button is disabled, so the text is checked again. Repeated
    // failures reuse the one error bar.
    auto run = [box, errorSlot, confirm, lineCount] {
        const auto n = parseGoToLine(box->text());
        if (!n) {
            box->setFocus();
            if (errorSlot->count() == 0) {
                auto *bar = new veltraui::InfoBar(veltraui::ToastSeverity::error, t().editor.gotoLine.invalidLine,
                                                  std::nullopt, false);
                bar->setObjectName(QStringLiteral("gotoLineError"));
                errorSlot->addWidget(bar);
            }
            return;
        }
        confirm(goToLineIndex(*n, lineCount));
    };
    QObject::connect(box, &QLineEdit::textChanged, go,
                     [go](const QString &text) { go->setEnabled(parseGoToLine(text).has_value()); });
    QObject::connect(box, &QLineEdit::returnPressed, box, run);
    QObject::connect(go, &QPushButton::clicked, go, run);
    // Deferred to the event loop because the box isn't in a shown window yet; the timer is dropped
    // if the box is destroyed first.
    QTimer::singleShot(0, box, [box] { box->setFocus(); });
    QWidget *card = veltraui::makeContentDialog(t().editor.gotoLine.title, body, {go}, 368);
    card->setMaximumHeight(756);
    return card;
}

QCoro::Task<std::optional<int>> showGoToLineDialog(int lineCount) {
    // Held in the coroutine frame, so the dialog object lives until the answer has arrived.
    auto dialog = std::make_shared<GoToLineDialog>(lineCount);
    veltraui::DialogOptions options;
    options.dismissible = true;
    auto shown = veltraui::showDialog<int>(dialog, options);
    const auto response = co_await shown;
    if (response.confirmed) co_return response.data;
    co_return std::nullopt;
}

}  // namespace veltra_edit
