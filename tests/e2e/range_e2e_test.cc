// Whole nights of talvorn over a spool that changes between them: its
// newest articles cancelled (nothing is filed or announced again), the
// spool emptied and refilled from 1 (read from the bottom, and the log says
// why), and an article that cannot be read in the middle of a night (the
// night files and packs nothing past it, and the nights leave the file area
// as one clean run over the same articles does, with DELFIRST and without).
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "e2e/night_fixture.h"
#include "support/file_checks.h"

namespace {

namespace fs = std::filesystem;

struct Posting {
  int number;
  std::string archive_name;  // empty: not a FAQ
};

const char kExtractList[] =
    "NEWS news/ Introductions\r\nDOSFAQ comp/os/msdos/ DOS\r\nLINUX comp/os/linux/ Linux\r\n";

// A home, a spool and the file area of one BBS. A test may run two side
// by side, so it is an object of its own and not a NightTest.
class Bbs {
 public:
  Bbs(const std::string& root, bool del_first) : root_(root) {
    MakeDir(root_ + "home");
    MakeDir(root_ + "spool");
    WriteBytes(Home("EXTRACT.LST"), kExtractList);
    WriteBytes(Home("TALVORN.CFG"),
               "FAQPATH = \"" + root_ + "spool\";\r\nTMPPATH = \"" + root_ + "tmp\";\r\n"
               "OUTPATH = \"" + root_ + "out\";\r\nLOGFILE = \"TALVORN.LOG\";\r\nLOGLEVEL = 3;\r\n"
               "MAKE4DOS = TRUE;\r\nMAKETICK = TRUE;\r\nTICKNODE = \"2:280/1\";\r\n"
               "TICKAREA = \"FAQS\";\r\nDELFIRST = " + (del_first ? "TRUE" : "FALSE") +
               ";\r\nOKVALUE = 0;\r\nCOMPRESS = \"zip -j -q\";\r\n");
  }

  std::string Home(const std::string& name) const { return root_ + "home/" + name; }
  std::string Spool(int number) const { return root_ + "spool/" + std::to_string(number); }
  std::string Out(const std::string& name) const { return root_ + "out/" + name; }
  std::string Tmp() const { return root_ + "tmp"; }

  // Article `number`, a FAQ posting unless its archive name is empty;
  // `tag` tells one article of a number from another.
  void Post(const Posting& posting, const std::string& tag = "") {
    std::string id = "<" + std::to_string(posting.number) + tag + "@spool.example>";
    std::string headers = "Path: example\nMessage-ID: " + id + "\nSubject: About " +
                          std::to_string(posting.number) + tag + "\n";
    if (!posting.archive_name.empty()) headers += "Archive-name: " + posting.archive_name + "\n";
    fs::remove_all(Spool(posting.number));
    WriteArticle(Spool(posting.number),
                 headers + "\nThe body of " + std::to_string(posting.number) + tag + ".\n");
  }

  ProgramRun Night(const std::vector<std::string>& arguments = {}) {
    return RunBuiltProgram(BuiltProgram("talvorn"), arguments, root_,
                           {"TALVORN=" + root_ + "home/", "PATH=/usr/bin:/bin"});
  }

  std::string Log() const { return Unwrapped(ReadBytes(Home("TALVORN.LOG"))); }

  std::string LastCheck() const {
    std::string text = ReadBytes(Home("TALVORN.CFG"));
    std::size_t at = text.find("LASTCHECK   = ");
    if (at == std::string::npos) return "";
    at += 14;
    return text.substr(at, text.find(';', at) - at);
  }

  // Each archive of the file area: its members and their bytes.
  std::map<std::string, std::map<std::string, std::string>> Archives() const {
    std::map<std::string, std::map<std::string, std::string>> archives;
    for (const std::string& name : Listing(root_ + "out")) {
      if (!name.ends_with(".zip")) continue;
      ProgramRun list = RunBuiltProgram("unzip", {"-Z1", Out(name)});
      for (std::size_t at = 0, end; (end = list.output.find('\n', at)) != std::string::npos;
           at = end + 1) {
        std::string member = list.output.substr(at, end - at);
        archives[name][member] = RunBuiltProgram("unzip", {"-p", Out(name), member}).output;
      }
    }
    return archives;
  }

