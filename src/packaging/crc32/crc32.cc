// Table-driven CRC-32, one look-up per byte, in the braided form: the data
// is taken as 8-byte words dealt out in turn to five braids, each with a
// register of its own. A braid's table for the byte at position k of a word
// gives that byte's effect followed by the rest of the word and the four
// words of the other braids, as if those were zeros; the braids' look-ups
// are independent of each other and overlap. The last five words fold the
// braids into one register through the byte table, and what is left of the
// block goes one byte a step.
#include "packaging/crc32/crc32.h"

#include <array>
#include <cstddef>
#include <memory>
#include <utility>

#include "packaging/crc32/crc32_tables.h"
#include "platform/platform.h"

namespace {

using crc32_tables::ByteTable;
using crc32_tables::kByteTable;

constexpr std::size_t kBlockSize = 15360;
constexpr std::size_t kWord = 8;
constexpr std::size_t kBraids = 5;
constexpr std::size_t kGroup = kBraids * kWord;

constexpr std::array<ByteTable, kWord> MakeBraidTables() {
  constexpr auto zero_tables = crc32_tables::ZeroTables<kGroup>();
  std::array<ByteTable, kWord> tables{};
  for (std::size_t k = 0; k < kWord; ++k) tables[k] = zero_tables[kGroup - 1 - k];
  return tables;
}

constexpr std::array<ByteTable, kWord> kBraidTables = MakeBraidTables();

// The checksum has always been taken in blocks of 15360 bytes; on the host
// several go in one read (a system call per block would cost more than the
// checksum itself).
constexpr std::size_t kBlocksPerRead = 16;
constexpr std::size_t kReadSize = kBlocksPerRead * kBlockSize;

// A file that fills its first reads is read on in pieces of this many
// blocks, on two threads at once, each piece checksummed where it was read.
// Starting a second thread costs about as much as reading a few MiB (it
// must be scheduled and warmed up on a processor of its own), so only
// what is still there after about 16 MiB is read that way.
constexpr std::size_t kBlocksPerPiece = 16;
constexpr int kReadsOnOneThread = 69;

// The first byte of the stream is the lowest of the word, on any host;
// compilers make one load of it on a little-endian one.
inline std::uint64_t Load64(const unsigned char* p) {
  return std::uint64_t(p[0]) | std::uint64_t(p[1]) << 8 | std::uint64_t(p[2]) << 16 |
         std::uint64_t(p[3]) << 24 | std::uint64_t(p[4]) << 32 | std::uint64_t(p[5]) << 40 |
         std::uint64_t(p[6]) << 48 | std::uint64_t(p[7]) << 56;
}

inline std::uint32_t BraidWord(std::uint64_t w) {
  const auto& t = kBraidTables;
  return t[0][w & 0xFFu] ^ t[1][(w >> 8) & 0xFFu] ^ t[2][(w >> 16) & 0xFFu] ^
         t[3][(w >> 24) & 0xFFu] ^ t[4][(w >> 32) & 0xFFu] ^ t[5][(w >> 40) & 0xFFu] ^
         t[6][(w >> 48) & 0xFFu] ^ t[7][w >> 56];
}

// One word for each braid, written out so that the compiler keeps every
// register in a machine register.
template <std::size_t... k>
inline void BraidGroup(std::uint32_t (&crc)[kBraids], const unsigned char* p,
                       std::index_sequence<k...>) {
  ((crc[k] = BraidWord(crc[k] ^ Load64(p + kWord * k))), ...);
}

// The register after the eight bytes of `w`, started at 0.
inline std::uint32_t WordThroughByteTable(std::uint64_t w) {
  std::uint32_t reg = 0;
  for (std::size_t i = 0; i < kWord; ++i, w >>= 8) {
    reg = (reg >> 8) ^ kByteTable[(reg ^ w) & 0xFFu];
  }
  return reg;
}

}  // namespace

std::uint32_t UpdateCrc32(std::uint32_t crc, const void* buffer,
                          std::uint16_t count) {
  const auto* p = static_cast<const unsigned char*>(buffer);
  std::size_t left = count;
  if (left >= 2 * kGroup) {
    std::uint32_t braid[kBraids] = {crc};
    for (; left >= 2 * kGroup; left -= kGroup, p += kGroup) {
      BraidGroup(braid, p, std::make_index_sequence<kBraids>());
    }
    crc = 0;
    for (std::size_t k = 0; k < kBraids; ++k, p += kWord) {
      crc = WordThroughByteTable(crc ^ braid[k] ^ Load64(p));
    }
    left -= kGroup;
  }
  for (; left > 0; --left, ++p) crc = (crc >> 8) ^ kByteTable[(crc ^ *p) & 0xFFu];
  return crc;
}

