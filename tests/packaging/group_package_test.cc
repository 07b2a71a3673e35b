// The group package build with a launcher double: the contents list from
// head, sorted lines and tail, the hook and the archiver with their
// argument texts and in their order, an archiver that fails and the list
// that grows on the next run, DELFIRST, OldArchiveFound and the clean-up.
#include "packaging/group_package.h"

#include <string>

#include "packaging_fixture.h"

namespace {

class GroupPackageTest : public PackagingTest {
 protected:
  void SetUp() override {
    PackagingTest::SetUp();
    Settings.DoSort = true;
    WriteBytes(dir / "FAQHEAD.TXT", "Head\r\n");
    WriteBytes(dir / "FaqTail.Txt", "Tail\n");
  }
  void Build() { BuildGroupPackage("NEWS", dir / "out/"); }
  std::string ArchiverArguments() {
    return "-a " + dir / "out/NEWS " + dir / "tmp/NEWS/*.*";
  }
};

TEST_F(GroupPackageTest, PacksHeadSortedLinesAndTailThenRemovesTheWorkDirectory) {
  WorkDirectory("NEWS", "B.FAQ        Second\r\nA.FAQ        First\r\n", {"A.FAQ", "B.FAQ"});
  Build();
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0].program, "/usr/bin/ARC");
  EXPECT_EQ(launches[0].arguments, ArchiverArguments());
  EXPECT_EQ(launches[0].work, (std::set<std::string>{"A.FAQ", "B.FAQ", "CONTENTS.LST"}));
  EXPECT_FALSE(PathExists(dir / "tmp/NEWS"));
  EXPECT_FALSE(OldArchiveFound);
  EXPECT_EQ(LogText(), "");
}

