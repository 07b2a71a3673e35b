// Whole runs of talvorn -Report: the report of a spool is held against
// what a real run then does with it (the FAQ files in the archives, the
// groups, the hook's and the archiver's command lines as recorded by the
// programs, the TIC lines), and the report run leaves every file of the
// test tree as it was.
#include <fnmatch.h>
#include <sys/stat.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/night_fixture.h"

namespace {

namespace fs = std::filesystem;

const char kExtractList[] =
    "# report fixture\r\n"
    "[TICKAREA=newsfaq]\r\n"
    "[TICKPW=newspw]\r\n"
    "!SKIP alt.pictures.\r\n"
    "NEWS news/ Introductions to the newsgroups\r\n"
    "[TICKAREA=DOSFAQ]\r\n"
    "[TICKPW=]\r\n"
    "DOS comp/os/msdos/ Questions about DOS\r\n";

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator)) parts.push_back(part);
  return parts;
}

// The lines of a CR LF text.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::string line : Split(text, '\n')) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  for (const std::string& word : Split(text, ' ')) {
    if (!word.empty()) words.push_back(word);
  }
  return words;
}

// Every entry under `root` with its kind, size and modification time.
std::string TreeListing(const std::string& root) {
  std::ostringstream out;
  std::set<std::string> lines;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    struct stat info {};
    ::lstat(entry.path().c_str(), &info);
    std::ostringstream line;
    line << entry.path().string() << " " << std::oct << info.st_mode << std::dec << " "
         << info.st_size << " " << info.st_mtim.tv_sec << "." << info.st_mtim.tv_nsec;
    lines.insert(line.str());
  }
  for (const std::string& line : lines) out << line << "\n";
  return out.str();
}

class ReportRunTest : public NightTest {
 protected:
  void SetUp() override {
    NightTest::SetUp();
    WriteBytes(home + "EXTRACT.LST", kExtractList);
    WriteBytes(home + "TALVORN.CFG",
               "FAQPATH = \"spool\";\r\nTMPPATH = \"tmp\";\r\nOUTPATH = \"out\";\r\n"
               "LOGFILE = \"TALVORN.LOG\";\r\nLOGLEVEL = 3;\r\nUNKNOWN = \"UNKNOWN.LST\";\r\n"
               "MAKE4DOS = TRUE;\r\nMAKEDIZ = TRUE;\r\nDELFIRST = TRUE;\r\n"
               "MAKETICK = TRUE;\r\nTICKNODE = \"2:280/1027\";\r\nTICKAREA = \"FAQS\";\r\n"
               "OKVALUE = 0;\r\nCOMPRESS = \"" + Recorder("archiver", "exec zip \"$@\"") +
                   " -j -q\";\r\n");
  }

  // A program that appends its arguments, one line, to NAME.log and then
  // runs `then`.
  std::string Recorder(const std::string& name, const std::string& then) {
    return Script(name + ".sh", "echo \"$*\" >> \"" + dir / (name + ".log") + "\"\n" + then + "\n");
  }

  std::vector<std::string> Environment() const override {
    return {"TALVORN=" + home, "COMSPEC=" + comspec};
  }

  // The report's records of one kind, split into their fields.
  std::vector<std::vector<std::string>> Records(const std::string& output,
                                                const std::string& kind) {
    std::vector<std::vector<std::string>> records;
    for (const std::string& line : Lines(output)) {
      std::vector<std::string> fields = Split(line, '\t');
      if (!fields.empty() && fields[0] == kind) {
        records.emplace_back(fields.begin() + 1, fields.end());
      }
    }
    return records;
  }

  // The level-1 lines among the report's log records: the ones a run
  // writes to stderr.
  std::string ErrorLines(const std::string& output) {
    std::string lines;
    for (const auto& log : Records(output, "log")) {
      if (log.size() == 2 && log[0] == "1") lines += log[1] + "\n";
    }
    return lines;
  }

