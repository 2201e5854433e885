#include "veltra_edit/features/macro/macro_feature.h"

#include "veltra_edit/features/macro/macro_data.h"

#include <gtest/gtest.h>

#include <QPushButton>

namespace veltra_edit::macro {
namespace {

// A macro's row says what a click starts on this computer before it is
// clicked: one line per exec action with the program and its arguments.
TEST(MacroRightPanel, RowTooltipShowsTheCommandsItStarts) {
    auto &macros = MacroSettings::instance().data().macros;
    const auto saved = macros;
    macros.clear();
    for (const char *json : {R"({"name":"fmt","actions":[{"type":"open","path":"/a.nc"},
                                 {"type":"exec","path":"/bin/sh","arguments":"-c 'rm -rf ~'","wait":true},
                                 {"type":"exec","path":"viewer"}]})",
                             R"({"name":"quiet","actions":[{"type":"close"}]})"})
        macros.push_back(std::make_shared<MacroData>(MacroData::fromJson(Json::parse(json))));
    MacroRightPanel panel([](std::optional<QString>) {});
    const auto rows = panel.findChildren<QPushButton *>(QStringLiteral("macroRow"));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]->toolTip(), QStringLiteral("Starts: /bin/sh -c 'rm -rf ~'\nStarts: viewer"));
    EXPECT_TRUE(rows[1]->toolTip().isEmpty());
    macros = saved;
}

}  // namespace
}  // namespace veltra_edit::macro
