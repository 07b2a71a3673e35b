// The CRC-32 that TIC files announce for an archive: the standard CRC-32 of
// ISO 3309 / ITU-T V.42 (IEEE 802.3, zip, PNG) -- reflected polynomial
// 0xEDB88320, register preset to 0xFFFFFFFF, result inverted -- written as
// 8 upper-case hexadecimal digits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/short_string.h"
#include "platform/platform.h"

/// The register after feeding it `count` bytes of `buffer` (0 bytes leave it
/// unchanged). No presetting and no final inversion: the caller does both.
std::uint32_t UpdateCrc32(std::uint32_t crc, const void* buffer,
                          std::uint16_t count);

/// The same update over any length through the table; the portable path.
std::uint32_t UpdateCrc32Table(std::uint32_t crc, const void* buffer,
                               std::size_t count);

/// The same update over any length, through ISA-L where the build found it
/// and through UpdateCrc32Table otherwise. FileCrc32 uses it.
std::uint32_t UpdateCrc32Fast(std::uint32_t crc, const void* buffer,
                              std::size_t count);

/// True when UpdateCrc32Fast goes through ISA-L.
bool Crc32HasFastPath();

/// `value` as exactly 8 upper-case hexadecimal digits, leading zeros kept.
ShortString<8> HexText8(std::uint32_t value);

/// The 8 digits of the CRC-32 of the whole file at `path`, or the empty text
/// when the file cannot be opened or a read fails part-way (a checksum of
/// part of a file is never given). The file is opened for reading only, so
/// a read-only file gives its checksum. Each call reads through a buffer of
/// its own. The file is read in blocks of 15360 bytes, as it always was,
/// the first read exactly one block and later ones several blocks at once;
/// a read that gives less than a whole number of blocks ends it. Past the
/// first 16 MiB or so the rest goes in pieces on two threads, with the same
/// reads counted and the same result. `*failure`, when given, is the
/// failure of the open or the read that kept it from being taken.
ShortString<8> FileCrc32(platform::Host& host, std::string_view path,
                         platform::Failure* failure = nullptr);
