/*
 * Holds the calculator's selection and turns it into result lines. A standard's key finds both its
 * table and its formulas, the designation finds rows in that table, and a row supplies the pitch.
 * The choices therefore depend on each other from the top down: a setter checks its input, stores
 * it, resets the choices below it to their first entry and then notifies. The getters look
 * everything up afresh and dereference without a check, relying on the setters to admit nothing
 * that cannot be found.
 */
#include "veltra_edit/features/tool_threading/threading_widget_model.h"

#include "veltra_edit/features/tool_threading/decimal_text.h"
#include "veltra_edit/features/tool_threading/formulas/formulas_ba.h"
#include "veltra_edit/features/tool_threading/formulas/formulas_bsf.h"
#include "veltra_edit/features/tool_threading/formulas/formulas_bsw.h"
#include "veltra_edit/features/tool_threading/formulas/formulas_egm.h"
#include "veltra_edit/features/tool_threading/formulas/formulas_egmf.h"
#include "veltra_edit/features/tool_threading/formulas/formulas_g.h"
#include "veltra_edit/features/tool_threading/formulas/formulas_m.h"
#include "veltra_edit/features/tool_threading/formulas/formulas_pg.h"
#include "veltra_edit/features/tool_threading/formulas/formulas_un.h"
#include "veltra_edit/features/tool_threading/formulas/formulas_unc.h"
#include "veltra_edit/features/tool_threading/formulas/formulas_unef.h"

#include <charconv>
#include <string>

namespace veltra_edit::threading {

namespace {

// Linear search; the first entry with the key wins, and null means that there is none. The pointer
// leads into the list itself, so it holds as long as the list is not changed, and the lists here
// are filled only in the constructor.
template<typename Value>
const Value *_find(const std::vector<std::pair<QString, Value>> &list, const QString &key)
{
    for (const auto &entry : list) {
        if (entry.first == key) {
            return &entry.second;
        }
    }
    return nullptr;
}

} // namespace

ThreadingWidgetModel::ThreadingWidgetModel()
{
    _standards = {
        {QStringLiteral("M"), &threadStandardM()},     {QStringLiteral("MF"), &threadStandardMF()},
        {QStringLiteral("EGM"), &threadStandardEGM()}, {QStringLiteral("EGMF"), &threadStandardEGMF()},
        {QStringLiteral("UNC"), &threadStandardUNC()}, {QStringLiteral("UNF"), &threadStandardUNF()},
        {QStringLiteral("UNEF"), &threadStandardUNEF()}, {QStringLiteral("G"), &threadStandardG()},
        {QStringLiteral("BSF"), &threadStandardBSF()}, {QStringLiteral("BSW"), &threadStandardBSW()},
        {QStringLiteral("PG"), &threadStandardPG()},   {QStringLiteral("BA"), &threadStandardBA()},
    };
    // Each key in _standards needs an entry with the same key here, because selectedFormulas looks
    // up the selected standard without a null check. Entries are added one by one since a
    // unique_ptr cannot be copied out of an initializer list.
    _formulas.emplace_back(QStringLiteral("M"), std::make_unique<FormulasM>());
    _formulas.emplace_back(QStringLiteral("MF"), std::make_unique<FormulasM>());
    _formulas.emplace_back(QStringLiteral("EGM"), std::make_unique<FormulasEGM>());
    _formulas.emplace_back(QStringLiteral("EGMF"), std::make_unique<FormulasEGMF>());
    _formulas.emplace_back(QStringLiteral("UNC"), std::make_unique<FormulasUNC>());
    _formulas.emplace_back(QStringLiteral("UNF"), std::make_unique<FormulasUN>());
    _formulas.emplace_back(QStringLiteral("UNEF"), std::make_unique<FormulasUNEF>());
    _formulas.emplace_back(QStringLiteral("G"), std::make_unique<FormulasG>());
    _formulas.emplace_back(QStringLiteral("BSF"), std::make_unique<FormulasBSF>());
    _formulas.emplace_back(QStringLiteral("BSW"), std::make_unique<FormulasBSW>());
    _formulas.emplace_back(QStringLiteral("PG"), std::make_unique<FormulasPG>());
    _formulas.emplace_back(QStringLiteral("BA"), std::make_unique<FormulasBA>());
    // Maps a plain digit to its Unicode subscript, for example "2" to 0x2080 + 2 = U+2082.
    for (int digit = 0; digit <= 4; ++digit) {
        _subscripts.insert(QString::number(digit), QString(QChar(0x2080 + digit)));
    }
    // The standard has to be set first, as _selectFirstDesignation reads the table it selects.
    _selectedStandard = _standards.front().first;
    _selectFirstDesignation();
}

const ThreadTable &ThreadingWidgetModel::selectedTable() const
{
    // The first star opens the pointer _find returns, the second the pointer stored in the list.
    return **_find(_standards, _selectedStandard);
}

const ThreadingFormulas &ThreadingWidgetModel::selectedFormulas() const
{
    return **_find(_formulas, _selectedStandard);
}

const std::vector<ThreadingData> &ThreadingWidgetModel::_selectedRows() const
{
    return *selectedTable().rows(_selectedNominalDiameter);
}

// Needs at least one designation in the table and one row under it. It does not notify, so that a
// caller changing the standard as well sends one notification for the finished state.
void ThreadingWidgetModel::_selectFirstDesignation()
{
    const auto &first = selectedTable().entries.front();
    _selectedNominalDiameter = first.first;
    _selectedPitch = first.second.front().pitch;
}

QStringList ThreadingWidgetModel::pitchTexts() const
{
    QStringList out;
    for (const ThreadingData &row : _selectedRows()) {
        out.append(shortestDecimal(row.pitch));
    }
    return out;
}

// Choosing the standard that is already selected also goes back to its first designation and
// pitch.
bool ThreadingWidgetModel::setSelectedStandard(const QString &standard)
{
    if (_find(_standards, standard) == nullptr) {
        return false;
    }
    _selectedStandard = standard;
    _selectFirstDesignation();
    notifyListeners();
    return true;
}

// The designation is looked up in the current standard's table, so the standard must be set before
// it. The pitch falls back to the first one, as the old pitch may not exist under the new
// designation.
bool ThreadingWidgetModel::setSelectedNominalDiameter(const QString &designation)
{
    const auto *rows = selectedTable().rows(designation);
    if (rows == nullptr) {
        return false;
    }
    _selectedNominalDiameter = designation;
    _selectedPitch = rows->front().pitch;
    notifyListeners();
    return true;
}

bool ThreadingWidgetModel::setSelectedPitch(const QString &pitchText)
{
    const std::string text = pitchText.trimmed().toStdString();
    double pitch = 0;
    // from_chars ignores the locale and stops at the first character it cannot use. Requiring the
    // end of the text refuses partial numbers: "1,5" stops at the comma and returns false, while "
    // 1.5 " passes once trimmed.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), pitch);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return false;
    }
    for (const ThreadingData &row : _selectedRows()) {
        // Exact comparison: the text must read back to the very double in the table, though "1.50"
        // serves as well as "1.5".
        if (row.pitch == pitch) {
            _selectedPitch = pitch;
            notifyListeners();
            return true;
        }
    }
    return false;
}

