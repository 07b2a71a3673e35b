// Whole nights of talvorn with zip where the archiver goes wrong: it ends
// with a code other than OKVALUE after making the archive, it dies by a
// signal, or it is killed as zip would be between removing the old archive
// and renaming its temporary into place. Each such night announces
// nothing (no TIC file, no DESCRIPT.ION entry), keeps the work directory,
// puts the old archive back byte for byte, says why in the log and ends
// with exit code 3. The next clean night completes the group with one
// announcement.
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "e2e/night_fixture.h"
#include "support/file_checks.h"

namespace {

namespace fs = std::filesystem;

struct BadArchiver {
  const char* name;
  const char* script;  // run with the archiver's arguments
  const char* reason;  // what the log line says of it
};

const BadArchiver kBadArchivers[] = {
    {"fails after making the archive", "zip \"$@\"\nexit 3\n",
     "ended with code 3 where OKVALUE is 0"},
    {"dies by a signal", "zip \"$@\"\nkill -9 $$\n", "ended by signal 9"},
    // What zip does when it is killed at the wrong instant: its temporary
    // is written and the old archive already unlinked, the rename not done.
    {"killed as zip between unlink and rename",
     "zip \"$@\"\nbase=$3\ncp \"$base.zip\" \"$(dirname \"$base\")/ziK1ll3d\"\n"
     "rm -f \"$base.zip\"\nkill -9 $$\n",
     "ended by signal 9"},
};

void PrintTo(const BadArchiver& archiver, std::ostream* out) { *out << archiver.name; }

class FailedNightTest : public NightTest,
                        public ::testing::WithParamInterface<std::tuple<BadArchiver, bool>> {
 protected:
  void SetUp() override {
    NightTest::SetUp();
    WriteBytes(home + "EXTRACT.LST", "NEWS news/ Introductions\r\n");
    WriteBytes(home + "FAQHEAD.TXT", "Head\r\n");
    Message(1, "news/part1", "Part 1", "first part\n");
    Script("badzip.sh", std::get<0>(GetParam()).script);
  }

  void Configure(const std::string& compress) {
    WriteBytes(home + "TALVORN.CFG",
               "FAQPATH = \"" + dir / "spool" + "\";\r\nTMPPATH = \"" + dir / "tmp" +
                   "\";\r\nOUTPATH = \"" + dir / "out" +
                   "\";\r\nLOGFILE = \"TALVORN.LOG\";\r\nLOGLEVEL = 3;\r\n"
                   "MAKE4DOS = TRUE;\r\nMAKETICK = TRUE;\r\nTICKNODE = \"2:280/1\";\r\n"
                   "TICKAREA = \"FAQS\";\r\nDELFIRST = " +
                   (std::get<1>(GetParam()) ? "TRUE" : "FALSE") +
                   ";\r\nOKVALUE = 0;\r\nCOMPRESS = \"" + compress + "\";\r\n");
  }

  // Another COMPRESS, the rest of the configuration (LASTCHECK too) kept.
  void SetCompress(const std::string& compress) {
    std::string config = ReadBytes(home + "TALVORN.CFG");
    std::size_t start = config.find("COMPRESS");
    ASSERT_NE(start, std::string::npos) << config;
    std::size_t end = config.find(';', start);
    config.replace(start, end - start, "COMPRESS = \"" + compress + "\"");
    WriteBytes(home + "TALVORN.CFG", config);
  }
};

TEST_P(FailedNightTest, NothingIsAnnouncedAndTheNextNightCompletesTheGroup) {
  const BadArchiver& bad = std::get<0>(GetParam());
  Configure("zip -j -q");
  ASSERT_EQ(Talvorn().exit_code, 0);
  std::string archive = ReadBytes(dir / "out/NEWS.zip");
  std::string tic = ReadBytes(dir / "out/NEWS.TIC");
  std::string descript = ReadBytes(dir / "out/DESCRIPT.ION");
  ASSERT_FALSE(archive.empty());

  // The second night's archiver goes wrong.
  Message(2, "news/part2", "Part 2", "second part\n");
  SetCompress(dir / "badzip.sh -j -q");
  ProgramRun run = Talvorn();
  EXPECT_EQ(run.exit_code, 3) << run.output;
  EXPECT_EQ(ReadBytes(dir / "out/NEWS.zip"), archive);
  EXPECT_EQ(ReadBytes(dir / "out/NEWS.TIC"), tic);
  EXPECT_EQ(ReadBytes(dir / "out/DESCRIPT.ION"), descript);
  EXPECT_EQ(Listing(dir / "out"), (std::set<std::string>{"DESCRIPT.ION", "NEWS.TIC", "NEWS.zip"}));
  EXPECT_EQ(Listing(dir / "tmp/NEWS"),
            (std::set<std::string>{".CONTENTS.$$$", "CONTENTS.LST", "DESCRIPT.ION", "PART2.FAQ"}));
  std::string log = UnwrappedLog();
  EXPECT_NE(log.find("Couldn't pack NEWS: "), std::string::npos) << log;
  EXPECT_NE(log.find(bad.reason), std::string::npos) << log;
  EXPECT_NE(log.find("Packed 0 groups, 1 failed, 0 left alone."), std::string::npos) << log;
  EXPECT_TRUE(run.errors.starts_with("Couldn't pack NEWS: " + dir / "badzip.sh ")) << run.errors;
  EXPECT_NE(run.errors.find(bad.reason), std::string::npos) << run.errors;

  // The third night, with zip again, packs what the second could not.
  SetCompress("zip -j -q");
  run = Talvorn();
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(run.errors, "");
  EXPECT_FALSE(fs::exists(dir / "tmp/NEWS"));
  EXPECT_EQ(Listing(dir / "out"), (std::set<std::string>{"DESCRIPT.ION", "NEWS.TIC", "NEWS.zip"}));
  std::set<std::string> members = ZipMembers(dir / "out/NEWS.zip");
  EXPECT_TRUE(members.contains("PART2.FAQ"));
  // Without DELFIRST the archive grows by the new part.
  EXPECT_EQ(members.contains("PART1.FAQ"), !std::get<1>(GetParam()));
  std::string new_tic = ReadBytes(dir / "out/NEWS.TIC");
  EXPECT_NE(new_tic.find("\r\nFile NEWS.zip\r\n"), std::string::npos) << new_tic;
  EXPECT_NE(new_tic.find("\r\nCRC " + Crc32Of(ReadBytes(dir / "out/NEWS.zip")) + "\r\n"),
            std::string::npos)
      << new_tic;
  std::string new_descript = ReadBytes(dir / "out/DESCRIPT.ION");
  EXPECT_EQ(Count(new_descript, "NEWS.zip Introductions\r\n"), 1) << new_descript;
  EXPECT_NE(UnwrappedLog().find("Packed NEWS into NEWS.zip: "), std::string::npos);
}

std::string CaseName(const ::testing::TestParamInfo<std::tuple<BadArchiver, bool>>& info) {
  std::string name;
  for (const char* c = std::get<0>(info.param).name; *c; ++c) {
    name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
  }
  return name + (std::get<1>(info.param) ? "_DelFirst" : "_KeepOld");
}

INSTANTIATE_TEST_SUITE_P(Archivers, FailedNightTest,
                         ::testing::Combine(::testing::ValuesIn(kBadArchivers), ::testing::Bool()),
                         CaseName);

}  // namespace
