/*
 * Implements the DES block cipher. A lazily built, process-wide Tables object holds the
 * permutation and S-box lookups. setKey packs the 16 round keys into the layout the round function
 * reads. encrypt and decrypt run the initial permutation, sixteen Feistel rounds and the final
 * permutation over those keys, and decryption differs only in walking the round keys from 15 down
 * to 0. The byte-pointer variants only convert 8 bytes to a big-endian integer and back, and after
 * construction the tables are only read, so the round keys are the one state setKey changes.
 */
#include "shared/crypto/DesBlock.h"

#include <bit>

namespace tavo {
namespace {

// The tables of FIPS 46-3, bit 1 = most significant.
constexpr std::uint8_t kIP[64] = {58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
                                  62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
                                  57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
                                  61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};

// The inverse of kIP: applying one after the other returns the block unchanged.
constexpr std::uint8_t kFP[64] = {40, 8, 48, 16, 56, 24, 64, 32, 39, 7, 47, 15, 55, 23, 63, 31,
                                  38, 6, 46, 14, 54, 22, 62, 30, 37, 5, 45, 13, 53, 21, 61, 29,
                                  36, 4, 44, 12, 52, 20, 60, 28, 35, 3, 43, 11, 51, 19, 59, 27,
                                  34, 2, 42, 10, 50, 18, 58, 26, 33, 1, 41, 9,  49, 17, 57, 25};

constexpr std::uint8_t kP[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                                 2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};

constexpr std::uint8_t kPC1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18, 10, 2,  59, 51, 43,
                                   35, 27, 19, 11, 3,  60, 52, 44, 36, 63, 55, 47, 39, 31, 23, 15, 7,  62, 54,
                                   46, 38, 30, 22, 14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};

constexpr std::uint8_t kPC2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
                                   26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
                                   51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};

// The shifts add up to 28, so C and D are back at their starting value after round 16.
constexpr std::uint8_t kShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

constexpr std::uint8_t kS[8][4][16] = {{{14, 4, 13, 1, 2, 15, 11, 8, 3, 10, 6, 12, 5, 9, 0, 7},
                                        {0, 15, 7, 4, 14, 2, 13, 1, 10, 6, 12, 11, 9, 5, 3, 8},
                                        {4, 1, 14, 8, 13, 6, 2, 11, 15, 12, 9, 7, 3, 10, 5, 0},
                                        {15, 12, 8, 2, 4, 9, 1, 7, 5, 11, 3, 14, 10, 0, 6, 13}},
                                       {{15, 1, 8, 14, 6, 11, 3, 4, 9, 7, 2, 13, 12, 0, 5, 10},
                                        {3, 13, 4, 7, 15, 2, 8, 14, 12, 0, 1, 10, 6, 9, 11, 5},
                                        {0, 14, 7, 11, 10, 4, 13, 1, 5, 8, 12, 6, 9, 3, 2, 15},
                                        {13, 8, 10, 1, 3, 15, 4, 2, 11, 6, 7, 12, 0, 5, 14, 9}},
                                       {{10, 0, 9, 14, 6, 3, 15, 5, 1, 13, 12, 7, 11, 4, 2, 8},
                                        {13, 7, 0, 9, 3, 4, 6, 10, 2, 8, 5, 14, 12, 11, 15, 1},
                                        {13, 6, 4, 9, 8, 15, 3, 0, 11, 1, 2, 12, 5, 10, 14, 7},
                                        {1, 10, 13, 0, 6, 9, 8, 7, 4, 15, 14, 3, 11, 5, 2, 12}},
                                       {{7, 13, 14, 3, 0, 6, 9, 10, 1, 2, 8, 5, 11, 12, 4, 15},
                                        {13, 8, 11, 5, 6, 15, 0, 3, 4, 7, 2, 12, 1, 10, 14, 9},
                                        {10, 6, 9, 0, 12, 11, 7, 13, 15, 1, 3, 14, 5, 2, 8, 4},
                                        {3, 15, 0, 6, 10, 1, 13, 8, 9, 4, 5, 11, 12, 7, 2, 14}},
                                       {{2, 12, 4, 1, 7, 10, 11, 6, 8, 5, 3, 15, 13, 0, 14, 9},
                                        {14, 11, 2, 12, 4, 7, 13, 1, 5, 0, 15, 10, 3, 9, 8, 6},
                                        {4, 2, 1, 11, 10, 13, 7, 8, 15, 9, 12, 5, 6, 3, 0, 14},
                                        {11, 8, 12, 7, 1, 14, 2, 13, 6, 15, 0, 9, 10, 4, 5, 3}},
                                       {{12, 1, 10, 15, 9, 2, 6, 8, 0, 13, 3, 4, 14, 7, 5, 11},
                                        {10, 15, 4, 2, 7, 12, 9, 5, 6, 1, 13, 14, 0, 11, 3, 8},
                                        {9, 14, 15, 5, 2, 8, 12, 3, 7, 0, 4, 10, 1, 13, 11, 6},
                                        {4, 3, 2, 12, 9, 5, 15, 10, 11, 14, 1, 7, 6, 0, 8, 13}},
                                       {{4, 11, 2, 14, 15, 0, 8, 13, 3, 12, 9, 7, 5, 10, 6, 1},
                                        {13, 0, 11, 7, 4, 9, 1, 10, 14, 3, 5, 12, 2, 15, 8, 6},
                                        {1, 4, 11, 13, 12, 3, 7, 14, 10, 15, 6, 8, 0, 5, 9, 2},
                                        {6, 11, 13, 8, 1, 4, 10, 7, 9, 5, 0, 15, 14, 2, 3, 12}},
                                       {{13, 2, 8, 4, 6, 15, 11, 1, 10, 9, 3, 14, 5, 0, 12, 7},
                                        {1, 15, 13, 8, 10, 3, 7, 4, 12, 5, 6, 11, 0, 14, 9, 2},
                                        {7, 11, 4, 1, 9, 12, 14, 2, 0, 6, 10, 13, 15, 3, 5, 8},
                                        {2, 1, 14, 7, 4, 10, 8, 13, 15, 12, 9, 0, 3, 5, 6, 11}}};

