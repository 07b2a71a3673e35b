// The CRC-32 against zlib's, block by block and file by file: the check
// values, the block boundary of the reads, and files that cannot be read.
#include "packaging/crc32/crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <random>
#include <string>

#include "platform/testing.h"
#include "support/temp_dir.h"

namespace {

using platform::testing::InjectFault;
using platform::testing::Operation;

constexpr std::size_t kBlock = 15360;

std::string RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xFFu);
  return bytes;
}

std::string ZlibHex(std::string_view bytes) {
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()),
              static_cast<uInt>(bytes.size()));
  char text[9];
  std::snprintf(text, sizeof text, "%08lX", crc);
  return text;
}

std::string OurHex(std::string_view bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  crc = UpdateCrc32(crc, bytes.data(), static_cast<std::uint16_t>(bytes.size()));
  return std::string(HexText8(~crc).view());
}

TEST(UpdateCrc32Test, MatchesZlibForEveryLengthAndAlignment) {
  std::string data = RandomBytes(300, 1);
  for (std::size_t offset = 0; offset < 16; ++offset) {
    for (std::size_t length = 0; length + offset <= data.size(); ++length) {
      std::string_view piece = std::string_view(data).substr(offset, length);
      ASSERT_EQ(OurHex(piece), ZlibHex(piece))
          << "offset " << offset << " length " << length;
    }
  }
}

// Every length up to 300 covers the change from bytes to braided words (at
// 80 bytes) and every remainder; these are the long blocks files give.
TEST(UpdateCrc32Test, LongBlocksMatchZlib) {
  std::string data = RandomBytes(65535 + 3, 10);
  for (std::size_t length : {4096u, 15359u, 15360u, 15361u, 65535u}) {
    for (std::size_t offset = 0; offset < 4 && offset + length <= data.size(); ++offset) {
      std::string_view piece = std::string_view(data).substr(offset, length);
      ASSERT_EQ(OurHex(piece), ZlibHex(piece)) << "offset " << offset << " length " << length;
    }
  }
}

TEST(UpdateCrc32Test, BlocksChainAndZeroCountLeavesRegister) {
  std::string data = RandomBytes(1000, 2);
  std::uint32_t crc = 0xFFFFFFFFu;
  EXPECT_EQ(UpdateCrc32(crc, data.data(), 0), crc);
  crc = UpdateCrc32(crc, data.data(), 7);
  crc = UpdateCrc32(crc, data.data() + 7, 500);
  crc = UpdateCrc32(crc, data.data() + 507, 493);
  EXPECT_EQ(HexText8(~crc).view(), ZlibHex(data));
  EXPECT_EQ(OurHex("123456789"), "CBF43926");
}

// The fast path (ISA-L where the build found it) against the table path,
// which is the reference: every length up to 4 KiB at every alignment of a
// 64-byte line, then lengths and chained pieces across the 15360-byte block.
TEST(UpdateCrc32FastTest, MatchesTheTablePathForEveryLengthAndAlignment) {
  std::string data = RandomBytes(4096 + 64, 11);
  for (std::size_t offset = 0; offset < 64; ++offset) {
    std::uint32_t preset = 0xFFFFFFFFu ^ static_cast<std::uint32_t>(offset * 2654435761u);
    for (std::size_t length = 0; length <= 4096; ++length) {
      const char* p = data.data() + offset;
      ASSERT_EQ(UpdateCrc32Fast(preset, p, length), UpdateCrc32Table(preset, p, length))
          << "offset " << offset << " length " << length;
    }
  }
}

