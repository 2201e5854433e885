/*
 * Checks how a permission key is decided for the logged-in user. The Rights fixture installs hooks
 * that supply its user and collect warnings, so a test sets the user, adds computed permissions
 * and reads both the answer and the warnings.
 */
#include "shared_dnc/src/permissions/permissions.h"

#include "dncsdk/generated/user.pb.h"

#include <gtest/gtest.h>

namespace shared_dnc {
namespace {

namespace pb = veltradnc::connect;

struct Rights : ::testing::Test {
    std::optional<pb::User> user;
    std::vector<QString> warnings;

    Rights()
    {
        setPermissionHooks({[this] { return user; }, [this](const QString &t, const QString &d) { warnings.push_back(t + " | " + d); }});
    }
    // The hooks are shared by the whole program and point into this fixture, so they are removed
    // before it goes.
    ~Rights() override { setPermissionHooks({}); }

    // Needs user to be set first, since it writes into the stored record.
    void grant(const char *key, bool granted)
    {
        auto *state = user->add_computedpermissions();
        state->set_id(key);
        state->set_grant(granted);
    }
};

TEST_F(Rights, NoUserHoldsNothingAndAnAdministratorHoldsEverything)
{
    EXPECT_FALSE(requirePerm("root.config.edit.machines"));
    user.emplace();
    user->set_administrator(true);
    // An administrator passes even for a key absent from the record, and no warning is raised.
    EXPECT_TRUE(requirePerm("root.key.the.server.does.not.know"));
    EXPECT_TRUE(warnings.empty());
}

TEST_F(Rights, GrantedDeniedAndUnknownKeys)
{
    user.emplace();
    grant("root.manager.queue.output.remove", true);
    grant("root.manager.queue.output.split", false);
    EXPECT_TRUE(requirePerm("root.manager.queue.output.remove"));
    EXPECT_FALSE(requirePerm("root.manager.queue.output.split"));
    EXPECT_TRUE(warnings.empty());

    EXPECT_FALSE(requirePerm("root.manager.queue.input.save"));
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], QStringLiteral("Permission non trouvé: root.manager.queue.input.save | Merci d'ouvrir un ticket"));

    // The first missing key decides; the second is not looked at.
    warnings.clear();
    EXPECT_FALSE(requirePermL({"root.missing.one", "root.missing.two"}));
    EXPECT_EQ(warnings.size(), 1u);
    EXPECT_FALSE(requirePermL({"root.manager.queue.output.remove", "root.manager.queue.output.split"}));
    EXPECT_TRUE(requirePermL({"root.manager.queue.output.remove"}));
}

}  // namespace
}  // namespace shared_dnc
