#pragma once

// Small helpers shared by the cipher tests.

#include "shared/crypto/CryptoStatus.h"
#include "shared/crypto/cDES.h"
#include "shared/crypto/mdlConv.h"

#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace tavo::cryptotest {

inline Bytes hexBytes(std::string_view hex) {
    return *mdlConv::HexToBytes(hex);
}

inline std::string hexOf(const Bytes& bytes) {
    return mdlConv::BytesToHex(bytes);
}

inline Bytes asBytes(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

// A random source that yields the given numbers over and over.
inline cDES::RandomSource fixedRandom(std::vector<std::uint32_t> numbers) {
    auto state = std::make_shared<std::pair<std::vector<std::uint32_t>, std::size_t>>(std::move(numbers), 0);
    return [state]() {
        const std::uint32_t v = state->first[state->second % state->first.size()];
        ++state->second;
        return v;
    };
}

inline Bytes randomBytes(std::mt19937& rng, std::size_t n) {
    Bytes out(n);
    for (auto& b : out) b = std::uint8_t(rng());
    return out;
}

// The container before enciphering, built independently of cDES.
inline Bytes plainContainer(std::uint32_t r1, std::uint32_t r2, const Bytes& data) {
    Bytes c;
    for (std::uint32_t v : {r1, r2, std::uint32_t(data.size())}) {
        for (int i = 0; i < 4; ++i) c.push_back(std::uint8_t(v >> (8 * i)));
    }
    c.insert(c.end(), data.begin(), data.end());
    while (c.size() % 8 != 0) c.push_back(0);
    return c;
}

}  // namespace tavo::cryptotest
