/*
 * Builds the support panel, with its contact lines, web link and remote assistance button, and the
 * consent dialog behind that button. Contact values and the functions that open links and fill the
 * clipboard sit in two function-local statics shared by the whole program. The button runs
 * showAssistanceDialog, whose dialog builds an _AssistanceView; that view awaits the starter and
 * answers through the dialog's cancel or confirm callback. Texts and link colours are read while
 * the widgets are built, so an existing panel keeps the ones it started with.
 */
#include "veltraui/src/support/support.h"

#include "veltraui/icons/icons.h"
#include "veltraui/src/texts/kit_texts.h"
#include "veltraui/theme/theme.h"
#include "veltraui/toast/toast.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QToolButton>
#include <QVBoxLayout>

namespace veltraui {

namespace {

// The defaults are filled in on the first call and not again, so kit texts that change later don't
// reach them. Callers share this one object.
SupportContacts &_contacts() {
    static SupportContacts c = [] {
        SupportContacts s;
        // The display forms are also the kit's texts (the same in every
        // language); the build configures them.
        s.phoneDisplay = kitTexts().supportPhone;
        // Only spaces are removed to get the dialled form: "+00 12 34" becomes "+001234", while
        // dots or hyphens would stay in.
        s.phoneDial = s.phoneDisplay;
        s.phoneDial.remove(QLatin1Char(' '));
        s.alphacamEmail = kitTexts().supportAlphacamEmail;
        s.dncEmail = kitTexts().supportDncEmail;
        s.webSupportFr = QStringLiteral("https://example.invalid/fr/support");
        s.webSupportDe = QStringLiteral("https://example.invalid/de/support");
        s.webSupportEn = QStringLiteral("https://example.invalid/en/support");
        s.conditionsFr = QStringLiteral("https://example.invalid/fr/conditions");
        s.conditionsDe = QStringLiteral("https://example.invalid/de/conditions");
        s.conditionsEn = QStringLiteral("https://example.invalid/en/conditions");
        return s;
    }();
    return c;
}

// The button comes back without a parent; the layout it is added to gives it one. The colours are
// written into the style sheet here, so a link that already exists doesn't follow a theme change.
QPushButton *_link(const QString &text, qreal pt = 10) {
    auto *b = new QPushButton(text);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(ThemeManager::uiFont(pt));
    const Theme &t = theme();
    b->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 5px; text-align: left; color: %1; "
                                    "background: transparent; min-width: 0; } QPushButton:hover { color: %2; }")
                         .arg((t.dark ? t.shades.lighter : t.shades.dark).name(),
                              (t.dark ? t.shades.lightest : t.shades.darkest).name()));
    return b;
}

}  // namespace

const SupportContacts &supportContacts() { return _contacts(); }
// Replaces the whole set, so fields left empty in the argument become empty for everyone. A
// SupportWidget built earlier keeps its own copies; references from supportContacts() see the new
// values.
void setSupportContacts(SupportContacts contacts) { _contacts() = std::move(contacts); }

// The code is compared exactly, case included, so "de" gives the German page but "DE" or "de-CH"
// gives the English one.
QString pageForLanguage(const QString &code, const QString &fr, const QString &de, const QString &en) {
    if (code == QLatin1String("fr")) return fr;
    if (code == QLatin1String("de")) return de;
    return en;
}

// Returns a changeable reference, and the click handlers fetch it at the time of the click, so a
// replacement also works for panels already on screen. Both functions must be set, since callers
// run them without a test.
SupportPlatform &supportPlatform() {
    static SupportPlatform p{[](const QUrl &url) { QDesktopServices::openUrl(url); },
                             [](const QString &text) { QApplication::clipboard()->setText(text); }};
    return p;
}

