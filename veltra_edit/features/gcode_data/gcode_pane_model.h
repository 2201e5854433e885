#pragma once

// What the four analysis panes read of the active editor tab, and the
// commands of the programs and tools panes. Everything is read anew at each
// call: the panes keep no copy of the analysis.
//
// While an analysis is outdated the commands act on its line indexes,
// limited to the document as it is now, so nothing outside it is touched.
//
// Threading: UI thread only.

#include "veltra_edit/core/files/file_manager.h"
#include "veltra_edit/core/tabs/editor_tab.h"

#include <QCoroTask>

#include <cstdint>
#include <functional>

namespace veltra_edit::gcode {

using gtools::GCodeAnalyse;
using gtools::GCodeProgram;
using gtools::GCodeTool;

// "0 B", or n in powers of 1024 rounded to a whole number with its French
// unit ("512o", "2ko", "1Mo").
QString formatBytes(std::int64_t n);
// "999 lines", "1.0k lines", "0.1M lines": the suffix is the text table's.
QString lineCountFormat(std::int64_t n);
// The shortest decimal that reads back as the same double, ".0" for whole
// numbers, exponent notation from 1e21 up and below 1e-6.
QString formatStat(double v);

class GCodePaneModel {
public:
    struct Hooks {
        TabManager *tabs = nullptr;  // null: the process-wide one
        // Opens lines in a new unsaved editor tab; default: the file manager's.
        std::function<QCoro::Task<ATab *>(NewEditorOptions)> newEditorTab;
    };

    GCodePaneModel();
    explicit GCodePaneModel(Hooks hooks);

    TabManager &tabs() const;
    EditorTab *tab() const;
    const GCodeAnalyse *analyse() const;
    const GCodeProgram *currentProgram() const;
    const GCodeTool *currentTool() const;

    void goToProgram(const GCodeProgram &p) const;
    void selectProgram(const GCodeProgram &p) const;
    void copyProgram(const GCodeProgram &p) const;
    QCoro::Task<void> copyProgramTo(GCodeProgram p) const;
    QCoro::Task<void> moveProgramTo(GCodeProgram p) const;
    void deleteProgram(const GCodeProgram &p) const;
    void goToTool(const GCodeTool &t) const;
    void refreshAnalysis() const;

private:
    code_editor::Controller *_pane() const;

    Hooks _hooks;
};

}  // namespace veltra_edit::gcode
