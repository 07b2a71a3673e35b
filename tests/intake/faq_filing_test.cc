// Filing FAQs into work directories: the files and entries of a new group,
// replacement, ignored and unknown FAQs, LOWSPACE, and archive names that
// try to name other files.
#include "intake/faq_filing.h"

#include <filesystem>
#include <string>

#include "common/text.h"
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
    EXPECT_TRUE(ReadMessageHeaders(host, context.settings, read_buffer, path, &context.message));
    context.message.Path = path;
    return path;
  }
  FileFaqResult File(int number, const std::string& archive_name, const std::string& subject,
                     const std::string& body = "Body line\n") {
    FilingOutcome outcome =
        FileFaq(context, filing, read_buffer, Message(number, archive_name, subject, body));
    EXPECT_FALSE(outcome.End);
    return outcome.Result;
  }
  std::string Work(const std::string& name) { return ReadBytes(dir / ("tmp/" + name)); }
};

// INN's wire format: the headers are found, and NAME.FAQ holds the body
// as posted, without the doubled dots and the final "." line.
TEST_F(FaqFilingTest, AWireFormatArticleIsFiledAsPosted) {
  std::string path = dir / "spool/1";
  WriteBytes(path, "Path: x\r\nSubject: Wire\r\nArchive-name: news/wire\r\n\r\n"
                   "..and countless\r\n..\r\n\r\nlast\r\n.\r\n");
  ASSERT_TRUE(ReadMessageHeaders(host, context.settings, read_buffer, path, &context.message));
  EXPECT_EQ(context.message.Subject.str(), "Wire");
  context.message.Path = path;
  EXPECT_EQ(FileFaq(context, filing, read_buffer, path).Result, FileFaqResult::Filed);
  EXPECT_EQ(Work("NEWS/WIRE.FAQ"), ".and countless\r\n.\r\n\r\nlast\r\n");
}

TEST_F(FaqFilingTest, NewGroupGetsItsFilesAndEntries) {
  context.settings.Make4Dos = true;
  context.settings.MakeDiz = true;
  EXPECT_EQ(File(1, "comp/os/msdos/part1", "Intro", "one\ntwo\n"), FileFaqResult::Filed);
  EXPECT_EQ(context.message.Group.str(), "DOS");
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
  context.settings.MakeDiz = true;
  File(1, "news/part1", "Intro");
  EXPECT_EQ(Work("NEWS/FILE_ID.DIZ"), "News introductions\r\n");
  EXPECT_FALSE(PathExists(dir / "tmp/NEWS/DESCRIPT.ION"));
}

TEST_F(FaqFilingTest, ALeftOverDirectoryIsAddedToWithoutCreationEntries) {
  context.settings.Make4Dos = true;
  context.settings.MakeDiz = true;
  MakeDir(dir / "tmp/NEWS");
  WriteBytes(dir / "tmp/NEWS/FILE_ID.DIZ", "kept\r\n");
  File(1, "news/part2", "Second");
  EXPECT_EQ(Work("NEWS/DESCRIPT.ION"), "PART2.FAQ Second\r\n");
  EXPECT_EQ(Work("NEWS/FILE_ID.DIZ"), "kept\r\n");
}

TEST_F(FaqFilingTest, ANewerVersionOfTheSameFaqReplacesTheFirst) {
  context.settings.Make4Dos = true;
  File(1, "news/part1", "First", "old body\n");
  EXPECT_EQ(File(2, "other/news/part1", "Second", "new body\n"), FileFaqResult::Unknown);
  EXPECT_EQ(File(3, "news/part1", "Second", "new body\n"), FileFaqResult::Filed);
  EXPECT_EQ(Work("NEWS/PART1.FAQ"), "new body\r\n");
  EXPECT_EQ(Work("NEWS/CONTENTS.$$$"), "PART1.FAQ    First\r\n");
  EXPECT_EQ(Work("NEWS/DESCRIPT.ION"),
            "CONTENTS.LST FAQ file descriptions\r\n"
            "DESCRIPT.ION 4DOS description file\r\n"
            "PART1.FAQ First\r\n");
  EXPECT_EQ(LogMessages(), "| Replaced NEWS/PART1.FAQ with newer version.\n");
  EXPECT_EQ(ReadBytes(dir / "tmp/NEWS.NAM"), "PART1.FAQ NEWS/PART1\r\n");
}

