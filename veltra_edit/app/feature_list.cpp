#include "veltra_edit/app/feature_list.h"

#include "veltra_edit/core/actions/action_manager.h"
#include "veltra_edit/core/files/file_manager.h"
#include "veltra_edit/core/tabs/editor_tab.h"
#include "veltra_edit/i18n/strings.g.h"
#include "veltra_edit/service/settings/settings_service.h"
#include "veltra_edit/features/compare/compare_feature.h"
#include "veltra_edit/features/directcomm/directcomm.h"
#include "veltra_edit/features/eula/eula_feature.h"
#include "veltra_edit/features/exportnc/exportnc.h"
#include "veltra_edit/features/feature/feature_manager.h"
#include "veltra_edit/features/format/format_feature.h"
#include "veltra_edit/features/gcode_data/gcode_features.h"
#include "veltra_edit/features/hex_viewer/hex_viewer_feature.h"
#include "veltra_edit/features/image/image_feature.h"
#include "veltra_edit/features/iso_tolerance/iso_tolerance_widget.h"
#include "veltra_edit/features/machining_calculator/machining_calculator_widget.h"
#include "veltra_edit/features/macro/macro_feature.h"
#include "veltra_edit/features/macro/macro_runner.h"
#include "veltra_edit/features/minesweeper/minesweeper_feature.h"
#include "veltra_edit/features/ravik/ravik.h"
#include "veltra_edit/features/ravik/right_panel/machine_queue.h"
#include "veltra_edit/features/renumber/renumber_feature.h"
#include "veltra_edit/features/simulation/tovel2_feature.h"
#include "veltra_edit/features/snake/snake_page.h"
#include "veltra_edit/features/split_program/split_program_feature.h"
#include "veltra_edit/features/sync/sync_feature.h"
#include "veltra_edit/features/template/template_feature.h"
#include "veltra_edit/features/tool_threading/threading_feature.h"
#include "veltra_edit/features/tool_triangle/triangle_feature.h"