// Bit `pos` (1 = most significant) of a `width`-bit value.
constexpr std::uint64_t bitAt(std::uint64_t value, int pos, int width) {
    // For example bitAt(0x80, 1, 8) shifts right by 7 and gives 1, while bitAt(0x80, 2, 8) gives
    // 0.
    return (value >> (width - pos)) & 1u;
}

// Lookup tables derived once from the standard's tables:
//  - ip/fp: the 64-bit permutations split by input byte, so a permutation is 8 look-ups;
//  - sp: each S-box followed by P, indexed by the 6-bit group that enters the S-box.
struct Tables {
    // 32 KiB for ip and fp together (2 x 8 x 256 eight-byte entries) plus 2 KiB for sp.
    std::uint64_t ip[8][256];
    std::uint64_t fp[8][256];
    std::uint32_t sp[8][64];

    Tables() {
        buildPermutation(kIP, ip);
        buildPermutation(kFP, fp);
        for (int box = 0; box < 8; ++box) {
            for (int x = 0; x < 64; ++x) {
                // The outer bits of the 6-bit group choose the row and the middle four bits the
                // column: x = 33 (binary 100001) gives row 3, column 0.
                const int row = ((x >> 4) & 2) | (x & 1);
                const int col = (x >> 1) & 0xF;
                // Box 0 writes its nibble to bits 31..28 and box 7 to bits 3..0, the place each
                // S-box output has before P.
                const std::uint32_t beforeP = std::uint32_t(kS[box][row][col]) << (28 - 4 * box);
                std::uint32_t afterP = 0;
                // Output bit i + 1 copies bit kP[i] of the pre-P word, so sp holds the S-box
                // result already permuted.
                for (int i = 0; i < 32; ++i) afterP |= std::uint32_t(bitAt(beforeP, kP[i], 32)) << (31 - i);
                sp[box][x] = afterP;
            }
        }
    }

    static void buildPermutation(const std::uint8_t (&perm)[64], std::uint64_t (&table)[8][256]) {
        for (int byte = 0; byte < 8; ++byte) {
            for (int v = 0; v < 256; ++v) {
                // Each output bit copies exactly one input bit, so permuting the full word equals
                // ORing the permutations of its eight bytes taken alone; permute relies on this.
                const std::uint64_t input = std::uint64_t(v) << (56 - 8 * byte);
                std::uint64_t out = 0;
                for (int i = 0; i < 64; ++i) out |= bitAt(input, perm[i], 64) << (63 - i);
                table[byte][v] = out;
            }
        }
    }
};

// A function-local static: it is built on the first call, and C++ makes that first construction
// race-free when several threads call at once.
const Tables& tables() {
    static const Tables t;
    return t;
}

inline std::uint64_t permute(const std::uint64_t (&table)[8][256], std::uint64_t v) {
    return table[0][v >> 56] | table[1][(v >> 48) & 0xFF] | table[2][(v >> 40) & 0xFF] | table[3][(v >> 32) & 0xFF] |
           table[4][(v >> 24) & 0xFF] | table[5][(v >> 16) & 0xFF] | table[6][(v >> 8) & 0xFF] | table[7][v & 0xFF];
}

// The round function. E gives each S-box six consecutive bits of R (circularly): after
// rotating R right by 1, byte j holds the group of S-box 2j+1 in its top six bits; after
// rotating left by 3, that of S-box 2j+2. The round key is laid out the same way (k[0] for
// the odd boxes S1, S3, S5, S7, k[1] for the even ones), so a round is two rotations, two
// exclusive ors and eight look-ups that apply S and P at once.
inline std::uint32_t feistel(const Tables& t, std::uint32_t r, const std::uint32_t* k) {
    const std::uint32_t u = std::rotr(r, 1) ^ k[0];
    const std::uint32_t v = std::rotl(r, 3) ^ k[1];
    // Each shift takes the top six bits of one byte (bits 31..26, 23..18, 15..10, 7..2); for u
    // these are the E groups of S1, S3, S5, S7, and for v those of S2, S4, S6, S8.
    return t.sp[0][(u >> 26) & 63] ^ t.sp[2][(u >> 18) & 63] ^ t.sp[4][(u >> 10) & 63] ^ t.sp[6][(u >> 2) & 63] ^
           t.sp[1][(v >> 26) & 63] ^ t.sp[3][(v >> 18) & 63] ^ t.sp[5][(v >> 10) & 63] ^ t.sp[7][(v >> 2) & 63];
}

