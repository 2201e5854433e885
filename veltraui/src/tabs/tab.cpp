/*
 * Holds the data of one tab and the default answers to its life cycle: the coroutines finish
 * without waiting for anything, and onClose agrees to the action it is given. The title functions
 * treat the title as a file path with either kind of slash.
 */
#include "veltraui/tabs/tab.h"

#include "veltraui/icons/icons.h"

#include <QApplication>

namespace veltraui {

ATab::ATab(QString id, bool reorderable, QString title, bool closable, bool onlyIcon, double width)
    : _id(std::move(id)), _title(std::move(title)), _width(width), _closable(closable), _onlyIcon(onlyIcon),
      _reorderable(reorderable) {}

ATab::~ATab() = default;

// Signals even if the value is the same as before; setTitle does so too.
void ATab::setId(QString id) {
    _id = std::move(id);
    emit changed();
}

void ATab::setTitle(QString title) {
    _title = std::move(title);
    emit changed();
}

char16_t ATab::closeIcon() const { return glyph::close; }

// True for the focus widget and for anything inside it in the same window; false when no widget is
// set or none has the focus.
bool ATab::hasFocus() const {
    QWidget *f = QApplication::focusWidget();
    return _focus && f && (f == _focus || _focus->isAncestorOf(f));
}

QCoro::Task<void> ATab::requestFocus() {
    if (_focus) _focus->setFocus();
    co_return;
}

QCoro::Task<void> ATab::activate() {
    _active = true;
    co_return;
}

QCoro::Task<void> ATab::deactivate() {
    _active = false;
    co_return;
}

QCoro::Task<void> ATab::gotFocus() { co_return; }

QCoro::Task<CloseActions> ATab::onClose(bool, CloseActions action) { co_return action; }

QCoro::Task<void> ATab::closing() { co_return; }

// Only forgets the widget, without deleting it.
void ATab::dispose() { _focus = nullptr; }

namespace {
QString _lastSegment(const QString &title) {
    // A missing slash gives -1, so the larger index is the rightmost slash of either kind:
    // "a\b/c.anc" gives "c.anc".
    const qsizetype cut = std::max(title.lastIndexOf(QLatin1Char('/')), title.lastIndexOf(QLatin1Char('\\')));
    return cut < 0 ? title : title.mid(cut + 1);
}
QString _extension(const QString &title) {
    const QString seg = _lastSegment(title);
    const qsizetype dot = seg.lastIndexOf(QLatin1Char('.'));
    // The dot must not come first, so ".anc" has no extension, while "a.b.anc" has ".anc".
    return dot > 0 ? seg.mid(dot) : QString();
}
}  // namespace

QString ATab::ext() const {
    // A title without a dot counts as ".anc", so titleWithExt turns "part" into "part.anc".
    if (!_title.contains(QLatin1Char('.'))) return QStringLiteral(".anc");
    return _extension(_title);
}

QString ATab::titleWithExt() const { return _title.contains(QLatin1Char('.')) ? _title : _title + ext(); }

QString ATab::titleWithoutExt() const {
    const QString seg = _lastSegment(_title);
    // "dir/part.anc" gives "part": the folder goes first, then the four characters of ".anc".
    return seg.left(seg.size() - _extension(_title).size());
}

}  // namespace veltraui