TEST_F(GroupPackageTest, TheContentsListHoldsWhatPiecesThereAre) {
  exit_codes["/usr/bin/ARC"] = 1;  // keeps the work directory to look at
  std::string lines = "B.FAQ        Second\r\nA.FAQ        First\r\n";
  std::string sorted = "A.FAQ        First\r\nB.FAQ        Second\r\n";
  struct Case {
    const char* name;
    bool head, tail;
    std::string contents;
    std::string list;
  } cases[] = {
      {"all three", true, true, lines, "Head\r\n" + sorted + "Tail\r\n"},
      {"neither head nor tail", false, false, lines, sorted},
      {"no contents lines", true, true, "", "Head\r\nTail\r\n"},
      {"only a tail", false, true, "", "Tail\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir / "tmp/NEWS");
    WorkDirectory("NEWS", c.contents);
    if (!c.head) std::filesystem::remove(dir / "FAQHEAD.TXT");
    if (!c.tail) std::filesystem::remove(dir / "FaqTail.Txt");
    Build();
    EXPECT_EQ(ReadBytes(Work("NEWS", "CONTENTS.LST")), c.list);
    EXPECT_FALSE(PathExists(Work("NEWS", "CONTENTS.$$$")));
    WriteBytes(dir / "FAQHEAD.TXT", "Head\r\n");
    WriteBytes(dir / "FaqTail.Txt", "Tail\n");
  }
  EXPECT_EQ(LogText(), "");
}

TEST_F(GroupPackageTest, AFailedArchiverLeavesTheWorkForTheNextRun) {
  for (std::string missing_or_failing : {"missing", "failing"}) {
    SCOPED_TRACE(missing_or_failing);
    std::filesystem::remove_all(dir / "tmp/NEWS");
    if (missing_or_failing == "missing") {
      launcher::testing::SetFakeLauncher(nullptr);  // the real launch: no such program
      Settings.CompressProgram = dir / "NOARC";
    } else {
      Settings.CompressProgram = "/usr/bin/ARC";
      Settings.OkValue = 2;
      exit_codes["/usr/bin/ARC"] = 0;
    }
    WorkDirectory("NEWS", "B.FAQ        Second\r\n", {"B.FAQ"});
    Build();
    EXPECT_EQ(ReadBytes(Work("NEWS", "CONTENTS.LST")), "Head\r\nB.FAQ        Second\r\nTail\r\n");
    EXPECT_EQ(Listing(dir / "tmp/NEWS"), (std::set<std::string>{"B.FAQ", "CONTENTS.LST"}));

    // The next run files one more FAQ and packs again.
    WorkDirectory("NEWS", "A.FAQ        First\r\n", {"A.FAQ"});
    Build();
    EXPECT_EQ(ReadBytes(Work("NEWS", "CONTENTS.LST")),
              "Head\r\nB.FAQ        Second\r\nTail\r\nHead\r\nA.FAQ        First\r\nTail\r\n");
  }
  EXPECT_EQ(LogText(), "");
}

TEST_F(GroupPackageTest, DofaqsRunsThroughComspecWithFourParametersBeforeTheArchiver) {
  platform::testing::SetEnvironment({"COMSPEC=/bin/COMMAND.SH -x"});
  WriteBytes(dir / "DOFAQS.BAT", "echo\n");
  WorkDirectory("NEWS", "A.FAQ        First\r\n");
  Build();
  ASSERT_EQ(launches.size(), 2u);
  EXPECT_EQ(launches[0].program, "/bin/COMMAND.SH -x");
  EXPECT_EQ(launches[0].arguments, "/C " + dir / "DOFAQS.BAT " + dir / "tmp/ NEWS " +
                                       dir / "out/ " + dir.path());
  EXPECT_EQ(launches[0].work, (std::set<std::string>{"A.FAQ", "CONTENTS.LST"}));
  EXPECT_EQ(launches[1].arguments, ArchiverArguments());
  EXPECT_EQ(LogText(), "");
}

// Each path holding a blank reaches the child as one word; one without a
// blank is passed as before.
TEST_F(GroupPackageTest, PathsWithBlanksAreQuotedInTheArgumentTexts) {
  ::Run.HomeDir = dir / "My Home/";
  Settings.TmpPath = dir / "My BBS/tmp/";
  std::string out = dir / "My BBS/out/";
  EXPECT_EQ(HookArguments("NEWS", out), "/C \"" + dir / "My Home/DOFAQS.BAT\" \"" +
                                            dir / "My BBS/tmp/\" NEWS \"" + out + "\" \"" +
                                            dir / "My Home/\"");
  EXPECT_EQ(::ArchiverArguments("NEWS", out),
            "-a \"" + out + "NEWS\" \"" + dir / "My BBS/tmp/NEWS/*.*\"");
  Settings.TmpPath = dir / "tmp/";
  EXPECT_EQ(::ArchiverArguments("NEWS", dir / "out/"), ArchiverArguments());
}

TEST_F(GroupPackageTest, AHookThatFailsIsLoggedAndPackingGoesOn) {
  WriteBytes(dir / "DOFAQS.BAT", "exit 1\n");
  for (std::string comspec : {"/bin/COMMAND.SH", ""}) {
    SCOPED_TRACE(comspec);
    launches.clear();
    RestartLog();
    exit_codes[comspec] = comspec.empty() ? 0x0201 : 1;
    platform::testing::SetEnvironment(comspec.empty() ? std::vector<std::string>{}
                                                      : std::vector<std::string>{"COMSPEC=" + comspec});
    WorkDirectory("NEWS", "A.FAQ        First\r\n");
    Build();
    EXPECT_EQ(LogText(), "! Cannot run DOFAQS.BAT file. (" + comspec + ")\n");
    ASSERT_EQ(launches.size(), 2u);
    EXPECT_EQ(launches[0].program, comspec);
    EXPECT_EQ(launches[1].program, "/usr/bin/ARC");
    EXPECT_FALSE(PathExists(dir / "tmp/NEWS"));
  }
}

TEST_F(GroupPackageTest, OldArchiveFoundIsAnyFileOfTheBaseName) {
  struct Case {
    const char* name;
    std::vector<std::string> files;
    bool found;
  } cases[] = {
      {"nothing", {}, false},
      {"the archive", {"NEWS.ZIP"}, true},
      {"only the TIC file", {"NEWS.TIC"}, true},
      {"any extension", {"news.txt"}, true},
      {"no extension", {"NEWS"}, true},
      {"another base name", {"NEWSX.ZIP", "NEWS2"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir / "out");
    MakeDir(dir / "out");
    for (const std::string& file : c.files) WriteBytes(Out(file), "old");
    WorkDirectory("NEWS", "");
    OldArchiveFound = !c.found;
    Build();
    EXPECT_EQ(OldArchiveFound, c.found);
    EXPECT_EQ(Listing(dir / "out").size(), c.files.size());  // DELFIRST off: all stay
  }
}

TEST_F(GroupPackageTest, DelFirstDeletesTheOldArchiveAndTicFileBeforePacking) {
  Settings.DelFirst = true;
  WriteBytes(Out("NEWS.ZIP"), "old");
  WriteBytes(Out("NEWS.TIC"), "old");
  WriteBytes(Out("OTHER.ZIP"), "other");
  WorkDirectory("NEWS", "A.FAQ        First\r\n");
  Build();
  EXPECT_TRUE(OldArchiveFound);
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0].out, (std::set<std::string>{"OTHER.ZIP"}));
}