// Another FAQ whose name maps to a taken one gets the next free name, in
// this run and in the next (the record beside the work directory), and
// each replaces only its own older version.
TEST_F(FaqFilingTest, AnotherFaqOfTheSameNameGetsTheNextFreeName) {
  File(1, "news/part1", "First", "first body\n");
  EXPECT_EQ(File(2, "news/b/part1", "Second", "second body\n"), FileFaqResult::Filed);
  EXPECT_EQ(File(3, "news/c/part1", "Third", "third body\n"), FileFaqResult::Filed);
  filing = FilingMemory{};
  EXPECT_EQ(File(4, "news/b/part1", "Second again", "second, newer\n"), FileFaqResult::Filed);
  EXPECT_EQ(File(5, "news/part1", "First again", "first, newer\n"), FileFaqResult::Filed);
  EXPECT_EQ(Work("NEWS/PART1.FAQ"), "first, newer\r\n");
  EXPECT_EQ(Work("NEWS/PART1~1.FAQ"), "second, newer\r\n");
  EXPECT_EQ(Work("NEWS/PART1~2.FAQ"), "third body\r\n");
  EXPECT_EQ(Work("NEWS/CONTENTS.$$$"),
            "PART1.FAQ    First\r\nPART1~1.FAQ  Second\r\nPART1~2.FAQ  Third\r\n");
  EXPECT_EQ(LogMessages(),
            "! NEWS/PART1.FAQ holds NEWS/PART1; NEWS/B/PART1 is filed as PART1~1.FAQ.\n"
            "! NEWS/PART1.FAQ holds NEWS/PART1; NEWS/C/PART1 is filed as PART1~2.FAQ.\n"
            "! NEWS/PART1.FAQ holds NEWS/PART1; NEWS/B/PART1 is filed as PART1~1.FAQ.\n"
            "| Replaced NEWS/PART1~1.FAQ with newer version.\n"
            "| Replaced NEWS/PART1.FAQ with newer version.\n");
}

// Archive names that differ only past their 255th character map to one
// file name, but are two FAQs: neither replaces the other, in this run or
// in the next (the record holds each name whole).
TEST_F(FaqFilingTest, NamesThatDifferPastTheCutAreTwoFaqs) {
  const std::string stem = "news/" + std::string(297, 'l');
  const std::string first = stem + "/one";
  const std::string second = stem + "/two";
  ASSERT_EQ(first.size(), 306u);
  EXPECT_EQ(File(1, first, "First", "first body\n"), FileFaqResult::Filed);
  // The mapping is given what the header line's first 255 characters hold.
  EXPECT_EQ(context.message.ArchiveName.str(), first.substr(0, 255 - 14));
  EXPECT_EQ(File(2, second, "Second", "second body\n"), FileFaqResult::Filed);
  filing = FilingMemory{};
  EXPECT_EQ(File(3, second, "Second again", "second, newer\n"), FileFaqResult::Filed);
  EXPECT_EQ(Work("NEWS/LLLLLLLL.FAQ"), "first body\r\n");
  EXPECT_EQ(Work("NEWS/LLLLLL~1.FAQ"), "second, newer\r\n");
  EXPECT_EQ(Work("NEWS.NAM"), "LLLLLLLL.FAQ " + UpperCase(first) + "\r\nLLLLLL~1.FAQ " +
                                  UpperCase(second) + "\r\n");
}

TEST(FaqNamesTest, NumberedNamesGiveUpTheEndOfTheBase) {
  EXPECT_EQ(NumberedFaqName("FAQ.FAQ", 1), "FAQ~1.FAQ");
  EXPECT_EQ(NumberedFaqName("MESCHESS.FAQ", 2), "MESCHE~2.FAQ");
  EXPECT_EQ(NumberedFaqName("MESCHESS.FAQ", 10), "MESCH~10.FAQ");
  EXPECT_EQ(NumberedFaqName("AB.FAQ", 999), "AB~999.FAQ");
}

