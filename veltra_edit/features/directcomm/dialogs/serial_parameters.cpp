/*
 * Translates a machine's line settings into the server's protocol message and into labels for the
 * user. Several labels and the value lists lean on the numbering of the generated enumerations,
 * which has to run from 0 without gaps in the order used here. A number outside the known range
 * gets a label with question marks instead of a failure.
 */
#include "veltra_edit/features/directcomm/dialogs/serial_parameters.h"

#include "dncsdk/pb_duration/pb_duration.h"
#include "veltra_edit/i18n/strings.g.h"

namespace veltra_edit::directcomm {

namespace pbc = ::veltradnc::connect;

pbc::ProtocolSerial protocolSerial(const MachineConfig &c) {
    pbc::ProtocolSerial p;
    p.set_serialport(c.port.toStdString());
    p.set_baudrate(c.baudRate);
    p.set_databits(c.dataBits);
    p.set_parity(c.parity);
    p.set_stopbits(c.stopBits);
    p.set_readbuffersize(c.readBufferSize);
    p.set_writebuffersize(c.writeBufferSize);
    p.set_fcchardware(c.fccHardware);
    p.set_fccsoftwarerecv(c.fccSoftwareRecv);
    p.set_fccsoftwaresend(c.fccSoftwareSend);
    p.set_fccsoftwaredirectsend(c.fccSoftwareDirectSend);
    // These two durations are the same for each machine; the XOFF time-out below comes from the
    // configuration.
    p.mutable_receptiontimeout()->set_seconds(3);
    p.mutable_directionanalysisduration()->set_seconds(2);
    *p.mutable_xofftimeout() = dncsdk::toPbDuration(c.xoffTimeout);
    return p;
}

QString baudRateText(BaudRate rate) {
    // Indexed by the enumeration's number: 10 gives 9600. Order and length must match the
    // enumeration and the count in allBaudRates().
    static const int rates[] = {110, 300, 600, 1200, 1800, 2000, 2400, 3600,
                                4800, 7200, 9600, 14400, 19200, 38400, 57600, 115200};
    const int n = int(rate);
    if (n < 0 || n >= int(std::size(rates))) return QStringLiteral("??? bauds (UNKNOWN)");
    return QString::number(rates[n]) + QStringLiteral(" bauds");
}

QString parityText(Parity parity) {
    const auto &t = i18n::t().features.directcomm.dialogs.parity;
    switch (parity) {
    case pbc::ProtocolSerial_Parity_even: return t.even;
    case pbc::ProtocolSerial_Parity_odd: return t.odd;
    case pbc::ProtocolSerial_Parity_none: return t.none;
    case pbc::ProtocolSerial_Parity_mark: return t.mark;
    case pbc::ProtocolSerial_Parity_space: return t.space;
    // Also reached by numbers that have no named enumerator.
    default: break;
    }
    return QStringLiteral("??? parity (UNKNOWN)");
}

QString dataBitsText(DataBit bits) {
    const int n = int(bits);
    // The values 0 to 3 stand for 5 to 8 bits: 2 gives "7 bits", 4 is unknown.
    if (n < 0 || n > 3) return QStringLiteral("??? bits (UNKNOWN)");
    return QString::number(n + 5) + QStringLiteral(" bits");
}

QString stopBitsText(StopBit bits) {
    switch (bits) {
    case pbc::ProtocolSerial_StopBit_sb1: return QStringLiteral("1 stop bit");
    case pbc::ProtocolSerial_StopBit_sb2: return QStringLiteral("2 stop bits");
    default: break;
    }
    return QStringLiteral("??? bits (UNKNOWN)");
}

namespace {
template <class E>
std::vector<E> _values(int count) {
    std::vector<E> out;
    for (int i = 0; i < count; ++i) out.push_back(static_cast<E>(i));
    return out;
}
}  // namespace

// The counts are written by hand: a value added to an enumeration is not listed until its count
// here grows.
std::vector<BaudRate> allBaudRates() { return _values<BaudRate>(16); }
std::vector<DataBit> allDataBits() { return _values<DataBit>(4); }
std::vector<Parity> allParities() { return _values<Parity>(5); }
std::vector<StopBit> allStopBits() { return _values<StopBit>(2); }

}  // namespace veltra_edit::directcomm
