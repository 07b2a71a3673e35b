// The archive-name mapping step by step: the worked examples, the device
// names and the time-name fallback.
#include "intake/name_mapping.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/text.h"
#include "platform/testing.h"
#include "support/temp_dir.h"

namespace {

// Records each reported step as "N:name" and the rejection as "unacceptable".
class RecordingTrace : public NameMappingTrace {
 public:
  void AfterStep(int step, std::string_view name) override {
    lines.push_back(std::to_string(step) + ":" + std::string(name));
  }
  void UnacceptableName() override { lines.push_back("unacceptable"); }
  std::vector<std::string> lines;
};

using Lines = std::vector<std::string>;

struct MappingCase {
  const char* archive_name;  // as found in the message; upper-cased here
  std::string_view replaced;
  Lines trace;
  const char* result;
};

constexpr std::string_view kMain = kFilingReplacedChars;
constexpr const char* kTimeName = "FAQ4217";  // the clock the fixture sets

const MappingCase kCases[] = {
    // The worked examples.
    {"a/b/part1", kMain, {"1:PART1", "2:PART1"}, "PART1"},
    {"dos-faq/part10", kMain, {"1:PART10", "2:PART10"}, "PART10"},
    {"alt.folklore.urban/faq", kMain, {"1:FAQ", "2:FAQ"}, "FAQ"},
    {"comp/os-2", kMain, {"1:OS-2", "2:OS-2"}, "OS-2"},
    {"news.answers/introduction", kMain,
     {"1:INTRODUCTION", "2:INTRODUCTION", "3:INTRODUCTION", "4:INTRODUCTION",
      "5:ODUCTION"},
     "ODUCTION"},
    {"rec.games.chess-faq", kMain,
     {"1:REC.GAMES.CHESS-FAQ", "2:REC_GAMES_CHESS-FAQ", "3:REC_GAMES_CHESS",
      "4:RECGAMESCHESS", "5:MESCHESS"},
     "MESCHESS"},
    {"windows/programmer-faq", kMain,
     {"1:PROGRAMMER-FAQ", "2:PROGRAMMER-FAQ", "3:PROGRAMMER", "4:PROGRAMMER",
      "5:OGRAMMER"},
     "OGRAMMER"},
    {"c_plus_plus_part1", kMain,
     {"1:C_PLUS_PLUS_PART1", "2:C_PLUS_PLUS_PART1", "3:C_PLUS_PLUS_PART1",
      "4:CPLUSPLUSPART1", "5:LUSPART1"},
     "LUSPART1"},
    {"unix-faq/shell/csh-whynot", kMain,
     {"1:CSH-WHYNOT", "2:CSH-WHYNOT", "3:CSH-WHYNOT", "4:CSHWHYNOT",
      "5:SHWHYNOT"},
     "SHWHYNOT"},
    {"con", kMain, {"1:CON", "2:CON", "unacceptable"}, kTimeName},
    {"a/b/", kMain, {"1:", "2:", "unacceptable"}, kTimeName},

    // A single leading slash is dropped; step 2 keeps the length.
    {"/part1", kMain, {"1:PART1", "2:PART1"}, "PART1"},
    {"a.b<c>d", kMain, {"1:A.B<C>D", "2:A_B_C_D"}, "A_B_C_D"},
    // A short name keeps every character that is not replaced.
    {"x/c++ & *", kMain, {"1:C++ & *", "2:C++ & *"}, "C++ & *"},
    // Only the first "FAQ" goes, and the squeeze stops once 8 are left.
    {"xfaqyfaqzz", kMain,
     {"1:XFAQYFAQZZ", "2:XFAQYFAQZZ", "3:XYFAQZZ", "4:XYFAQZZ", "5:XYFAQZZ"},
     "XYFAQZZ"},
    {"a-b-c-d-e-f", kMain,
     {"1:A-B-C-D-E-F", "2:A-B-C-D-E-F", "3:A-B-C-D-E-F", "4:ABCD-E-F",
      "5:ABCD-E-F"},
     "ABCD-E-F"},
    // Letters and digits only: only step 5 shortens it.
    {"abcdefghij", kMain,
     {"1:ABCDEFGHIJ", "2:ABCDEFGHIJ", "3:ABCDEFGHIJ", "4:ABCDEFGHIJ",
      "5:CDEFGHIJ"},
     "CDEFGHIJ"},
    // Nothing but punctuation, longer than 8: empty after step 3.
    {"+-+-+-+-+", kMain,
     {"1:+-+-+-+-+", "2:+-+-+-+-+", "3:", "4:", "5:", "unacceptable"},
     kTimeName},
};

class NameMappingTest : public PlatformTest {
 protected:
  void SetUp() override {
    SetTimeOfDay(host, 23, 59, 42, 17);
  }
};

TEST_F(NameMappingTest, StepsAndResults) {
  for (const MappingCase& row : kCases) {
    SCOPED_TRACE(std::string(row.archive_name) + " with \"" +
                 std::string(row.replaced) + "\"");
    RecordingTrace trace;
    FaqBaseName name =
        FileNameFromArchiveName(host, UpperText(row.archive_name), row.replaced, &trace);
    EXPECT_EQ(trace.lines, row.trace);
    EXPECT_EQ(name.view(), row.result);
    EXPECT_EQ(FileNameFromArchiveName(host, UpperText(row.archive_name), row.replaced)
                  .view(),
              row.result)
        << "the trace must not change the result";
  }
}

TEST_F(NameMappingTest, DefaultsToTheMainProgramsCharacters) {
  EXPECT_EQ(FileNameFromArchiveName(host, "COMP/OS-2").view(), "OS-2");
}

TEST_F(NameMappingTest, DeviceNamesWithinTheReservedTextAreReplaced) {
  for (const char* name : {"COM", "CON", "PRN", "LPT", "N P", "M C", "ON "}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(FileNameFromArchiveName(host, name).view(), kTimeName);
  }
  for (const char* name : {"AUX", "NUL", "COM1", "LPT1", "CO", "PRNX", "LTP"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(FileNameFromArchiveName(host, name).view(), name);
  }
}

TEST_F(NameMappingTest, SameLastElementGivesSameName) {
  EXPECT_EQ(FileNameFromArchiveName(host, "A/PART1").view(), "PART1");
  EXPECT_EQ(FileNameFromArchiveName(host, "B/PART1").view(), "PART1");
  EXPECT_EQ(FileNameFromArchiveName(host, "X/PART2").view(), "PART2");
}

// The caller upper-cases first; lower-case letters count as punctuation.
TEST_F(NameMappingTest, LowerCaseIsPunctuation) {
  EXPECT_EQ(FileNameFromArchiveName(host, "windows/programmer-faq").view(), kTimeName);
  EXPECT_EQ(FileNameFromArchiveName(host, "abcdefghij1").view(), "defghij1");
}

TEST_F(NameMappingTest, OverlongArchiveNameIsCutTo255First) {
  std::string name(255, 'A');
  name += "/PART1";
  EXPECT_EQ(FileNameFromArchiveName(host, name).view(), "AAAAAAAA");
}

TEST_F(NameMappingTest, TimeNameUsesSecondAndHundredthsWithoutZeros) {
  struct Row {
    int hour, minute, second, hundredths;
    const char* name;
  };
  for (const Row& row : {Row{0, 0, 7, 5, "FAQ75"}, Row{12, 30, 59, 42, "FAQ5942"},
                         Row{23, 59, 0, 0, "FAQ00"}, Row{1, 2, 10, 9, "FAQ109"}}) {
    platform::DateTime clock;
    clock.hour = row.hour;
    clock.minute = row.minute;
    clock.second = row.second;
    clock.hundredths = row.hundredths;
    platform::testing::SetClock(host, clock);
    EXPECT_EQ(UniqueTimeName(host).view(), row.name);
  }
}

// A taken time name moves on to the next hundredth, past 99 to the next
// second and past 59 round to 0; with every name taken the clock's stays.
TEST_F(NameMappingTest, TimeNameMovesOnUntilFree) {
  class TakenNames : public TimeNameCheck {
   public:
    explicit TakenNames(std::vector<std::string> names) : names_(std::move(names)) {}
    bool Taken(std::string_view name) override {
      return all_ || std::find(names_.begin(), names_.end(), name) != names_.end();
    }
    bool all_ = false;

   private:
    std::vector<std::string> names_;
  };
  struct Row {
    int second, hundredths;
    std::vector<std::string> taken;
    const char* name;
  };
  const Row rows[] = {
      {42, 17, {}, "FAQ4217"},
      {42, 17, {"FAQ4217", "FAQ4218"}, "FAQ4219"},
      {10, 98, {"FAQ1098", "FAQ1099"}, "FAQ110"},
      {59, 99, {"FAQ5999"}, "FAQ00"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SetTimeOfDay(host, 3, 4, row.second, row.hundredths);
    TakenNames check(row.taken);
    EXPECT_EQ(UniqueTimeName(host, &check).view(), row.name);
    EXPECT_EQ(FileNameFromArchiveName(host, "CON", kFilingReplacedChars, nullptr, &check).view(),
              row.name);
  }
  TakenNames everything({});
  everything.all_ = true;
  SetTimeOfDay(host, 3, 4, 5, 6);
  EXPECT_EQ(UniqueTimeName(host, &everything).view(), "FAQ56");
}

}  // namespace
