// The unknown list: created with its header lines, one entry per archive
// name (found again by a case-blind substring over whole lines), the name
// filled to 40 columns.
#include "intake/unknown_names.h"

#include <filesystem>
#include <string>

#include "intake_fixture.h"

using platform::testing::InjectFault;
using platform::testing::Operation;

namespace {

const std::string kHead =
    " \xFE This file contains unknown archive-names and their description.\r\n" +
    std::string(79, '=') + "\r\n";

std::string Entry(const std::string& name, const std::string& subject) {
  std::string padded = name;
  if (padded.size() < 40) padded.resize(40, ' ');
  return "12345678 " + padded + " " + subject + "\r\n";
}

class UnknownNamesTest : public IntakeTest {
 protected:
  void SetUp() override {
    IntakeTest::SetUp();
    context.settings.Unknown = "UNKNOWN.LST";
  }
  std::string List() { return ReadBytes(dir / "UNKNOWN.LST"); }
};

TEST_F(UnknownNamesTest, HeaderLineIs66Characters) {
  AddUnknownName(context, "comp/lang/c/faq", "C FAQ");
  EXPECT_EQ(kHead.find("\r\n"), 66u);
  EXPECT_EQ(List(), kHead + Entry("comp/lang/c/faq", "C FAQ"));
  std::string line = Entry("comp/lang/c/faq", "C FAQ");
  EXPECT_EQ(line.find("C FAQ"), 50u);  // column 51
}

TEST_F(UnknownNamesTest, EachNameOnceFirstSubjectStays) {
  AddUnknownName(context, "comp/lang/c/faq", "first");
  AddUnknownName(context, "COMP/LANG/C/FAQ", "second");
  AddUnknownName(context, "rec/pets/dogs", "Dogs");
  EXPECT_EQ(List(), kHead + Entry("comp/lang/c/faq", "first") + Entry("rec/pets/dogs", "Dogs"));
}

TEST_F(UnknownNamesTest, SubstringsOfAnyLineCountAsListed) {
  AddUnknownName(context, "comp/lang/c/faq", "Answers about C");
  std::string before = List();
  for (const char* name : {"lang/c", "ABOUT", "names", "345", "====", "c/faq "}) {
    SCOPED_TRACE(name);
    AddUnknownName(context, name, "x");
    EXPECT_EQ(List(), before);
  }
}

TEST_F(UnknownNamesTest, LongNamesAndEmptyNames) {
  std::string long_name(45, 'n');
  AddUnknownName(context, long_name, "subject");
  EXPECT_EQ(List(), kHead + "12345678 " + long_name + " subject\r\n");
  // The header suffices to list an empty name.
  AddUnknownName(context, "", "never");
  EXPECT_EQ(List(), kHead + "12345678 " + long_name + " subject\r\n");
}

// An entry whose line runs past 255 characters is still found whole: a
// name of 250 is listed once, however many nights bring it.
TEST_F(UnknownNamesTest, ANameAtTheEndOfALongLineIsListedOnce) {
  std::string name = "comp/" + std::string(245, 'n');
  AddUnknownName(context, name, "a subject");
  AddUnknownName(context, name, "a subject");
  EXPECT_EQ(List(), kHead + "12345678 " + name + " a subject\r\n");
}

TEST_F(UnknownNamesTest, EmptyNameIsEnteredByTheCallThatCreatesTheList) {
  AddUnknownName(context, "", "nameless");
  EXPECT_EQ(List(), kHead + Entry("", "nameless"));
}

TEST_F(UnknownNamesTest, ExistingListIsOnlyAppendedTo) {
  WriteBytes(dir / "UNKNOWN.LST", "my own first line\r\n\x1A");
  AddUnknownName(context, "a/b", "s");
  EXPECT_EQ(List(), "my own first line\r\n" + Entry("a/b", "s"));
}

TEST_F(UnknownNamesTest, NoSettingNoList) {
  context.settings.Unknown = "";
  AddUnknownName(context, "a/b", "s");
  EXPECT_FALSE(PathExists(dir / "UNKNOWN.LST"));
  EXPECT_EQ(LogMessages(), "");
}

TEST_F(UnknownNamesTest, AListThatCannotBeWrittenIsLogged) {
  WriteBytes(dir / "file", "");
  context.settings.Unknown = "file/UNKNOWN.LST";
  EXPECT_FALSE(AddUnknownName(context, "a/b", "s"));
  EXPECT_EQ(LogMessages(), "! Cannot write to file/UNKNOWN.LST. " + dir / "file/UNKNOWN.LST" +
                               ": Not a directory\n");
}

// An empty list gets its header under another name first; when that
// cannot be made, the log gives the host's reason for it.
TEST_F(UnknownNamesTest, AHeaderThatCannotBeMadeIsLoggedWithItsReason) {
  WriteBytes(dir / "UNKNOWN.LST", "");
  InjectFault(host, Operation::kCreate, 1, platform::kAccessDenied);
  EXPECT_FALSE(AddUnknownName(context, "a/b", "s"));
  EXPECT_EQ(LogMessages(),
            "! Cannot write to UNKNOWN.LST. " + dir / "UNKNOWN.LST" + ": Access denied\n");
  EXPECT_EQ(List(), "");
}

// A write that fails leaves no part line and no list without its header
// (the header takes two writes through the list's buffer); an empty list,
// where a run ended before the header, gets it.
TEST_F(UnknownNamesTest, AFailedWriteLeavesNoPart) {
  struct Case {
    const char* name;
    std::string before;
    int failing_write;
    std::string after;
  };
  const std::string listed = kHead + Entry("a/b", "s");
  const Case cases[] = {
      {"first header write", "", 1, ""},
      {"second header write", "", 2, ""},
      {"entry of a new list", "", 3, kHead},  // the header took two writes
      {"entry", listed, 2, listed},
      {"empty list", "", 0, kHead + Entry("c/d", std::string(200, 'x'))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir / "UNKNOWN.LST");
    if (!c.before.empty() || c.failing_write == 0) WriteBytes(dir / "UNKNOWN.LST", c.before);
    if (c.failing_write > 0) {
      InjectFault(host, Operation::kWrite, c.failing_write, platform::kWriteFault);
    }
    EXPECT_EQ(AddUnknownName(context, "c/d", std::string(200, 'x')), c.failing_write == 0);
    EXPECT_EQ(PathExists(dir / "UNKNOWN.LST"), !c.after.empty());
    EXPECT_EQ(List(), c.after);
  }
}

}  // namespace