// Both open and copy must hold a function, because the click handlers call them unchecked. Without
// a leading text no label is made and the link starts at the left edge.
ButtonCopy::ButtonCopy(QString text, std::optional<QString> leading, std::function<void()> open, qreal pointSize,
                       std::function<void()> copy, QWidget *parent)
    : QWidget(parent) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    if (leading) {
        auto *l = new QLabel(*leading, this);
        l->setMinimumWidth(90);
        row->addWidget(l);
    }
    auto *link = _link(text, pointSize);
    link->setObjectName(QStringLiteral("open"));
    connect(link, &QPushButton::clicked, this, [open] { open(); });
    row->addWidget(link);
    auto *copyButton = new QToolButton(this);
    copyButton->setObjectName(QStringLiteral("copy"));
    copyButton->setAutoRaise(true);
    QColor c = theme().textPrimary;
    c.setAlpha(180);
    copyButton->setIcon(glyphIcon(glyph::copy, c, 16));
    copyButton->setFixedSize(28, 28);
    _copyFade = new QGraphicsOpacityEffect(copyButton);
    // The button is made transparent rather than hidden, so it keeps its 28 pixels in the row and
    // nothing shifts when it appears.
    _copyFade->setOpacity(0.0);
    copyButton->setGraphicsEffect(_copyFade);
    connect(copyButton, &QToolButton::clicked, this, [copy] { copy(); });
    row->addWidget(copyButton);
    row->addStretch(1);
}

