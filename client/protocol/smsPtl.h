#pragma once

// Binary frames of the UDP batch link.
//
// A frame: head byte, packet count N, packet number (0 = head frame), data length L (each a
// 16-bit value, high byte first), L data bytes, checksum (sum of all bytes before it, modulo
// 256) and the end byte 0x16. One frame per datagram.

#include <QByteArray>
#include <QtGlobal>

namespace tavo {

class smsPtl {
public:
    static constexpr quint8 kNormalHead = 0x68;  // normal batch
    static constexpr quint8 kCustomHead = 0x78;  // custom (per-recipient) batch
    static constexpr quint8 kEndByte = 0x16;
    static constexpr int kPacketSize = 512;  // payload bytes per data packet

    quint8 pFrameHead() const { return m_head; }
    void setPFrameHead(quint8 head) { m_head = head; }

    // The complete frame; empty when a value does not fit its field (0..32767, data at most
    // 32767 bytes), so nothing malformed can go out.
    QByteArray ToSmsPTLData(qint32 fTotal, qint32 fNum, const QByteArray& fData = {}) const;

private:
    quint8 m_head = kNormalHead;
};

// Packetisation of a sealed payload of P bytes: N = ceil(P / 512) packets; packet n (1..N)
// holds bytes (n - 1) * 512 up to min(n * 512, P).
int PacketCount(qsizetype payloadBytes);
// The slice of packet n; empty when n is outside 1..N.
QByteArray PacketSlice(const QByteArray& sealed, int n);

}  // namespace tavo
