/*
 * Answers permission questions by reading the signed-in user and searching the user's computed
 * permissions. The single-key form wraps its key in a list and lets the list form do the checking.
 * The user lookup and the warning both consult one process-wide hook set at the moment of use, so
 * replaced hooks count from the next check.
 */
#include "shared_dnc/src/permissions/permissions.h"

#include "dncsdk/dnc/dnc_sdk_service.h"
#include "veltraui/toast/toast.h"

#include <QTimer>
#include <spdlog/spdlog.h>

namespace shared_dnc {

namespace {

PermissionHooks &hooks()
{
    static PermissionHooks h;
    return h;
}

std::optional<veltradnc::connect::User> currentUser()
{
    if (hooks().loggedUser)
        return hooks().loggedUser();
    return dncsdk::DncSdkService::instance().loggedUser();
}

void warnLater(const QString &title, const QString &description)
{
    if (hooks().warnLater) {
        hooks().warnLater(title, description);
        return;
    }
    // The check runs while views are being built: a toast shown now would
    // rebuild the very tree that asked.
    QTimer::singleShot(0, [title, description] { veltraui::showWarningToast(title, description); });
}

}  // namespace

void setPermissionHooks(PermissionHooks h) { hooks() = std::move(h); }

bool requirePerm(const QString &key) { return requirePermL(QStringList{key}); }

bool requirePermL(const QStringList &keys)
{
    const auto user = currentUser();
    if (!user)
        return false;
    if (user->administrator())
        return true;
    // The keys combine as AND: the first one missing or not granted ends the loop. An empty list
    // gives true for a signed-in user.
    for (const QString &key : keys) {
        const std::string wanted = key.toStdString();
        const veltradnc::connect::PermissionState *found = nullptr;
        for (const auto &state : user->computedpermissions()) {
            if (state.id() == wanted) {
                found = &state;
                break;
            }
        }
        // A listed key without grant is refused silently below; only an unlisted one warns.
        if (!found) {
            spdlog::warn("Permission not found: {} (default to false)", wanted);
            warnLater(QStringLiteral("Permission non trouvé: ") + key, QStringLiteral("Merci d'ouvrir un ticket"));
            return false;
        }
        if (!found->grant())
            return false;
    }
    return true;
}

}  // namespace shared_dnc