TEST_F(GroupPackageTest, AnOldArchiveThatCannotBeDeletedStopsThePacking) {
  Settings.DelFirst = true;
  WriteBytes(dir / "DOFAQS.BAT", "echo\n");
  WriteBytes(Out("NEWS.ZIP"), "old");
  platform::SetReadOnly(Out("NEWS.ZIP"), true);
  WorkDirectory("NEWS", "A.FAQ        First\r\n");
  Build();
  EXPECT_TRUE(OldArchiveFound);
  EXPECT_TRUE(launches.empty());
  EXPECT_EQ(Listing(dir / "tmp/NEWS"), (std::set<std::string>{"A.FAQ", "CONTENTS.LST"}));
  EXPECT_EQ(ReadBytes(Out("NEWS.ZIP")), "old");
  EXPECT_EQ(LogText(), "");
}

TEST_F(GroupPackageTest, WhatTheCleanUpCannotDeleteKeepsTheWorkDirectory) {
  WorkDirectory("NEWS", "");
  MakeDir(Work("NEWS", "SUB"));
  Build();
  EXPECT_EQ(Listing(dir / "tmp/NEWS"), std::set<std::string>{"SUB"});

  std::filesystem::remove_all(dir / "tmp/NEWS");
  WorkDirectory("NEWS", "", {"A.FAQ", "B.FAQ"});
  WriteBytes(Work("NEWS", ".hidden"), "");
  Build();
  EXPECT_EQ(Listing(dir / "tmp/NEWS"), std::set<std::string>{".hidden"});

  // A read-only file stops the deletion: the files after it stay too.
  std::filesystem::remove_all(dir / "tmp/NEWS");
  WorkDirectory("NEWS", "", {"A.FAQ"});
  platform::SetReadOnly(Work("NEWS", "A.FAQ"), true);
  Build();
  EXPECT_TRUE(PathExists(Work("NEWS", "A.FAQ")));
  EXPECT_EQ(LogText(), "");
}

TEST_F(GroupPackageTest, ContentsLinesThatCannotBeDeletedAreLogged) {
  Settings.DoSort = false;
  WorkDirectory("NEWS", "A.FAQ        First\r\n");
  platform::SetReadOnly(Work("NEWS", "CONTENTS.$$$"), true);
  Build();
  EXPECT_EQ(LogText(), "! Couldn't delete CONTENTS.$$$ in NEWS\n");
  EXPECT_EQ(ReadBytes(Work("NEWS", "CONTENTS.LST")), "Head\r\nA.FAQ        First\r\nTail\r\n");
  EXPECT_EQ(launches.size(), 1u);
  EXPECT_TRUE(PathExists(Work("NEWS", "CONTENTS.$$$")));
}

}  // namespace
