#pragma once

// The section "directComm" of settings.json: the serial machine
// configurations with which the direct-communication dialogs open a COM port
// on the direct-communication server, and the one to select first.
//
// The records are plain values owned by the section, which Preferences owns;
// screens change them in place and then save the settings. The line
// parameters are the server API's own enumerations, stored as their numbers,
// so that a configuration goes to the server without a translation table.
// Reading throws (a JSON type error or SettingsFormatError) where a wrong kind
// of value would hide a broken file; the settings service then treats the
// whole file as unreadable.

#include "dncsdk/generated/shared_protocols.pb.h"
#include "json_readers/settings_readers.h"

#include <QString>

#include <optional>
#include <vector>

namespace veltra_edit::directcomm {

using Json = json_readers::Json;
using BaudRate = ::veltradnc::connect::ProtocolSerial_BaudRate;
using DataBit = ::veltradnc::connect::ProtocolSerial_DataBit;
using Parity = ::veltradnc::connect::ProtocolSerial_Parity;
using StopBit = ::veltradnc::connect::ProtocolSerial_StopBit;

// One machine reached over a serial port. Not the DNC server's machine
// configuration message, nor the NC-export machine.
struct MachineConfig {
    QString id;  // a version-4 UUID, 36 characters
    QString name;
    QString port;  // as the server reports it ("COM1")
    BaudRate baudRate = ::veltradnc::connect::ProtocolSerial_BaudRate_br9600;
    DataBit dataBits = ::veltradnc::connect::ProtocolSerial_DataBit_db7;
    Parity parity = ::veltradnc::connect::ProtocolSerial_Parity_none;
    StopBit stopBits = ::veltradnc::connect::ProtocolSerial_StopBit_sb1;
    int readBufferSize = 100;
    int writeBufferSize = 100;
    bool fccHardware = true;
    bool fccSoftwareRecv = true;
    bool fccSoftwareSend = true;
    bool fccSoftwareDirectSend = false;
    double xoffTimeout = 10.0;  // seconds

    // A new record with a fresh id.
    static MachineConfig empty();
    // Every field, the id included: the settings page edits a clone so that a
    // cancelled edit leaves the stored record alone.
    MachineConfig clone() const { return *this; }
    static MachineConfig fromJson(const Json &object);
    Json toJson() const;
    // For diagnostics: name and port.
    QString toString() const;
    bool operator==(const MachineConfig &) const = default;
};

struct DirectComm {
    std::optional<QString> lastUsedId;  // the configuration the dialogs select first
    std::vector<MachineConfig> machines;  // in the order pages and dialogs list them

    static DirectComm empty() { return {}; }
    static DirectComm fromJson(const Json &object);
    Json toJson() const;
    bool operator==(const DirectComm &) const = default;

    // lastUsedId's configuration, else the first, else none. The pointer
    // stays valid until the list changes.
    const MachineConfig *initialSelection() const;
};

}  // namespace veltra_edit::directcomm
