/*
 * Pins the byte layout of smsPtl frames and the 512-byte packet slicing. As these cases show, a
 * frame is a head byte, then total, number and data length as two bytes each (high byte first),
 * then the data, a checksum of all preceding bytes mod 256, and the end byte 0x16. setPFrameHead
 * changes only the head, which is 0x68 by default, and so the checksum. PacketCount and
 * PacketSlice cut sealed data into 512-byte slices numbered from 1 that join back to the input.
 */
#include "client/protocol/smsPtl.h"

#include <gtest/gtest.h>

namespace tavo {
namespace {

QByteArray hex(const char* text) {
    return QByteArray::fromHex(text);
}

TEST(SmsPtlTest, FramesByteForByte) {
    smsPtl ptl;
    EXPECT_EQ(ptl.pFrameHead(), 0x68);
    // With no data the checksum is 0x68 + 0x03 = 0x6B.
    EXPECT_EQ(ptl.ToSmsPTLData(3, 0), hex("68 00 03 00 00 00 00 6B 16"));

    ptl.setPFrameHead(0x78);
    // Checksum: 0x78+0x02+0x02+0x03+0x61+0x62+0x63 = 0x1A5, low byte 0xA5.
    EXPECT_EQ(ptl.ToSmsPTLData(2, 2, "abc"), hex("78 00 02 00 02 00 03 61 62 63 A5 16"));

    // Only the head byte and the checksum follow a change of head.
    smsPtl normal;
    const QByteArray a = normal.ToSmsPTLData(2, 2, "abc");
    EXPECT_EQ(a.mid(1, a.size() - 3), ptl.ToSmsPTLData(2, 2, "abc").mid(1, a.size() - 3));
    // The same frame with head 0x68 sums to 0x195, so its checksum is 0x95.
    EXPECT_EQ(quint8(a[a.size() - 2]), 0x95);
}

TEST(SmsPtlTest, FieldsAreHighByteFirstAndChecksumWraps) {
    smsPtl ptl;
    struct Case {
        int total, number, length;
        const char* fields;
    } cases[] = {{10, 11, 12, "000A 000B 000C"},
                 {15, 26, 0, "000F 001A 0000"},
                 {511, 511, 511, "01FF 01FF 01FF"},
                 {32767, 1, 1, "7FFF 0001 0001"}};
    for (const Case& c : cases) {
        const QByteArray data(c.length, '\x01');
        const QByteArray frame = ptl.ToSmsPTLData(c.total, c.number, data);
        ASSERT_EQ(frame.size(), 9 + c.length);
        EXPECT_EQ(frame.mid(1, 6), hex(c.fields));
        quint32 sum = 0;
        for (int i = 0; i < 7 + c.length; ++i) sum += quint8(frame[i]);
        EXPECT_EQ(quint8(frame[7 + c.length]), sum % 256);
        EXPECT_EQ(quint8(frame.back()), 0x16);
    }
    // Values a 16-bit signed field cannot carry give no frame at all.
    EXPECT_TRUE(ptl.ToSmsPTLData(32768, 0).isEmpty());
    // A negative number is as unrepresentable here as 32768.
    EXPECT_TRUE(ptl.ToSmsPTLData(1, -1).isEmpty());
}

TEST(SmsPtlTest, PacketisationCutsIn512ByteSlices) {
    struct Case {
        int bytes, packets, last;
    } cases[] = {{1, 1, 1}, {512, 1, 512}, {513, 2, 1}, {1024, 2, 512}, {1500, 3, 476}};
    for (const Case& c : cases) {
        QByteArray sealed(c.bytes, '\0');
        for (int i = 0; i < c.bytes; ++i) sealed[i] = char(i % 251);
        ASSERT_EQ(PacketCount(sealed.size()), c.packets) << c.bytes;
        QByteArray joined;
        for (int n = 1; n <= c.packets; ++n) {
            const QByteArray slice = PacketSlice(sealed, n);
            EXPECT_EQ(slice.size(), n < c.packets ? 512 : c.last);
            joined += slice;
        }
        EXPECT_EQ(joined, sealed);
        // Slice numbers outside 1..count give nothing.
        EXPECT_TRUE(PacketSlice(sealed, 0).isEmpty());
        EXPECT_TRUE(PacketSlice(sealed, c.packets + 1).isEmpty());
    }
    EXPECT_EQ(PacketCount(0), 0);
}

}  // namespace
}  // namespace tavo
