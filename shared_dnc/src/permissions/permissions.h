#pragma once

// Whether the signed-in DNC user holds a right, asked by the screens while
// they build (to grey or hide a control) and by a few service operations.
// Rights are dotted keys such as "root.manager.queue.output.remove". An
// administrator holds every right; a right the server does not list is
// denied, with a console line and a warning toast after the current frame.
// The user is read afresh on every call, so changed rights show at the next
// rebuild.
//
// Threading: the user-interface event loop only.

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace veltradnc::connect {
class User;
}

namespace shared_dnc {

struct PermissionHooks {
    // The signed-in user, or nothing (default: the DNC client's).
    std::function<std::optional<veltradnc::connect::User>()> loggedUser;
    // Shows the warning for a right the server does not know, once the
    // current frame is drawn (default: a warning toast on the next turn).
    std::function<void(const QString &title, const QString &description)> warnLater;
};

// Replaces the hooks (tests); empty members fall back to the defaults.
void setPermissionHooks(PermissionHooks hooks);

bool requirePerm(const QString &key);
bool requirePermL(const QStringList &keys);

}  // namespace shared_dnc
