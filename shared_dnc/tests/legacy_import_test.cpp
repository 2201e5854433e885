#include "shared_dnc/src/config/config_view.h"

#include "dncsdk/tests/sdk_test_support.h"

#include <gtest/gtest.h>

#include <map>

namespace shared_dnc {
namespace {

using dncsdk::sdktest::run;

class LegacyImport : public dncsdk::sdktest::SdkTest {
protected:
    std::map<QString, std::string> files;
    QStringList chosen;
    std::vector<std::pair<QString, QString>> errors;
    std::vector<QString> successes;

    MachinesPaneHooks hooks()
    {
        MachinesPaneHooks h;
        h.config = sdk->machineConfig();
        h.sdk = sdk.get();
        h.requirePerm = [](const QString &) { return true; };
        h.importDialog = [this]() -> QCoro::Task<veltraui::DialogResponse<ImportLegacyMachineData>> {
            ImportLegacyMachineData data;
            data.files = chosen;
            data.allowInvalidProtocol = false;
            co_return veltraui::DialogResponse<ImportLegacyMachineData>{true, data};
        };
        h.readFile = [this](const QString &path) {
            const auto it = files.find(path);
            if (it == files.end())
                throw std::runtime_error("No such file or directory");
            return it->second;
        };
        h.errorToast = [this](QString t, QString d) { errors.emplace_back(t, d); };
        h.successToast = [this](QString t) { successes.push_back(t); };
        return h;
    }
};

// Files that cannot be read as a machine create nothing and are named with
// the reason; the good file of the same choice is still imported.
TEST_F(LegacyImport, AFileThatCannotBeParsedCreatesNothingAndSaysWhy)
{
    signIn();
    files["/m/binary.mch"] = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    files["/m/noname.mch"] = "[machine]\ndescription=lost\n";
    files["/m/mill.mch"] = "[machine]\r\nname=Mill 1\r\n[protocol]\r\ntype=serial\r\nserialPort=COM1\r\nbaudRate=br9600\r\n";
    chosen = {"/m/binary.mch", "/m/noname.mch", "/m/missing.mch", "/m/mill.mch"};
    MachinesList list(hooks());
    run(list.importLegacyMachine());

    ASSERT_EQ(list.machines().size(), 1u);
    EXPECT_EQ(list.machines()[0].name(), "Mill 1");
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(errors[0].first, QStringLiteral("Import impossible: binary.mch"));
    EXPECT_TRUE(errors[0].second.contains(QStringLiteral("key=value"))) << errors[0].second.toStdString();
    EXPECT_EQ(errors[1].first, QStringLiteral("Import impossible: noname.mch"));
    EXPECT_TRUE(errors[1].second.contains(QStringLiteral("name"))) << errors[1].second.toStdString();
    EXPECT_EQ(errors[2].first, QStringLiteral("Import impossible: missing.mch"));
    EXPECT_EQ(successes, (std::vector<QString>{QStringLiteral("1 machine importée")}));
    EXPECT_TRUE(reports.empty()) << "each refusal is told once, by the import";
    EXPECT_FALSE(sdk->errorsDisabled);
}

}  // namespace
}  // namespace shared_dnc
