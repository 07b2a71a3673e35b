// The piece reader against plain reads of the same file: the same pieces in
// the same order whatever the split between its threads, and a fault at the
// nth read reported at the nth piece.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/testing.h"
#include "support/temp_dir.h"

namespace {

using platform::Access;
using platform::DosError;
using platform::FileHandle;
using platform::testing::InjectFault;
using platform::testing::Operation;

// FNV-1a: tells apart pieces that differ in any byte or its place.
std::uint64_t Fnv(const void* bytes, std::size_t size) {
  const auto* p = static_cast<const unsigned char*>(bytes);
  std::uint64_t hash = 14695981039346656037u;
  for (std::size_t i = 0; i < size; ++i) hash = (hash ^ p[i]) * 1099511628211u;
  return hash;
}

struct Step {
  DosError error;
  std::uint64_t digest;
  std::size_t done;
  bool operator==(const Step&) const = default;
};

// Reads on after errors until a short piece, or `most` calls.
constexpr int kMostCalls = 200;

std::vector<Step> PlainSteps(platform::Host& host, FileHandle file, std::size_t piece) {
  std::vector<Step> steps;
  std::string buffer(piece, '\0');
  for (int i = 0; i < kMostCalls; ++i) {
    std::size_t done = 0;
    DosError error = platform::ReadFile(host, file, buffer.data(), piece, &done);
    steps.push_back({error, error == 0 && done > 0 ? Fnv(buffer.data(), done) : 0, done});
    if (error == 0 && done < piece) break;
  }
  return steps;
}

std::vector<Step> PieceSteps(platform::Host& host, FileHandle file, std::size_t piece) {
  std::vector<Step> steps;
  platform::PieceReader reader(host, file, piece, &Fnv);
  for (int i = 0; i < kMostCalls; ++i) {
    Step step{};
    step.error = reader.Next(&step.digest, &step.done);
    steps.push_back(step);
    if (step.error == 0 && step.done < piece) break;
  }
  return steps;
}

class PieceReaderTest : public PlatformTest {
 protected:
  // The steps of `read` over the file from byte `skip` on.
  template <typename Read>
  std::vector<Step> StepsOf(Read read, std::size_t skip, std::size_t piece) {
    FileHandle file;
    EXPECT_EQ(platform::OpenFile(host, dir / "DATA.BIN", Access::kRead, &file), platform::kNoError);
    platform::SeekFile(host, file, std::int64_t(skip), platform::SeekFrom::kStart);
    std::vector<Step> steps = read(host, file, piece);
    platform::CloseFile(host, &file);
    return steps;
  }

  void WriteRandom(std::size_t size) {
    std::mt19937 random{static_cast<unsigned>(size)};
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random() & 0xFFu);
    WriteBytes(dir / "DATA.BIN", bytes);
  }
};

// Sizes around whole pieces, few and many (more than the second thread
// may run ahead), read from the start and from part-way in.
TEST_F(PieceReaderTest, GivesThePiecesOfPlainReads) {
  constexpr std::size_t kPiece = 100;
  for (std::size_t size : {0, 1, 99, 100, 101, 200, 301, 1000, 4999, 5000, 5050}) {
    WriteRandom(size);
    for (std::size_t skip : {0, 1, 100, 150}) {
      SCOPED_TRACE("size " + std::to_string(size) + " skip " + std::to_string(skip));
      std::vector<Step> plain = StepsOf(PlainSteps, skip, kPiece);
      EXPECT_EQ(StepsOf(PieceSteps, skip, kPiece), plain);
    }
  }
}

// An injected read fault comes at the same call as with plain reads and
// takes no piece: the next call gives the piece the failed one would have.
TEST_F(PieceReaderTest, AFaultAtTheNthReadComesAtTheNthPiece) {
  constexpr std::size_t kPiece = 64;
  WriteRandom(20 * kPiece + 7);
  for (int nth : {1, 2, 3, 10, 20, 21}) {  // 21: the short last piece
    for (bool persistent : {false, true}) {
      SCOPED_TRACE("nth " + std::to_string(nth) + (persistent ? " persistent" : ""));
      InjectFault(host, Operation::kRead, nth, platform::kReadFault, persistent);
      std::vector<Step> plain = StepsOf(PlainSteps, 0, kPiece);
      platform::testing::ResetAll(host);
      InjectFault(host, Operation::kRead, nth, platform::kReadFault, persistent);
      std::vector<Step> pieces = StepsOf(PieceSteps, 0, kPiece);
      platform::testing::ResetAll(host);
      ASSERT_GE(plain.size(), std::size_t(nth));
      EXPECT_EQ(plain[std::size_t(nth) - 1].error, platform::kReadFault);
      EXPECT_EQ(pieces, plain);
    }
  }
}

TEST_F(PieceReaderTest, HandleErrorsAndThePositionLeftAlone) {
  WriteRandom(1000);
  FileHandle file;
  ASSERT_EQ(platform::OpenFile(host, dir / "DATA.BIN", Access::kWrite, &file), platform::kNoError);
  std::uint64_t digest = 1;
  std::size_t done = 1;
  {
    platform::PieceReader reader(host, file, 100, &Fnv);
    EXPECT_EQ(reader.Next(&digest, &done), platform::kAccessDenied);
    EXPECT_EQ(done, 0u);
    EXPECT_EQ(digest, 0u);
  }
  FileHandle closed = file;
  platform::CloseFile(host, &file);
  {
    platform::PieceReader reader(host, closed, 100, &Fnv);
    EXPECT_EQ(reader.Next(&digest, &done), platform::kInvalidHandle);
  }

  ASSERT_EQ(platform::OpenFile(host, dir / "DATA.BIN", Access::kRead, &file), platform::kNoError);
  ASSERT_EQ(platform::SeekFile(host, file, 250, platform::SeekFrom::kStart), platform::kNoError);
  {
    platform::PieceReader reader(host, file, 100, &Fnv);
    ASSERT_EQ(reader.Next(&digest, &done), platform::kNoError);
    EXPECT_EQ(done, 100u);
  }  // ends with pieces still read ahead
  std::int64_t position = -1;
  platform::SeekFile(host, file, 0, platform::SeekFrom::kCurrent, &position);
  EXPECT_EQ(position, 250);
  platform::CloseFile(host, &file);
}

}  // namespace
