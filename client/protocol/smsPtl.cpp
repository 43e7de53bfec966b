/*
 * Builds the frames of the UDP batch link and cuts a sealed payload into 512-byte packets.
 * ToSmsPTLData checks that each value fits its 16-bit field before writing the frame.
 */
#include "client/protocol/smsPtl.h"

namespace tavo {

namespace {

constexpr qint32 kMaxField = 32767;  // the fields are signed 16-bit values on the wire

void appendField(QByteArray& frame, qint32 value) {
    // The high byte comes first; 600 is written as 0x02, 0x58.
    frame.append(static_cast<char>((value >> 8) & 0xFF));
    frame.append(static_cast<char>(value & 0xFF));
}

}  // namespace

QByteArray smsPtl::ToSmsPTLData(qint32 fTotal, qint32 fNum, const QByteArray& fData) const {
    const qsizetype length = fData.size();
    // Out-of-range values give an empty frame, so a negative or oversized value never wraps.
    if (fTotal < 0 || fTotal > kMaxField || fNum < 0 || fNum > kMaxField || length > kMaxField) return {};

    QByteArray frame;
    // The 9 bytes are the head, three 2-byte fields, the checksum and the end byte.
    frame.reserve(9 + length);
    frame.append(static_cast<char>(m_head));
    appendField(frame, fTotal);
    appendField(frame, fNum);
    appendField(frame, static_cast<qint32>(length));
    frame.append(fData);

    quint32 sum = 0;
    for (const char c : frame) sum += static_cast<quint8>(c);
    frame.append(static_cast<char>(sum & 0xFF));
    frame.append(static_cast<char>(kEndByte));
    return frame;
}

int PacketCount(qsizetype payloadBytes) {
    if (payloadBytes <= 0) return 0;
    // Rounds up: 1025 bytes give (1025 + 511) / 512 = 3 packets.
    return static_cast<int>((payloadBytes + smsPtl::kPacketSize - 1) / smsPtl::kPacketSize);
}

QByteArray PacketSlice(const QByteArray& sealed, int n) {
    if (n < 1 || n > PacketCount(sealed.size())) return {};
    // Packet 3 of 1025 bytes starts at 1024, and mid returns the one remaining byte.
    const qsizetype start = qsizetype(n - 1) * smsPtl::kPacketSize;
    return sealed.mid(start, smsPtl::kPacketSize);
}

}  // namespace tavo
