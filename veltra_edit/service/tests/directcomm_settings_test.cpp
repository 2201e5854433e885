// The section "directComm": what settings.json holds for the serial
// machines, read back as written, and how hand-edited or foreign values read.
#include "veltra_edit/service/settings/directcomm.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace veltra_edit::directcomm;
namespace pbc = ::veltradnc::connect;

namespace {

// Parses a literal of the test; text that is not JSON throws here already, before the reader under
// test is reached.
Json parse(const std::string &text) { return Json::parse(text); }

// Adds the braces, so that a case names only the keys it is about; an empty string gives {} and
// with it a record that lacks every key.
MachineConfig readMachine(const std::string &fields) { return MachineConfig::fromJson(parse("{" + fields + "}")); }

}  // namespace

TEST(DirectCommSettings, ARecordIsWrittenInItsKeyOrderAndReadsBackEqual) {
    MachineConfig c = MachineConfig::empty();
    // The accented letter shows that the name survives the way through UTF-8 text.
    c.name = QStringLiteral("Mazak é");
    c.port = QStringLiteral("COM3");
    c.baudRate = pbc::ProtocolSerial_BaudRate_br115200;
    c.parity = pbc::ProtocolSerial_Parity_mark;
    c.fccSoftwareDirectSend = true;
    const Json j = c.toJson();
    // The keys are gathered in the order the object yields them, so Json has to keep the order of
    // insertion; sorted keys would begin with baudRate.
    std::string keys;
    for (const auto &[key, value] : j.items()) keys += key + ",";
    EXPECT_EQ(keys,
              "id,name,port,baudRate,dataBits,parity,stopBits,readBufferSize,writeBufferSize,fccHardware,"
              "fccSoftwareRecv,fccSoftwareSend,fccSoftwareDirectSend,xoffTimeout,");
    // The default time-out goes out as a real, which the reader requires.
    EXPECT_EQ(j.dump().find("\"xoffTimeout\":10.0") != std::string::npos, true) << j.dump();
    // The way back goes through text, as with a file, so that the numbers get the kinds a parser
    // gives them: 10.0 comes back as a real, 10 would come back as an integer.
    EXPECT_EQ(MachineConfig::fromJson(Json::parse(j.dump())), c);

    DirectComm section;
    section.lastUsedId = c.id;
    section.machines = {c, MachineConfig::empty()};
    const Json written = section.toJson();
    EXPECT_EQ(written.begin().key(), "lastUsedId");
    EXPECT_EQ(DirectComm::fromJson(Json::parse(written.dump())), section);
    EXPECT_EQ(DirectComm::empty().toJson().dump(), R"({"lastUsedId":null,"machines":[]})");
}

TEST(DirectCommSettings, MissingKeysReadAsTheDefaultsExceptTheTimeOut) {
    const MachineConfig fresh = MachineConfig::empty();
    const MachineConfig read = readMachine("");
    // 36 characters are the length of a UUID with hyphens and without braces.
    EXPECT_EQ(read.id.size(), 36);
    EXPECT_NE(read.id, readMachine("").id) << "a missing id is made anew at each reading";
    EXPECT_EQ(read.name, QString());
    EXPECT_EQ(read.baudRate, pbc::ProtocolSerial_BaudRate_br9600);
    EXPECT_EQ(read.dataBits, pbc::ProtocolSerial_DataBit_db7);
    EXPECT_EQ(read.parity, pbc::ProtocolSerial_Parity_none);
    EXPECT_EQ(read.stopBits, pbc::ProtocolSerial_StopBit_sb1);
    EXPECT_EQ(read.readBufferSize, 100);
    EXPECT_EQ(read.writeBufferSize, 100);
    EXPECT_TRUE(read.fccHardware && read.fccSoftwareRecv && read.fccSoftwareSend);
    EXPECT_FALSE(read.fccSoftwareDirectSend);
    EXPECT_EQ(fresh.xoffTimeout, 10.0);
    // A file that lacks the key gets 0.0, not the 10.0 of a new machine, so the two ways of making
    // a record must not be taken as equal.
    EXPECT_EQ(read.xoffTimeout, 0.0);
    // Null reads like a missing key, also for name and xoffTimeout, which throw on the number 5
    // and on the integer 10.
    EXPECT_EQ(readMachine(R"("name":null,"baudRate":null,"xoffTimeout":null)").baudRate,
              pbc::ProtocolSerial_BaudRate_br9600);
}

