/*
 * Checks that the change log is available as a text starting with its French heading, that a
 * notice goes with it in the other languages tested, and that the page shows the model's text
 * unaltered.
 */
#include "veltra_edit/ui/workbench/home/whats_new.h"

#include "veltra_edit/i18n/strings.g.h"

#include <gtest/gtest.h>

namespace veltra_edit {
namespace {

TEST(WhatsNew, ShowsTheShippedChangeLogWithANoticeOutsideFrench) {
    auto &locale = i18n::LocaleSettings::instance();
    // The locale is shared by the whole process, so it is put back at the end for the tests that
    // follow.
    const i18n::AppLocale before = locale.currentLocale();

    WhatsNewModel model;
    EXPECT_TRUE(model.text().startsWith(QStringLiteral("# Journal des modifications"))) << "the asset ships";

    struct Case {
        i18n::AppLocale locale;
        bool notice;
    };
    const Case cases[] = {{i18n::AppLocale::fr, false},
                          {i18n::AppLocale::en, true},
                          {i18n::AppLocale::de, true},
                          {i18n::AppLocale::it, true}};
    for (const Case &c : cases) {
        locale.setLocaleSync(c.locale);
        const auto notice = changelogNotice();
        EXPECT_EQ(notice.has_value(), c.notice) << int(c.locale);
        if (notice) {
            EXPECT_FALSE(notice->isEmpty());
        }
    }
    // The loop ends in Italian, so English is set again before its exact wording is compared.
    locale.setLocaleSync(i18n::AppLocale::en);
    EXPECT_EQ(changelogNotice(), QStringLiteral("Changelog data is only available in French."));

    WhatsNew page;
    page.show();
    EXPECT_EQ(page.shownText(), model.text());
    locale.setLocaleSync(before);
}

}  // namespace
}  // namespace veltra_edit
