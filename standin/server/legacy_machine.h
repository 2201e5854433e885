#pragma once

#include <string>
#include <string_view>

#include "dncsdk/generated/machine_config.pb.h"
#include "dncsdk/generated/protocol.pb.h"

namespace standin {

// A machine read from a legacy machine file (".mch"), the configuration
// files of the server's predecessor. They are INI-like text, usually in the
// Windows code page with CRLF line ends:
//
//   ; comment
//   [machine]
//   name=Mill 1
//   description=Five axes
//   autoSend=true
//   [protocol]
//   type=serial
//   serialPort=COM1
//   baudRate=br9600
//   receptionTimeout=2.5
//   [filter]
//   name=ISO
//   mask=*.nc
//   extension=nc
//
// Keys are the field names of the configuration, protocol and filter
// messages; enumerations are given by value name (or number), durations in
// seconds. Keys the server no longer knows are skipped, as are unknown
// sections; "[filter]" may repeat.
struct LegacyMachine {
    // Set when the file cannot be read as a machine at all (no name, a line
    // that is neither a section nor key=value, a value that does not fit its
    // machine or filter field).
    std::string error;
    ::veltradnc::connect::MachineConfig config;
    // The protocol settings that were read: the member of the type named by
    // "type", even when they are not valid.
    ::veltradnc::connect::ReadMachineProtocolResponse protocol;
    // Why the protocol settings are not valid (missing section, unknown
    // type, a value that does not parse, a required setting missing, a port
    // outside 1 to 65535); empty when they are.
    std::string protocolError;
};

LegacyMachine parseLegacyMachine(std::string_view file);

// Bytes of a file as UTF-8 text, which protobuf strings must be: a file that
// is not UTF-8 (a Windows code page, as most controls write) is read as
// Latin-1.
std::string utf8Text(std::string_view bytes);

} // namespace standin
