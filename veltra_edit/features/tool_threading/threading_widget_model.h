#pragma once

#include "veltra_edit/features/tool_threading/change_notifier.h"
#include "veltra_edit/features/tool_threading/formulas/threading_formulas.h"
#include "veltra_edit/features/tool_threading/thread_standards.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

namespace veltra_edit::threading {

// One line of the results list: its label ("d=D :", "H₁ :") and its value.
struct ThreadingResult {
    QString label;
    double value = 0;
};

// View model of the thread calculator: the choice lists, the selection and
// the results of the selection. Event-loop only. Invariant: the selected
// standard is a key of standards(), the designation a key of its table and
// the pitch one of that designation's pitches.
class ThreadingWidgetModel : public ChangeNotifier {
public:
    ThreadingWidgetModel();

    // In display order: M, MF, EGM, EGMF, UNC, UNF, UNEF, G, BSF, BSW, PG, BA.
    const std::vector<std::pair<QString, const ThreadTable *>> &standards() const { return _standards; }
    const std::vector<std::pair<QString, std::unique_ptr<ThreadingFormulas>>> &formulas() const { return _formulas; }
    const QMap<QString, QString> &subscripts() const { return _subscripts; }

    const QString &selectedStandard() const { return _selectedStandard; }
    const QString &selectedNominalDiameter() const { return _selectedNominalDiameter; }
    double selectedPitch() const { return _selectedPitch; }

    const ThreadTable &selectedTable() const;
    const ThreadingFormulas &selectedFormulas() const;
    // The Pitch column's texts for the selected designation, in table order.
    QStringList pitchTexts() const;

    // Each setter notifies once. A key, designation or pitch text that the
    // choice lists do not offer changes nothing and returns false (the
    // invariant must hold even for a careless caller).
    bool setSelectedStandard(const QString &standard);
    bool setSelectedNominalDiameter(const QString &designation);
    bool setSelectedPitch(const QString &pitchText);

    // Fixed lines (d, P, threads per inch when not 0), then the formula lines
    // that the standard defines, in the screen's order.
    std::vector<ThreadingResult> results() const;

private:
    void _selectFirstDesignation();
    const std::vector<ThreadingData> &_selectedRows() const;

    std::vector<std::pair<QString, const ThreadTable *>> _standards;
    std::vector<std::pair<QString, std::unique_ptr<ThreadingFormulas>>> _formulas;
    QMap<QString, QString> _subscripts;
    QString _selectedStandard;
    QString _selectedNominalDiameter;
    double _selectedPitch = 0;
};

} // namespace veltra_edit::threading
