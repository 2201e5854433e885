#pragma once

// What the synchronisation tests share: the editor-tab fixture, a tab
// environment that splits at once (on the test's thread) and records its
// toasts, and configurations of the fixtures' point codes.

#include "code_editor/menu/menu_data.h"
#include "veltra_edit/features/format/tests/gcode_tab_fixture.h"
#include "veltra_edit/features/sync/sync_tab.h"

#include <QStringList>

namespace veltra_edit::sync::testing {

// The feature is built on the G-code tools; their names read unqualified here.
using namespace gtools;

struct TabRecord {
    QStringList toasts;
    QStringList saveAsked;
    std::optional<QString> saveAnswer;
};

inline std::shared_ptr<SyncTabEnvironment> recordingEnvironment(std::shared_ptr<TabRecord> record) {
    auto env = std::make_shared<SyncTabEnvironment>();
    env->split = [](GCodeSplitParam p) -> QCoro::Task<std::shared_ptr<GCodeSplitResult>> {
        co_return std::make_shared<GCodeSplitResult>(GCodeSplitter::splitWithLayout(p));
    };
    env->errorToast = [record](QString title, QString description) { record->toasts << title + ": " + description; };
    env->saveRequest = [record](QString name, std::optional<QString> folder) -> QCoro::Task<std::optional<QString>> {
        record->saveAsked << name + " in " + folder.value_or("-");
        std::optional<QString> answer = record->saveAnswer;
        co_return answer;
    };
    env->syncHorizontalScroll = [] { return true; };
    return env;
}

// Split mode `mode`, one M-code rule 900-999 in green.
inline gtools::SyncConfig mcodeConfig(const QString &mode, const QString &splitValue = {}) {
    auto c = gtools::SyncConfig::empty();
    c.name = "Twin";
    c.splitMode = mode;
    c.splitValue = splitValue;
    c.points = {gtools::SyncConfigPoint{}};
    return c;
}

inline QStringList texts(const code_editor::TextManager &document) {
    QStringList out;
    for (int i = 0; i < document.lineCount(); ++i)
        out << (document.line(i).isNullLine() ? QStringLiteral("~") : document.line(i).content());
    return out;
}

}  // namespace veltra_edit::sync::testing