// Big-endian: the bytes 01 02 .. 08 give 0x0102030405060708.
inline std::uint64_t load64(const std::uint8_t* p) {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = (v << 8) | p[i];
    return v;
}

inline void store64(std::uint64_t v, std::uint8_t* p) {
    for (int i = 7; i >= 0; --i) {
        p[i] = std::uint8_t(v);
        v >>= 8;
    }
}

}  // namespace

// Delegates with a value-initialised key, so the round keys are built even for a default object.
DesBlock::DesBlock() : DesBlock(Key{}) {}

DesBlock::DesBlock(const Key& key) {
    tables();  // built once per process, before the first block
    setKey(key);
}

void DesBlock::setKey(const Key& key) {
    // kPC1 never names bits 8, 16, .. 64, so the low bit of every key byte drops out here.
    const std::uint64_t k = load64(key.data());
    std::uint32_t c = 0;
    std::uint32_t d = 0;
    // The first 28 entries of kPC1 fill C and the last 28 fill D, with the earliest entry ending
    // up as the most significant of the 28 bits.
    for (int i = 0; i < 28; ++i) {
        c = (c << 1) | std::uint32_t(bitAt(k, kPC1[i], 64));
        d = (d << 1) | std::uint32_t(bitAt(k, kPC1[28 + i], 64));
    }
    constexpr std::uint32_t mask28 = (1u << 28) - 1;
    for (int round = 0; round < 16; ++round) {
        for (int s = 0; s < kShifts[round]; ++s) {
            // Rotates the 28-bit half left by one: bit 27 wraps to bit 0, and the mask clears the
            // bit shifted past 28.
            c = ((c << 1) | (c >> 27)) & mask28;
            d = ((d << 1) | (d >> 27)) & mask28;
        }
        // C sits in the high 28 bits, so kPC2 positions 1..28 read C and 29..56 read D.
        const std::uint64_t cd = (std::uint64_t(c) << 28) | d;
        std::uint32_t odd = 0;
        std::uint32_t even = 0;
        for (int group = 0; group < 8; ++group) {
            std::uint32_t bits = 0;
            // Groups 0, 2, 4 and 6 (S1, S3, S5, S7) go to odd and the others to even, each into
            // the top six bits of a byte: group 0 at shift 26, group 2 at 18, group 7 at 2.
            for (int j = 0; j < 6; ++j) bits = (bits << 1) | std::uint32_t(bitAt(cd, kPC2[6 * group + j], 56));
            (group % 2 == 0 ? odd : even) |= bits << (26 - 8 * (group / 2));
        }
        subkeys_[round] = {odd, even};
    }
}

// Reverses the packing of setKey and joins the groups in the order S1..S8, giving the standard
// 48-bit round key.
std::uint64_t DesBlock::roundKey(int i) const {
    std::uint64_t v = 0;
    for (int group = 0; group < 8; ++group) {
        v = (v << 6) | ((subkeys_[i][group % 2] >> (26 - 8 * (group / 2))) & 63);
    }
    return v;
}

std::uint64_t DesBlock::encrypt(std::uint64_t block) const {
    const Tables& t = tables();
    const std::uint64_t ip = permute(t.ip, block);
    std::uint32_t l = std::uint32_t(ip >> 32);
    std::uint32_t r = std::uint32_t(ip);
    // Two rounds per pass: the first updates l from r, the second r from the new l, so the halves
    // never have to be swapped between rounds.
    for (int round = 0; round < 16; round += 2) {
        l ^= feistel(t, r, subkeys_[round].data());
        r ^= feistel(t, l, subkeys_[round + 1].data());
    }
    // The last round does not swap the halves.
    return permute(t.fp, (std::uint64_t(r) << 32) | l);
}

std::uint64_t DesBlock::decrypt(std::uint64_t block) const {
    const Tables& t = tables();
    const std::uint64_t ip = permute(t.ip, block);
    std::uint32_t l = std::uint32_t(ip >> 32);
    std::uint32_t r = std::uint32_t(ip);
    // The same two-round loop with the round keys taken from 15 down to 0, which undoes encrypt.
    for (int round = 15; round > 0; round -= 2) {
        l ^= feistel(t, r, subkeys_[round].data());
        r ^= feistel(t, l, subkeys_[round - 1].data());
    }
    return permute(t.fp, (std::uint64_t(r) << 32) | l);
}

// Works in place because the whole block is read into an integer before any output byte is
// written.
void DesBlock::encryptBlock(const std::uint8_t* in, std::uint8_t* out) const {
    store64(encrypt(load64(in)), out);
}

void DesBlock::decryptBlock(const std::uint8_t* in, std::uint8_t* out) const {
    store64(decrypt(load64(in)), out);
}

}  // namespace tavo
