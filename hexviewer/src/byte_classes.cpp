/*
 * Maps byte values to fixed descriptive names, through one table and a lookup that reads it. Both
 * functions share the same map, built on first use and not changed afterwards, so no set-up call
 * is needed.
 */
#include "hexviewer/byte_classes.h"

namespace hexviewer {

const std::map<int, QString> &characterNames() {
    // Built once, by the first caller, even when several threads arrive together; the reference
    // handed out stays valid between calls. A repeated key would be dropped silently, the first
    // entry winning.
    static const std::map<int, QString> names{
        {0, QStringLiteral("NUL (Null character)")},
        {1, QStringLiteral("SOH (Start of Heading)")},
        {2, QStringLiteral("STX (Start of Text)")},
        {3, QStringLiteral("ETX (End of Text)")},
        {4, QStringLiteral("EOT (End of Transmission)")},
        {5, QStringLiteral("ENQ (Enquiry)")},
        {6, QStringLiteral("ACK (Acknowledge)")},
        {7, QStringLiteral("BEL (Bell, Alert)")},
        {8, QStringLiteral("BS (Backspace)")},
        {9, QStringLiteral("HT (Horizontal Tab)")},
        {10, QStringLiteral("LF (Line Feed)")},
        {11, QStringLiteral("VT (Vertical Tab)")},
        {12, QStringLiteral("FF (Form Feed)")},
        {13, QStringLiteral("CR (Carriage Return)")},
        {14, QStringLiteral("SO (Shift Out)")},
        {15, QStringLiteral("SI (Shift In)")},
        {16, QStringLiteral("DLE (Data Link Escape)")},
        {17, QStringLiteral("DC1 (Device Control 1, XON)")},
        {18, QStringLiteral("DC2 (Device Control 2)")},
        {19, QStringLiteral("DC3 (Device Control 3, XOFF)")},
        {20, QStringLiteral("DC4 (Device Control 4)")},
        {21, QStringLiteral("NAK (Negative Acknowledge)")},
        {22, QStringLiteral("SYN (Synchronous Idle)")},
        {23, QStringLiteral("ETB (End of Transmission Block)")},
        {24, QStringLiteral("CAN (Cancel)")},
        {25, QStringLiteral("EM (End of medium)")},
        {26, QStringLiteral("SUB (Substitute)")},
        {27, QStringLiteral("ESC (Escape)")},
        {28, QStringLiteral("FS (File Separator)")},
        {29, QStringLiteral("GS (Group Separator)")},
        {30, QStringLiteral("RS (Record Separator)")},
        {31, QStringLiteral("US (Unit Separator)")},
        {127, QStringLiteral("DEL (Delete)")},
        {160, QStringLiteral("NBSP (Non-breaking space)")},
        {173, QStringLiteral("SHY (Soft hyphen)")},
    };
    return names;
}

// Searches the table without any range check, so a negative value or one above 255 simply finds
// nothing. A name does not imply a missing glyph: 160 is named here and also passes hasGlyph,
// while 133 has neither name nor glyph.
std::optional<QString> characterName(int value) {
    const auto &names = characterNames();
    const auto it = names.find(value);
    if (it == names.end()) return std::nullopt;
    // The copy shares the table's string data, so no characters are duplicated.
    return it->second;
}

}  // namespace hexviewer
