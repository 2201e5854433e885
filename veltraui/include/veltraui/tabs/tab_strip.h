#pragma once

#include "veltraui/tabs/tab.h"

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QToolButton;
class QHBoxLayout;
class QStackedLayout;
class QVBoxLayout;

namespace veltraui {

// Overflow rule of the strip: with header area A and n tabs the preferred
// width p = (A - 32) / n clamped to 150..200 decides overflow (p * n > A - 32);
// it does not size the headers (each is its tab's width).
struct TabStripMetrics {
    double preferredWidth = 150;
    bool overflow = false;
};
TabStripMetrics tabStripMetrics(double headerArea, int tabCount);

// Scroll target that brings the selected tab's share into view, or none.
// s = (visible + maxOffset) / n; to (i + 1) * s - V when below it, to i * s
// when above it.
std::optional<double> scrollTargetForSelection(double offset, double visible, double maxOffset, int n, int index);

// The offset that shows the whole header spanning left..right (content
// coordinates) with as little scrolling as possible, or none when it is
// shown already; clamped to 0..maxOffset. A header wider than the view is
// shown from its left edge.
std::optional<double> scrollTargetForHeader(double offset, double visible, double maxOffset, double left, double right);

// One header as the strip draws it.
struct VeltraTab {
    QString key;
    QString title;
    QString tooltip;  // the tab's full path, else its title; none for icon-only headers
    std::optional<QIcon> leading;
    std::optional<QIcon> titleIcon;  // icon-only header
    std::optional<char16_t> closeGlyph;
    double width = 150;
    bool reorderable = true;
    std::optional<QColor> background;
    QColor underline;
};

// The header list: reorderable by dragging, scrolled by the strip.
class TabHeaderList : public QWidget {
    Q_OBJECT
public:
    explicit TabHeaderList(QWidget *parent = nullptr);

    void setHeaders(std::vector<VeltraTab> headers, int currentIndex);
    const std::vector<VeltraTab> &headers() const { return _headers; }
    double contentWidth() const;
    double offset() const { return _offset; }
    double maxOffset() const;
    void setOffset(double offset);
    void animateTo(double offset);
    // Average header width (one tab's share) for the scroll steps.
    double share() const;
    QRectF headerRect(int index) const;  // in widget coordinates
    QRectF closeRect(int index) const;
    int headerAt(QPoint p) const;
    // The keyboard focus ring around the current header, while the page
    // holds the focus itself and the keyboard moved it there.
    void setFocusRing(bool shown);

    std::function<void(int)> onChanged;
    std::function<void(int, int)> onReorder;
    std::function<void(int)> onClose;
    std::function<void(int, QPoint)> onSecondaryTap;

signals:
    void scrolled();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    void _paintHeader(QPainter &p, int index, QRectF r, bool dragged);
    int _dropSlot(double x) const;

    std::vector<VeltraTab> _headers;
    int _current = -1;
    double _offset = 0;
    int _hover = -1;
    int _pressed = -1;
    bool _closeHover = false;
    std::optional<QPoint> _pressPos;
    int _dragIndex = -1;
    double _dragX = 0;
    bool _focusRing = false;
    QVariantAnimation _anim;
};

// The tab page: the 40-px strip of headers over the selected tab's body.
// Ctrl+F4 / Ctrl+W close the selected tab, Ctrl+1..8 select by position,
// Ctrl+9 the last one, while the focus is inside the page.
class VeltraTabPage : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void(int)> onChanged;
        std::function<void(int, int)> onReorder;
        std::function<void(ATab *)> onCloseTab;
        std::function<void(ATab *, QPoint)> onTabSecondaryTap;
        std::function<QWidget *(ATab *, QWidget *)> bodyWrapper;
    };

    explicit VeltraTabPage(Callbacks callbacks, QWidget *parent = nullptr);

    void setTabs(std::vector<ATab *> tabs, ATab *activeTab, int currentIndex);
    void setTrailing(QWidget *trailing);
    void setFooter(QWidget *footer);

    TabHeaderList *headerList() const { return _list; }
    QToolButton *backwardButton() const { return _back; }
    QToolButton *forwardButton() const { return _forward; }
    bool overflow() const { return _overflow; }
    int currentIndex() const { return _current; }
    QWidget *shownBody() const { return _shownBody; }
    void close(int index);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void _relayout();
    void _keepCurrentInView(bool animated);
    void _updateButtons();
    void _showBody();

    Callbacks _cb;
    std::vector<QPointer<ATab>> _tabs;
    QPointer<ATab> _activeTab;
    int _current = -1;
    bool _overflow = false;
    QWidget *_strip;
    QToolButton *_back;
    QToolButton *_forward;
    TabHeaderList *_list;
    QPointer<QWidget> _trailing, _footer;
    QWidget *_bodyArea;
    QVBoxLayout *_bodyLayout;
    QPointer<QWidget> _shownBody;   // what the body area shows (wrapper or body)
    QPointer<QWidget> _borrowed;    // the tab's own body widget
};

}  // namespace veltraui