TEST(DirectCommSettings, LenientValuesReadAsTheirRules) {
    struct Case {
        const char *fields;
        std::function<bool(const MachineConfig &)> holds;
        const char *why;
    };
    // The flags are chosen so that a default can be told from a conversion: fccHardware is true by
    // default, so "no" giving true is the default, and fccSoftwareDirectSend is false by default,
    // so 1 giving false is too. Parity and baud rate are enum numbers; 7 and 99 name no value and
    // fall back to none and 9600.
    const Case cases[] = {
        {R"("fccHardware":"false")", [](const MachineConfig &c) { return !c.fccHardware; }, "a flag as text"},
        {R"("fccHardware":"no")", [](const MachineConfig &c) { return c.fccHardware; }, "an unknown word is the default"},
        {R"("fccSoftwareDirectSend":1)", [](const MachineConfig &c) { return !c.fccSoftwareDirectSend; }, "1 is no flag"},
        {R"("parity":3)", [](const MachineConfig &c) { return c.parity == pbc::ProtocolSerial_Parity_mark; }, "mark"},
        {R"("parity":7)", [](const MachineConfig &c) { return c.parity == pbc::ProtocolSerial_Parity_none; },
         "an undefined number is the default"},
        {R"("baudRate":99)", [](const MachineConfig &c) { return c.baudRate == pbc::ProtocolSerial_BaudRate_br9600; },
         "99 is no rate"},
        {R"("xoffTimeout":"2.5")", [](const MachineConfig &c) { return c.xoffTimeout == 2.5; }, "a number as text"},
        {R"("xoffTimeout":0.25)", [](const MachineConfig &c) { return c.xoffTimeout == 0.25; }, "a real"},
    };
    for (const Case &c : cases) EXPECT_TRUE(c.holds(readMachine(c.fields))) << c.fields << ": " << c.why;
}

TEST(DirectCommSettings, ValuesOfTheWrongKindFailTheRead) {
    // Leniency covers unknown values, not wrong kinds: parity 7 falls back, but "2" as text
    // throws. The time-out takes a real or a text holding a number, so the integer 10 and the word
    // "soon" both fail.
    const char *records[] = {
        R"("parity":"2")",        R"("name":5)",           R"("id":true)",
        R"("readBufferSize":1.5)", R"("xoffTimeout":10)",  R"("xoffTimeout":"soon")",
        R"("stopBits":[0])",
    };
    for (const char *fields : records) EXPECT_ANY_THROW(readMachine(fields)) << fields;

    // A bad machine is not skipped: the parity in the last row fails the whole section.
    const char *sections[] = {
        R"({"machines":{}})",
        R"({"machines":[1]})",
        R"({"lastUsedId":3})",
        R"({"machines":[{"parity":"2"}]})",
    };
    for (const char *section : sections) EXPECT_ANY_THROW(DirectComm::fromJson(parse(section))) << section;
    // An empty list, null and a missing key all mean no machines, while the object {} in place of
    // the list throws above.
    EXPECT_TRUE(DirectComm::fromJson(parse(R"({"machines":[]})")).machines.empty());
    EXPECT_TRUE(DirectComm::fromJson(parse(R"({"machines":null,"lastUsedId":null})")).machines.empty());
    EXPECT_TRUE(DirectComm::fromJson(Json::object()).machines.empty());
}

TEST(DirectCommSettings, TheDialogsSelectTheLastUsedOrElseTheFirstMachine) {
    DirectComm section;
    EXPECT_EQ(section.initialSelection(), nullptr);
    // The checks compare addresses, since initialSelection points into the vector itself; such a
    // pointer is good only until the list is changed.
    section.machines = {MachineConfig::empty(), MachineConfig::empty()};
    EXPECT_EQ(section.initialSelection(), &section.machines[0]);
    section.lastUsedId = section.machines[1].id;
    EXPECT_EQ(section.initialSelection(), &section.machines[1]);
    section.lastUsedId = QStringLiteral("gone");
    EXPECT_EQ(section.initialSelection(), &section.machines[0]) << "a deleted last-used machine";
}