namespace veltra_edit {

// The fixed order of the features. Only the features that are part of this
// build are registered; the others keep their place in this list as a
// comment until they land, so that aggregated menus, panes, settings pages,
// open hooks and shortcut merging keep their order as features are added.
//
//  1 EulaFeature "CLUF"            13 IsoToleranceFeature "IsoTolerance "
//  2 GCodeDataFeature "GCodeData"  14 MachiningCalculatorFeature "MachiningCalculator "
//  3 GCodeStatsFeature             15 ToolThreadingFeature "Threading"
//  4 GCodeToolsFeature             16 HexViewerFeature "HexViewer"
//  5 GCodeVarsFeature              17 ImageFeature "image"
//  6 FormatFeature "Format"        18 SnakeFeature "snake"
//  7 RenumberFeature "Renumber"    19 MinesweeperFeature "Minesweeper"
//  8 SyncFeature "Sync"            20 SplitProgram "SplitProgram"
//  9 CompareFeature "compare"      -- then, registered late and enabled in
// 10 DirectCommFeature                the order macro, Ravik, Tovel2, Template:
// 11 ExportNCFeature               21 RavikFeature "Ravik"  22 TemplateFeature "Template"
// 12 ToolTriangleFeature           23 Tovel2Feature "Tovel2"  24 MacroFeature "macro"
void registerAllFeatures(FeatureManager &manager) {
    std::vector<FeatureManager::Registration> first{
        {QStringLiteral("CLUF"),
         [] {
             EulaFeature::Hooks hooks;
             hooks.requestClose = [] { ActionManager::instance().quit(); };
             return std::make_unique<EulaFeature>(hooks);
         }},
        {QStringLiteral("GCodeData"), [] { return std::make_unique<GCodeDataFeature>(); }},
        {QStringLiteral("GCodeStats"), [] { return std::make_unique<GCodeStatsFeature>(); }},
        {QStringLiteral("GCodeTools"), [] { return std::make_unique<GCodeToolsFeature>(); }},
        {QStringLiteral("GCodeVars"), [] { return std::make_unique<GCodeVarsFeature>(); }},
        {QStringLiteral("Format"), [] { return std::make_unique<FormatFeature>(); }},
        {QStringLiteral("Renumber"), [] { return std::make_unique<RenumberFeature>(); }},
        {QStringLiteral("Sync"), [] { return std::make_unique<veltra_edit::sync::SyncFeature>(); }},
        {QStringLiteral("compare"), [] { return std::make_unique<CompareFeature>(); }},
        {QStringLiteral("Direct Comm"), [] { return std::make_unique<directcomm::DirectCommFeature>(); }},
        {QStringLiteral("Export NC"), [] { return std::make_unique<veltra_edit::exportnc::ExportNCFeature>(); }},
        {QStringLiteral("Tool Triangle"), [] { return std::make_unique<triangle::ToolTriangleFeature>(); }},
        {QStringLiteral("IsoTolerance "), [] { return std::make_unique<iso_tolerance::IsoToleranceFeature>(); }},
        {QStringLiteral("MachiningCalculator "),
         [] { return std::make_unique<machining::MachiningCalculatorFeature>(); }},
        {QStringLiteral("Threading"), [] { return std::make_unique<threading::ToolThreadingFeature>(); }},
        {QStringLiteral("HexViewer"), [] { return std::make_unique<HexViewerFeature>(); }},
        {QStringLiteral("image"), [] { return std::make_unique<ImageFeature>(); }},
        {QStringLiteral("snake"), [] { return std::make_unique<snake::SnakeFeature>(); }},
        {QStringLiteral("Minesweeper"), [] { return std::make_unique<minesweeper::MinesweeperFeature>(); }},
        {QStringLiteral("SplitProgram"), [] { return std::make_unique<SplitProgram>(); }},
    };
    // Registered 21 Ravik, 22 Template, 23 Tovel2, 24 macro; enabled macro
    // first, then Ravik, Tovel2, Template last.
    std::vector<FeatureManager::Registration> late{
        {QStringLiteral("Ravik"), [] { return std::make_unique<RavikFeature>(); }},
        {QStringLiteral("Template"), [] { return std::make_unique<veltra_edit::templates::TemplateFeature>(); }},
        {QStringLiteral("Tovel2"), [] { return std::make_unique<simulation::Tovel2Feature>(); }},
        {QStringLiteral("macro"), [] { return std::make_unique<veltra_edit::macro::MacroFeature>(); }},
    };
    // A macro's compare action goes through the compare feature; its
    // synchronise action opens the file and a synchronised tab over its
    // editor tab itself, without the sync feature.
    veltra_edit::macro::MacroHooks::shared()->compareFiles = [](QString left, QString right) -> QCoro::Task<void> {
        auto opened = FeatureManager::instance().get<CompareFeature>().openFilesToCompare(left, right);
        co_await std::move(opened);
    };
    // The input queue's compare entries open the same comparison.
    ravik_panel::MachineQueueRavik::compareFilesHook() = [](QString left, QString right) -> QCoro::Task<void> {
        auto opened = FeatureManager::instance().get<CompareFeature>().openFilesToCompare(left, right);
        co_await std::move(opened);
    };
    veltra_edit::macro::MacroHooks::shared()->openSynchronized = [](QString file, QString configID) -> QCoro::Task<bool> {
        auto opening = FileManager::instance().mustOpenEditableFile(file);
        code_editor::EditorController *controller = co_await std::move(opening);
        if (!controller) co_return false;
        const auto &configs = settings::SettingsService::instance().preferences().sync.syncConfigs;
        const auto config = std::find_if(configs.begin(), configs.end(),
                                         [&](const gtools::SyncConfig &c) { return c.id == configID; });
        if (config == configs.end()) throw std::runtime_error(("Sync config " + configID + " not found").toStdString());
        EditorTab *owner = nullptr;
        for (ATab *t : TabManager::instance().allTabs())
            if (auto *e = dynamic_cast<EditorTab *>(t); e && &e->controller() == controller) owner = e;
        if (!owner) co_return false;
        auto *tab = veltra_edit::sync::SyncTab::singleController(*config, *controller, owner,
                                                              i18n::t().features.sync.title);
        auto shown = FileManager::instance().openTab(tab);
        co_await std::move(shown);
        co_return true;
    };
    manager.registerFeatures(std::move(first), std::move(late), {3, 0, 2, 1});
}

}  // namespace veltra_edit
