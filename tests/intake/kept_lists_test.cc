// Lists kept open for a run: read once, appended to as AppendDescription
// appends, a failed line taken back, and closing reported.
#include "intake/kept_lists.h"

#include <string>

#include "intake_fixture.h"

namespace {

using platform::testing::InjectFault;
using platform::testing::Operation;

class KeptListsTest : public IntakeTest {
 protected:
  void TearDown() override {
    lists.CloseAll(host);
    IntakeTest::TearDown();
  }
  bool Has(const std::string& list, std::string_view key) {
    platform::Failure unreadable;
    bool has = lists.HasEntry(host, list, key, &unreadable);
    EXPECT_FALSE(unreadable.failed()) << platform::FailureReason(unreadable);
    return has;
  }
  KeptLists lists;
};

// What the list held when first used is known case-blind, and so is what
// is added, as a reader of the list would see it; the end is cut before a
// Ctrl-Z among its last 128 bytes first, as an append does. A Ctrl-Z
// further back stays, and hides what follows from a reader: an entry added
// after it is not seen either.
TEST_F(KeptListsTest, AListIsReadOnceAndKnowsWhatIsAdded) {
  struct Case {
    const char* name;
    std::string before;
    std::string after;  // once B.FAQ is added
    bool a_seen;
    bool b_seen;
  };
  std::string far_back = "a.faq one\r\n\x1A" + std::string(130, 'x');
  const Case cases[] = {
      {"missing", "", "B.FAQ two\r\n", false, true},
      {"LF and CR ends", "x\na.faq one\r", "x\na.faq one\rB.FAQ two\r\n", true, true},
      // The line added runs on from a last line without its end.
      {"no line end", "a.faq one\r\nc", "a.faq one\r\ncB.FAQ two\r\n", true, false},
      {"Ctrl-Z at the end", "a.faq one\r\n\x1A", "a.faq one\r\nB.FAQ two\r\n", true, true},
      {"Ctrl-Z far back", far_back, far_back + "B.FAQ two\r\n", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string list = dir / (std::string("tmp/") + c.name);
    if (!c.before.empty()) WriteBytes(list, c.before);
    EXPECT_EQ(Has(list, "A.FAQ"), c.a_seen);
    EXPECT_FALSE(Has(list, "A.FA"));
    EXPECT_FALSE(Has(list, "B.FAQ"));
    EXPECT_FALSE(lists.Add(host, list, "B.FAQ", "two").failed());
    EXPECT_EQ(Has(list, "b.faq"), c.b_seen);
    EXPECT_EQ(ReadBytes(list), c.after);
  }
}

// A line longer than the DOS writer's buffer goes out in two writes; when
// the second fails, the first is cut off again, and the next line goes
// where the list ended.
TEST_F(KeptListsTest, AFailedLineIsTakenBack) {
  std::string list = dir / "tmp/CONTENTS.$$$";
  WriteBytes(list, "A.FAQ        a\r\n");
  EXPECT_TRUE(Has(list, "A.FAQ       "));
  InjectFault(host, Operation::kWrite, 2, platform::kWriteFault);
  platform::Failure failure = lists.Add(host, list, "B.FAQ       ", std::string(200, 'b'));
  EXPECT_EQ(failure.error, platform::kWriteFault);
  EXPECT_EQ(ReadBytes(list), "A.FAQ        a\r\n");
  EXPECT_FALSE(Has(list, "B.FAQ       "));
  EXPECT_FALSE(lists.Add(host, list, "C.FAQ       ", "c").failed());
  EXPECT_EQ(ReadBytes(list), "A.FAQ        a\r\nC.FAQ        c\r\n");
}

// A list that may only be read is still read; adding to it fails.
TEST_F(KeptListsTest, AReadOnlyListIsReadButNotWritten) {
  std::string list = dir / "tmp/DESCRIPT.ION";
  WriteBytes(list, "A.FAQ one\r\n");
  platform::SetReadOnly(host, list, true);
  EXPECT_TRUE(Has(list, "A.FAQ"));
  EXPECT_EQ(lists.Add(host, list, "B.FAQ", "two").error, platform::kAccessDenied);
  EXPECT_EQ(ReadBytes(list), "A.FAQ one\r\n");
}

// More lists than are kept open at once: the oldest are closed and read
// again when used again, and every line lands. A close that fails is
// reported when all are closed.
TEST_F(KeptListsTest, ManyListsAndAFailedClose) {
  for (int round = 0; round < 2; ++round) {
    for (int n = 0; n < 60; ++n) {
      std::string list = dir / ("tmp/L" + std::to_string(n));
      EXPECT_FALSE(Has(list, "R" + std::to_string(round)));
      EXPECT_FALSE(lists.Add(host, list, "R" + std::to_string(round), "x").failed());
    }
  }
  for (int n = 0; n < 60; ++n) {
    EXPECT_EQ(ReadBytes(dir / ("tmp/L" + std::to_string(n))), "R0 x\r\nR1 x\r\n");
  }
  InjectFault(host, Operation::kClose, 1, platform::kWriteFault);
  EXPECT_EQ(lists.CloseAll(host).error, platform::kWriteFault);
  EXPECT_FALSE(lists.CloseAll(host).failed());
}

}  // namespace
