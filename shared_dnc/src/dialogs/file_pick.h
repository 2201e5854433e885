#pragma once

#include <QCoroTask>
#include <QStringList>

namespace shared_dnc {

// The platform's picker for several existing files with one type group
// ("Legacy machine (*.mch)"), opened without a nested event loop; empty
// when cancelled or closed.
QCoro::Task<QStringList> pickExistingFiles(QString filter);

}  // namespace shared_dnc
