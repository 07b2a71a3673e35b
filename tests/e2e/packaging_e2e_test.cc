// Whole runs of talvorn that file a small spool and pack it with a real
// archiver (zip, arj, 7zz): the archive passes the archiver's own test and
// holds exactly the work directory's files, the work directories are gone,
// the output directory holds the archives, their TIC files and DESCRIPT.ION,
// and each TIC file carries the archive's CRC-32. Then the hook DOFAQS.BAT
// run through COMSPEC, COMSPEC unset, and a second night's run.
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "e2e/night_fixture.h"
#include "support/file_checks.h"

namespace {

namespace fs = std::filesystem;

struct Archiver {
  const char* name;
  const char* compress;   // COMPRESS as a sysop on Linux writes it
  const char* extension;  // what the archiver adds to the base name
  std::vector<std::string> (*test)(const std::string& archive);
  std::vector<std::string> (*extract)(const std::string& archive, const std::string& into);
};

void PrintTo(const Archiver& archiver, std::ostream* out) { *out << archiver.name; }

const Archiver kArchivers[] = {
    {"zip", "zip -j -q", "zip",
     [](const std::string& a) { return std::vector<std::string>{"unzip", "-tq", a}; },
     [](const std::string& a, const std::string& d) {
       return std::vector<std::string>{"unzip", "-q", "-d", d, a};
     }},
    {"arj", "arj a -e", "arj",
     [](const std::string& a) { return std::vector<std::string>{"arj", "t", a}; },
     [](const std::string& a, const std::string& d) {
       return std::vector<std::string>{"arj", "x", "-y", a, d + "/"};
     }},
    {"7zz", "7zz a", "7z",
     [](const std::string& a) { return std::vector<std::string>{"7zz", "t", a}; },
     [](const std::string& a, const std::string& d) {
       return std::vector<std::string>{"7zz", "x", "-y", "-o" + d, a};
     }},
};

const char kExtractList[] =
    "[TICKAREA=newsfaq]\r\n"
    "[TICKPW=newspw]\r\n"
    "NEWS news/ Introductions to the newsgroups\r\n"
    "[TICKAREA=DOSFAQ]\r\n"
    "[TICKPW=]\r\n"
    "DOS comp/os/msdos/ Questions about DOS\r\n";

// The TIC file with the stamp of its Path line ("<seconds> <asctime> UTC")
// replaced by "<time>", once the stamp is found to be a time of this test
// written both ways alike.
std::string WithoutTime(const std::string& tic, std::time_t since) {
  const std::string path = "\r\nPath 2:280/1027 ";
  std::size_t at = tic.find(path);
  if (at == std::string::npos) return tic + "<no Path line>";
  at += path.size();
  std::size_t end = tic.find("\r\n", at);
  std::string stamp = tic.substr(at, end - at);
  std::time_t seconds = static_cast<std::time_t>(std::stoll(stamp));
  EXPECT_GE(seconds, since - 1) << stamp;
  EXPECT_LE(seconds, std::time(nullptr) + 1) << stamp;
  std::tm utc{};
  ::gmtime_r(&seconds, &utc);
  char text[40];
  std::strftime(text, sizeof text, "%a %b %d %H:%M:%S %Y UTC", &utc);
  EXPECT_EQ(stamp, std::to_string(seconds) + " " + text);
  return tic.substr(0, at) + "<time>" + tic.substr(end);
}

std::string SizeOf(const std::string& path) { return std::to_string(fs::file_size(path)); }

class PackagingRunTest : public NightTest {
 protected:
  void SetUp() override {
    NightTest::SetUp();
    WriteBytes(home + "EXTRACT.LST", kExtractList);
    WriteBytes(home + "FAQHEAD.TXT", "Contents of this archive:\r\n");
    WriteBytes(home + "FAQTAIL.TXT", "-- end of list\r\n");
    Message(1, "news/part2", "Introduction, part 2", "second part\n");
    Message(2, "news/part1", "Introduction, part 1", "first part\n");
    Message(3, "comp/os/msdos/general", "DOS general", "dos\n");
  }

