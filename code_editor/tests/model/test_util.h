#pragma once

#include "code_editor/file/text_manager.h"

#include <QStringList>

namespace code_editor::testing {

inline QStringList contents(const TextManager& tm)
{
    QStringList out;
    tm.getAllLines().forEach([&](int, const LineReader& l) { out.append(l.content()); });
    return out;
}

inline void fill(TextManager& tm, const QString& text)
{
    tm.setAll(text);
    tm.resetHistory();
    tm.resetTextChange();
}

} // namespace code_editor::testing
