// Whole runs of talvorn's intake on a small spool: filing into groups with
// their contents and description files, ignored and unknown FAQs, the log
// lines, replaced FAQs, the fatal ends with "Ready..." still shown, LOWSPACE,
// and archive names that try to name other files.
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/night_fixture.h"

namespace {

namespace fs = std::filesystem;

const char kExtractList[] =
    "# test groups\r\n"
    "!IGN alt.binaries.\r\n"
    "NEWS news/ Introductions to the newsgroups\r\n"
    "DOS comp/os/msdos/ Frequently asked questions about the DOS operating system and its "
    "tools\r\n";

// The runs file FAQs and leave the spool, the work directory and the
// configuration as they are.
const std::vector<std::string> kIntakeOnly = {"-NoClean", "-KeepCFG"};

// The run's working directory holds spool/ and tmp/; home/ (TALVORN) the
// configuration, EXTRACT.LST, the log and the unknown list.
class IntakeRunTest : public NightTest {
 protected:
  void SetUp() override {
    NightTest::SetUp();
    MakeDir(dir / "tmp");
    WriteBytes(home + "EXTRACT.LST", kExtractList);
    Configure("");
  }

  void Configure(const std::string& extra) {
    WriteBytes(home + "TALVORN.CFG",
               "FAQPATH = \"spool\";\r\nTMPPATH = \"tmp\";\r\nOUTPATH = \"out\";\r\n"
               "LOGFILE = \"TALVORN.LOG\";\r\nLOGLEVEL = 3;\r\nUNKNOWN = \"UNKNOWN.LST\";\r\n" +
                   extra);
  }

  // Message `number`, with LF line ends as a Linux news spool has them, or
  // with CR LF.
  void Message(long number, const std::string& archive_name, const std::string& subject,
               const std::string& body = "Body.\n", bool dos = false) {
    std::string text = FaqPosting(
        archive_name, subject, body,
        "Path: news!feed\nFrom: poster@example.org\nNewsgroups: news.answers\n");
    if (dos) {
      std::string crlf;
      for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
      text = crlf;
    }
    WriteArticle(SpoolFile(number), text);
  }

  std::string Work(const std::string& name) { return ReadBytes(dir / ("tmp/" + name)); }

