#pragma once

#include "code_editor/src/controllers/key_input.h"

#include <QString>

class QKeyEvent;

namespace code_editor {

// Which side a modifier key event comes from. Qt reports both Control keys
// as Qt::Key_Control; only the native scan code tells them apart, and its
// values differ per platform (Windows set-1 codes with the extended bit for
// the right-hand keys, X11 key codes elsewhere). Unknown codes (offscreen,
// synthesised events) give the side-less identity.
Key modifierKeyWithSide(const QKeyEvent& event);
Key modifierKeyWithSide(int qtKey, quint32 nativeScanCode, const QString& platformName);

} // namespace code_editor