  void Configure(const Archiver& archiver) {
    WriteBytes(home + "TALVORN.CFG",
               "FAQPATH = \"spool\";\r\nTMPPATH = \"tmp\";\r\nOUTPATH = \"out\";\r\n"
               "LOGFILE = \"TALVORN.LOG\";\r\nLOGLEVEL = 3;\r\nUNKNOWN = \"UNKNOWN.LST\";\r\n"
               "MAKE4DOS = TRUE;\r\nMAKEDIZ = TRUE;\r\nDOSORT = TRUE;\r\nDELFIRST = TRUE;\r\n"
               "MAKETICK = TRUE;\r\nTICKNODE = \"2:280/1027\";\r\nTICKAREA = \"FAQS\";\r\n"
               "OKVALUE = 0;\r\nCOMPRESS = \"" + std::string(archiver.compress) + "\";\r\n");
  }

  // Runs an archiver's command; its exit code.
  int Run(const std::vector<std::string>& command) {
    std::vector<std::string> arguments(command.begin() + 1, command.end());
    ProgramRun run = RunBuiltProgram(command[0], arguments, dir.path());
    EXPECT_EQ(run.exit_code, 0) << command[0] << ": " << run.output;
    return run.exit_code;
  }

  // The archive's members, extracted into a fresh directory: name -> bytes.
  std::map<std::string, std::string> Members(const Archiver& archiver, const std::string& archive) {
    std::string into = dir / ("x-" + fs::path(archive).filename().string() +
                              std::to_string(extractions++));
    MakeDir(into);
    Run(archiver.extract(archive, into));
    std::map<std::string, std::string> members;
    for (const std::string& name : Listing(into)) members[name] = ReadBytes(into + "/" + name);
    return members;
  }

  // A stand-in for the shipped command interpreter (talvorn-command), which
  // replaces it after merge: "/C", the batch file and its parameters, the
  // batch file run with /bin/sh.
  std::string CommandInterpreter() {
    return Script("command.sh", "[ \"$1\" = /C ] && shift\nexec /bin/sh \"$@\"\n");
  }

  // The log's error lines: the mark, a blank and the text.
  std::string LogErrors() {
    std::string log = ReadBytes(home + "TALVORN.LOG");
    std::string out;
    for (std::size_t at = 0; at < log.size();) {
      std::size_t end = log.find("\r\n", at);
      if (end == std::string::npos) end = log.size();
      std::string line = log.substr(at, end - at);
      if (line.size() > 11 && line[0] == '!') out += "! " + line.substr(11) + "\n";
      at = end + 2;
    }
    return out;
  }

