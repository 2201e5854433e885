#include "shared_dnc/machines/machine_services.h"

#include "dncsdk/tests/sdk_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace shared_dnc {
namespace {

using dncsdk::sdktest::run;

// The hooks read files and chosen when they are called, so both are set before the import starts.
// They also hold a pointer to the fixture, which therefore has to outlive a service built with
// them.
class LegacyImport : public dncsdk::sdktest::SdkTest {
protected:
    std::map<QString, std::string> files;
    QStringList chosen;
    std::vector<std::pair<QString, QString>> errors;
    std::vector<QString> successes;

    // The stand-in's machine calls without its event bus: the test reloads
    // the list itself to see what arrived.
    MachineSource source() { return MachineSource{sdk->machine(), sdk->machineConfig(), nullptr, sdk.get()}; }

    MachineConfigListHooks hooks()
    {
        MachineConfigListHooks h;
        h.importDialog = [this]() -> QCoro::Task<veltraui::DialogResponse<ImportLegacyMachineData>> {
            ImportLegacyMachineData data;
            data.files = chosen;
            data.allowInvalidProtocol = false;
            co_return veltraui::DialogResponse<ImportLegacyMachineData>{true, data};
        };
        // A path absent from files throws like a failed read, which ends the import before a
        // server call is made for that file.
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

// The import goes through the chosen files in order and stops at the first
// that cannot be read as a machine, naming it with the reason; what came
// before it stays imported, what comes after is not tried.
TEST_F(LegacyImport, TheFirstFileThatCannotBeImportedEndsTheImportAndSaysWhy)
{
    signIn();
    // The length is given because the bytes contain zeros: built from the bare literal, the string
    // would stop after the first 8 of its 16 bytes.
    files["/m/binary.mch"] = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    files["/m/noname.mch"] = "[machine]\ndescription=lost\n";
    files["/m/mill.mch"] = "[machine]\r\nname=Mill 1\r\n[protocol]\r\ntype=serial\r\nserialPort=COM1\r\nbaudRate=br9600\r\n";
    files["/m/lathe.mch"] = "[machine]\r\nname=Lathe 2\r\n[protocol]\r\ntype=serial\r\nserialPort=COM2\r\nbaudRate=br9600\r\n";
    struct Case {
        QStringList chosen;
        std::vector<std::string> machines;
        std::vector<QString> errorTitles;
        std::vector<QString> successes;
        int imports;  // LegacyImport calls that reached the server
    };
    // The cases share one server, so machines lists what has piled up so far, not what the case
    // added. In the second, mill.mch is imported, noname.mch reaches the server and is refused,
    // and lathe.mch is not tried: 2 calls, 1 success. A missing file costs no call, hence 0 in the
    // third.
    const std::vector<Case> cases = {
        {{"/m/binary.mch", "/m/mill.mch"}, {}, {"Import impossible: binary.mch"}, {}, 1},
        {{"/m/mill.mch", "/m/noname.mch", "/m/lathe.mch"}, {"Mill 1"}, {"Import impossible: noname.mch"}, {"1 machine importée"}, 2},
        {{"/m/missing.mch", "/m/mill.mch"}, {"Mill 1"}, {"Import impossible: missing.mch"}, {}, 0},
        {{"/m/lathe.mch"}, {"Mill 1", "Lathe 2"}, {}, {"1 machine importée"}, 1},
    };
    for (const auto &c : cases) {
        errors.clear();
        successes.clear();
        chosen = c.chosen;
        MachineConfigListService list(source(), hooks());
        // The counter runs on across the cases, so the difference from here is what counts.
        const int before = server->callCount("MachineConfigService/LegacyImport");
        run(list.importLegacyMachine());
        EXPECT_EQ(server->callCount("MachineConfigService/LegacyImport") - before, c.imports) << c.chosen.join(' ').toStdString();
        run(list.load());
        std::vector<std::string> names;
        for (const auto &m : list.machines())
            names.push_back(m.name());
        // Both sides are sorted because the order in which the server lists machines is not part
        // of this test.
        std::sort(names.begin(), names.end());
        auto expected = c.machines;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names, expected) << c.chosen.join(' ').toStdString();
        std::vector<QString> titles;
        for (const auto &e : errors)
            titles.push_back(e.first);
        EXPECT_EQ(titles, c.errorTitles) << c.chosen.join(' ').toStdString();
        EXPECT_EQ(successes, c.successes) << c.chosen.join(' ').toStdString();
    }
    EXPECT_TRUE(reports.empty()) << "each refusal is told once, by the import";
    EXPECT_FALSE(sdk->errorsDisabled);
}

// A failed load of the machines shows an empty list, not the last one.
TEST_F(LegacyImport, AFailedLoadClearsTheList)
{
    signIn();
    run(sdk->machineConfig()->create("Mill"));
    MachineConfigListService list(source(), hooks());
    run(list.load());
    ASSERT_EQ(list.machines().size(), 1u);
    // The first load has to show one machine, otherwise the empty list after the fault would prove
    // nothing. The second load is expected to return normally, as an exception would fail the test
    // here.
    standin::Fault refused;
    refused.status = grpc::Status(grpc::StatusCode::INTERNAL, "broken");
    server->injectFault("MachineConfigService/Find", refused);
    run(list.load());
    EXPECT_TRUE(list.machines().empty());
}

}  // namespace
}  // namespace shared_dnc
