// The contents list sort: the 49-line limit of the 12800-byte area, the
// lines it drops, long ones kept whole, the byte order, the heap running out once per
// run, and a rewrite that never leaves part of the lines.
#include "packaging/contents_sort.h"

#include <optional>
#include <string>

#include "packaging_fixture.h"

namespace {

using platform::testing::InjectFault;
using platform::testing::Operation;

class ContentsSortTest : public PackagingTest {
 protected:
  void SetUp() override {
    PackagingTest::SetUp();
    context.settings.DoSort = true;
    MakeDir(dir / "tmp/NEWS");
  }
  std::string Contents() { return Work("NEWS", "CONTENTS.$$$"); }

  // Lines "Fnn.FAQ  Subject nn" for nn in 0..count-1, shuffled.
  static std::string Lines(int count, bool sorted, const std::string& between = "") {
    std::string text;
    for (int i = 0; i < count; ++i) {
      int n = sorted ? i : (i * 17 + 5) % count;
      std::string number = (n < 10 ? "0" : "") + std::to_string(n);
      text += "F" + number + ".FAQ      Subject " + std::to_string(n) + "\r\n" + between;
    }
    return text;
  }
};

TEST_F(ContentsSortTest, FortyNineLinesAreSortedFiftyAreLeftByteForByte) {
  ASSERT_NE(Lines(49, false), Lines(49, true));
  WriteBytes(Contents(), Lines(49, false));
  EXPECT_TRUE(SortContentsFile(context, Contents()));
  EXPECT_EQ(ReadBytes(Contents()), Lines(49, true));

  std::string fifty = Lines(50, false) + "tail without line end";
  WriteBytes(Contents(), fifty);
  EXPECT_TRUE(SortContentsFile(context, Contents()));
  EXPECT_EQ(ReadBytes(Contents()), fifty);
  EXPECT_EQ(LogMessages(), "");
  EXPECT_EQ(platform::HeapInUse(host), 0u);
}

TEST_F(ContentsSortTest, EmptyLinesAreDroppedAndDoNotCount) {
  WriteBytes(Contents(), "\r\n" + Lines(49, false, "\r\n\n"));
  EXPECT_TRUE(SortContentsFile(context, Contents()));
  EXPECT_EQ(ReadBytes(Contents()), Lines(49, true));
}

TEST_F(ContentsSortTest, OrderCutsAndLineEnds) {
  std::string long_line = "Z" + std::string(299, 'x');
  // Two lines alike in their first 255 characters sort by what follows.
  std::string a256 = std::string(255, 'q') + "a", b256 = std::string(255, 'q') + "b";
  struct Case {
    const char* name;
    std::string before;
    std::optional<std::string> after;  // nullopt: left as it was
  } cases[] = {
      {"one line", "B.FAQ one\r\n", std::nullopt},
      {"one line, no line end", "B.FAQ one", std::nullopt},
      {"only empty lines", "\r\n\r\n\n", std::nullopt},
      {"empty file", "", std::nullopt},
      {"upper case first", "b.FAQ x\r\nB.FAQ y\r\n", "B.FAQ y\r\nb.FAQ x\r\n"},
      {"full stop below digits", "A1.FAQ x\r\nA.FAQ y\r\n", "A.FAQ y\r\nA1.FAQ x\r\n"},
      {"blank before letters", "AB\r\nA C\r\n", "A C\r\nAB\r\n"},
      {"prefix first", "A \r\nA\r\n", "A\r\nA \r\n"},
      {"bytes unsigned", "\xE9t\xE9\r\nzoo\r\n", "zoo\r\n\xE9t\xE9\r\n"},
      {"nothing behind a Ctrl-Z", "C\r\nB\r\n\x1A" "A\r\n", "B\r\nC\r\n"},
      {"last line without line end", "C\r\nB", "B\r\nC\r\n"},
      {"LF and CR line ends", "C\nB\rA\n", "A\r\nB\r\nC\r\n"},
      {"alike for 255 characters", b256 + "\r\n" + a256 + "\r\n",
       a256 + "\r\n" + b256 + "\r\n"},
      {"kept whole", long_line + "\r\nA\r\n", "A\r\n" + long_line + "\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(Contents(), c.before);
    EXPECT_TRUE(SortContentsFile(context, Contents()));
    EXPECT_EQ(ReadBytes(Contents()), c.after.value_or(c.before));
  }
  EXPECT_EQ(LogMessages(), "");
}

TEST_F(ContentsSortTest, WithDoSortOffTheFileIsNotTouched) {
  context.settings.DoSort = false;
  platform::testing::SetHeapLimit(host, 0);  // would log, were the area asked for
  WriteBytes(Contents(), "B\r\nA\r\n");
  EXPECT_TRUE(SortContentsFile(context, Contents()));
  EXPECT_EQ(ReadBytes(Contents()), "B\r\nA\r\n");
  EXPECT_EQ(LogMessages(), "");
}

TEST_F(ContentsSortTest, WithoutTheAreaItLogsOnceAndSortsNoMore) {
  WriteBytes(Contents(), "B\r\nA\r\n");
  platform::testing::SetHeapLimit(host, kSortAreaSize);
  void* taken = platform::HeapAllocate(host, 1);
  EXPECT_TRUE(SortContentsFile(context, Contents()));
  EXPECT_EQ(ReadBytes(Contents()), "B\r\nA\r\n");
  EXPECT_FALSE(context.settings.DoSort);
  platform::HeapFree(host, taken);
  EXPECT_TRUE(SortContentsFile(context,
                               Contents()));  // room again, but the run has given up
  EXPECT_EQ(ReadBytes(Contents()), "B\r\nA\r\n");
  EXPECT_EQ(LogMessages(), "! Not enough memory for sort.\n");

  context.settings.DoSort = true;  // the whole heap is just enough
  EXPECT_TRUE(SortContentsFile(context, Contents()));
  EXPECT_EQ(ReadBytes(Contents()), "A\r\nB\r\n");
  EXPECT_EQ(platform::HeapInUse(host), 0u);
}

TEST_F(ContentsSortTest, AFileThatCannotBeOpened) {
  WriteBytes(Contents(), "B\r\nA\r\n");
  InjectFault(host, Operation::kOpen, 1, platform::kAccessDenied);
  EXPECT_FALSE(SortContentsFile(context, Contents()));
  EXPECT_EQ(ReadBytes(Contents()), "B\r\nA\r\n");
  EXPECT_EQ(LogMessages(), "! Cannot find file to sort.\n");
  EXPECT_EQ(platform::HeapInUse(host), 0u);
}

// Sorted it is not, and a list made from it would not be either.
TEST_F(ContentsSortTest, AReadErrorLeavesTheFileAsItWasAndFails) {
  std::string lines = Lines(40, false);
  WriteBytes(Contents(), lines);
  InjectFault(host, Operation::kRead, 2, platform::kReadFault);  // the buffer holds 128 bytes
  EXPECT_FALSE(SortContentsFile(context, Contents()));
  EXPECT_EQ(ReadBytes(Contents()), lines);
  EXPECT_EQ(LogMessages(), "! Error reading CONTENTS.$$$ from disk for sort.\n");
}

// A fault at any step of the rewrite leaves the old lines whole, logs the
// error and leaves no temporary file; without a fault the file is sorted.
TEST_F(ContentsSortTest, NoFaultInTheRewriteLosesALine) {
  std::string lines = Lines(30, false);
  for (Operation operation :
       {Operation::kCreate, Operation::kWrite, Operation::kClose, Operation::kRename}) {
    int failures = 0;
    for (int nth = 1; nth <= 8; ++nth) {
      SCOPED_TRACE(testing::Message() << "operation " << int(operation) << " call " << nth);
      WriteBytes(Contents(), lines);
      RestartLog();
      InjectFault(host, operation, nth, platform::kWriteFault);
      bool sorted = SortContentsFile(context, Contents());
      platform::testing::ResetAll(host);
      std::string log = LogMessages();
      EXPECT_EQ(sorted, log.empty());
      if (log.empty()) {
        EXPECT_EQ(ReadBytes(Contents()), Lines(30, true));
      } else {
        ++failures;
        EXPECT_EQ(log, "! Error writing CONTENTS.$$$ to disk after sort.\n");
        EXPECT_EQ(ReadBytes(Contents()), lines);
      }
      EXPECT_EQ(Listing(dir / "tmp/NEWS"), std::set<std::string>{"CONTENTS.$$$"});
    }
    EXPECT_GT(failures, 0);
  }
}

TEST_F(ContentsSortTest, ARewriteOfAReadOnlyFileFails) {
  WriteBytes(Contents(), "B\r\nA\r\n");
  platform::SetReadOnly(host, Contents(), true);
  EXPECT_FALSE(SortContentsFile(context, Contents()));
  EXPECT_EQ(ReadBytes(Contents()), "B\r\nA\r\n");
  EXPECT_EQ(LogMessages(), "! Error writing CONTENTS.$$$ to disk after sort.\n");
  EXPECT_EQ(Listing(dir / "tmp/NEWS"), std::set<std::string>{"CONTENTS.$$$"});
}

}  // namespace