TEST_F(FaqFilingTest, AnOlderFileInAnotherCaseIsReplaced) {
  MakeDir(dir / "tmp/NEWS");
  WriteBytes(dir / "tmp/NEWS/part1.faq", "old\r\n");
  File(1, "news/part1", "New");
  EXPECT_FALSE(PathExists(dir / "tmp/NEWS/part1.faq"));
  EXPECT_EQ(Work("NEWS/PART1.FAQ"), "Body line\r\n");
  // The old file had no entry: the new one gets it.
  EXPECT_EQ(Work("NEWS/CONTENTS.$$$"), "PART1.FAQ    New\r\n");
  EXPECT_EQ(LogMessages(), "| Replaced NEWS/PART1.FAQ with newer version.\n");
}

// Once per name: the second empty body of the same name adds no entry.
TEST_F(FaqFilingTest, EmptyBodyGetsEntriesButNoFile) {
  File(1, "news/part1", "Empty", "");
  EXPECT_FALSE(PathExists(dir / "tmp/NEWS/PART1.FAQ"));
  // No empty line at all: everything is header.
  WriteBytes(dir / "spool/2", "Subject: Headers only\nArchive-name: news/part1\nPath: x\n");
  ASSERT_TRUE(
      ReadMessageHeaders(host, context.settings, read_buffer, dir / "spool/2", &context.message));
  EXPECT_FALSE(FileFaq(context, filing, read_buffer, dir / "spool/2").End);
  EXPECT_FALSE(PathExists(dir / "tmp/NEWS/PART1.FAQ"));
  EXPECT_EQ(Work("NEWS/CONTENTS.$$$"), "PART1.FAQ    Empty\r\n");
}

TEST_F(FaqFilingTest, IgnoredAndUnknownWriteNothing) {
  context.settings.Make4Dos = true;
  context.settings.MakeDiz = true;
  EXPECT_EQ(File(1, "ignore/this", "I"), FileFaqResult::Ignored);
  EXPECT_TRUE(context.message.Group.empty());
  EXPECT_EQ(File(2, "nobody/wants", "U"), FileFaqResult::Unknown);
  EXPECT_TRUE(context.message.Group.empty());
  EXPECT_TRUE(std::filesystem::is_empty(dir / "tmp"));
  EXPECT_TRUE(PathExists(dir / "spool/1"));
}

// The decision a report shows is the one filing acts on, and making it
// writes nothing.
TEST_F(FaqFilingTest, TheDecisionComesBeforeAnyWriting) {
  struct Case {
    const char* archive_name;
    FileFaqResult result;
    const char* group;
    const char* file_name;
  } cases[] = {
      {"news/part1", FileFaqResult::Filed, "NEWS", "PART1.FAQ"},
      {"comp/os/msdos/general-programming", FileFaqResult::Filed, "DOS", "GRAMMING.FAQ"},
      {"ignore/this", FileFaqResult::Ignored, "!IGN", ""},
      {"nobody/wants", FileFaqResult::Unknown, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archive_name);
    FilingDecision decision = DecideFiling(context, read_buffer, c.archive_name);
    EXPECT_EQ(decision.Result, c.result);
    EXPECT_EQ(decision.Match.Group.str(), c.group);
    EXPECT_EQ(decision.FileName.str(), c.file_name);
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir / "tmp"));
}

TEST_F(FaqFilingTest, LowSpaceDeletesWhatWasFiledOrIgnored) {
  context.settings.LowSpace = true;
  File(1, "ignore/this", "I");
  File(2, "nobody/wants", "U");
  File(3, "news/part1", "Filed");
  File(4, "news/part2", "No body", "");
  EXPECT_FALSE(PathExists(dir / "spool/1"));
  EXPECT_TRUE(PathExists(dir / "spool/2"));
  EXPECT_FALSE(PathExists(dir / "spool/3"));
  EXPECT_FALSE(PathExists(dir / "spool/4"));
  EXPECT_EQ(Work("NEWS/PART1.FAQ"), "Body line\r\n");
  EXPECT_EQ(LogMessages(), "");
}