  std::string LastCheck() {
    std::string config = ReadBytes(home + "TALVORN.CFG");
    std::size_t at = config.find("LASTCHECK");
    if (at == std::string::npos) return "";
    std::size_t value = config.find_first_of("0123456789", at);
    return config.substr(value, config.find(';', value) - value);
  }

  std::string comspec;
};

TEST_F(ReportRunTest, TheReportShowsWhatTheRealRunThenDoes) {
  comspec = Recorder("comspec", "exit 0");
  WriteBytes(home + "DOFAQS.BAT", "rem the hook\r\n");
  Message(1, "news/part1", "About news/part1", "first part\n");
  Message(2, "news/introduction", "About news/introduction", "intro\n");
  Message(3, "alt.pictures.cats", "About alt.pictures.cats", "ignored\n");
  Message(5, "misc/nowhere", "About misc/nowhere", "unknown\n");
  Message(6, "comp/os/msdos/general", "About comp/os/msdos/general", "dos\n");
  Message(7, "news/old/part1", "About news/old/part1", "first part again\n");
  WriteArticle(dir / "spool/8", "From: someone\nSubject: no archive name\n\nbody\n");
  // Left by an earlier night: a work directory whose archiver failed, and
  // the archive of NEWS, which DELFIRST deletes and the TIC file replaces.
  MakeDir(dir / "tmp");
  MakeDir(dir / "tmp/OLD");
  WriteBytes(dir / "tmp/OLD/LEFT.FAQ", "left over\r\n");
  MakeDir(dir / "out");
  WriteBytes(dir / "out/NEWS.zip", "an older archive");

  std::string before = TreeListing(dir.path());
  ProgramRun report = Talvorn({"-Report"});
  ASSERT_EQ(report.exit_code, 0) << report.output;
  EXPECT_EQ(TreeListing(dir.path()), before);
  SCOPED_TRACE(report.output);

  using Fields = std::vector<std::string>;
  EXPECT_EQ(Records(report.output, "range"), (std::vector<Fields>{{"1", "8"}}));
  std::vector<Fields> articles = Records(report.output, "article");
  EXPECT_EQ(articles,
            (std::vector<Fields>{
                {"1", "filed", "NEWS", "PART1.FAQ", "news/part1",
                 "5: NEWS news/ Introductions to the newsgroups"},
                {"2", "filed", "NEWS", "ODUCTION.FAQ", "news/introduction",
                 "5: NEWS news/ Introductions to the newsgroups"},
                {"3", "ignored", "!SKIP", "-", "alt.pictures.cats", "4: !SKIP alt.pictures."},
                {"5", "unknown", "-", "-", "misc/nowhere", "none"},
                {"6", "filed", "DOS", "GENERAL.FAQ", "comp/os/msdos/general",
                 "8: DOS comp/os/msdos/ Questions about DOS"},
                {"7", "filed", "NEWS", "PART1~1.FAQ", "news/old/part1",
                 "5: NEWS news/ Introductions to the newsgroups"},
                {"8", "not-faq", "-", "-", "-", "-"},
            }));
  std::vector<Fields> groups = Records(report.output, "group");
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0], (Fields{"OLD", "existing", dir / "out/", "* No description given *"}));
  EXPECT_EQ(groups[1], (Fields{"NEWS", "new", dir / "out/", "Introductions to the newsgroups"}));
  EXPECT_EQ(groups[2], (Fields{"DOS", "new", dir / "out/", "Questions about DOS"}));
  EXPECT_EQ(Records(report.output, "delete"), (std::vector<Fields>{{"NEWS", dir / "out/NEWS.*"}}));

  ProgramRun run = Talvorn({});
  ASSERT_EQ(run.exit_code, 0) << run.output;

  // The FAQ files: each group's archive holds exactly the ones the report
  // names for it, besides what its work directory held before.
  std::map<std::string, std::set<std::string>> faqs = {{"OLD", {"LEFT.FAQ"}}};
  for (const Fields& article : articles) {
    if (article[1] == "filed" || article[1] == "replaces") faqs[article[2]].insert(article[3]);
  }
  for (const auto& [group, names] : faqs) {
    std::set<std::string> in_archive;
    for (const std::string& member : ZipMembers(dir / ("out/" + group + ".zip"))) {
      if (member.ends_with(".FAQ")) in_archive.insert(member);
    }
    EXPECT_EQ(in_archive, names) << group;
  }
  EXPECT_EQ(ReadBytes(home + "UNKNOWN.LST").find("misc/nowhere") != std::string::npos, true);

  // The command lines, in the order the groups were packed.
  std::vector<std::string> hook_calls = Lines(ReadBytes(dir / "comspec.log"));
  std::vector<std::string> archiver_calls = Lines(ReadBytes(dir / "archiver.log"));
  std::map<std::string, Fields> hook_of, archiver_of;
  for (const Fields& hook : Records(report.output, "hook")) hook_of[hook[0]] = hook;
  for (const Fields& archiver : Records(report.output, "archiver")) archiver_of[archiver[0]] = archiver;
  ASSERT_EQ(hook_calls.size(), 3u);
  ASSERT_EQ(archiver_calls.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    // The archiver's words are the report's, its "*.*" expanded by the host.
    std::vector<std::string> called = Words(archiver_calls[i]);
    ASSERT_GE(called.size(), 4u);
    std::string group = fs::path(called[2]).filename().string();
    ASSERT_EQ(hook_of.count(group), 1u) << group;
    EXPECT_EQ(hook_of[group][1], comspec);
    EXPECT_EQ(Words(hook_calls[i]), Words(hook_of[group][2]));
    // The program as the settings found it, in the case of a DOS name.
    EXPECT_EQ(archiver_of[group][1], dir / "archiver.sh");  // the host's spelling
    std::vector<std::string> reported = Words(archiver_of[group][2]);
    ASSERT_EQ(reported.size(), 4u);
    EXPECT_EQ(Fields(called.begin(), called.begin() + 3), Fields(reported.begin(), reported.begin() + 3));
    EXPECT_EQ(reported[3], dir / ("tmp/" + group + "/*.*"));
    for (std::size_t w = 3; w < called.size(); ++w) {
      EXPECT_EQ(::fnmatch(reported[3].c_str(), called[w].c_str(), FNM_PATHNAME), 0) << called[w];
    }
  }

  // The TIC lines: the real ones without what only the archive and the
  // moment of writing give, the archive's extension in place of the
  // report's "???" where no archive was there before, and the password
  // shown by its length alone.
  for (std::string group : {"OLD", "NEWS", "DOS"}) {
    std::vector<std::string> reported;
    for (const Fields& tic : Records(report.output, "tic")) {
      if (tic[0] == group && !tic[1].starts_with("Path ")) reported.push_back(tic[1]);
    }
    for (std::string& line : reported) {
      if (line.ends_with(".???")) line.replace(line.size() - 3, 3, "zip");
      EXPECT_EQ(line.find("newspw"), std::string::npos) << line;
      EXPECT_EQ(line.find("NEWSPW"), std::string::npos) << line;
    }
    std::vector<std::string> written;
    for (std::string line : Lines(ReadBytes(dir / ("out/" + group + ".TIC")))) {
      if (line.empty() || line.starts_with("CRC ") || line.starts_with("Size ") ||
          line.starts_with("Path ")) {
        continue;
      }
      if (line == "Pw NEWSPW") line = "Pw (set, 6 characters)";
      written.push_back(line);
    }
    EXPECT_EQ(reported, written) << group;
  }
}

