#pragma once

// The strip along the right edge: one toggle button per feature pane and,
// left of them, the open pane. The selection lives with the caller (the
// main view's model); the panel keeps no state. Its colours and icons
// follow the interface theme while it lives.

#include "veltra_edit/features/feature/feature.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QToolButton;

namespace veltra_edit {

class RightPanel : public QWidget {
public:
    RightPanel(std::vector<Pane> panes, std::optional<Pane> selected, std::function<void(const Pane &)> onSelect,
               QWidget *parent = nullptr);
    ~RightPanel() override;

    // The pane shown: the first of `panes` equal to the selection, or none
    // (a selected pane whose feature went away simply disappears).
    static std::optional<Pane> shownPane(const std::vector<Pane> &panes, const std::optional<Pane> &selected);
    const std::vector<QToolButton *> &buttons() const { return _buttons; }

private:
    void _applyTheme();

    std::vector<QToolButton *> _buttons;
    struct _Glyph {
        QToolButton *button;
        char16_t glyph;
        int size;
    };
    // Every button with an icon: the strip's and the pane header's.
    std::vector<_Glyph> _glyphs;
    QWidget *_pane = nullptr;
    QWidget *_column = nullptr;
    QPointer<QWidget> _borrowed;
};

}  // namespace veltra_edit
