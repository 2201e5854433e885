#pragma once

// The parts that the rows of the three queue lists share: the card, the
// state mark, the date strip, the main tile with its action group (shown
// while the pointer is over the tile or its menu is open), the error strip
// and the generic keyed list that keeps one row per element id, so that a
// row keeps its hover and menu while the list changes around it and only
// the rows whose element changed are built again.
//
// Actions are given as functions; an empty function shows its button or
// menu entry greyed. Threading: the user-interface event loop only.

#include "shared_dnc/src/queues/element_state.h"

#include <QFrame>
#include <QPointer>
#include <QAbstractScrollArea>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QVBoxLayout;
class QHBoxLayout;
class QToolButton;

namespace veltraui {
class MoreMenu;
}

namespace shared_dnc {

// Short key → granted, read once per drawing.
using Grants = std::map<QString, bool>;
Grants readGrants(const std::map<QString, QString> &keys);

// Runs an action of a row detached; its failure has already been reported
// by the DNC client and is only logged.
using RowAction = std::function<void()>;

struct MenuEntry {
    QString text;
    char16_t glyph = 0;
    RowAction action;  // empty: greyed
};

// A 15-pixel column with the mark's glyph or a busy ring.
QWidget *stateMarkView(StateMark mark, QWidget *parent = nullptr);
// An icon button, greyed without an action.
QToolButton *actionButton(char16_t glyph, const QString &toolTip, RowAction action, QWidget *parent = nullptr);
// The kit's more-menu over the given entries; each entry closes the menu
// before it runs.
veltraui::MoreMenu *rowMenu(std::vector<MenuEntry> entries, QWidget *parent = nullptr);

// The theme's critical background, on which error strips stand.
QColor criticalBackground();
// The background of the queue panel behind its lists: the menu colour,
// 2.5 % toward black.
QColor queuePanelBackground();

// The list tile of a row: leading mark, title (one line, ellipsis),
// subtitle with the state's title and an optional text at its right, and
// the trailing action group that shows on hover. The texts are painted and
// the action group is made the first time the pointer comes over the tile:
// a list frame paints many tiles, and rows are made as they scroll in.
class RowTile : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        QWidget *group = nullptr;
        veltraui::MoreMenu *menu = nullptr;  // keeps the group shown while open
    };
    using ActionsFactory = std::function<Actions(QWidget *parent)>;

    RowTile(StateMark mark, QString title, QString titleToolTip, QString subtitle, std::optional<QString> counter,
            ActionsFactory actions, QWidget *parent = nullptr);
    // Makes the action group now (it stays hidden until hovered).
    void ensureActions();
    bool actionsShown() const;
    QWidget *actions() const { return _actions; }
    const QString &title() const { return _title; }

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void _follow();
    ActionsFactory _factory;
    QHBoxLayout *_row;
    QWidget *_actions = nullptr;
    QPointer<veltraui::MoreMenu> _menu;
    QString _title, _subtitle;
    std::optional<QString> _counter;
    bool _hovered = false;
};

// The card of one element: a rounded frame with a thin neutral border that
// lays its parts out from top to bottom.
class RowCard : public QFrame {
    Q_OBJECT
public:
    explicit RowCard(QWidget *parent = nullptr);
    // Drops what the card showed, for a new build.
    void clear();
    void add(QWidget *part);
    // The date strip: creation time left, an optional text right.
    void addDateStrip(const QString &left, const QString &right);
    // The error strip of output and input elements, with its details.
    void addErrorStrip(const ErrorSummary &summary);
    // The receiving element's simpler strip: its text, and "Détails"
    // opening the error dialog titled with the code.
    void addReceivingErrorStrip(int code, const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *_layout;
};

// A header bar of 35 pixels: the title in the accent colour, then a clear
// button and a count badge when the list holds elements.
QWidget *queueHeader(const QString &title, const QString &clearTip, int count, RowAction clear, QWidget *parent = nullptr);

// Heights of the row parts, so that a row's height is known before it is
// built.
namespace rowHeights {
inline constexpr int frame = 2;
inline constexpr int dateStrip = 14;
inline constexpr int tile = 44;
inline constexpr int child = 26;
inline constexpr int errorStrip = 28;
inline constexpr int spacing = 6;
}  // namespace rowHeights

// A column of rows keyed by element id in a scroll area that builds only
// the rows in view: a queue of a thousand elements costs the few rows on
// screen, not a thousand widgets to lay out at every change. `build` fills
// a card for an element; it is called again only when the element or the
// row's context (rights, connection) changed, or when the row comes back
// into view.
class KeyedRows : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit KeyedRows(QWidget *parent = nullptr);

    struct Entry {
        std::string id;
        std::string fingerprint;  // what the row shows; a change rebuilds it
        int height = 0;           // of the card, from rowHeights
        std::function<void(RowCard &)> build;
    };
    void sync(std::vector<Entry> entries);
    int rowCount() const { return static_cast<int>(_entries.size()); }
    // The built row of an element; null while it is out of view.
    RowCard *row(const std::string &id) const;
    int contentHeight() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void _place();

    std::vector<Entry> _entries;
    std::vector<int> _tops;  // of each card in the content
    struct Live {
        QPointer<RowCard> card;
        std::string fingerprint;
    };
    std::map<std::string, Live> _live;
};

}  // namespace shared_dnc