TEST(UpdateCrc32FastTest, MatchesAcrossTheBlockBoundary) {
  std::string data = RandomBytes(3 * kBlock + 200, 12);
  for (std::size_t offset = 0; offset < 8; ++offset) {
    for (std::size_t length = kBlock - 70; length <= kBlock + 70; ++length) {
      const char* p = data.data() + offset;
      ASSERT_EQ(UpdateCrc32Fast(0xFFFFFFFFu, p, length),
                UpdateCrc32Table(0xFFFFFFFFu, p, length))
          << "offset " << offset << " length " << length;
    }
  }
  // Pieces that end on either side of a block end chain to the whole.
  for (std::size_t cut : {kBlock - 1, kBlock, kBlock + 1, 2 * kBlock + 3}) {
    std::uint32_t crc = UpdateCrc32Fast(0xFFFFFFFFu, data.data(), cut);
    crc = UpdateCrc32Fast(crc, data.data() + cut, data.size() - cut);
    EXPECT_EQ(HexText8(~crc).view(), ZlibHex(data)) << "cut " << cut;
  }
  EXPECT_EQ(UpdateCrc32Table(0xFFFFFFFFu, data.data(), data.size()),
            UpdateCrc32Fast(0xFFFFFFFFu, data.data(), data.size()));
  std::string big = RandomBytes(200000, 13);
  EXPECT_EQ(HexText8(~UpdateCrc32Table(0xFFFFFFFFu, big.data(), big.size())).view(),
            ZlibHex(big))
      << "the table path over more than one 16-bit count";
}

TEST(HexText8Test, EightUpperCaseDigits) {
  EXPECT_EQ(HexText8(0).view(), "00000000");
  EXPECT_EQ(HexText8(0xCBF43926u).view(), "CBF43926");
  EXPECT_EQ(HexText8(0x0000ABCDu).view(), "0000ABCD");
  EXPECT_EQ(HexText8(0x80000001u).view(), "80000001");
  EXPECT_EQ(HexText8(0xFFFFFFFFu).view(), "FFFFFFFF");
}

class FileCrc32Test : public PlatformTest {};

