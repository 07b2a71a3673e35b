// Whole nights where lines are long: FAQ bodies with lines of 256, 4,096
// and 100,000 characters in an LF spool file and in wire format, one in
// UTF-8 that CHARSET converts, FAQHEAD.TXT and FAQTAIL.TXT, a BBSAD.TXT
// that DOFAQS.BAT adds, a configuration with a comment line of 4,096
// characters written back,
// and the sysop's own DESCRIPT.ION, two Archive-names of 306 characters
// that differ only at the end. Every byte is checked where it lands:
// in the archive zip made, in the home, in the output directory.

#include <filesystem>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "e2e/night_fixture.h"
#include "support/file_checks.h"

namespace {

namespace fs = std::filesystem;

// `length` characters unlike their neighbours, so that a byte lost or
// doubled anywhere shows; `first` begins it.
std::string LongLine(std::size_t length, char first) {
  std::string line(length, first);
  for (std::size_t i = 1; i < length; ++i) line[i] = static_cast<char>('a' + (i * 7) % 26);
  return line;
}

std::string Joined(const std::vector<std::string>& lines, const std::string& end) {
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}

// An article in wire format, as INN stores it: CR LF, a leading dot
// doubled, and the final "." line.
std::string WireFormat(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += (line.starts_with('.') ? "." : "") + line + "\r\n";
  return text + ".\r\n";
}

class LongLinesRunTest : public NightTest {
 protected:
  void SetUp() override {
    NightTest::SetUp();
    out = dir / "out/";
    MakeDir(out);
    MakeDir(dir / "tmp");
    WriteBytes(home + "EXTRACT.LST", "NEWS news/ Introductions\r\n");
  }

  void Configure(const std::string& extra) {
    // The reader takes a configuration of at most 20,480 bytes.
    config = "# " + LongLine(4096, 'c') + "\r\n"
             "FAQPATH = \"" + dir / "spool" + "\";\r\nTMPPATH = \"" + dir / "tmp" +
             "\";\r\nOUTPATH = \"" + out + "\";\r\nLOGLEVEL = 3;\r\nMAKE4DOS = TRUE;\r\n"
             "MAKETICK = TRUE;\r\nTICKNODE = \"2:280/1027\";\r\nTICKAREA = \"FAQS\";\r\n"
             "COMPRESS = \"zip -j -q\";\r\n" + extra;
    WriteBytes(home + "TALVORN.CFG", config);
  }

  std::vector<std::string> Environment() const override {
    return {"TALVORN=" + home, "COMSPEC=" + BuiltProgram("talvorn-command")};
  }

  std::string Member(const std::string& name) {
    ProgramRun run = RunBuiltProgram("unzip", {"-p", out + "NEWS.zip", name}, dir.path());
    EXPECT_EQ(run.exit_code, 0) << name << ": " << run.errors;
    return run.output;
  }

