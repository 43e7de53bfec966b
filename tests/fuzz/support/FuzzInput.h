#pragma once

// Takes typed pieces off the front of a fuzzer's bytes, so one input can choose an
// operation, a limit or a split point as well as carry the data. Running out is not an
// error: a take past the end gives zero or an empty piece.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tavo::fuzz {

class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    std::size_t remaining() const { return m_size - m_pos; }

    std::uint8_t takeByte() { return m_pos < m_size ? m_data[m_pos++] : 0; }

    // A number in [lo, hi] from one or two bytes.
    int takeInt(int lo, int hi) {
        if (hi <= lo) return lo;
        const unsigned span = unsigned(hi - lo) + 1;
        unsigned v = takeByte();
        if (span > 256) v = (v << 8) | takeByte();
        return lo + int(v % span);
    }

    bool takeBool() { return takeByte() & 1; }

    // The next n bytes (fewer at the end).
    std::string_view takeBytes(std::size_t n) {
        n = std::min(n, remaining());
        std::string_view s(reinterpret_cast<const char*>(m_data + m_pos), n);
        m_pos += n;
        return s;
    }

    // Everything up to the next 0 byte (which is skipped), or the rest when there is none.
    std::string_view takeUntilZero() {
        std::size_t end = m_pos;
        while (end < m_size && m_data[end] != 0) ++end;
        std::string_view s(reinterpret_cast<const char*>(m_data + m_pos), end - m_pos);
        m_pos = std::min(end + 1, m_size);
        return s;
    }

    std::string_view rest() { return takeBytes(remaining()); }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

}  // namespace tavo::fuzz
