#pragma once

// What the send and receive dialogs tell the server about the line, and the
// labels of the line parameters in the configuration dialog.

#include "dncsdk/generated/shared_protocols.pb.h"
#include "veltra_edit/service/settings/directcomm.h"

#include <QString>

#include <vector>

namespace veltra_edit::directcomm {

// The configuration's port and line parameters with the fixed reception
// time-out (3 s) and direction analysis (2 s); no protocol id.
::veltradnc::connect::ProtocolSerial protocolSerial(const MachineConfig &config);

// "9600 bauds"; "??? bauds (UNKNOWN)" for a value outside the enumeration.
QString baudRateText(BaudRate rate);
QString parityText(Parity parity);    // from the text table
QString dataBitsText(DataBit bits);   // "7 bits"
QString stopBitsText(StopBit bits);   // "1 stop bit"

// Every value of the enumeration, in its order.
std::vector<BaudRate> allBaudRates();
std::vector<DataBit> allDataBits();
std::vector<Parity> allParities();
std::vector<StopBit> allStopBits();

}  // namespace veltra_edit::directcomm