  int extractions = 0;
};

class ArchiverRunTest : public PackagingRunTest,
                        public ::testing::WithParamInterface<Archiver> {};

TEST_P(ArchiverRunTest, OneRunFilesPacksAndAnnounces) {
  const Archiver& archiver = GetParam();
  Configure(archiver);
  std::time_t started = std::time(nullptr);
  ProgramRun run = Talvorn();
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(LogErrors(), "");

  std::string ext = archiver.extension;
  std::string news = "NEWS." + ext;
  std::string dos = "DOS." + ext;
  EXPECT_TRUE(Listing(dir / "tmp").empty());
  EXPECT_EQ(Listing(dir / "out"),
            (std::set<std::string>{news, "NEWS.TIC", dos, "DOS.TIC", "DESCRIPT.ION"}));

  EXPECT_EQ(Run(archiver.test(dir / ("out/" + news))), 0);
  EXPECT_EQ(Run(archiver.test(dir / ("out/" + dos))), 0);
  std::map<std::string, std::string> members = Members(archiver, dir / ("out/" + news));
  std::set<std::string> names;
  for (const auto& [name, bytes] : members) names.insert(name);
  EXPECT_EQ(names, (std::set<std::string>{"PART1.FAQ", "PART2.FAQ", "CONTENTS.LST",
                                          "DESCRIPT.ION", "FILE_ID.DIZ"}));
  EXPECT_EQ(members["PART1.FAQ"], "first part\r\n");
  EXPECT_EQ(members["CONTENTS.LST"],
            "Contents of this archive:\r\n"
            "PART1.FAQ    Introduction, part 1\r\n"
            "PART2.FAQ    Introduction, part 2\r\n"
            "-- end of list\r\n");
  EXPECT_EQ(members["FILE_ID.DIZ"], "Introductions to the newsgroups\r\n");

  std::string archive = ReadBytes(dir / ("out/" + news));
  EXPECT_EQ(WithoutTime(ReadBytes(dir / "out/NEWS.TIC"), started),
            "Area NEWSFAQ\r\nOrigin 2:280/1027\r\nFrom 2:280/1027\r\nFile " + news +
                "\r\nReplaces " + news + "\r\nDesc Introductions to the newsgroups\r\nCRC " +
                Crc32Of(archive) + "\r\nSize " + SizeOf(dir / ("out/" + news)) +
                "\r\nCreated By Corvanetics Talvorn 1.0\r\nPath 2:280/1027 <time>\r\n"
                "Seenby 2:280/1027\r\nPw NEWSPW\r\n");
  EXPECT_EQ(WithoutTime(ReadBytes(dir / "out/DOS.TIC"), started),
            "Area DOSFAQ\r\nOrigin 2:280/1027\r\nFrom 2:280/1027\r\nFile " + dos +
                "\r\nReplaces " + dos + "\r\nDesc Questions about DOS\r\nCRC " +
                Crc32Of(ReadBytes(dir / ("out/" + dos))) + "\r\nSize " +
                SizeOf(dir / ("out/" + dos)) +
                "\r\nCreated By Corvanetics Talvorn 1.0\r\nPath 2:280/1027 <time>\r\n"
                "Seenby 2:280/1027\r\n");
  std::string descript = ReadBytes(dir / "out/DESCRIPT.ION");
  EXPECT_TRUE(Has(descript, news + " Introductions to the newsgroups\r\nNEWS.TIC TIC-file for " +
                                news + "\r\n"))
      << descript;
  EXPECT_TRUE(Has(descript, dos + " Questions about DOS\r\nDOS.TIC TIC-file for " + dos + "\r\n"))
      << descript;
}

INSTANTIATE_TEST_SUITE_P(Archivers, ArchiverRunTest, ::testing::ValuesIn(kArchivers),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(PackagingRunTest, TheHookRunsBeforeTheArchiverWithFourParameters) {
  Configure(kArchivers[0]);
  WriteBytes(home + "DOFAQS.BAT", "echo \"$1|$2|$3|$4\" > \"$1$2/HOOK.TXT\"\n");
  ProgramRun run = Talvorn({}, {"COMSPEC=" + CommandInterpreter()});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(LogErrors(), "");
  std::map<std::string, std::string> members = Members(kArchivers[0], dir / "out/NEWS.zip");
  EXPECT_EQ(members["HOOK.TXT"],
            dir / "tmp/|NEWS|" + dir / "out/|" + home + "\n");
  // The log counts what went into the archive, the hook's file among them.
  std::string log = ReadBytes(home + "TALVORN.LOG");
  EXPECT_TRUE(Has(log, "Packed NEWS into NEWS.zip: " + std::to_string(members.size()) +
                           " files, " + SizeOf(dir / "out/NEWS.zip") + " bytes"))
      << log;
  EXPECT_TRUE(Listing(dir / "tmp").empty());
}

TEST_F(PackagingRunTest, WithoutComspecTheHookIsLoggedAndPackingGoesOn) {
  Configure(kArchivers[0]);
  WriteBytes(home + "DOFAQS.BAT", "echo\n");
  ProgramRun run = Talvorn({}, {"COMSPEC="});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  std::string errors = LogErrors();
  EXPECT_EQ(errors.find("! Cannot run DOFAQS.BAT file. () for group "), 0u) << errors;
  for (const char* group : {"NEWS", "DOS"}) {
    EXPECT_NE(errors.find("! Cannot run DOFAQS.BAT file. () for group " + std::string(group) + ": "),
              std::string::npos)
        << errors;
  }
  EXPECT_TRUE(PathExists(dir / "out/NEWS.zip"));
  EXPECT_TRUE(PathExists(dir / "out/DOS.zip"));
  EXPECT_TRUE(Listing(dir / "tmp").empty());
}

TEST_F(PackagingRunTest, TheNextNightReplacesTheArchive) {
  Configure(kArchivers[0]);
  std::time_t started = std::time(nullptr);
  ASSERT_EQ(Talvorn().exit_code, 0);
  std::string dos_tic = ReadBytes(dir / "out/DOS.TIC");
  Message(4, "news/part3", "Introduction, part 3", "third part\n");
  ProgramRun run = Talvorn();
  ASSERT_EQ(run.exit_code, 0) << run.output;

  std::map<std::string, std::string> members = Members(kArchivers[0], dir / "out/NEWS.zip");
  EXPECT_EQ(members.size(), 4u);  // DELFIRST: the old FAQs are not in it
  EXPECT_EQ(members["PART3.FAQ"], "third part\r\n");
  std::string archive = ReadBytes(dir / "out/NEWS.zip");
  EXPECT_EQ(WithoutTime(ReadBytes(dir / "out/NEWS.TIC"), started),
            "Area NEWSFAQ\r\nOrigin 2:280/1027\r\nFrom 2:280/1027\r\nFile NEWS.zip\r\n"
            "Replaces NEWS.zip\r\nDesc Introductions to the newsgroups\r\nCRC " +
                Crc32Of(archive) + "\r\nSize " + SizeOf(dir / "out/NEWS.zip") +
                "\r\nCreated By Corvanetics Talvorn 1.0\r\nPath 2:280/1027 <time>\r\n"
                "Seenby 2:280/1027\r\nPw NEWSPW\r\n");
  EXPECT_EQ(ReadBytes(dir / "out/DOS.TIC"), dos_tic);  // nothing new for DOS
  // One line per file, whatever the nights; the groups come in the order
  // the work directories are listed in, which is the file system's.
  std::string descript = ReadBytes(dir / "out/DESCRIPT.ION");
  EXPECT_TRUE(descript.ends_with("\r\n")) << descript;
  std::multiset<std::string> lines;
  for (std::size_t at = 0, end; (end = descript.find("\r\n", at)) != std::string::npos;
       at = end + 2) {
    lines.insert(descript.substr(at, end - at));
  }
  EXPECT_EQ(lines, (std::multiset<std::string>{"NEWS.zip Introductions to the newsgroups",
                                               "NEWS.TIC TIC-file for NEWS.zip",
                                               "DOS.zip Questions about DOS",
                                               "DOS.TIC TIC-file for DOS.zip"}))
      << descript;
  // Each group's archive line before its TIC file's.
  EXPECT_LT(descript.find("NEWS.zip "), descript.find("NEWS.TIC "));
  EXPECT_LT(descript.find("DOS.zip "), descript.find("DOS.TIC "));
}

// A night with CHARSET = "CP437": the UTF-8 article, its encoded-word
// subject and the list's description reach the archive and the TIC file in
// the DOS code page, and the setting survives the write-back.
TEST_F(PackagingRunTest, WithCharsetCp437TheNightsTextsAreInTheDosCodePage) {
  Configure(kArchivers[0]);
  WriteBytes(home + "TALVORN.CFG",
             ReadBytes(home + "TALVORN.CFG") + "CHARSET = \"CP437\";\r\n");
  WriteBytes(home + "EXTRACT.LST", "NEWS news/ Caf\xC3\xA9 \xE2\x80\x93 5 \xE2\x82\xAC\r\n");
  for (const char* spooled : {"1", "2", "3"}) fs::remove(dir / ("spool/" + std::string(spooled)));
  WriteArticle(dir / "spool/1",
             "Subject: =?UTF-8?Q?Caf=C3=A9_prices?=\nArchive-name: news/prices\n"
             "Content-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: quoted-printable\n\n"
             "Cr=C3=A8me =E2=80=93 5 =E2=82=AC\n");
  ProgramRun run = Talvorn();
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(LogErrors(), "");
  std::map<std::string, std::string> members = Members(kArchivers[0], dir / "out/NEWS.zip");
  EXPECT_EQ(members["PRICES.FAQ"], "Cr\x8Ame - 5 EUR\r\n");
  EXPECT_TRUE(Has(members["CONTENTS.LST"], "\r\nPRICES.FAQ   Caf\x82 prices\r\n"))
      << members["CONTENTS.LST"];
  EXPECT_EQ(members["FILE_ID.DIZ"], "Caf\x82 - 5 EUR\r\n");
  EXPECT_TRUE(Has(ReadBytes(dir / "out/NEWS.TIC"), "\r\nDesc Caf\x82 - 5 EUR\r\n"));
  EXPECT_TRUE(Has(ReadBytes(dir / "out/DESCRIPT.ION"), "NEWS.zip Caf\x82 - 5 EUR\r\n"));
  EXPECT_TRUE(Has(ReadBytes(home + "TALVORN.CFG"), "\r\nCHARSET = \"CP437\";\r\n"));
}

}  // namespace