 private:
  std::string root_;
};

class RangeNightTest : public ::testing::TestWithParam<bool> {
 protected:
  ScopedTempDir dir;
};

std::vector<Posting> FirstNight() {
  return {{101, "news/part1"},          {102, "comp/os/msdos/general"}, {103, ""},
          {104, "comp/os/linux/intro"}, {105, "news/part2"},           {106, "news/part3"},
          {107, "comp/os/msdos/tools"}, {108, "comp/os/linux/setup"}};
}

// Cancelled on the server: the newest articles' files go and LASTCHECK is
// above the spool's highest article. Nothing is filed or announced again,
// no rescan is logged, LASTCHECK stays, and -Report sees the same.
TEST_P(RangeNightTest, NewestArticlesRemovedFileNothingAgain) {
  Bbs bbs(dir.path(), GetParam());
  for (const Posting& posting : FirstNight()) bbs.Post(posting);
  ProgramRun first = bbs.Night();
  ASSERT_EQ(first.exit_code, 0) << first.errors;
  ASSERT_EQ(bbs.LastCheck(), "108");
  std::map<std::string, std::string> area;
  for (const std::string& name : Listing(dir / "out")) area[name] = ReadBytes(bbs.Out(name));
  std::map<std::string, fs::file_time_type> times;
  for (const auto& [name, bytes] : area) times[name] = fs::last_write_time(bbs.Out(name));
  for (int number : {106, 107, 108}) fs::remove(bbs.Spool(number));

  std::string config = ReadBytes(bbs.Home("TALVORN.CFG"));
  std::string record = ReadBytes(bbs.Home("TALVORN.SPL"));
  ProgramRun report = bbs.Night({"-Report"});
  EXPECT_EQ(report.exit_code, 0) << report.errors;
  EXPECT_TRUE(Has(report.output, "range\t109\t108\r\n")) << report.output;
  EXPECT_FALSE(Has(report.output, "\tarticle\t")) << report.output;
  EXPECT_FALSE(Has(report.output, "Rescan")) << report.output;
  EXPECT_EQ(ReadBytes(bbs.Home("TALVORN.CFG")), config);
  EXPECT_EQ(ReadBytes(bbs.Home("TALVORN.SPL")), record);

  ProgramRun second = bbs.Night();
  EXPECT_EQ(second.exit_code, 0) << second.errors;
  EXPECT_EQ(second.errors, "");
  std::string log = bbs.Log();
  std::string night2 = log.substr(log.rfind("LogDate:"));
  EXPECT_FALSE(Has(night2, "Rescan")) << night2;
  EXPECT_TRUE(Has(night2, "No new msgfiles found.")) << night2;
  EXPECT_TRUE(Has(night2, "articles expired or were cancelled; LASTCHECK stays.")) << night2;
  EXPECT_TRUE(Has(night2, "Checked 0 files.")) << night2;
  EXPECT_TRUE(Has(night2, "Packed 0 groups, 0 failed, 0 left alone.")) << night2;
  EXPECT_EQ(bbs.LastCheck(), "108");
  EXPECT_TRUE(Listing(bbs.Tmp()).empty());
  for (const auto& [name, bytes] : area) {
    EXPECT_EQ(ReadBytes(bbs.Out(name)), bytes) << name;
    EXPECT_EQ(fs::last_write_time(bbs.Out(name)), times[name]) << name;
  }
  EXPECT_EQ(Listing(dir / "out").size(), area.size());

  // New articles after the gap are read as ever.
  bbs.Post({109, "news/part4"});
  ProgramRun third = bbs.Night();
  EXPECT_EQ(third.exit_code, 0) << third.errors;
  EXPECT_EQ(bbs.LastCheck(), "109");
  EXPECT_TRUE(Has(bbs.Archives()["NEWS.zip"]["PART4.FAQ"], "The body of 109.")) << bbs.Log();
}

// A spool emptied and refilled from 1 holds articles the last run never
// saw below LASTCHECK: they are read, the level-1 line says why (on stderr
// too), and -Report takes the same decision without writing anything.
TEST_P(RangeNightTest, ASpoolRenumberedFromOneIsPickedUp) {
  Bbs bbs(dir.path(), GetParam());
  for (const Posting& posting : FirstNight()) bbs.Post(posting);
  ASSERT_EQ(bbs.Night().exit_code, 0);
  std::string news_tic = ReadBytes(bbs.Out("NEWS.TIC"));
  fs::remove_all(dir / "spool");
  MakeDir(dir / "spool");
  bbs.Post({1, "news/part9"}, "r");
  bbs.Post({2, ""}, "r");
  bbs.Post({3, "comp/os/linux/kernel"}, "r");
  const std::string line = "The spool was renumbered: article " + bbs.Spool(3) +
                           " is at or below LASTCHECK 108, but the last run did not see it; "
                           "every article in it is read.";

  std::string config = ReadBytes(bbs.Home("TALVORN.CFG"));
  ProgramRun report = bbs.Night({"-Report"});
  EXPECT_EQ(report.exit_code, 0) << report.errors;
  EXPECT_TRUE(Has(report.output, "range\t1\t3\r\n")) << report.output;
  EXPECT_TRUE(Has(report.output, "article\t1\tfiled\tNEWS\tPART9.FAQ")) << report.output;
  EXPECT_TRUE(Has(report.output, "log\t1\t" + line)) << report.output;
  EXPECT_EQ(ReadBytes(bbs.Home("TALVORN.CFG")), config);
  EXPECT_FALSE(fs::exists(dir / "tmp/NEWS"));

  ProgramRun night = bbs.Night();
  EXPECT_EQ(night.exit_code, 0) << night.errors;
  EXPECT_EQ(night.errors, line + "\n");
  std::string log = bbs.Log();
  std::string night2 = log.substr(log.rfind("LogDate:"));
  EXPECT_TRUE(Has(night2, "\r\n! ") && Has(night2, line)) << night2;
  EXPECT_FALSE(Has(night2, "Rescan requested.")) << night2;
  EXPECT_EQ(bbs.LastCheck(), "3");
  auto archives = bbs.Archives();
  EXPECT_TRUE(Has(archives["NEWS.zip"]["PART9.FAQ"], "The body of 1r.")) << night2;
  EXPECT_TRUE(Has(archives["LINUX.zip"]["KERNEL.FAQ"], "The body of 3r.")) << night2;
  EXPECT_NE(ReadBytes(bbs.Out("NEWS.TIC")), news_tic);
  // The third night knows the new numbering: nothing again.
  ProgramRun third = bbs.Night();
  EXPECT_EQ(third.exit_code, 0) << third.errors;
  EXPECT_EQ(third.errors, "");
  EXPECT_TRUE(Has(bbs.Log().substr(bbs.Log().rfind("LogDate:")), "Checked 0 files."));
}

// Article 1044 cannot be read (a directory in its place fails for root
// too). The night files 1043 and stops there: LASTCHECK 1043, nothing
// packed, exit 3. Once 1044 can be read, the next night files it and every
// later one, and the file area is that of one clean run over 1041..1050:
// DOSFAQ's 1043 and 1050 in one archive, every group announced once.
TEST_P(RangeNightTest, AHeldBackArticleNeverSplitsANight) {
  const std::vector<Posting> articles = {
      {1041, "news/part1"},          {1042, "comp/os/linux/intro"}, {1043, "comp/os/msdos/general"},
      {1044, "news/part2"},          {1045, "comp/os/linux/setup"}, {1046, "news/part3"},
      {1047, ""},                    {1048, "comp/os/linux/kernel"}, {1049, "news/part4"},
      {1050, "comp/os/msdos/tools"}};
  // An earlier night's DOSFAQ archive, which DELFIRST replaces.
  auto earlier_night = [](Bbs& bbs) {
    bbs.Post({1040, "comp/os/msdos/old"});
    ProgramRun run = bbs.Night();
    ASSERT_EQ(run.exit_code, 0) << run.errors;
  };
  Bbs clean(dir / "clean/", GetParam());
  earlier_night(clean);
  for (const Posting& posting : articles) clean.Post(posting);
  ProgramRun clean_night = clean.Night();
  ASSERT_EQ(clean_night.exit_code, 0) << clean_night.errors;

  Bbs bbs(dir / "split/", GetParam());
  earlier_night(bbs);
  for (const Posting& posting : articles) bbs.Post(posting);
  fs::remove(bbs.Spool(1044));
  MakeDir(bbs.Spool(1044));
  std::string dosfaq_tic = ReadBytes(bbs.Out("DOSFAQ.TIC"));
  auto before = bbs.Archives();
  ProgramRun held = bbs.Night();
  EXPECT_EQ(held.exit_code, 3) << held.errors;
  EXPECT_TRUE(Has(held.errors, "Couldn't read " + bbs.Spool(1044) + ": Is a directory;"))
      << held.errors;
  EXPECT_TRUE(Has(held.errors, "No group is packed this run: an article was held back"))
      << held.errors;
  EXPECT_EQ(bbs.LastCheck(), "1043");
  EXPECT_EQ(bbs.Archives(), before);
  EXPECT_EQ(ReadBytes(bbs.Out("DOSFAQ.TIC")), dosfaq_tic);
  EXPECT_FALSE(fs::exists(bbs.Out("NEWS.TIC")));
  EXPECT_TRUE(fs::exists(bbs.Tmp() + "/DOSFAQ/GENERAL.FAQ"));
  EXPECT_FALSE(fs::exists(bbs.Tmp() + "/NEWS/PART3.FAQ"));  // 1046: not filed yet

  fs::remove_all(bbs.Spool(1044));
  bbs.Post({1044, "news/part2"});
  ProgramRun next = bbs.Night();
  EXPECT_EQ(next.exit_code, 0) << next.errors;
  EXPECT_EQ(next.errors, "");
  EXPECT_EQ(bbs.LastCheck(), "1050");
  EXPECT_EQ(bbs.Archives(), clean.Archives());
  for (const char* group : {"NEWS", "DOSFAQ", "LINUX"}) {
    SCOPED_TRACE(group);
    std::string tic = ReadBytes(bbs.Out(std::string(group) + ".TIC"));
    EXPECT_TRUE(Has(tic, "\r\nCRC " + Crc32Of(ReadBytes(bbs.Out(std::string(group) + ".zip"))) +
                             "\r\n"))
        << tic;
    EXPECT_EQ(Count(bbs.Log(), "Packed " + std::string(group) + " into "),
              std::string(group) == "DOSFAQ" ? 2 : 1);  // the earlier night's DOSFAQ too
  }
  EXPECT_EQ(ReadBytes(bbs.Out("DESCRIPT.ION")), ReadBytes(clean.Out("DESCRIPT.ION")));
}

// An article that stays unreadable holds the nights back three times; the
// fourth gives it up with a level-1 line and files and packs the rest.
TEST_P(RangeNightTest, AnArticleThatNeverBecomesReadableIsGivenUp) {
  Bbs bbs(dir.path(), GetParam());
  bbs.Post({1, "news/part1"});
  MakeDir(bbs.Spool(2));
  bbs.Post({3, "news/part3"});
  for (int night = 1; night <= 3; ++night) {
    SCOPED_TRACE(night);
    ProgramRun run = bbs.Night();
    EXPECT_EQ(run.exit_code, 3) << run.errors;
    EXPECT_EQ(bbs.LastCheck(), "1");
    EXPECT_FALSE(fs::exists(bbs.Out("NEWS.zip")));
  }
  ProgramRun run = bbs.Night();
  EXPECT_EQ(run.exit_code, 0) << run.errors;
  EXPECT_EQ(run.errors, "Giving up " + bbs.Spool(2) +
                            ": it could not be read by 3 runs in a row (Is a directory); it is "
                            "passed over for good.\n");
  EXPECT_EQ(bbs.LastCheck(), "3");
  auto news = bbs.Archives()["NEWS.zip"];
  EXPECT_TRUE(news.contains("PART1.FAQ") && news.contains("PART3.FAQ"));
}

std::string DelFirstName(const ::testing::TestParamInfo<bool>& info) {
  return info.param ? "DelFirst" : "KeepOld";
}

INSTANTIATE_TEST_SUITE_P(DelFirst, RangeNightTest, ::testing::Bool(), DelFirstName);

}  // namespace