// An article still being written is held back, and every later one with
// it; the night then packs no group, not even one left from before. The
// report says so in the run's own words, and ends as the run does.
TEST_F(ReportRunTest, AHeldBackArticleHoldsBackEveryLaterOneAndEveryGroup) {
  Message(1, "news/part1", "About news/part1", "first part\n");
  WriteBytes(dir / "spool/2",  // changed just now
             "From: a\nSubject: s\nArchive-name: news/introduction\n\nstill coming\n");
  Message(3, "comp/os/msdos/general", "About comp/os/msdos/general", "dos\n");
  MakeDir(dir / "tmp");
  MakeDir(dir / "tmp/OLD");
  WriteBytes(dir / "tmp/OLD/LEFT.FAQ", "left over\r\n");
  MakeDir(dir / "out");

  std::string before = TreeListing(dir.path());
  ProgramRun report = Talvorn({"-Report"});
  SCOPED_TRACE(report.output);
  EXPECT_EQ(report.exit_code, 3);
  EXPECT_EQ(TreeListing(dir.path()), before);
  using Fields = std::vector<std::string>;
  EXPECT_EQ(Records(report.output, "article"),
            (std::vector<Fields>{
                {"1", "filed", "NEWS", "PART1.FAQ", "news/part1",
                 "5: NEWS news/ Introductions to the newsgroups"},
                {"2", "held-back", "-", "-", "news/introduction",
                 "changed less than 30 seconds ago"},
                {"3", "held-back", "-", "-", "comp/os/msdos/general", "waits for article 2"},
            }));
  std::string held = "not packed until the articles held back are filed";
  EXPECT_EQ(Records(report.output, "group"),
            (std::vector<Fields>{{"OLD", "held", dir / "spool/2", held},
                                 {"NEWS", "held", dir / "spool/2", held}}));
  EXPECT_TRUE(Records(report.output, "archiver").empty());
  EXPECT_TRUE(Records(report.output, "tic").empty());
  std::string said = ErrorLines(report.output);
  EXPECT_NE(said.find("Holding back " + dir / "spool/2"), std::string::npos) << said;
  EXPECT_NE(said.find("No group is packed this run"), std::string::npos) << said;

  ProgramRun run = Talvorn({});
  EXPECT_EQ(run.exit_code, 3) << run.output;
  EXPECT_EQ(run.errors, said);
  EXPECT_EQ(LastCheck(), "1");
  EXPECT_TRUE(fs::exists(dir / "tmp/NEWS/PART1.FAQ"));
  EXPECT_TRUE(fs::exists(dir / "tmp/OLD/LEFT.FAQ"));
  EXPECT_FALSE(fs::exists(dir / "tmp/DOS"));
  EXPECT_TRUE(fs::is_empty(dir / "out"));
}