TEST_F(FileCrc32Test, ChecksOfWholeFiles) {
  struct Row {
    const char* label;
    std::string bytes;
  };
  const Row rows[] = {
      {"empty", ""},
      {"abc", "abc"},
      {"check", "123456789"},
      {"one block less one", RandomBytes(kBlock - 1, 3)},
      {"one block", RandomBytes(kBlock, 4)},
      {"one block and one", RandomBytes(kBlock + 1, 5)},
      {"several blocks", RandomBytes(5 * kBlock + 77, 6)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    WriteBytes(dir / "FILE.BIN", row.bytes);
    EXPECT_EQ(FileCrc32(host, dir / "FILE.BIN").view(), ZlibHex(row.bytes));
  }
  WriteBytes(dir / "ABC", "abc");
  EXPECT_EQ(FileCrc32(host, dir / "ABC").view(), "352441C2");
  WriteBytes(dir / "EMPTY", "");
  EXPECT_EQ(FileCrc32(host, dir / "EMPTY").view(), "00000000");
}

// Sizes around whole numbers of blocks, up to and past what one read of
// several blocks takes.
TEST_F(FileCrc32Test, FilesAroundWholeBlocks) {
  std::string data = RandomBytes(40 * kBlock + 1, 14);
  for (std::size_t blocks : {1u, 2u, 16u, 17u, 33u, 40u}) {
    for (std::size_t size : {blocks * kBlock - 1, blocks * kBlock, blocks * kBlock + 1}) {
      std::string_view bytes = std::string_view(data).substr(0, size);
      WriteBytes(dir / "FILE.BIN", std::string(bytes));
      ASSERT_EQ(FileCrc32(host, dir / "FILE.BIN").view(), ZlibHex(bytes)) << "size " << size;
    }
  }
}

// A length that is a multiple of the block ends with a read of 0 bytes; a
// shorter last block ends the reading at once.
TEST_F(FileCrc32Test, ReadsUntilTheFirstShortBlock) {
  std::string full = RandomBytes(kBlock, 7);
  WriteBytes(dir / "FULL", full);
  InjectFault(host, Operation::kRead, 3, platform::kReadFault);
  EXPECT_EQ(FileCrc32(host, dir / "FULL").view(), ZlibHex(full));
  platform::testing::ResetAll(host);
  InjectFault(host, Operation::kRead, 2, platform::kReadFault);
  EXPECT_EQ(FileCrc32(host, dir / "FULL").view(), "") << "the read of 0 bytes is made";

  std::string shorter = RandomBytes(kBlock - 1, 8);
  WriteBytes(dir / "SHORT", shorter);
  platform::testing::ResetAll(host);
  InjectFault(host, Operation::kRead, 2, platform::kReadFault);
  EXPECT_EQ(FileCrc32(host, dir / "SHORT").view(), ZlibHex(shorter));
}

TEST_F(FileCrc32Test, ReadErrorPartWayGivesNoChecksum) {
  WriteBytes(dir / "BIG", RandomBytes(3 * kBlock + 5, 9));
  InjectFault(host, Operation::kRead, 2, platform::kReadFault);
  EXPECT_EQ(FileCrc32(host, dir / "BIG").view(), "");
  // The file was closed: the next call reads it whole.
  EXPECT_EQ(FileCrc32(host, dir / "BIG").view(), ZlibHex(ReadBytes(dir / "BIG")));
}

// Past its first 69 reads (one block, then 68 of 16 blocks) a file is
// checksummed in pieces of 16 blocks on two threads and the pieces'
// checksums combined: sizes around whole pieces, and more pieces than the
// second thread may run ahead.
TEST_F(FileCrc32Test, LargeFilesAcrossPieces) {
  constexpr std::size_t kPiece = 16 * kBlock;
  constexpr std::size_t kFirstReads = kBlock + 68 * kPiece;
  std::string data = RandomBytes(kFirstReads + 12 * kPiece + kBlock, 15);
  for (std::size_t pieces : {0u, 1u, 12u}) {
    std::size_t whole = kFirstReads + pieces * kPiece;
    for (std::size_t size : {whole - 1, whole, whole + kBlock + 1}) {
      std::string_view bytes = std::string_view(data).substr(0, size);
      WriteBytes(dir / "FILE.BIN", std::string(bytes));
      ASSERT_EQ(FileCrc32(host, dir / "FILE.BIN").view(), ZlibHex(bytes)) << "size " << size;
    }
  }
  // A read error among the pieces gives no checksum, as a read error does
  // anywhere; the last read (of 0 bytes) counts too.
  std::size_t size = kFirstReads + 4 * kPiece;
  WriteBytes(dir / "FILE.BIN", data.substr(0, size));
  for (int nth : {69, 70, 71, 73, 74}) {
    InjectFault(host, Operation::kRead, nth, platform::kReadFault);
    EXPECT_EQ(FileCrc32(host, dir / "FILE.BIN").view(), "") << "fault at read " << nth;
    platform::testing::ResetAll(host);
  }
  EXPECT_EQ(FileCrc32(host, dir / "FILE.BIN").view(),
            ZlibHex(std::string_view(data).substr(0, size)));
}

TEST_F(FileCrc32Test, FilesThatCannotBeOpenedGiveEmptyText) {
  MakeDir(dir / "SUB");
  WriteBytes(dir / "PLAIN", "x");
  EXPECT_EQ(FileCrc32(host, dir / "MISSING").view(), "");
  EXPECT_EQ(FileCrc32(host, dir / "NODIR/FILE").view(), "");
  EXPECT_EQ(FileCrc32(host, dir / "PLAIN/FILE").view(), "") << "parent is a file";
  EXPECT_EQ(FileCrc32(host, dir / "SUB").view(), "") << "a directory";
  InjectFault(host, Operation::kOpen, 1, platform::kAccessDenied);
  EXPECT_EQ(FileCrc32(host, dir / "PLAIN").view(), "");
}

TEST_F(FileCrc32Test, ReadOnlyFileGivesItsChecksum) {
  WriteBytes(dir / "LOCKED", "abc");
  ASSERT_EQ(platform::SetReadOnly(host, dir / "LOCKED", true), platform::kNoError);
  EXPECT_EQ(FileCrc32(host, dir / "LOCKED").view(), "352441C2");
}

TEST_F(FileCrc32Test, NameIsFoundCaseBlind) {
  WriteBytes(dir / "Mixed.Txt", "123456789");
  EXPECT_EQ(FileCrc32(host, dir / "MIXED.TXT").view(), "CBF43926");
}

}  // namespace