std::vector<ThreadingResult> ThreadingWidgetModel::results() const
{
    // The diameter is taken from the designation's first row, whichever pitch is selected; the
    // pitch comes from the selection.
    const ThreadingData &first = _selectedRows().front();
    const double d = first.diameter;
    const double P = _selectedPitch;
    std::vector<ThreadingResult> out{{QStringLiteral("d=D :"), d}, {QStringLiteral("P :"), P}};
    if (first.tpi != 0) {
        out.push_back({QStringLiteral("P/1 :"), first.tpi});
    }
    const ThreadingFormulas &f = selectedFormulas();
    const auto sub = [this](const char *digit) { return _subscripts.value(QString::fromLatin1(digit)); };
    // The probe is the same formula called with 1.0 for each argument. Whether a line appears thus
    // depends on the standard alone and not on the chosen size. The value is computed in either
    // case and dropped when the probe gives kNotApplicable.
    const auto add = [&out](const QString &label, double probe, double value) {
        if (probe != kNotApplicable) {
            out.push_back({label, value});
        }
    };
    add(QStringLiteral("r :"), f.r(1.0), f.r(P));
    // One value serves both threads here, so the label names the two together: "d₂, D₂ :".
    add(QStringLiteral("d") + sub("2") + QStringLiteral(", D") + sub("2") + QStringLiteral(" :"), f.d2(1.0, 1.0),
        f.d2(d, P));
    add(QStringLiteral("d") + sub("3") + QStringLiteral(" :"), f.d3(1.0, 1.0), f.d3(d, P));
    add(QStringLiteral("D") + sub("1") + QStringLiteral(" :"), f.d1(1.0, 1.0), f.d1(d, P));
    add(QStringLiteral("H :"), f.h(1.0), f.h(P));
    add(QStringLiteral("H") + sub("3") + QStringLiteral(" :"), f.h3(1.0), f.h3(P));
    add(QStringLiteral("H") + sub("1") + QStringLiteral(" :"), f.h1(1.0), f.h1(P));
    add(QString(QChar(0x00D8)) + QStringLiteral(" :"), f.diameter(1.0, 1.0), f.diameter(d, P));
    return out;
}

} // namespace veltra_edit::threading