TEST_F(FaqFilingTest, LowSpaceKeepsAMessageWhoseFaqWasNotWritten) {
  context.settings.LowSpace = true;
  MakeDir(dir / "tmp/NEWS");
  WriteBytes(dir / "tmp/NEWS/CONTENTS.$$$", "");
  std::string path = Message(5, "news/part1", "S");
  InjectFault(host, Operation::kCreate, 1, platform::kAccessDenied, /*persistent=*/true);
  EXPECT_EQ(FileFaq(context, filing, read_buffer, path).Result, FileFaqResult::NotFiled);
  EXPECT_TRUE(PathExists(path));
  EXPECT_FALSE(PathExists(dir / "tmp/NEWS/PART1.FAQ"));
  EXPECT_EQ(ReadBytes(dir / "tmp/NEWS/CONTENTS.$$$"), "");
  EXPECT_EQ(LogMessages(), "! Couldn't write " + dir / "tmp/NEWS/PART1.FAQ from " + path +
                               ": Access denied; it is read again next run.\n");
}

// A message that stays (not filed, or not deleted) is read again by the
// next run: every later one stays too, so that the older FAQ is not filed
// over a newer one of its name that was already deleted.
TEST_F(FaqFilingTest, LowSpaceKeepsTheMessagesAfterOneThatStays) {
  context.settings.LowSpace = true;
  for (bool not_filed : {true, false}) {
    SCOPED_TRACE(not_filed ? "not filed" : "not deleted");
    filing = FilingMemory{};
    std::filesystem::remove_all(dir / "tmp/NEWS");
    std::filesystem::remove(dir / "tmp/NEWS.NAM");
    std::string first = Message(1, "news/part1", "Old", "old\n");
    if (not_filed) {
      InjectFault(host, Operation::kCreate, 1, platform::kWriteFault);
    } else {
      InjectFault(host, Operation::kDelete, 1, platform::kAccessDenied);
    }
    EXPECT_FALSE(FileFaq(context, filing, read_buffer, first).End);
    EXPECT_EQ(File(2, "news/part1", "New", "new\n"), FileFaqResult::Filed);
    EXPECT_TRUE(PathExists(first));
    EXPECT_TRUE(PathExists(dir / "spool/2"));
    EXPECT_EQ(Work("NEWS/PART1.FAQ"), "new\r\n");
  }
}

TEST_F(FaqFilingTest, LowSpaceDeleteThatFailsIsLogged) {
  context.settings.LowSpace = true;
  std::string path = Message(6, "ignore/x", "S");
  platform::SetReadOnly(host, path, true);
  EXPECT_EQ(FileFaq(context, filing, read_buffer, path).Result, FileFaqResult::Ignored);
  EXPECT_EQ(LogMessages(),
            "! LowSpace: Couldn't delete ignored file. " + path + ": Access denied\n");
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
              FileFaqResult::Ignored);
  }
  for (const char* name : {"A.FAQ", "PART1.FAQ", "XY.FAQ"}) {
    EXPECT_EQ(Work("NEWS/" + std::string(name)), "keep me\r\n");
  }
  for (const char* name : {"*.FAQ", "?.FAQ", "??.FAQ"}) {
    EXPECT_FALSE(PathExists(dir / ("tmp/NEWS/" + std::string(name)))) << name;
  }
  EXPECT_EQ(LogMessages().find("Replaced"), std::string::npos);
  EXPECT_NE(LogMessages().find("*.FAQ from "), std::string::npos);
  EXPECT_NE(LogMessages().find(": not a DOS file name."), std::string::npos);
}

