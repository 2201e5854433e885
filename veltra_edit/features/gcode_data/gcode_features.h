#pragma once

// The four analysis features: each gives the right panel one pane of width
// 300 over the active editor tab's analysis. The pane's view is made on
// first use and belongs to its feature (the right panel only borrows it).

#include "veltra_edit/features/feature/feature.h"
#include "veltra_edit/features/gcode_data/gcode_panes.h"

#include <QPointer>

#include <memory>

namespace veltra_edit {

class GCodePaneFeature : public Feature {
public:
    ~GCodePaneFeature() override;
    std::vector<Pane> rightPanel() const override;
    // The view, made on first use.
    gcode::GCodePaneView *view() const;

protected:
    // `title` is read at each call, so that a change of language shows.
    GCodePaneFeature(QString key, QString (*title)(), char16_t icon, gcode::GCodePaneModel::Hooks hooks);
    virtual gcode::GCodePaneView *makeView(std::shared_ptr<gcode::GCodePaneModel> model) const = 0;

private:
    QString _key;
    QString (*_title)();
    char16_t _icon;
    std::shared_ptr<gcode::GCodePaneModel> _model;
    mutable QPointer<gcode::GCodePaneView> _view;
};

class GCodeDataFeature : public GCodePaneFeature {
public:
    explicit GCodeDataFeature(gcode::GCodePaneModel::Hooks hooks = {});

protected:
    gcode::GCodePaneView *makeView(std::shared_ptr<gcode::GCodePaneModel> model) const override;
};

class GCodeStatsFeature : public GCodePaneFeature {
public:
    explicit GCodeStatsFeature(gcode::GCodePaneModel::Hooks hooks = {});

protected:
    gcode::GCodePaneView *makeView(std::shared_ptr<gcode::GCodePaneModel> model) const override;
};

class GCodeToolsFeature : public GCodePaneFeature {
public:
    explicit GCodeToolsFeature(gcode::GCodePaneModel::Hooks hooks = {});

protected:
    gcode::GCodePaneView *makeView(std::shared_ptr<gcode::GCodePaneModel> model) const override;
};

class GCodeVarsFeature : public GCodePaneFeature {
public:
    explicit GCodeVarsFeature(gcode::GCodePaneModel::Hooks hooks = {});
    // Its pane comes and goes with it, so the panel is told at both ends.
    void init() override;
    void dispose() override;

protected:
    gcode::GCodePaneView *makeView(std::shared_ptr<gcode::GCodePaneModel> model) const override;
};

}  // namespace veltra_edit
