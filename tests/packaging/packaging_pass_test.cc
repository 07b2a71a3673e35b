// The packaging pass over TMPPATH: which entries are groups, the values
// EXTRACT.LST gives each group, the output directory made, the entries of
// DESCRIPT.ION under MAKE4DOS and MAKETICK, a group whose archiver failed,
// and the sort area running out once for the whole run.
#include "packaging/packaging_pass.h"

#include <string>

#include "config/save_settings.h"
#include "packaging/contents_sort.h"
#include "packaging_fixture.h"

namespace {

class PackagingPassTest : public PackagingTest {
 protected:
  void SetUp() override {
    PackagingTest::SetUp();
    Settings.TickArea = "GENERAL";
    Settings.TickNode = "2:280/1";
    Settings.TickPw = "PW";
    Settings.Make4Dos = true;
    Settings.MakeTick = true;
    WriteExtractList("NEWS news/ Introductions\r\n");
    // The double makes the archive that the real archiver would make.
    launcher::testing::SetFakeLauncher(
        [this](const std::string& program, const std::string& arguments) {
          launches.push_back({program, arguments, {}, {}});
          std::string base = arguments.substr(3, arguments.find(' ', 3) - 3);
          if (failing) return LaunchResult{1};
          WriteBytes(base + ".ZIP", "archive of " + base);
          return LaunchResult{0};
        });
  }
  std::string Tic(const std::string& path) { return ReadBytes(dir / path); }
  bool failing = false;
};

TEST_F(PackagingPassTest, WithoutWorkDirectoriesNothingHappens) {
  WriteBytes(dir / "tmp/NOTAGRP", "a plain file without extension");
  MakeDir(dir / "tmp/NEWS.OLD");
  MakeDir(dir / "tmp/.hidden");
  PackAllGroups();
  EXPECT_TRUE(launches.empty());
  EXPECT_TRUE(Listing(dir / "out").empty());
  EXPECT_EQ(LogText(), "");
}

TEST_F(PackagingPassTest, EveryGroupIsPackedWithItsEntriesAndTicFile) {
  WriteExtractList(
      "[TICKAREA=newsarea more]\r\n"
      "[TICKNODE=2:280/1027]\r\n"
      "[TICKPW=secret]\r\n"
      "[PATH=%FAQS/NEWS]\r\n"
      "NEWS news/ Introductions\r\n"
      "[PATH=" + dir / "out/REST]\r\n"
      "[TICKAREA=REST]\r\n");
  for (const char* group : {"NEWS", "DOS", "PETS"}) WorkDirectory(group, "A.FAQ        A\r\n");
  std::vector<std::string> order = WorkDirectoryNames();
  PackAllGroups();
  ASSERT_EQ(order.size(), 3u);
  ASSERT_EQ(launches.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {  // in directory order, none missed
    EXPECT_TRUE(launches[i].arguments.ends_with("/tmp/" + order[i] + "/*.*"));
  }
  EXPECT_TRUE(Listing(dir / "tmp").empty());

  EXPECT_EQ(ReadBytes(dir / "out/FAQS/NEWS/DESCRIPT.ION"),
            "NEWS.ZIP Introductions\r\nNEWS.TIC TIC-file for NEWS.ZIP\r\n");
  EXPECT_TRUE(Tic("out/FAQS/NEWS/NEWS.TIC")
                  .starts_with("Area NEWSAREA\r\nOrigin 2:280/1027\r\nFrom 2:280/1027\r\n"
                               "File NEWS.ZIP\r\nDesc Introductions\r\nCRC "));
  EXPECT_TRUE(Tic("out/FAQS/NEWS/NEWS.TIC").ends_with("Talvorn 1.0\r\nPw SECRET\r\n"))
      << Tic("out/FAQS/NEWS/NEWS.TIC");

  // The groups without a line: changed by all settings lines.
  std::string rest = ReadBytes(Out("REST/DESCRIPT.ION"));
  EXPECT_NE(rest.find("DOS.ZIP * No description given *\r\nDOS.TIC TIC-file for DOS.ZIP\r\n"),
            std::string::npos);
  EXPECT_NE(rest.find("PETS.ZIP * No description given *\r\nPETS.TIC TIC-file for PETS.ZIP\r\n"),
            std::string::npos);
  std::string tic = Tic("out/REST/DOS.TIC");
  EXPECT_TRUE(tic.starts_with("Area REST\r\nOrigin 2:280/1027\r\n")) << tic;
  EXPECT_TRUE(tic.find("\r\nDesc * No description given *\r\n") != std::string::npos) << tic;
  EXPECT_EQ(LogText(), "");
}

TEST_F(PackagingPassTest, TheSettingsGiveTheValuesOfAGroupWithoutSettingsLines) {
  WorkDirectory("NEWS", "");
  PackAllGroups();
  EXPECT_TRUE(Tic("out/NEWS.TIC").starts_with("Area GENERAL\r\nOrigin 2:280/1\r\n"));
  EXPECT_TRUE(Tic("out/NEWS.TIC").ends_with("\r\nPw PW\r\n"));
}

TEST_F(PackagingPassTest, Make4DosAndMakeTickEachWriteTheirOwnPart) {
  struct Case {
    bool make4dos, maketick;
    std::string descript;
    bool tic;
  } cases[] = {
      {true, true, "NEWS.ZIP Introductions\r\nNEWS.TIC TIC-file for NEWS.ZIP\r\n", true},
      {true, false, "NEWS.ZIP Introductions\r\n", false},
      {false, true, "", true},
      {false, false, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.make4dos << c.maketick);
    std::filesystem::remove_all(dir / "out");
    Settings.Make4Dos = c.make4dos;
    Settings.MakeTick = c.maketick;
    WorkDirectory("NEWS", "");
    PackAllGroups();
    EXPECT_EQ(ReadBytes(Out("DESCRIPT.ION")), c.descript);
    EXPECT_EQ(PathExists(Out("NEWS.TIC")), c.tic);
    EXPECT_TRUE(PathExists(Out("NEWS.ZIP")));  // the output directory was made
  }
}

TEST_F(PackagingPassTest, AFailedGroupStillGetsItsEntriesAndTicFile) {
  failing = true;
  WorkDirectory("NEWS", "A.FAQ        A\r\n");
  PackAllGroups();
  std::string unknown = dir / "out/NEWS.???";
  EXPECT_EQ(ReadBytes(Out("DESCRIPT.ION")),
            unknown + " Introductions\r\nNEWS.TIC TIC-file for " + unknown + "\r\n");
  EXPECT_EQ(Tic("out/NEWS.TIC"),
            "Area GENERAL\r\nOrigin 2:280/1\r\nFrom 2:280/1\r\nFile NEWS.???\r\n"
            "Desc Introductions\r\nCreated By Corvanetics Talvorn 1.0\r\nPw PW\r\n");
  EXPECT_TRUE(PathExists(Work("NEWS", "CONTENTS.LST")));

  // The next run packs it; the entries are added, never rewritten.
  failing = false;
  PackAllGroups();
  EXPECT_EQ(ReadBytes(Out("DESCRIPT.ION")),
            unknown + " Introductions\r\nNEWS.TIC TIC-file for " + unknown + "\r\n" +
                "NEWS.ZIP Introductions\r\nNEWS.TIC TIC-file for NEWS.ZIP\r\n");
  EXPECT_TRUE(Tic("out/NEWS.TIC").find("\r\nFile NEWS.ZIP\r\nReplaces NEWS.ZIP\r\n") !=
              std::string::npos);
}

TEST_F(PackagingPassTest, TheEntriesNeverNameTheOldTicFile) {
  for (bool tic_first : {true, false}) {
    SCOPED_TRACE(tic_first);
    std::filesystem::remove_all(dir / "out");
    MakeDir(dir / "out");
    if (tic_first) WriteBytes(Out("NEWS.TIC"), "old\r\n");
    WriteBytes(Out("NEWS.ZIP"), "old archive");
    if (!tic_first) WriteBytes(Out("NEWS.TIC"), "old\r\n");
    failing = true;
    WorkDirectory("NEWS", "");
    PackAllGroups();
    EXPECT_EQ(ReadBytes(Out("DESCRIPT.ION")),
              "NEWS.ZIP Introductions\r\nNEWS.TIC TIC-file for NEWS.ZIP\r\n");
  }
}

TEST_F(PackagingPassTest, WithoutTheSortAreaOneLineAndTheSysopsDoSortStays) {
  Settings.DoSort = true;
  Settings.LogFile = "TEST.LOG";
  WriteExtractList("");
  WorkDirectory("NEWS", "B.FAQ        B\r\nA.FAQ        A\r\n");
  WorkDirectory("DOS", "D.FAQ        D\r\nC.FAQ        C\r\n");
  failing = true;  // keeps the lists to look at
  platform::testing::SetHeapLimit(kSortAreaSize - 1);
  PackAllGroups();
  EXPECT_EQ(LogText(), "! Not enough memory for sort.\n");
  EXPECT_EQ(ReadBytes(Work("NEWS", "CONTENTS.LST")), "B.FAQ        B\r\nA.FAQ        A\r\n");
  EXPECT_EQ(ReadBytes(Work("DOS", "CONTENTS.LST")), "D.FAQ        D\r\nC.FAQ        C\r\n");

  WriteBytes(dir / "TALVORN.CFG", "DOSORT = TRUE;\r\n");
  SaveSettings();
  std::string config = ReadBytes(dir / "TALVORN.CFG");
  EXPECT_EQ(config, "DOSORT = TRUE;\r\nLASTCHECK   = 0;\r\n");
}

}  // namespace
