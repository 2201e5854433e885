/*
 * Builds fixed answers as protobuf messages: the starting settings of a protocol type and a list
 * of serial ports. defaultProtocol fills just the member that belongs to the type, and
 * standinComPorts makes a new list on every call, so callers share no state through them.
 */
#include "standin/server/protocol_defaults.h"

namespace standin {

namespace pb = ::veltradnc::connect;

namespace {

void seconds(google::protobuf::Duration *d, int s) { d->set_seconds(s); }

} // namespace

pb::ReadMachineProtocolResponse defaultProtocol(pb::ProtocolType type)
{
    // The response starts with no member set. The mutable call in a case creates that member, and
    // a type without a case gets the response as it began.
    pb::ReadMachineProtocolResponse r;
    switch (type) {
    case pb::ProtocolTypeSerial: {
        auto *s = r.mutable_serial();
        s->set_baudrate(pb::ProtocolSerial::br9600);
        s->set_databits(pb::ProtocolSerial::db7);
        s->set_parity(pb::ProtocolSerial::even);
        s->set_stopbits(pb::ProtocolSerial::sb2);
        s->set_readbuffersize(1024);
        s->set_writebuffersize(256);
        seconds(s->mutable_receptiontimeout(), 10);
        seconds(s->mutable_directionanalysisduration(), 2);
        seconds(s->mutable_xofftimeout(), 30);
        s->set_fccsoftwarerecv(true);
        s->set_fccsoftwaresend(true);
        break;
    }
    // The address has no default: ip stays unset, although parseLegacyMachine requires it of a
    // file.
    case pb::ProtocolTypeFocas: {
        auto *f = r.mutable_focas();
        f->set_port(8193);
        f->set_timeout(10);
        break;
    }
    case pb::ProtocolTypeFtpSrv: {
        auto *f = r.mutable_ftpsrv();
        f->set_matchtype(pb::ProtocolFtpSrv::match_type_host);
        f->set_nameconversion(pb::ProtocolFtpSrv::NameNoChange);
        break;
    }
    case pb::ProtocolTypeSmb: r.mutable_smb()->set_nameconversion(pb::ProtocolSmb::NameNoChange); break;
    case pb::ProtocolTypeLsv2: {
        auto *l = r.mutable_lsv2();
        l->set_port(19000);
        l->set_timeout(10);
        l->set_sshport(22);
        l->set_loginmode(pb::ProtocolLsv2::SshLoginModePassword);
        break;
    }
    case pb::ProtocolTypeTcBrother: {
        auto *t = r.mutable_tcbrother();
        t->set_port(10000);
        t->set_timeout(10);
        t->set_defaultprg(9000);
        t->set_mode(pb::ProtocolTcBrother::ModeISO);
        break;
    }
    // The line settings equal those of the serial case, but the enumerations are types of their
    // own, so a change there does not carry over to here.
    case pb::ProtocolTypeEip700: {
        auto *e = r.mutable_eip700();
        e->set_baudrate(pb::ProtocolEip700::br9600);
        e->set_databits(pb::ProtocolEip700::db7);
        e->set_parity(pb::ProtocolEip700::even);
        e->set_stopbits(pb::ProtocolEip700::sb2);
        e->set_readbuffersize(1024);
        e->set_writebuffersize(256);
        break;
    }
    default: break;
    }
    return r;
}

std::vector<pb::ComPort> standinComPorts()
{
    std::vector<pb::ComPort> ports;
    auto add = [&](const char *com, const char *type, const char *ip) {
        pb::ComPort p;
        p.set_com(com);
        p.set_type(type);
        p.set_ip(ip);
        ports.push_back(p);
    };
    // COM10 stands before COM2, as in a sort by text, so a client that wants numeric order has to
    // sort for itself.
    add("COM1", "Standin serial port", "");
    add("COM10", "USB serial", "");
    add("COM2", "Standin serial port", "");
    add("COM5", "Serveur de ports", "127.0.0.1");
    return ports;
}

} // namespace standin
