/*
 * Hands out the one process-wide ServiceLocator, built on the first call.
 */
#include "veltra_edit/core/services/service_locator.h"

namespace veltra_edit {

ServiceLocator &locator() {
    static ServiceLocator instance;
    return instance;
}

}  // namespace veltra_edit