TEST_F(FaqFilingTest, ANulInTheArchiveNameCannotShortenThePath) {
  EXPECT_EQ(FaqFileName(host, std::string("x/ab\0", 5)).str(), "AB_.FAQ");
  MakeDir(dir / "tmp/NEWS");
  WriteBytes(dir / "tmp/NEWS/AB", "keep me\r\n");
  File(1, std::string("news/ab\0", 8), "nul");
  EXPECT_EQ(Work("NEWS/AB"), "keep me\r\n");
  EXPECT_EQ(Work("NEWS/AB_.FAQ"), "Body line\r\n");
}

int LinesStartingWith(const std::string& text, const std::string& start) {
  int count = 0;
  for (std::size_t at = 0; at < text.size();) {
    if (text.compare(at, start.size(), start) == 0) ++count;
    std::size_t end = text.find("\r\n", at);
    at = end == std::string::npos ? text.size() : end + 2;
  }
  return count;
}

// The states a run can leave a FAQ in when it ends between two steps:
// filing it again leaves the whole file and one entry in each list.
TEST_F(FaqFilingTest, FilingAgainAfterACrashGivesEachEntryOnce) {
  context.settings.Make4Dos = true;
  struct Case {
    const char* name;
    const char* faq;  // nullptr: no file
    const char* contents;
    const char* descript;
  };
  const Case cases[] = {
      {"file, no entries", "Body line\r\n", nullptr, nullptr},
      {"file cut short, no entries", "Bo", nullptr, nullptr},
      {"entries, no file", nullptr, "PART1.FAQ    Old\r\n", "PART1.FAQ Old\r\n"},
      {"entries and a file cut short", "Bo", "PART1.FAQ    Old\r\n", "PART1.FAQ Old\r\n"},
      {"one list only", nullptr, "PART1.FAQ    Old\r\n", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir / "tmp/NEWS");
    MakeDir(dir / "tmp/NEWS");
    if (c.faq != nullptr) WriteBytes(dir / "tmp/NEWS/PART1.FAQ", c.faq);
    if (c.contents != nullptr) WriteBytes(dir / "tmp/NEWS/CONTENTS.$$$", c.contents);
    if (c.descript != nullptr) WriteBytes(dir / "tmp/NEWS/DESCRIPT.ION", c.descript);
    // Each filing is a run of its own, as after a crash: it reads the
    // lists the run before it left.
    for (int run = 0; run < 2; ++run) {
      filing = FilingMemory{};
      EXPECT_EQ(File(1, "news/part1", "New"), FileFaqResult::Filed);
    }
    EXPECT_EQ(Work("NEWS/PART1.FAQ"), "Body line\r\n");
    EXPECT_EQ(LinesStartingWith(Work("NEWS/CONTENTS.$$$"), "PART1.FAQ    "), 1);
    EXPECT_EQ(LinesStartingWith(Work("NEWS/DESCRIPT.ION"), "PART1.FAQ "), 1);
  }
}

// The body goes out in two writes (the first block at the DOS buffer's
// size, then the rest); whichever fails, no FAQ file and no entry stays.
// Then the entry's own write.
TEST_F(FaqFilingTest, AFailedWriteTakesTheFaqBack) {
  std::string body;
  for (int i = 0; i < 30; ++i) body += "A line of the body, forty characters.\n";
  for (int failing = 1; failing <= 3; ++failing) {
    SCOPED_TRACE(failing);
    std::filesystem::remove_all(dir / "tmp/NEWS");
    std::string path = Message(7, "news/part1", "S", body);
    InjectFault(host, Operation::kWrite, failing, platform::kWriteFault);
    EXPECT_EQ(FileFaq(context, filing, read_buffer, path).Result, FileFaqResult::NotFiled);
    EXPECT_EQ(ReadBytes(dir / "tmp/NEWS/CONTENTS.$$$"), "");
    if (failing < 3) {
      EXPECT_FALSE(PathExists(dir / "tmp/NEWS/PART1.FAQ"));
    } else {  // the FAQ file is whole; the next run adds its entry
      EXPECT_EQ(Work("NEWS/PART1.FAQ").size(), body.size() + 30);
      EXPECT_EQ(FileFaq(context, filing, read_buffer, path).Result, FileFaqResult::Filed);
      EXPECT_EQ(Work("NEWS/CONTENTS.$$$"), "PART1.FAQ    S\r\n");
    }
  }
  std::string line = "! Couldn't write " + dir / "tmp/NEWS/PART1.FAQ from " + dir /
                     "spool/7: Write fault; it is read again next run.\n";
  EXPECT_EQ(LogMessages(), line + line + line + "| Replaced NEWS/PART1.FAQ with newer version.\n");
}

