#pragma once

// The DES block primitive (FIPS 46-3) keyed with 8 raw bytes. Bit 1 of the standard is the
// most significant bit of the first byte; the low bit of each key byte (parity) is ignored.
// Table driven: the permutations and S-boxes are folded into lookup tables built once per
// process, so a block costs look-ups and shifts only.

#include <array>
#include <cstdint>

namespace tavo {

class DesBlock {
public:
    using Key = std::array<std::uint8_t, 8>;

    DesBlock();  // the all-zero key
    explicit DesBlock(const Key& key);

    // Rebuilds the 16 round keys.
    void setKey(const Key& key);

    // One 64-bit block, big-endian in the integer (first byte = most significant).
    std::uint64_t encrypt(std::uint64_t block) const;
    std::uint64_t decrypt(std::uint64_t block) const;

    // One 8-byte block; in and out may be the same buffer.
    void encryptBlock(const std::uint8_t* in, std::uint8_t* out) const;
    void decryptBlock(const std::uint8_t* in, std::uint8_t* out) const;

    // The 48-bit round key i (0 to 15), right-aligned; for tests of the key schedule.
    std::uint64_t roundKey(int i) const;

private:
    // Round key i as two words: the 6-bit groups of S1, S3, S5, S7, then of S2, S4, S6, S8,
    // each group in the top six bits of one byte (the layout the round function reads).
    std::array<std::array<std::uint32_t, 2>, 16> subkeys_{};
};

}  // namespace tavo