void ButtonCopy::_fade(qreal to) {
    // No start value is set, so the fade begins at the opacity of the moment: if the pointer
    // leaves when the button is at 0.4, it runs from 0.4 to 0 without a jump. Each fade is a new
    // object that deletes itself when it stops.
    auto *anim = new QPropertyAnimation(_copyFade, "opacity", this);
    anim->setDuration(100);
    anim->setEndValue(to);
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

void ButtonCopy::enterEvent(QEnterEvent *) { _fade(1.0); }
void ButtonCopy::leaveEvent(QEvent *) { _fade(0.0); }

SupportWidget::SupportWidget(RemoteAssistanceStarter starter, QWidget *parent)
    : QWidget(parent), _starter(std::move(starter)) {
    const KitTexts &tx = kitTexts();
    const SupportContacts &c = supportContacts();
    setMinimumWidth(118);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(15, 15, 15, 15);
    row->setSpacing(10);
    auto *left = new QVBoxLayout();
    left->setSpacing(2);
    auto *title = new QLabel(tx.supportTitle, this);
    title->setFont(ThemeManager::uiFont(12, QFont::DemiBold));
    left->addWidget(title);
    // The returned handler holds its own copies of both strings, because it runs long after the
    // constructor's locals are gone.
    auto copyAndToast = [](QString text, QString toast) {
        return [text, toast] {
            supportPlatform().copyText(text);
            showSuccessToast(toast);
        };
    };
    // The handlers below capture c by value, which copies the whole contact set even though c is a
    // reference here. This line shows the spaced number but dials and copies the form without
    // spaces.
    left->addWidget(new ButtonCopy(
        c.phoneDisplay, std::nullopt, [c] { supportPlatform().openUrl(QUrl(QStringLiteral("tel:") + c.phoneDial)); },
        12, copyAndToast(c.phoneDial, tx.supportPhoneCopied), this));
    left->addWidget(new ButtonCopy(
        c.alphacamEmail, tx.supportAlphacam,
        [c] { supportPlatform().openUrl(QUrl(QStringLiteral("mailto:") + c.alphacamEmail)); }, 10,
        copyAndToast(c.alphacamEmail, tx.supportAlphacamEmailCopied), this));
    left->addWidget(new ButtonCopy(
        c.dncEmail, tx.supportDnc, [c] { supportPlatform().openUrl(QUrl(QStringLiteral("mailto:") + c.dncEmail)); },
        10, copyAndToast(c.dncEmail, tx.supportDncEmailCopied), this));
    auto *info = _link(tx.supportInfo);
    info->setObjectName(QStringLiteral("webSupport"));
    // The language is looked up on the click, so the page follows a language change although the
    // label doesn't.
    connect(info, &QPushButton::clicked, this, [c] {
        supportPlatform().openUrl(
            QUrl(pageForLanguage(kitLanguageCode(), c.webSupportFr, c.webSupportDe, c.webSupportEn)));
    });
    left->addSpacing(5);
    left->addWidget(info, 0, Qt::AlignLeft);
    auto *remote = makeButton(tx.remoteButton, QStringLiteral("filled"));
    remote->setObjectName(QStringLiteral("remoteAssistance"));
    remote->setFont(ThemeManager::uiFont(12));
    remote->setMinimumHeight(38);
    // The size hint depends on the font, so it is read after setFont; the button then gets 28
    // pixels more than its text asks for.
    remote->setMinimumWidth(remote->sizeHint().width() + 28);
    // A member can't be captured by value directly, so a local copy goes into the handler. The
    // dialog gets the starter by value from there and doesn't depend on this panel staying alive.
    RemoteAssistanceStarter starter2 = _starter;
    connect(remote, &QPushButton::clicked, this, [starter2] {
        runDetached(showAssistanceDialog(starter2), "remote assistance");
    });
    left->addSpacing(5);
    left->addWidget(remote, 0, Qt::AlignLeft);
    left->addSpacing(5);
    // Adding the column to the row also gives the link and the remote button, made without a
    // parent, this panel as their parent.
    row->addLayout(left);
    auto *right = new QVBoxLayout();
    right->setSpacing(4);
    auto *logo = new QLabel(this);
    QPixmap pm(QStringLiteral(":/assets/logo/logo-veltra-simple.png"));
    // If the image can't be loaded the label stays empty and the rest of the column is unaffected.
    if (!pm.isNull()) logo->setPixmap(pm.scaledToWidth(80, Qt::SmoothTransformation));
    right->addWidget(logo);
    right->addWidget(new QLabel(tx.supportRange, this));
    right->addWidget(new QLabel(QStringLiteral("8h00 - 12h00"), this));
    right->addWidget(new QLabel(QStringLiteral("13h30 - 16h30"), this));
    right->addStretch(1);
    row->addLayout(right);
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(30);
    shadow->setOffset(0, 8);
    shadow->setColor(QColor(0, 0, 0, 80));
    setGraphicsEffect(shadow);
}

void SupportWidget::paintEvent(QPaintEvent *) {
    QPainter p(this);
    const Theme &t = theme();
    p.fillRect(rect(), t.dark ? QColor(0x2C, 0x2C, 0x2C) : QColor(0xF9, 0xF9, 0xF9));
    p.setPen(t.cardBorder);
    // A one-pixel outline covers one pixel more than the rectangle's size: at width 118 it would
    // end in column 118, while the widget's last column is 117. Hence the -1 on the right and
    // bottom.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

namespace {

// The content of the consent dialog. Its buttons are public because AssistanceDialog::build hands
// them to the dialog frame, while their clicks are handled here. The answer goes out through
// _result: not confirmed from cancel, confirmed only after the starter has finished without an
// exception.
class _AssistanceView : public QWidget {
public:
    _AssistanceView(RemoteAssistanceStarter starter, std::function<void(DialogResponse<std::monostate>)> result)
        : _starter(std::move(starter)), _result(std::move(result)) {
        const KitTexts &tx = kitTexts();
        auto *col = new QVBoxLayout(this);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(0);
        for (const QString &para : tx.remoteDescription(supportContacts().phoneDisplay).split(QLatin1Char('\n'))) {
            auto *l = new QLabel(para, this);
            l->setWordWrap(true);
            l->setContentsMargins(0, 5, 0, 5);
            col->addWidget(l);
        }
        auto *gcu = _link(tx.remoteGcu);
        gcu->setObjectName(QStringLiteral("gcu"));
        connect(gcu, &QPushButton::clicked, this, [] {
            // Contacts and language are both read on the click, unlike in the panel, where the
            // contacts are copied when it is built.
            const auto &c = supportContacts();
            supportPlatform().openUrl(
                QUrl(pageForLanguage(kitLanguageCode(), c.conditionsFr, c.conditionsDe, c.conditionsEn)));
        });
        col->addWidget(gcu, 0, Qt::AlignLeft);
        // An empty layout that holds the place of a later error bar, between the conditions link
        // and the progress row.
        _errorSlot = new QVBoxLayout();
        col->addLayout(_errorSlot);
        _progress = new QWidget(this);
        _progress->setObjectName(QStringLiteral("starting"));
        auto *prow = new QHBoxLayout(_progress);
        prow->setContentsMargins(10, 10, 10, 10);
        auto *ring = new ProgressRing(2.5, _progress);
        ring->setFixedSize(20, 20);
        prow->addWidget(ring);
        prow->addSpacing(20);
        auto *pl = new QLabel(tx.remoteStarting, _progress);
        pl->setWordWrap(true);
        prow->addWidget(pl, 1);
        // The id selector limits the background to this row; a rule without a selector would also
        // apply to the ring and the label inside it.
        _progress->setStyleSheet(QStringLiteral("#starting { background: rgba(128,128,128,26); border-radius: 10px; }"));
        _progress->setAttribute(Qt::WA_StyledBackground);
        _progress->hide();
        col->addWidget(_progress);
        cancelButton = makeButton(tx.buttonsCancel);
        cancelButton->setObjectName(QStringLiteral("cancel"));
        acceptButton = makeButton(tx.remoteAccept, QStringLiteral("filled"));
        acceptButton->setObjectName(QStringLiteral("accept"));
        connect(cancelButton, &QPushButton::clicked, this, [this] { _result({false, std::nullopt}); });
        connect(acceptButton, &QPushButton::clicked, this, [this] { runDetached(_start(), "remote assistance"); });
    }

    QPushButton *cancelButton;
    QPushButton *acceptButton;

private:
    // Runs the starter while the dialog stays open. The view can be destroyed during the wait, so
    // what is needed afterwards lives in the coroutine's own locals, and self tells whether
    // members may still be touched.
    QCoro::Task<void> _start() {
        QPointer<_AssistanceView> self(this);
        _setStarting(true);
        // Awaited through a local copy, because the member would disappear together with the view.
        auto starter = _starter;
        std::optional<QString> error;
        try {
            // A missing or empty starter is skipped without an error, so accepting then confirms
            // at once.
            if (starter && *starter) co_await (*starter)();
        } catch (...) {
            // The exception is turned into text inside the handler, where it is still current; the
            // text is shown further down, after the check that the view exists.
            error = printableError(std::current_exception());
        }
        if (!self) co_return;  // the dialog went away while the tool ran
        if (!error) {
            _setStarting(false);
            // No member is used after this call, so the callback is free to close the dialog.
            _result({true, std::nullopt});
            co_return;
        }
        // Must be set before _setStarting(false), which reads it to decide about the accept
        // button. In the other order accept would be enabled again after a failure.
        _error = error;
        _errorSlot->addWidget(new InfoBar(ToastSeverity::error, *error, std::nullopt, false, this));
        _setStarting(false);
    }

    // While the tool starts both buttons are off, so neither a cancel nor a second start can come
    // from them. Afterwards cancel always returns, but accept only if there was no error.
    void _setStarting(bool on) {
        _starting = on;
        _progress->setVisible(on);
        cancelButton->setEnabled(!on);
        acceptButton->setEnabled(!on && !_error);
    }

    RemoteAssistanceStarter _starter;
    std::function<void(DialogResponse<std::monostate>)> _result;
    QVBoxLayout *_errorSlot;
    QWidget *_progress;
    bool _starting = false;
    // Not cleared once set, so after a failure this dialog can only be cancelled; a new try needs
    // a new dialog.
    std::optional<QString> _error;
};

}  // namespace

// The view is created first because the frame needs its two buttons. The lambda copies both
// callbacks, so they live as long as the view does.
QWidget *AssistanceDialog::build(Cancel cancel, Confirm confirm) {
    auto *view = new _AssistanceView(_starter, [cancel, confirm](DialogResponse<std::monostate> r) {
        if (r.confirmed) confirm(r.data); else cancel();
    });
    return makeContentDialog(kitTexts().remoteTitle, view, {view->cancelButton, view->acceptButton}, 600);
}

// Finishes when the dialog does and drops its response, so a caller can't tell a cancel from a
// successful start.
QCoro::Task<void> showAssistanceDialog(RemoteAssistanceStarter starter) {
    const DialogOptions shownWith{false, nullptr};
    co_await showDialog<std::monostate>(std::make_shared<AssistanceDialog>(std::move(starter)), shownWith);
}

}  // namespace veltraui