// An article that is still changing on the third run in a row is filed as
// it stands by the fourth; the report of that night says so too.
TEST_F(ReportRunTest, TheReportGivesUpWaitingWhenTheRunWould) {
  WriteBytes(dir / "spool/1", "From: a\nSubject: s\nArchive-name: news/part1\n\ngrowing\n");
  for (int night = 1; night <= 3; ++night) {
    ProgramRun report = Talvorn({"-Report"});
    EXPECT_EQ(report.exit_code, 3) << night << report.output;
    EXPECT_EQ(Records(report.output, "article")[0][1], "held-back") << night;
    ProgramRun run = Talvorn({});
    EXPECT_EQ(run.exit_code, 3) << night << run.output;
    EXPECT_EQ(run.errors, ErrorLines(report.output)) << night;
  }
  ProgramRun report = Talvorn({"-Report"});
  SCOPED_TRACE(report.output);
  EXPECT_EQ(report.exit_code, 0);
  ASSERT_EQ(Records(report.output, "article").size(), 1u);
  EXPECT_EQ(Records(report.output, "article")[0][1], "filed");
  EXPECT_NE(ErrorLines(report.output).find("Giving up waiting for " + dir / "spool/1"),
            std::string::npos);
  EXPECT_EQ(Records(report.output, "group")[0][1], "new");
  ProgramRun run = Talvorn({});
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(run.errors, ErrorLines(report.output));
  EXPECT_EQ(ZipMembers(dir / "out/NEWS.zip").count("PART1.FAQ"), 1u);
}

