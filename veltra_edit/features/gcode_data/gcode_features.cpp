/*
 * Connects the analysis views to the application's right panel. Each concrete constructor hands
 * its key, title function, glyph and hooks to the base, which builds a model of its own for that
 * feature. When the panel asks for panes, rightPanel() calls view(), and view() calls the
 * subclass's makeView() if there is no live view yet. Only the variables feature also notifies the
 * panel's listener when it starts and ends.
 */
#include "veltra_edit/features/gcode_data/gcode_features.h"

#include "veltra_edit/i18n/strings.g.h"

namespace veltra_edit {

using namespace gcode;

// The Fluent code points of the panes' icons are not all in the kit's icon
// table; these glyphs of the table stand in for them.
namespace {
constexpr char16_t _programsIcon = 0xE8A5;
constexpr char16_t _statsIcon = 0xE74C;
constexpr char16_t _toolsIcon = 0xE713;
constexpr char16_t _varsIcon = 0xE70F;
}  // namespace

// The view cannot be made here: makeView() is pure virtual, and the subclass part does not exist
// while this constructor runs.
GCodePaneFeature::GCodePaneFeature(QString key, QString (*title)(), char16_t icon, GCodePaneModel::Hooks hooks)
    : _key(std::move(key)), _title(title), _icon(icon),
      _model(std::make_shared<GCodePaneModel>(std::move(hooks))) {}

// The QPointer turns null if a parent widget has already destroyed the view, so the delete then
// does nothing instead of freeing it twice.
GCodePaneFeature::~GCodePaneFeature() { delete _view.data(); }

// Makes a new view if the earlier one was destroyed elsewhere; the pointer is mutable so that this
// works from the const rightPanel().
GCodePaneView *GCodePaneFeature::view() const {
    if (!_view) _view = makeView(_model);
    return _view.data();
}

std::vector<Pane> GCodePaneFeature::rightPanel() const {
    Pane p;
    p.key = _key;
    p.title = _title();
    p.icon = _icon;
    p.content = view();
    p.width = 300;
    return {p};
}

// The title lambda must stay free of captures, since the base stores it as a plain function
// pointer.
GCodeDataFeature::GCodeDataFeature(GCodePaneModel::Hooks hooks)
    : GCodePaneFeature(QStringLiteral("gcode-programs"), [] { return QString(i18n::t().features.gcodePrograms.title); }, _programsIcon,
                       std::move(hooks)) {}
GCodePaneView *GCodeDataFeature::makeView(std::shared_ptr<GCodePaneModel> model) const {
    return new GCodeProgramsView(std::move(model));
}

GCodeStatsFeature::GCodeStatsFeature(GCodePaneModel::Hooks hooks)
    : GCodePaneFeature(QStringLiteral("gcode-stats"), [] { return QString(i18n::t().features.gcodeStatistics.title); }, _statsIcon,
                       std::move(hooks)) {}
GCodePaneView *GCodeStatsFeature::makeView(std::shared_ptr<GCodePaneModel> model) const {
    return new GCodeStatsView(std::move(model));
}

GCodeToolsFeature::GCodeToolsFeature(GCodePaneModel::Hooks hooks)
    : GCodePaneFeature(QStringLiteral("gcode-tools"), [] { return QString(i18n::t().features.gcodeTools.title); }, _toolsIcon,
                       std::move(hooks)) {}
GCodePaneView *GCodeToolsFeature::makeView(std::shared_ptr<GCodePaneModel> model) const {
    return new GCodeToolsView(std::move(model));
}

GCodeVarsFeature::GCodeVarsFeature(GCodePaneModel::Hooks hooks)
    : GCodePaneFeature(QStringLiteral("gcode-vars"), [] { return QString(i18n::t().features.gcodeVars.title); }, _varsIcon,
                       std::move(hooks)) {}
GCodePaneView *GCodeVarsFeature::makeView(std::shared_ptr<GCodePaneModel> model) const {
    return new GCodeVarsView(std::move(model));
}

void GCodeVarsFeature::init() { notifyRightPanelListener(); }

// The listener is told before the base class is disposed of.
void GCodeVarsFeature::dispose() {
    notifyRightPanelListener();
    GCodePaneFeature::dispose();
}

}  // namespace veltra_edit