  std::string out, config;
};

// BUFFERIO on and off, CHARSET "CP437" or none.
class LongLinesNightTest : public LongLinesRunTest,
                           public ::testing::WithParamInterface<std::tuple<bool, bool>> {};

TEST_P(LongLinesNightTest, NoLineIsCut) {
  auto [buffer_io, cp437] = GetParam();
  Configure(std::string("DOSORT = TRUE;\r\nBUFFERIO = ") + (buffer_io ? "TRUE" : "FALSE") +
            ";\r\n" + (cp437 ? "CHARSET = \"CP437\";\r\n" : ""));
  std::vector<std::string> body = {"Introduction", LongLine(256, 'a'), LongLine(4096, 'b'),
                                   "." + LongLine(100000, 'd'), "", "..." + LongLine(300, 'e'),
                                   "The end"};
  std::string header = "From: poster@example.org\nSubject: About part ";
  WriteArticle(dir / "spool/1", header + "1\nArchive-name: news/part1\n\n" + Joined(body, "\n"));
  std::vector<std::string> wire_header = {"From: poster@example.org", "Subject: About part 2",
                                          "Archive-name: news/part2", ""};
  wire_header.insert(wire_header.end(), body.begin(), body.end());
  WriteArticle(dir / "spool/2", WireFormat(wire_header));
  std::string utf8 = "Caf\xC3\xA9 " + LongLine(100000, 'u');
  WriteArticle(dir / "spool/3", header + "3\nArchive-name: news/part3\n"
                                "Content-Type: text/plain; charset=UTF-8\n\n" + utf8 + "\nlast\n");
  std::string head = "Head of the list\r\n" + LongLine(4096, 'h') + "\r\n";
  std::string tail = LongLine(100000, 't') + "\r\n";
  WriteBytes(home + "FAQHEAD.TXT", head);
  WriteBytes(home + "FAQTAIL.TXT", tail);
  std::string ad = "Call our BBS\r\n" + LongLine(100000, 'z') + "\r\n";
  WriteBytes(home + "BBSAD.TXT", ad);
  WriteBytes(home + "DOFAQS.BAT", "cp \"${4}BBSAD.TXT\" \"$1$2/BBSAD.TXT\"\r\n");

  ProgramRun run = Talvorn();
  EXPECT_EQ(run.exit_code, 0) << run.output << run.errors;
  EXPECT_EQ(run.errors, "");
  std::string filed = Joined(body, "\r\n");
  EXPECT_TRUE(Member("PART1.FAQ") == filed) << Member("PART1.FAQ").size() << " bytes";
  EXPECT_TRUE(Member("PART2.FAQ") == filed) << Member("PART2.FAQ").size() << " bytes";
  std::string converted = cp437 ? "Caf\x82 " + LongLine(100000, 'u') : utf8;
  EXPECT_TRUE(Member("PART3.FAQ") == converted + "\r\nlast\r\n") << Member("PART3.FAQ").size();
  std::string contents = head + "PART1.FAQ    About part 1\r\nPART2.FAQ    About part 2\r\n"
                                "PART3.FAQ    About part 3\r\n" + tail;
  EXPECT_TRUE(Member("CONTENTS.LST") == contents) << Member("CONTENTS.LST").size() << " bytes";
  EXPECT_TRUE(Member("BBSAD.TXT") == ad);
  // The write-back changed nothing but the LASTCHECK it added.
  EXPECT_TRUE(ReadBytes(home + "TALVORN.CFG") == config + "LASTCHECK   = 3;\r\n");
  EXPECT_TRUE(ReadBytes(home + "TALVORN.BAK") == config);
}

std::string NightName(const ::testing::TestParamInfo<std::tuple<bool, bool>>& night) {
  return std::string(std::get<0>(night.param) ? "BufferIo" : "NoBufferIo") +
         (std::get<1>(night.param) ? "Cp437" : "AsSent");
}

INSTANTIATE_TEST_SUITE_P(BufferIoAndCharset, LongLinesNightTest,
                         ::testing::Combine(::testing::Bool(), ::testing::Bool()), NightName);

// The sysop's DESCRIPT.ION with LF line ends and a line of 4,096
// characters, and a TIC file of an earlier night spelt news.TIC: the file
// keeps its lines and its line ends, and its entries name the files as
// they are on disk.
TEST_F(LongLinesRunTest, TheSysopsDescriptIonKeepsItsLinesAndNamesTheFilesAsOnDisk) {
  Configure("");
  std::string sysop = "README.TXT " + LongLine(4096, 'r') + "\n" + "BBS.LST Our list\n";
  WriteBytes(out + "DESCRIPT.ION", sysop);
  WriteBytes(out + "news.TIC", "an earlier night's\r\n");
  WriteArticle(dir / "spool/1", "From: p@example.org\nSubject: S\nArchive-name: news/part1\n\nBody\n");
  ProgramRun run = Talvorn();
  EXPECT_EQ(run.exit_code, 0) << run.output << run.errors;
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(Listing(out), (std::set<std::string>{"DESCRIPT.ION", "NEWS.zip", "news.TIC"}));
  EXPECT_TRUE(ReadBytes(out + "news.TIC").find("\r\nFile NEWS.zip\r\n") != std::string::npos)
      << ReadBytes(out + "news.TIC");
  EXPECT_TRUE(ReadBytes(out + "DESCRIPT.ION") ==
              sysop + "NEWS.zip Introductions\nnews.TIC TIC-file for NEWS.zip\n")
      << ReadBytes(out + "DESCRIPT.ION").substr(sysop.size());
}

// Two Archive-names of 306 characters that differ only at the end map to
// one 8.3 name but are two FAQs: the report and the night file the second
// under the next free name, and the archive holds both bodies.
TEST_F(LongLinesRunTest, ArchiveNamesThatDifferOnlyPastTheCutAreTwoFaqs) {
  Configure("");
  const std::string stem = "news/" + std::string(297, 'l');
  WriteArticle(dir / "spool/1", FaqPosting(stem + "/one", "First", "first body\n"));
  WriteArticle(dir / "spool/2", FaqPosting(stem + "/two", "Second", "second body\n"));
  ProgramRun report = Talvorn({"-Report"});
  EXPECT_EQ(report.exit_code, 0) << report.output << report.errors;
  EXPECT_NE(report.output.find("article\t1\tfiled\tNEWS\tLLLLLLLL.FAQ\t"), std::string::npos)
      << report.output;
  EXPECT_NE(report.output.find("article\t2\tfiled\tNEWS\tLLLLLL~1.FAQ\t"), std::string::npos)
      << report.output;
  ProgramRun run = Talvorn();
  EXPECT_EQ(run.exit_code, 0) << run.output << run.errors;
  EXPECT_TRUE(run.errors.ends_with("/TWO is filed as LLLLLL~1.FAQ.\n")) << run.errors;
  EXPECT_EQ(ZipMembers(out + "NEWS.zip"),
            (std::set<std::string>{"CONTENTS.LST", "DESCRIPT.ION", "LLLLLLLL.FAQ", "LLLLLL~1.FAQ"}));
  EXPECT_EQ(Member("LLLLLLLL.FAQ"), "first body\r\n");
  EXPECT_EQ(Member("LLLLLL~1.FAQ"), "second body\r\n");
  EXPECT_EQ(Member("CONTENTS.LST"), "LLLLLLLL.FAQ First\r\nLLLLLL~1.FAQ Second\r\n");
  EXPECT_EQ(UnwrappedLog().find("Replaced"), std::string::npos) << UnwrappedLog();
}

}  // namespace