  // The log's marked lines without their times, as the log wraps them:
  // the level mark, a blank and the text.
  std::string MarkedLogLines() {
    std::string log = ReadBytes(home + "TALVORN.LOG");
    std::string out;
    for (std::size_t at = 0; at < log.size();) {
      std::size_t end = log.find("\r\n", at);
      if (end == std::string::npos) end = log.size();
      std::string line = log.substr(at, end - at);
      if (line.size() > 11 && std::string_view("@!|>").find(line[0]) != std::string_view::npos) {
        out += line.substr(0, 2) + line.substr(11) + "\n";
      }
      at = end + 2;
    }
    return out;
  }
};

TEST_F(IntakeRunTest, FilesWantedFaqsAndListsUnknownOnes) {
  Configure("MAKE4DOS = TRUE;\r\nMAKEDIZ = TRUE;\r\n");
  Message(1, "news/part1", "Intro, part 1", "line one\nline two\n");
  Message(2, "comp/os/msdos/general", "DOS general", "dos body\n", true);
  Message(4, "alt.binaries.pictures/faq", "Pictures");
  Message(5, "rec/pets/dogs", "Dogs FAQ");
  WriteArticle(SpoolFile(6), "Subject: chat\nFrom: x\n\nNo archive name here.\n");
  Message(8, "REC/PETS/DOGS", "Dogs FAQ again");
  Message(9, "news/part2", "Intro, part 2");

  ProgramRun run = Talvorn(kIntakeOnly);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(Has(run.output, "parameters\r\n\r\n1/9\r2/9\r4/9\r5/9\r8/9\r9/9\r\r\nReady...\r\n"))
      << run.output;

  EXPECT_EQ(Work("NEWS/PART1.FAQ"), "line one\r\nline two\r\n");
  EXPECT_EQ(Work("DOS/GENERAL.FAQ"), "dos body\r\n");
  EXPECT_EQ(Work("NEWS/CONTENTS.$$$"),
            "PART1.FAQ    Intro, part 1\r\n"
            "PART2.FAQ    Intro, part 2\r\n");
  EXPECT_EQ(Work("DOS/CONTENTS.$$$"), "GENERAL.FAQ  DOS general\r\n");
  EXPECT_EQ(Work("NEWS/DESCRIPT.ION"),
            "CONTENTS.LST FAQ file descriptions\r\n"
            "DESCRIPT.ION 4DOS description file\r\n"
            "FILE_ID.DIZ Archive description file\r\n"
            "PART1.FAQ Intro, part 1\r\n"
            "PART2.FAQ Intro, part 2\r\n");
  EXPECT_EQ(Work("DOS/FILE_ID.DIZ"),
            "Frequently asked questions about the DOS\r\n"
            "operating system and its tools\r\n");
  EXPECT_EQ(Work("NEWS/FILE_ID.DIZ"), "Introductions to the newsgroups\r\n");
  EXPECT_FALSE(PathExists(dir / "tmp/!IGN"));

  EXPECT_EQ(ReadBytes(home + "UNKNOWN.LST"),
            " \xFE This file contains unknown archive-names and their description.\r\n" +
                std::string(79, '=') + "\r\n12345678 rec/pets/dogs" + std::string(27, ' ') +
                " Dogs FAQ\r\n");
  EXPECT_EQ(MarkedLogLines(),
            "| news/part1........................................NEWS\n"
            "| comp/os/msdos/general.............................DOS\n"
            "| alt.binaries.pictures/faq.........................(ignored)\n"
            "| news/part2........................................NEWS\n"
            "> Checked 6 files.\n"
            "> NoClean parameter found.. Skipping cleaning up.\n"
            "> KeepCFG parameter found.. Keeping the old CFG.\n");
  for (int number : {1, 2, 4, 5, 6, 8, 9}) EXPECT_TRUE(PathExists(SpoolFile(number)));
}

TEST_F(IntakeRunTest, WithoutMake4DosAndMakeDizOnlyTheContentsList) {
  Message(1, "news/part1", "Intro");
  EXPECT_EQ(Talvorn(kIntakeOnly).exit_code, 0);
  EXPECT_EQ(Work("NEWS/CONTENTS.$$$"), "PART1.FAQ    Intro\r\n");
  EXPECT_FALSE(PathExists(dir / "tmp/NEWS/DESCRIPT.ION"));
  EXPECT_FALSE(PathExists(dir / "tmp/NEWS/FILE_ID.DIZ"));
}

// A FAQ never overwrites a different FAQ: one whose name is taken by
// another archive name gets the next free name, and only a newer version
// of the same archive name replaces a file, also in a later run.
TEST_F(IntakeRunTest, ADifferentFaqOfTheSameNameGetsTheNextFreeName) {
  Message(1, "news/part1", "First", "old\n");
  Message(2, "news/other/part1", "Second", "other\n");
  EXPECT_EQ(Talvorn(kIntakeOnly).exit_code, 0);
  EXPECT_EQ(Work("NEWS/PART1.FAQ"), "old\r\n");
  EXPECT_EQ(Work("NEWS/PART1~1.FAQ"), "other\r\n");
  EXPECT_EQ(Work("NEWS/CONTENTS.$$$"), "PART1.FAQ    First\r\nPART1~1.FAQ  Second\r\n");
  // The log wraps the line at 80 columns.
  EXPECT_TRUE(Has(MarkedLogLines(),
                  "! NEWS/PART1.FAQ holds NEWS/PART1; NEWS/OTHER/PART1 is filed as \n"))
      << MarkedLogLines();
  EXPECT_FALSE(Has(MarkedLogLines(), "Replaced")) << MarkedLogLines();

  Message(3, "news/part1", "First", "new\n");
  EXPECT_EQ(Talvorn(kIntakeOnly).exit_code, 0);
  EXPECT_EQ(Work("NEWS/PART1.FAQ"), "new\r\n");
  EXPECT_EQ(Work("NEWS/PART1~1.FAQ"), "other\r\n");
  EXPECT_TRUE(Has(MarkedLogLines(), "| Replaced NEWS/PART1.FAQ with newer version.\n"));
}

TEST_F(IntakeRunTest, LongArchiveNamesGetNoDots) {
  std::string fifty = "news/" + std::string(45, 'a');
  std::string fifty_one = "news/" + std::string(46, 'b');
  Message(1, fifty, "fifty");
  Message(2, fifty_one, "fifty-one");
  EXPECT_EQ(Talvorn(kIntakeOnly).exit_code, 0);
  std::string log = ReadBytes(home + "TALVORN.LOG");
  EXPECT_TRUE(Has(log, fifty + "NEWS\r\n")) << log;
  EXPECT_TRUE(Has(log, fifty_one + "NEWS\r\n")) << log;
}

TEST_F(IntakeRunTest, ARangeEndingAtTheLargestNumberEnds) {
  Message(2147483647, "news/last", "Last");
  ProgramRun run = Talvorn(kIntakeOnly);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(Has(run.output, "2147483647/2147483647\r\r\nReady...")) << run.output;
  EXPECT_EQ(Work("NEWS/LAST.FAQ"), "Body.\r\n");
}

// Numbers high and far apart: the same messages, in the same order, with no
// time spent on the millions of missing ones (trying each would take
// minutes). "0007" counts for the range but is not the file of number 7.
TEST_F(IntakeRunTest, ASparseRangeLooksAtTheSameMessages) {
  Message(5, "news/five", "Five");
  Message(1000000, "news/million", "Million");
  Message(50000000, "news/fifty", "Fifty");
  WriteArticle(dir / "spool/0007", "Subject: x\nArchive-name: news/seven\n\nSeven.\n");
  for (const char* last_check : {"", "LASTCHECK = 999999;\r\n"}) {
    SCOPED_TRACE(last_check);
    Configure(last_check);
    ProgramRun run = Talvorn(kIntakeOnly);
    EXPECT_EQ(run.exit_code, 0) << run.output;
    const char* progress = *last_check ? "parameters\r\n\r\n1000000/50000000\r50000000/50000000\r\r\n"
                                       : "parameters\r\n\r\n5/50000000\r1000000/50000000\r"
                                         "50000000/50000000\r\r\n";
    EXPECT_TRUE(Has(run.output, progress)) << run.output;
    EXPECT_EQ(Work("NEWS/FIFTY.FAQ"), "Body.\r\n");
    EXPECT_FALSE(PathExists(dir / "tmp/NEWS/SEVEN.FAQ"));
  }
}

// The ends after the settings were loaded still show "Ready..." and close
// the log with its separator.
TEST_F(IntakeRunTest, FatalEndsShowReady) {
  struct Case {
    const char* name;
    int code;
    std::string log_line;
  };
  const Case cases[] = {
      {"no extract list", 2,
       "@ Couldn't read EXTRACT.LST " + home + "EXTRACT.LST: No such file or directory\n"},
      {"work directory", 6, "@ Couldn't create TmpDir " + dir / "tmp/NEWS: File exists\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir / "tmp");
    MakeDir(dir / "tmp");
    fs::remove(SpoolFile(1));
    WriteBytes(home + "TALVORN.LOG", "");
    WriteBytes(home + "EXTRACT.LST", kExtractList);
    Message(1, "news/part1", "One");
    if (c.code == 2) fs::remove(home + "EXTRACT.LST");
    if (c.code == 6) WriteBytes(dir / "tmp/NEWS", "a file, not a directory\r\n");
    ProgramRun run = Talvorn(kIntakeOnly);
    EXPECT_EQ(run.exit_code, c.code) << run.output;
    EXPECT_TRUE(run.output.ends_with("1/1\rReady...\r\n")) << run.output;
    std::string log = ReadBytes(home + "TALVORN.LOG");
    EXPECT_TRUE(log.ends_with("= " + std::string(78, '=') + "\r\n\r\n")) << log;
    // The log wraps the line at 80 columns; its first words are there.
    EXPECT_NE(MarkedLogLines().find(c.log_line.substr(0, 20)), std::string::npos)
        << MarkedLogLines();
    // The fatal line reaches the sysop on standard error as well.
    EXPECT_EQ(run.errors, c.log_line.substr(2)) << run.errors;
  }
}

TEST_F(IntakeRunTest, LowSpaceDeletesOnlyWhatWasFiledOrIgnored) {
  Configure("LOWSPACE = TRUE;\r\nLASTCHECK = 100;\r\n");
  Message(1, "news/part1", "Filed");
  Message(2, "alt.binaries.x", "Ignored");
  Message(3, "rec/unknown", "Unknown");
  WriteArticle(SpoolFile(4), "Subject: no FAQ\n\nbody\n");
  Message(5, "news/part2", "No body", "");
  // A FAQ file that cannot be written: its name is a link into nowhere.
  MakeDir(dir / "tmp/NEWS");
  fs::create_symlink(dir / "missing/dir/PART3.FAQ", dir / "tmp/NEWS/PART3.FAQ");
  Message(6, "news/part3", "Not written");

  ProgramRun run = Talvorn(kIntakeOnly);
  EXPECT_EQ(run.exit_code, 3) << run.output;  // message 6 is held back
  EXPECT_FALSE(PathExists(SpoolFile(1)));
  EXPECT_FALSE(PathExists(SpoolFile(2)));
  EXPECT_TRUE(PathExists(SpoolFile(3)));
  EXPECT_TRUE(PathExists(SpoolFile(4)));
  EXPECT_FALSE(PathExists(SpoolFile(5)));
  EXPECT_TRUE(PathExists(SpoolFile(6)));
  EXPECT_EQ(Work("NEWS/PART1.FAQ"), "Body.\r\n");
  std::string log = MarkedLogLines();
  EXPECT_TRUE(Has(log, "> LowSpace option, rescan forced.\n")) << log;
  EXPECT_TRUE(Has(log, "! Couldn't write ")) << log;  // the long paths wrap
}

std::string LastCheck(const std::string& config) {
  std::string text = ReadBytes(config);
  std::size_t at = text.find("LASTCHECK   = ");
  if (at == std::string::npos) return "";
  at += 14;
  return text.substr(at, text.find(';', at) - at);
}

// Under a file-size limit the FAQ that does not fit fails to be written (the
// run is not killed): it is taken back, logged, and LASTCHECK stays below
// it, so that the next run, without the limit, files it and the FAQ after
// it, each once, in the order of one clean run.
TEST_F(IntakeRunTest, AFileSizeLimitFailsTheWriteAndTheNextRunFilesIt) {
  std::string big;
  std::size_t lines = 0;
  for (; big.size() < 40000; ++lines) big += "A line of a long FAQ, much longer than the limit.\n";
  Message(1, "news/part1", "Small one");
  Message(2, "news/part2", "Big", big);
  Message(3, "news/part3", "Small three");
  ProgramRun run = RunBuiltProgram(
      "/bin/sh", {"-c", "ulimit -f 16 && exec \"$0\" -NoClean", BuiltProgram("talvorn")},
      dir.path(), {"TALVORN=" + home});
  EXPECT_EQ(run.exit_code, 3) << run.output;  // the night is not complete
  EXPECT_FALSE(PathExists(dir / "tmp/NEWS/PART2.FAQ"));
  EXPECT_FALSE(PathExists(dir / "tmp/NEWS/PART3.FAQ"));
  EXPECT_TRUE(Has(MarkedLogLines(), "! Couldn't write ")) << MarkedLogLines();
  EXPECT_EQ(LastCheck(home + "TALVORN.CFG"), "1");

  run = Talvorn({"-NoClean"});
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(Work("NEWS/PART2.FAQ").size(), big.size() + lines);  // CR LF
  EXPECT_EQ(Work("NEWS/CONTENTS.$$$"),
            "PART1.FAQ    Small one\r\n"
            "PART2.FAQ    Big\r\n"
            "PART3.FAQ    Small three\r\n");
  EXPECT_EQ(LastCheck(home + "TALVORN.CFG"), "3");
}

// A short name keeps "*" and "?": the FAQ file of such a name is that one
// file, and the group's other FAQ files are neither replaced nor deleted.
TEST_F(IntakeRunTest, WildcardArchiveNamesTouchNoOtherFaq) {
  MakeDir(dir / "tmp/NEWS");
  for (const char* name : {"A.FAQ", "PART1.FAQ", "OTHER.FAQ"}) {
    WriteBytes(dir / ("tmp/NEWS/" + std::string(name)), "left over\r\n");
  }
  Message(1, "news/*", "star");
  Message(2, "news/?", "question mark");
  Message(3, "news/*", "star again", "second star\n");
  EXPECT_EQ(Talvorn(kIntakeOnly).exit_code, 0);
  for (const char* name : {"A.FAQ", "PART1.FAQ", "OTHER.FAQ"}) {
    EXPECT_EQ(Work("NEWS/" + std::string(name)), "left over\r\n") << name;
  }
  // No file can be named so, as on DOS.
  EXPECT_FALSE(PathExists(dir / "tmp/NEWS/*.FAQ"));
  EXPECT_FALSE(PathExists(dir / "tmp/NEWS/?.FAQ"));
  EXPECT_FALSE(Has(MarkedLogLines(), "Replaced"));
}

}  // namespace