// A contents line longer than the list's buffer takes two writes: when the
// second fails, the first is taken back, so no part line runs into the next.
TEST_F(FaqFilingTest, AFailedEntryLeavesNoPartLine) {
  MakeDir(dir / "tmp/NEWS");
  WriteBytes(dir / "tmp/NEWS/CONTENTS.$$$", "A.FAQ        a\r\n");
  std::string path = Message(8, "news/part1", std::string(200, 's'));
  InjectFault(host, Operation::kWrite, 3, platform::kWriteFault);  // body, line, rest of line
  EXPECT_EQ(FileFaq(context, filing, read_buffer, path).Result, FileFaqResult::NotFiled);
  EXPECT_EQ(Work("NEWS/CONTENTS.$$$"), "A.FAQ        a\r\n");
}

// Three FAQs fall back to a time name in the same hundredth: each gets its
// own, passing one a FAQ with an empty body took and one a file has.
TEST_F(FaqFilingTest, TimeNamesNeverCollide) {
  MakeDir(dir / "tmp/NEWS");
  WriteBytes(dir / "tmp/NEWS/FAQ4219.FAQ", "left over\r\n");
  File(1, "news/con", "Empty", "");
  File(2, "news/prn", "A", "a\n");
  File(3, "news/a/", "B", "b\n");
  File(4, "news/lpt", "C", "c\n");
  EXPECT_EQ(Work("NEWS/FAQ4218.FAQ"), "a\r\n");
  EXPECT_EQ(Work("NEWS/FAQ4219.FAQ"), "left over\r\n");
  EXPECT_EQ(Work("NEWS/FAQ4220.FAQ"), "b\r\n");
  EXPECT_EQ(Work("NEWS/FAQ4221.FAQ"), "c\r\n");
  EXPECT_EQ(Work("NEWS/CONTENTS.$$$"),
            "FAQ4217.FAQ  Empty\r\n"
            "FAQ4218.FAQ  A\r\n"
            "FAQ4220.FAQ  B\r\n"
            "FAQ4221.FAQ  C\r\n");
}

TEST_F(FaqFilingTest, FatalEnds) {
  // The group's work directory cannot be made: a file stands in its way.
  WriteBytes(dir / "tmp/NEWS", "");
  std::string path = Message(1, "news/part1", "S");
  EXPECT_EQ(FileFaq(context, filing, read_buffer, path).End, RunEnd{6});
  // The old FAQ file cannot be deleted.
  MakeDir(dir / "tmp/DOS");
  WriteBytes(dir / "tmp/DOS/PART1.FAQ", "old\r\n");
  platform::SetReadOnly(host, dir / "tmp/DOS/PART1.FAQ", true);
  path = Message(2, "comp/os/msdos/part1", "S");
  EXPECT_EQ(FileFaq(context, filing, read_buffer, path).End, RunEnd{2});
  // The message cannot be opened for the copy.
  context.message.ArchiveName = "comp/os/msdos/part2";
  context.message.WholeArchiveName = "comp/os/msdos/part2";
  EXPECT_EQ(FileFaq(context, filing, read_buffer, dir / "spool/404").End, RunEnd{4});
  EXPECT_FALSE(PathExists(dir / "tmp/DOS/PART2.FAQ"));  // no empty FAQ file left
  EXPECT_EQ(LogMessages(), "@ Couldn't create TmpDir " +
                               dir /
                                   "tmp/NEWS: File exists\n"
                                   "@ Couldn't delete old file! " +
                               dir /
                                   "tmp/DOS/PART1.FAQ: Access denied\n"
                                   "@ Cannot open " +
                               dir / "spool/404: No such file or directory\n");
}

}  // namespace
