#pragma once

// The working copy of the extension association that the association
// dialog edits: one entry per file type except none, in the order of
// FileType::values(), each with its extensions.

#include "veltra_edit/core/files/file_type.h"

namespace veltra_edit {

class AssociationEdit {
public:
    explicit AssociationEdit(const ExtensionAssociation &current);

    const ExtensionAssociation &entries() const { return _entries; }
    // At least two characters, a leading dot, and its lower-case form not
    // yet among the entry's extensions.
    bool isValid(int entry, const QString &text) const;
    // Adds the lower-case form when valid; answers whether it did.
    bool add(int entry, const QString &text);
    void remove(int entry, const QString &extension);

private:
    ExtensionAssociation _entries;
};

}  // namespace veltra_edit
