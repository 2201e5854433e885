/*
 * Maps the language setting to the process-wide text table, or to the system's language for
 * `auto_`.
 */
#include "veltra_edit/core/app/app_locale.h"

#include "veltra_edit/i18n/strings.g.h"

namespace veltra_edit {

void updateLocale(settings::Language language) {
    auto &locale = i18n::LocaleSettings::instance();
    switch (language) {
    case settings::Language::auto_: locale.useDeviceLocaleSync(); return;
    case settings::Language::french: locale.setLocaleSync(i18n::AppLocale::fr); return;
    case settings::Language::english: locale.setLocaleSync(i18n::AppLocale::en); return;
    case settings::Language::italian: locale.setLocaleSync(i18n::AppLocale::it); return;
    case settings::Language::german: locale.setLocaleSync(i18n::AppLocale::de); return;
    }
    // Reached only by a value that matches no enumerator, such as a bad number cast to the type;
    // it gets English.
    locale.setLocaleSync(i18n::AppLocale::en);
}

}  // namespace veltra_edit
