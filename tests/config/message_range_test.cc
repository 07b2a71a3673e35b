// The message range: the numbers present in FAQPATH and LASTCHECK.
#include "config/message_range.h"

#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/testing.h"
#include "support/temp_dir.h"
#include "support/test_run.h"

namespace {

namespace fs = std::filesystem;

using MessageRangeTest = PlatformTest;

TEST_F(MessageRangeTest, NamesWithoutExtensionGiveTheLowestAndHighest) {
  for (const char* name : {"100", "101", "0102", "README", "103.TXT"}) {
    WriteBytes(dir / name, "");
  }
  MakeDir(dir / "500");  // a directory is no message
  MessageRange range = ScanMessageNumbers(host, dir.path());
  EXPECT_EQ(range.First, 0);  // README counts as 0
  EXPECT_EQ(range.Last, 102);
}

TEST_F(MessageRangeTest, ReadOnlyFilesCount) {
  WriteBytes(dir / "7", "");
  WriteBytes(dir / "9", "");
  ASSERT_EQ(platform::SetReadOnly(host, dir / "9", true), platform::kNoError);
  MessageRange range = ScanMessageNumbers(host, dir.path());
  EXPECT_EQ(range.First, 7);
  EXPECT_EQ(range.Last, 9);
}

TEST_F(MessageRangeTest, EmptyOrMissingDirectoryGivesTheEmptyRange) {
  for (std::string path : {dir.path(), dir.path() + "missing/"}) {
    SCOPED_TRACE(path);
    MessageRange range = ScanMessageNumbers(host, path);
    EXPECT_EQ(range.First, 2147483647);
    EXPECT_EQ(range.Last, 0);
  }
}

TEST_F(MessageRangeTest, NegativeAndLargeNumbers) {
  for (const char* name : {"-3", "2147483647", "2147483648", "40000"}) {
    WriteBytes(dir / name, "");
  }
  MessageRange range = ScanMessageNumbers(host, dir.path());
  EXPECT_EQ(range.First, -3);  // 2147483648 is no number: it counts as 0
  EXPECT_EQ(range.Last, 2147483647);
}

// The listed numbers are those of the names the message loop would open:
// "0102" counts for the range but is opened as "102", which is not there.
TEST_F(MessageRangeTest, ListsTheNumbersTheLoopWouldOpen) {
  for (const char* name : {"900000", "100", "-3", "0102", "README", "103.TXT", "7"}) {
    WriteBytes(dir / name, "");
  }
  MakeDir(dir / "500");
  ListedNumbers scan;
  scan.Numbers = {1, 2};
  MessageRange range = ScanMessageNumbers(host, dir.path(), &scan);
  EXPECT_EQ(range.First, -3);
  EXPECT_EQ(range.Last, 900000);
  EXPECT_TRUE(scan.Complete);
  const std::vector<MessageNumber>& listed = scan.Numbers;
  EXPECT_EQ(listed, (std::vector<MessageNumber>{-3, 7, 100, 900000}));
  EXPECT_EQ(ListedInRange(listed, 7, 100), (std::vector<MessageNumber>{7, 100}));
  EXPECT_EQ(ListedInRange(listed, 8, 99), (std::vector<MessageNumber>{}));
  EXPECT_EQ(ListedInRange(listed, -2147483647 - 1, 2147483647), listed);
}

// A large dense spool keeps no list; a large sparse one keeps it whole.
TEST_F(MessageRangeTest, ADenseListingIsDropped) {
  for (int n = 1; n <= 17000; ++n) WriteBytes(dir / std::to_string(n), "");
  ListedNumbers dense;
  MessageRange range = ScanMessageNumbers(host, dir.path(), &dense);
  EXPECT_EQ(range.Last, 17000);
  EXPECT_FALSE(dense.Complete);
  EXPECT_TRUE(dense.Numbers.empty());
  MakeDir(dir / "sparse");
  for (int n = 1; n <= 17000; ++n) {
    fs::rename(dir / std::to_string(n), dir / ("sparse/" + std::to_string(n * 1000)));
  }
  ListedNumbers sparse;
  range = ScanMessageNumbers(host, dir / "sparse/", &sparse);
  EXPECT_EQ(range.Last, 17000000);
  EXPECT_TRUE(sparse.Complete);
  ASSERT_EQ(sparse.Numbers.size(), 17000u);
  EXPECT_EQ(sparse.Numbers[16999], 17000000);
}

TEST(IsSparseRangeTest, OnlyWhenMostOfTheRangeIsMissing) {
  EXPECT_FALSE(IsSparseRange(1, 20000, 18000));
  EXPECT_FALSE(IsSparseRange(1, 400, 100));
  EXPECT_TRUE(IsSparseRange(1, 401, 100));
  EXPECT_TRUE(IsSparseRange(1, 10000000, 20000));
  EXPECT_TRUE(IsSparseRange(-2147483647 - 1, 2147483647, 3)) << "no overflow";
  EXPECT_FALSE(IsSparseRange(2147483647, 0, 0)) << "the empty range";
}

TEST(RangeAfterLastCheckTest, StartsAfterTheLastCheckUnlessRescanning) {
  struct {
    MessageNumber first, last, last_check;
    bool rescan;
    MessageNumber want_first;
  } cases[] = {
      {100, 120, 110, false, 111},
      {100, 120, 100, false, 101},  // LASTCHECK equal to the lowest
      {100, 120, 99, false, 100},   // every number present is new
      {100, 120, 130, false, 131},  // nothing new: an empty range
      {100, 120, 110, true, 100},
      {2147483647, 0, 5, false, 2147483647},  // empty directory
      {0, 0, 0, false, 1},
      {5, 2147483647, 2147483647, false, 2147483647},  // never wraps round
      {-10, 5, -3, false, -2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + ".." + std::to_string(c.last) +
                 " after " + std::to_string(c.last_check));
    MessageRange range =
        RangeAfterLastCheck({c.first, c.last}, c.last_check, c.rescan);
    EXPECT_EQ(range.First, c.want_first);
    EXPECT_EQ(range.Last, c.last);
  }
}

// The range a run walks: after LASTCHECK, and as the listed numbers alone
// when most of it is missing.
TEST_F(MessageRangeTest, TheRunsRangeComesFromTheListingAndLastCheck) {
  for (const char* name : {"5", "1000000", "2000000", "0300"}) WriteBytes(dir / name, "");
  struct {
    MessageNumber last_check;
    bool low_space;
    MessageNumber first, last;
    std::vector<MessageNumber> listed;  // empty: not sparse
  } cases[] = {
      {999999, false, 1000000, 2000000, {1000000, 2000000}},
      {2000000, false, 2000001, 2000000, {}},
      {2000000, true, 5, 2000000, {5, 1000000, 2000000}},  // "0300" counts, is not listed
      // The newest articles gone: LASTCHECK stays, nothing is read again.
      {4000000, false, 4000001, 4000000, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.last_check);
    TestRun test(host);
    test.settings.FaqPath = dir.path();
    test.settings.LastCheck = c.last_check;
    test.settings.LowSpace = c.low_space;
    FindMessageRange(host, test.settings, test.run, test.log);
    EXPECT_EQ(test.run.FirstMessage, c.first);
    EXPECT_EQ(test.run.LastMessage, c.last);
    EXPECT_EQ(test.run.SparseRange, !c.listed.empty());
    EXPECT_EQ(test.run.ListedMessages, c.listed);
    EXPECT_EQ(test.run.Rescan, c.first < c.last_check);
    EXPECT_FALSE(test.run.Incomplete);
  }
}

// Nothing is read from a spool that cannot be listed, and LASTCHECK is
// kept as it was rather than lowered to what a part listing saw.
TEST_F(MessageRangeTest, ASpoolThatCannotBeListedGivesNoRangeAndKeepsLastCheck) {
  for (const char* name : {"5", "6"}) WriteBytes(dir / name, "");
  std::string errors;
  platform::testing::CaptureErrors(host, &errors);
  for (int failing_call : {1, 2}) {
    SCOPED_TRACE(failing_call);
    errors.clear();
    TestRun test(host);
    test.settings.FaqPath = dir.path();
    test.settings.LastCheck = 9;
    platform::testing::InjectFault(host, platform::testing::Operation::kList, failing_call,
                                   platform::kReadFault);
    FindMessageRange(host, test.settings, test.run, test.log);
    EXPECT_TRUE(test.run.SpoolUnlisted);
    EXPECT_TRUE(test.run.Incomplete);
    EXPECT_GT(test.run.FirstMessage, test.run.LastMessage);
    EXPECT_EQ(test.run.LastMessage, 9);
    EXPECT_TRUE(test.run.SparseRange);
    EXPECT_TRUE(test.run.ListedMessages.empty());
    EXPECT_EQ(errors, "Couldn't list FAQPATH " + dir.path() +
                          ": DOS error 30; no message is read this run.\n");
    platform::testing::ResetAll(host);
    platform::testing::CaptureErrors(host, &errors);
  }
}

// The listing's numbers as bits: every name the loop opens and finds,
// a directory under a number's name among them, and nothing else.
TEST_F(MessageRangeTest, TheListingShowsWhichNumbersTheLoopWouldFind) {
  for (const char* name : {"3", "4", "6", "0102", "9.TXT", "README"}) WriteBytes(dir / name, "");
  MakeDir(dir / "5");
  ListedNumbers scan;
  ScanMessageNumbers(host, dir.path(), &scan);
  ASSERT_TRUE(scan.Present.Known());
  std::vector<MessageNumber> present;
  for (MessageNumber n = -2; n <= 200; ++n) {
    if (scan.Present.Contains(n)) present.push_back(n);
  }
  EXPECT_EQ(present, (std::vector<MessageNumber>{3, 4, 5, 6}));
}

// Bits in any order of adding, across the whole range of numbers; a set
// that grows far sparser than a list would be is dropped for good.
TEST(NumberBitmapTest, HoldsWhatWasAddedUntilTooSparse) {
  struct Case {
    const char* name;
    std::vector<MessageNumber> added;
    bool known;
  } cases[] = {
      {"rising", {1, 2, 3, 64, 65, 1000}, true},
      {"falling", {1000, 65, 64, 3, 2, 1}, true},
      {"the ends", {2147483647, -2147483647 - 1, 2147483646}, false},
      {"near the top", {2147483647, 2147483600, -5 + 2147483647}, true},
      {"near the bottom", {-2147483647 - 1, -2147483647, -2147483000}, true},
      {"negative", {-3, 7, -100, 0}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NumberBitmap bits;
    EXPECT_FALSE(bits.Known());
    for (MessageNumber n : c.added) bits.Add(n);
    EXPECT_EQ(bits.Known(), c.known);
    for (MessageNumber n : c.added) EXPECT_EQ(bits.Contains(n), c.known) << n;
    for (MessageNumber n : {4, 63, 66, 999, 1001, -4, 2147483645}) {
      EXPECT_FALSE(bits.Contains(n)) << n;
    }
    if (!c.known) {
      bits.Add(5);  // a dropped set stays dropped
      EXPECT_FALSE(bits.Known());
    }
    bits.Clear();
    bits.Add(5);
    EXPECT_TRUE(bits.Known());
    EXPECT_TRUE(bits.Contains(5));
  }
  // A dense set grows past the first 64 KiB of bits.
  NumberBitmap dense;
  for (MessageNumber n = 2'000'000; n > 0; n -= 2) dense.Add(n);
  EXPECT_TRUE(dense.Known());
  EXPECT_TRUE(dense.Contains(2));
  EXPECT_FALSE(dense.Contains(1'000'001));
  EXPECT_TRUE(dense.Contains(2'000'000));
}

}  // namespace
