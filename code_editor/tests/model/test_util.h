/*
 * Helpers that turn a document or a line store into plain string lists and build test lines, so a
 * test can compare whole contents with one expectation.
 */
#pragma once

#include "code_editor/file/line_store.h"
#include "code_editor/file/text_manager.h"

#include <QByteArray>
#include <QStringList>

#include <vector>

namespace code_editor::testing {

inline QStringList contents(const TextManager& tm)
{
    QStringList out;
    tm.getAllLines().forEach([&](int, const LineReader& l) { out.append(l.content()); });
    return out;
}

inline void fill(TextManager& tm, const QString& text)
{
    // setAll is itself recorded as an undo step and a change, so both are cleared to leave the
    // text as an untouched starting state.
    tm.setAll(text);
    tm.resetHistory();
    tm.resetTextChange();
}

// `count` narrow lines "<prefix><i> G01".
inline std::vector<FileLine> narrowLines(int count, const char* prefix = "N")
{
    std::vector<FileLine> lines;
    for (int i = 0; i < count; ++i)
        lines.push_back(FileLine::fromLatin1(prefix + QByteArray::number(i) + " G01"));
    return lines;
}

// The texts of a store's lines, "~" for a filler.
inline QStringList storeTexts(const LineStore& store)
{
    QStringList out;
    QString scratch;
    store.forEach(0, store.size(), [&](int, const FileLine& l) {
        out.append(l.isNullLine() ? QStringLiteral("~") : l.text(scratch));
    });
    return out;
}

} // namespace code_editor::testing