ShortString<8> HexText8(std::uint32_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  char digits[8];
  for (int i = 7; i >= 0; --i, value >>= 4) digits[i] = kDigits[value & 0xFu];
  return std::string_view(digits, sizeof digits);
}

namespace {

// The register update is linear: the register after `crc` and then `count`
// bytes is the register after `count` zero bytes from `crc`, XOR the
// register after the bytes from 0. The zero bytes' effect is a 32 x 32 bit
// matrix over GF(2), kept as the images of the 32 single bits.
using ZerosMatrix = std::array<std::uint32_t, 32>;

std::uint32_t Apply(const ZerosMatrix& matrix, std::uint32_t crc) {
  std::uint32_t out = 0;
  for (std::size_t bit = 0; crc != 0; ++bit, crc >>= 1) {
    if ((crc & 1u) != 0) out ^= matrix[bit];
  }
  return out;
}

// `second` after `first`.
ZerosMatrix Compose(const ZerosMatrix& second, const ZerosMatrix& first) {
  ZerosMatrix out;
  for (std::size_t bit = 0; bit < 32; ++bit) out[bit] = Apply(second, first[bit]);
  return out;
}

// The effect of `count` zero bytes, by squaring the effect of one.
ZerosMatrix ZerosEffect(std::size_t count) {
  ZerosMatrix power;
  ZerosMatrix result;
  static constexpr unsigned char kZero = 0;
  for (std::size_t bit = 0; bit < 32; ++bit) {
    power[bit] = UpdateCrc32(std::uint32_t(1) << bit, &kZero, 1);
    result[bit] = std::uint32_t(1) << bit;
  }
  for (; count > 0; count >>= 1) {
    if ((count & 1u) != 0) result = Compose(power, result);
    power = Compose(power, power);
  }
  return result;
}

std::uint64_t PieceCrc(const void* bytes, std::size_t size) {
  return UpdateCrc32Fast(0, bytes, size);
}

// Feeds the file to `*crc`; the failure of a read that fails. The first read is one
// block, so that a file of up to one block is read as it always was. A
// read that fills whole blocks is followed by another, as a full block
// always was; anything less is the end of the file.
platform::Failure FeedFile(platform::Host& host, platform::FileHandle file, std::uint32_t* crc) {
  // The file's own: one allocation costs nothing beside the reads, and a
  // checksum never shares its buffer with another.
  auto read_buffer = std::make_unique_for_overwrite<unsigned char[]>(kReadSize);
  std::size_t got = 0;
  std::size_t want = kBlockSize;
  for (int read = 0; read < kReadsOnOneThread; ++read, want = kReadSize) {
    if (platform::Failure failure = platform::ReadFile(host, file, read_buffer.get(), want, &got);
        failure.failed()) {
      return failure;
    }
    *crc = UpdateCrc32Fast(*crc, read_buffer.get(), got);
    if (got == 0 || got % kBlockSize != 0) return {};
  }
  // A large file: the second thread costs less than the overlap gains.
  constexpr std::size_t kPiece = kBlocksPerPiece * kBlockSize;
  static const ZerosMatrix kWholePiece = ZerosEffect(kPiece);
  platform::PieceReader pieces(host, file, kPiece, &PieceCrc);
  std::uint64_t piece_crc = 0;
  do {
    if (platform::Failure failure = pieces.Next(&piece_crc, &got); failure.failed()) return failure;
    if (got == 0) break;
    const ZerosMatrix& zeros = got == kPiece ? kWholePiece : ZerosEffect(got);
    *crc = Apply(zeros, *crc) ^ static_cast<std::uint32_t>(piece_crc);
  } while (got % kBlockSize == 0);
  return {};
}

}  // namespace

ShortString<8> FileCrc32(platform::Host& host, std::string_view path,
                         platform::Failure* failure) {
  platform::FileHandle file;
  if (platform::Failure opened = platform::OpenFile(host, path, platform::Access::kRead, &file,
                                                    platform::Sharing::kDenyNone);
      opened.failed()) {
    if (failure != nullptr) *failure = std::move(opened);
    return {};
  }
  std::uint32_t crc = 0xFFFFFFFFu;
  platform::Failure fed = FeedFile(host, file, &crc);
  platform::CloseFile(host, &file);
  if (fed.failed()) {
    if (failure != nullptr) *failure = std::move(fed);
    return {};
  }
  return HexText8(~crc);
}
