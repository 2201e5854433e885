/*
 * Builds the translated notices for lists over their bound, each giving the actual count and the
 * limit, with digits grouped by the default locale: 12500 reads "12,500" in US English.
 */
#include "shared_dnc/limits.h"

#include "shared_dnc/i18n/strings.g.h"

#include <QLocale>

namespace shared_dnc {

namespace {

QString number(std::size_t n) { return QLocale().toString(static_cast<qulonglong>(n)); }

}  // namespace

QString tooManyMachinesText(std::size_t count) { return i18n::t().limits.tooManyMachines(number(count), number(maxMachines)); }

QString tooManyEntriesText(std::size_t count) { return i18n::t().limits.tooManyEntries(number(count), number(maxFolderEntries)); }

QString tooManyElementsText(std::size_t count) { return i18n::t().limits.tooManyElements(number(count), number(maxQueueElements)); }

}  // namespace shared_dnc