// A FAQ that a refused group line would take waits in the spool, with
// every later one, until the line is mended; it never goes to the unknown
// list, which would lose it for good.
TEST_F(ReportRunTest, AFaqThatARefusedGroupLineMatchesWaitsUntilTheLineIsMended) {
  for (std::string word : {"CON", "PE/TS"}) {
    SCOPED_TRACE(word);
    fs::remove_all(dir / "spool");
    fs::remove_all(dir / "tmp");
    fs::remove_all(dir / "out");
    fs::remove(home + "UNKNOWN.LST");
    MakeDir(dir / "spool");
    MakeDir(dir / "out");
    WriteBytes(home + "EXTRACT.LST",
               "NEWS news/ Introductions\r\n" + word + " comp/ Computers\r\n");
    WriteBytes(home + "TALVORN.CFG",
               ReadBytes(home + "TALVORN.CFG").substr(0, ReadBytes(home + "TALVORN.CFG").find(
                                                            "LASTCHECK")));
    Message(1, "news/part1", "About news/part1", "first part\n");
    Message(2, "comp/os/msdos/general", "About comp/os/msdos/general", "dos\n");
    Message(3, "news/introduction", "About news/introduction", "intro\n");
    ProgramRun report = Talvorn({"-Report"});
    SCOPED_TRACE(report.output);
    EXPECT_EQ(report.exit_code, 3);
    using Fields = std::vector<std::string>;
    std::string line = home + "EXTRACT.LST:2";
    EXPECT_EQ(Records(report.output, "article"),
              (std::vector<Fields>{
                  {"1", "filed", "NEWS", "PART1.FAQ", "news/part1", "1: NEWS news/ Introductions"},
                  {"2", "held-back", "-", "-", "comp/os/msdos/general",
                   line + ", a refused line, would match it"},
                  {"3", "held-back", "-", "-", "news/introduction", "waits for article 2"},
              }));
    ProgramRun run = Talvorn({});
    EXPECT_EQ(run.exit_code, 3) << run.output;
    EXPECT_EQ(run.errors, ErrorLines(report.output));
    EXPECT_NE(run.errors.find("Holding back " + dir / "spool/2"), std::string::npos);
    EXPECT_EQ(LastCheck(), "1");
    EXPECT_EQ(ReadBytes(home + "UNKNOWN.LST").find("comp/os/msdos"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(dir / "out"));

    WriteBytes(home + "EXTRACT.LST", "NEWS news/ Introductions\r\nCOMP comp/ Computers\r\n");
    run = Talvorn({});
    EXPECT_EQ(run.exit_code, 0) << run.output << run.errors;
    EXPECT_EQ(LastCheck(), "3");
    EXPECT_EQ(ZipMembers(dir / "out/COMP.zip").count("GENERAL.FAQ"), 1u);
    std::set<std::string> news = ZipMembers(dir / "out/NEWS.zip");
    EXPECT_EQ(news.count("PART1.FAQ") + news.count("ODUCTION.FAQ"), 2u);
  }
}

// Nothing is made or written when the run cannot start or its directories
// are missing: the reason goes to the console, ERROR.LOG stays unwritten.
TEST_F(ReportRunTest, NothingIsMadeWhenTheRunCannotGoOnOrItsDirectoriesAreMissing) {
  Message(1, "news/part1", "About news/part1", "first part\n");
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    int exit_code;
    const char* shown;
    bool without_list = false;
  };
  for (const Case& row : std::vector<Case>{
           {"no TMPPATH and OUTPATH", {"-Report", "-DelLogs"}, 0, "article\t1\tfiled\tNEWS\tPART1.FAQ"},
           {"no configuration", {"-Report", "-CFG=OTHER"}, 2, "log\t0\tOTHER.CFG not found..."},
           {"no EXTRACT.LST", {"-Report"}, 2, "log\t0\tCouldn't read EXTRACT.LST", true},
       }) {
    if (row.without_list) fs::remove(home + "EXTRACT.LST");
    std::string before = TreeListing(dir.path());
    ProgramRun report = Talvorn(row.arguments);
    EXPECT_EQ(report.exit_code, row.exit_code) << row.name << report.output;
    EXPECT_NE(report.output.find(row.shown), std::string::npos) << row.name << report.output;
    EXPECT_EQ(TreeListing(dir.path()), before) << row.name;
  }
}

}  // namespace
