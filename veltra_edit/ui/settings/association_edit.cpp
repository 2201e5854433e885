/*
 * Builds one editable extension list per file type from the stored association and changes it by
 * entry index. add goes through isValid, so a refused text or index leaves the lists untouched.
 */
#include "veltra_edit/ui/settings/association_edit.h"

#include <algorithm>

namespace veltra_edit {

AssociationEdit::AssociationEdit(const ExtensionAssociation &current) {
    for (const FileType &type : FileType::values()) {
        if (type == FileType::none) continue;
        std::vector<QString> extensions;
        // The first match for a type wins; a type absent from current gets an empty list.
        for (const auto &[t, list] : current)
            if (t == type) {
                extensions = list;
                break;
            }
        _entries.emplace_back(type, std::move(extensions));
    }
}

bool AssociationEdit::isValid(int entry, const QString &text) const {
    if (entry < 0 || entry >= int(_entries.size())) return false;
    if (text.size() < 2 || !text.startsWith(QLatin1Char('.'))) return false;
    const auto &list = _entries[std::size_t(entry)].second;
    // With ".nc" listed, ".NC" is refused.
    return std::find(list.begin(), list.end(), text.toLower()) == list.end();
}

bool AssociationEdit::add(int entry, const QString &text) {
    if (!isValid(entry, text)) return false;
    _entries[std::size_t(entry)].second.push_back(text.toLower());
    return true;
}

void AssociationEdit::remove(int entry, const QString &extension) {
    if (entry < 0 || entry >= int(_entries.size())) return;
    auto &list = _entries[std::size_t(entry)].second;
    // Compares exactly, so the stored lower-case spelling must be passed.
    list.erase(std::remove(list.begin(), list.end(), extension), list.end());
}

}  // namespace veltra_edit
