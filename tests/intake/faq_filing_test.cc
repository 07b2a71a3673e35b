// Filing FAQs into work directories: the files and entries of a new group,
// replacement, ignored and unknown FAQs, LOWSPACE, and archive names that
// try to name other files.
#include "intake/faq_filing.h"

#include <filesystem>
#include <string>

#include "intake/message_headers.h"
#include "intake_fixture.h"

namespace {

using platform::testing::InjectFault;
using platform::testing::Operation;

const char kList[] =
    "!IGN ignore/\r\n"
    "NEWS news/ News introductions\r\n"
    "DOS comp/os/msdos/ Frequently asked questions about the DOS operating system and its "
    "tools\r\n";

class FaqFilingTest : public IntakeTest {
 protected:
  void SetUp() override {
    IntakeTest::SetUp();
    WriteExtractList(kList);
    MakeDir(dir / "spool");
  }
  // Writes message `number` and reads its headers as the message loop does.
  std::string Message(int number, const std::string& archive_name, const std::string& subject,
                      const std::string& body = "Body line\n") {
    std::string path = dir / ("spool/" + std::to_string(number));
    WriteBytes(path, "Subject: " + subject + "\nArchive-name: " + archive_name + "\n\n" + body);
    EXPECT_TRUE(ReadMessageHeaders(path));
    CurrentMessage.Path = path;
    return path;
  }
  FileFaqResult File(int number, const std::string& archive_name, const std::string& subject,
                     const std::string& body = "Body line\n") {
    return FileFaq(Message(number, archive_name, subject, body));
  }
  std::string Work(const std::string& name) { return ReadBytes(dir / ("tmp/" + name)); }
};

TEST_F(FaqFilingTest, NewGroupGetsItsFilesAndEntries) {
  Settings.Make4Dos = true;
  Settings.MakeDiz = true;
  EXPECT_EQ(File(1, "comp/os/msdos/part1", "Intro", "one\ntwo\n"), FileFaqResult::Filed);
  EXPECT_EQ(CurrentMessage.Group.str(), "DOS");
  EXPECT_EQ(File(2, "comp/os/msdos/general-programming", "Programming"), FileFaqResult::Filed);
  EXPECT_EQ(Work("DOS/PART1.FAQ"), "one\r\ntwo\r\n");
  EXPECT_EQ(Work("DOS/GRAMMING.FAQ"), "Body line\r\n");
  EXPECT_EQ(Work("DOS/CONTENTS.$$$"),
            "PART1.FAQ    Intro\r\n"
            "GRAMMING.FAQ Programming\r\n");
  EXPECT_EQ(Work("DOS/DESCRIPT.ION"),
            "CONTENTS.LST FAQ file descriptions\r\n"
            "DESCRIPT.ION 4DOS description file\r\n"
            "FILE_ID.DIZ Archive description file\r\n"
            "PART1.FAQ Intro\r\n"
            "GRAMMING.FAQ Programming\r\n");
  EXPECT_EQ(Work("DOS/FILE_ID.DIZ"),
            "Frequently asked questions about the DOS\r\n"
            "operating system and its tools\r\n");
  EXPECT_TRUE(PathExists(dir / "spool/1"));  // no LOWSPACE: the spool stays
}

TEST_F(FaqFilingTest, DizWithoutDescriptIon) {
  Settings.MakeDiz = true;
  File(1, "news/part1", "Intro");
  EXPECT_EQ(Work("NEWS/FILE_ID.DIZ"), "News introductions\r\n");
  EXPECT_FALSE(PathExists(dir / "tmp/NEWS/DESCRIPT.ION"));
}

TEST_F(FaqFilingTest, ALeftOverDirectoryIsAddedToWithoutCreationEntries) {
  Settings.Make4Dos = true;
  Settings.MakeDiz = true;
  MakeDir(dir / "tmp/NEWS");
  WriteBytes(dir / "tmp/NEWS/FILE_ID.DIZ", "kept\r\n");
  File(1, "news/part2", "Second");
  EXPECT_EQ(Work("NEWS/DESCRIPT.ION"), "PART2.FAQ Second\r\n");
  EXPECT_EQ(Work("NEWS/FILE_ID.DIZ"), "kept\r\n");
}

TEST_F(FaqFilingTest, ASecondFaqOfTheSameNameReplacesTheFirst) {
  Settings.Make4Dos = true;
  File(1, "news/part1", "First", "old body\n");
  EXPECT_EQ(File(2, "other/news/part1", "Second", "new body\n"), FileFaqResult::Unknown);
  EXPECT_EQ(File(3, "news/b/part1", "Second", "new body\n"), FileFaqResult::Filed);
  EXPECT_EQ(Work("NEWS/PART1.FAQ"), "new body\r\n");
  EXPECT_EQ(Work("NEWS/CONTENTS.$$$"), "PART1.FAQ    First\r\n");
  EXPECT_EQ(Work("NEWS/DESCRIPT.ION"),
            "CONTENTS.LST FAQ file descriptions\r\n"
            "DESCRIPT.ION 4DOS description file\r\n"
            "PART1.FAQ First\r\n");
  EXPECT_EQ(LogText(), "| Replaced NEWS/PART1.FAQ with newer version.\n");
}

TEST_F(FaqFilingTest, AnOlderFileInAnotherCaseIsReplaced) {
  MakeDir(dir / "tmp/NEWS");
  WriteBytes(dir / "tmp/NEWS/part1.faq", "old\r\n");
  File(1, "news/part1", "New");
  EXPECT_FALSE(PathExists(dir / "tmp/NEWS/part1.faq"));
  EXPECT_EQ(Work("NEWS/PART1.FAQ"), "Body line\r\n");
  EXPECT_FALSE(PathExists(dir / "tmp/NEWS/CONTENTS.$$$"));
  EXPECT_EQ(LogText(), "| Replaced NEWS/PART1.FAQ with newer version.\n");
}

TEST_F(FaqFilingTest, EmptyBodyGetsEntriesButNoFile) {
  File(1, "news/part1", "Empty", "");
  EXPECT_FALSE(PathExists(dir / "tmp/NEWS/PART1.FAQ"));
  // No empty line at all: everything is header.
  WriteBytes(dir / "spool/2", "Subject: Headers only\nArchive-name: news/part1\nPath: x\n");
  ASSERT_TRUE(ReadMessageHeaders(dir / "spool/2"));
  FileFaq(dir / "spool/2");
  EXPECT_FALSE(PathExists(dir / "tmp/NEWS/PART1.FAQ"));
  EXPECT_EQ(Work("NEWS/CONTENTS.$$$"), "PART1.FAQ    Empty\r\nPART1.FAQ    Headers only\r\n");
}

TEST_F(FaqFilingTest, IgnoredAndUnknownWriteNothing) {
  Settings.Make4Dos = true;
  Settings.MakeDiz = true;
  EXPECT_EQ(File(1, "ignore/this", "I"), FileFaqResult::Ignored);
  EXPECT_TRUE(CurrentMessage.Group.empty());
  EXPECT_EQ(File(2, "nobody/wants", "U"), FileFaqResult::Unknown);
  EXPECT_TRUE(CurrentMessage.Group.empty());
  EXPECT_TRUE(std::filesystem::is_empty(dir / "tmp"));
  EXPECT_TRUE(PathExists(dir / "spool/1"));
}

TEST_F(FaqFilingTest, LowSpaceDeletesWhatWasFiledOrIgnored) {
  Settings.LowSpace = true;
  File(1, "ignore/this", "I");
  File(2, "nobody/wants", "U");
  File(3, "news/part1", "Filed");
  File(4, "news/part2", "No body", "");
  EXPECT_FALSE(PathExists(dir / "spool/1"));
  EXPECT_TRUE(PathExists(dir / "spool/2"));
  EXPECT_FALSE(PathExists(dir / "spool/3"));
  EXPECT_FALSE(PathExists(dir / "spool/4"));
  EXPECT_EQ(Work("NEWS/PART1.FAQ"), "Body line\r\n");
  EXPECT_EQ(LogText(), "");
}

TEST_F(FaqFilingTest, LowSpaceKeepsAMessageWhoseFaqWasNotWritten) {
  Settings.LowSpace = true;
  MakeDir(dir / "tmp/NEWS");
  WriteBytes(dir / "tmp/NEWS/CONTENTS.$$$", "");
  std::string path = Message(5, "news/part1", "S");
  InjectFault(Operation::kCreate, 1, platform::kAccessDenied, /*persistent=*/true);
  EXPECT_EQ(FileFaq(path), FileFaqResult::Filed);
  EXPECT_TRUE(PathExists(path));
  EXPECT_FALSE(PathExists(dir / "tmp/NEWS/PART1.FAQ"));
  EXPECT_EQ(LogText(), "! LowSpace: Kept " + path + ", FAQ not written.\n");
}

TEST_F(FaqFilingTest, LowSpaceDeleteThatFailsIsLogged) {
  Settings.LowSpace = true;
  std::string path = Message(6, "ignore/x", "S");
  platform::SetReadOnly(path, true);
  EXPECT_EQ(FileFaq(path), FileFaqResult::Ignored);
  EXPECT_EQ(LogText(), "! LowSpace: Couldn't delete ignored file.\n");
}

// "*" and "?" survive the mapping of a short name, but no file can have
// such a name, as on DOS: the FAQ is not made, and the other FAQs of the
// group are neither taken for it nor deleted.
TEST_F(FaqFilingTest, WildcardNamesNameOnlyThemselves) {
  MakeDir(dir / "tmp/NEWS");
  for (const char* name : {"A.FAQ", "PART1.FAQ", "XY.FAQ"}) {
    WriteBytes(dir / ("tmp/NEWS/" + std::string(name)), "keep me\r\n");
  }
  for (const char* archive_name : {"news/*", "news/?", "news/??", "news/*", "news/?"}) {
    SCOPED_TRACE(archive_name);
    EXPECT_EQ(File(1, archive_name, archive_name, std::string(archive_name) + "\n"),
              FileFaqResult::Filed);
  }
  for (const char* name : {"A.FAQ", "PART1.FAQ", "XY.FAQ"}) {
    EXPECT_EQ(Work("NEWS/" + std::string(name)), "keep me\r\n");
  }
  for (const char* name : {"*.FAQ", "?.FAQ", "??.FAQ"}) {
    EXPECT_FALSE(PathExists(dir / ("tmp/NEWS/" + std::string(name)))) << name;
  }
  EXPECT_EQ(LogText().find("Replaced"), std::string::npos);
}

TEST_F(FaqFilingTest, ANulInTheArchiveNameCannotShortenThePath) {
  EXPECT_EQ(FaqFileName(std::string("x/ab\0", 5)).str(), "AB_.FAQ");
  MakeDir(dir / "tmp/NEWS");
  WriteBytes(dir / "tmp/NEWS/AB", "keep me\r\n");
  File(1, std::string("news/ab\0", 8), "nul");
  EXPECT_EQ(Work("NEWS/AB"), "keep me\r\n");
  EXPECT_EQ(Work("NEWS/AB_.FAQ"), "Body line\r\n");
}

using FaqFilingDeathTest = FaqFilingTest;

TEST_F(FaqFilingDeathTest, FatalEnds) {
  // The group's work directory cannot be made: a file stands in its way.
  WriteBytes(dir / "tmp/NEWS", "");
  std::string path = Message(1, "news/part1", "S");
  EXPECT_EXIT(FileFaq(path), ::testing::ExitedWithCode(6), "");
  // The old FAQ file cannot be deleted.
  MakeDir(dir / "tmp/DOS");
  WriteBytes(dir / "tmp/DOS/PART1.FAQ", "old\r\n");
  platform::SetReadOnly(dir / "tmp/DOS/PART1.FAQ", true);
  path = Message(2, "comp/os/msdos/part1", "S");
  EXPECT_EXIT(FileFaq(path), ::testing::ExitedWithCode(2), "");
  // The message cannot be opened for the copy.
  CurrentMessage.ArchiveName = "comp/os/msdos/part2";
  EXPECT_EXIT(FileFaq(dir / "spool/404"), ::testing::ExitedWithCode(4), "");
  EXPECT_FALSE(PathExists(dir / "tmp/DOS/PART2.FAQ"));  // no empty FAQ file left
  EXPECT_EQ(LogText(),
            "@ Couldn't create TmpDir\n"
            "@ Couldn't delete old file!\n"
            "@ Cannot open " + dir / "spool/404" + "\n");
}

}  // namespace
