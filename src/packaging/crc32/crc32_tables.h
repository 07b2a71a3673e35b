// The constant tables of the CRC-32, all made by the compiler. kByteTable is
// the standard table of the reflected polynomial 0xEDB88320 (entry i is the
// register obtained from i by eight shift-and-xor steps). ZeroTables<M>()
// extends it: table m gives the effect of a byte followed by m zero bytes,
// which lets several bytes, or several words, be looked up independently.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace crc32_tables {

inline constexpr std::uint32_t kPolynomial = 0xEDB88320u;

using ByteTable = std::array<std::uint32_t, 256>;

constexpr ByteTable MakeByteTable() {
  ByteTable table{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t reg = i;
    for (int bit = 0; bit < 8; ++bit) {
      reg = (reg & 1u) ? (reg >> 1) ^ kPolynomial : reg >> 1;
    }
    table[i] = reg;
  }
  return table;
}

inline constexpr ByteTable kByteTable = MakeByteTable();
static_assert(kByteTable[1] == 0x77073096u && kByteTable[255] == 0x2D02EF8Du,
              "the standard CRC-32 byte table");

/// Tables 0 to M-1: table m maps a byte to the register it leaves after m
/// further zero bytes (table 0 is kByteTable).
template <std::size_t M>
constexpr std::array<ByteTable, M> ZeroTables() {
  std::array<ByteTable, M> tables{};
  tables[0] = kByteTable;
  for (std::size_t m = 1; m < M; ++m) {
    for (std::size_t i = 0; i < 256; ++i) {
      std::uint32_t previous = tables[m - 1][i];
      tables[m][i] = (previous >> 8) ^ kByteTable[previous & 0xFFu];
    }
  }
  return tables;
}

}  // namespace crc32_tables
