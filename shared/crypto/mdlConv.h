#pragma once

// Small conversions between bytes, hexadecimal text and decimal text. Texts here are plain
// ASCII; turning a text into its byte form is AnsiCodec's job, not this module's.
//
// Positions are size_t: a position past the end is clamped instead of read, so no call reads
// or writes outside the bytes it is given.

#include "shared/crypto/CryptoStatus.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tavo::mdlConv {

// The value of a hexadecimal text (0-9, A-F, a-f) in decimal, without leading zeros. Read from
// the first digit on: any other character gives "0", as does an empty text; a value that
// reaches 2^96 before that gives an empty optional.
std::optional<std::string> HexToDec(std::string_view hex);

// The sum modulo 256 of the bytes from `start` to the last byte minus `leftOut` bytes;
// 0 when that range is empty.
std::uint8_t GetCheckSum(std::span<const std::uint8_t> bytes, std::size_t start = 0, std::size_t leftOut = 0);

// A 16-bit value in two's complement: high byte first, or low byte first when asked.
std::array<std::uint8_t, 2> IntToBytes(std::int16_t value, bool lowFirst = false);

// Two upper-case hex digits per byte from `start` to `end` (end 0 = the last byte), with
// `separator` between bytes. An empty array or an empty range gives an empty text.
std::string BytesToHex(std::span<const std::uint8_t> bytes, std::size_t start = 0, std::size_t end = 0,
                       std::string_view separator = {});
std::string BytesToHex(std::string_view bytes, std::size_t start = 0, std::size_t end = 0,
                       std::string_view separator = {});

// Hex text -> bytes. Without a separator, two digits per byte (an odd length reads the first
// digit alone as the first byte); with one, each piece between separators gives a byte (an
// empty piece 0). A piece worth more than 255 gives an empty optional.
std::optional<Bytes> HexToBytes(std::string_view hex, std::string_view separator = {});

}  // namespace tavo::mdlConv
