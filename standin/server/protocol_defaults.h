#pragma once

#include <vector>

#include "dncsdk/generated/com.pb.h"
#include "dncsdk/generated/protocol.pb.h"

namespace standin {

// The settings a machine has for a protocol it never saved: the server
// answers a type's defaults, so that a newly chosen protocol opens on a
// usable form rather than on zeros. Empty for ProtocolTypeUnknown.
::veltradnc::connect::ReadMachineProtocolResponse defaultProtocol(::veltradnc::connect::ProtocolType type);

// The serial ports the stand-in reports, in the machine's own (unsorted)
// order; the network one has an address that the stand-in's ping answers.
std::vector<::veltradnc::connect::ComPort> standinComPorts();

} // namespace standin
