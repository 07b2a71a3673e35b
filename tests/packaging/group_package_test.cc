// The group package build with a launcher double: the contents list made
// afresh from head, sorted lines and tail for every attempt, the hook and
// the archiver with their argument texts and in their order, the archive
// found as the file the archiver made, an archiver that fails or makes
// nothing, the old archive kept aside and back after a failure (DELFIRST
// or not), an attempt cut short undone by the next, and the clean-up.
#include "packaging/group_package.h"

#include <string>

#include "packaging/old_archive.h"
#include "packaging/work_removal.h"
#include "packaging_fixture.h"

namespace {

using platform::testing::InjectFault;
using platform::testing::Operation;

class GroupPackageTest : public PackagingTest {
 protected:
  void SetUp() override {
    PackagingTest::SetUp();
    context.settings.DoSort = true;
    WriteBytes(dir / "FAQHEAD.TXT", "Head\r\n");
    WriteBytes(dir / "FaqTail.Txt", "Tail\n");
  }
  GroupPackage Build() { return GroupArchiver(context).Pack("NEWS", dir / "out/"); }
  GroupPackage BuildAndFinish() {
    GroupPackage package = Build();
    if (package.packed) {
      EXPECT_EQ(
          GroupArchiver(context).Finish(package),
          WorkRemoval::kRemoved);
    }
    return package;
  }
  std::string ArchiverArguments() {
    return "-a " + dir / "out/NEWS " + dir / "tmp/NEWS/*.*";
  }
};

TEST_F(GroupPackageTest, PacksHeadSortedLinesAndTailThenFinishingRemovesTheWorkDirectory) {
  WorkDirectory("NEWS", "B.FAQ        Second\r\nA.FAQ        First\r\n", {"A.FAQ", "B.FAQ"});
  GroupPackage package = Build();
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0].program, "/usr/bin/ARC");
  EXPECT_EQ(launches[0].arguments, ArchiverArguments());
  // The contents lines are out of the way of the archiver's "*.*".
  EXPECT_EQ(launches[0].work,
            (std::set<std::string>{".CONTENTS.$$$", "A.FAQ", "B.FAQ", "CONTENTS.LST"}));
  EXPECT_TRUE(package.packed);
  EXPECT_FALSE(package.old_archive_found);
  EXPECT_EQ(package.archive, "NEWS.ZIP");
  EXPECT_EQ(package.files, 3);
  EXPECT_EQ(package.bytes, static_cast<std::int64_t>(ReadBytes(Out("NEWS.ZIP")).size()));
  EXPECT_EQ(package.crc.size(), 8u);
  EXPECT_TRUE(PathExists(dir / "tmp/NEWS"));  // until the group is announced

  EXPECT_EQ(GroupArchiver(context).Finish(package),
            WorkRemoval::kRemoved);
  EXPECT_TRUE(Listing(dir / "tmp").empty());
  EXPECT_EQ(Listing(dir / "out"), std::set<std::string>{"NEWS.ZIP"});
  EXPECT_EQ(LogMessages(), "");
}

TEST_F(GroupPackageTest, TheContentsListHoldsWhatPiecesThereAre) {
  exit_codes["/usr/bin/ARC"] = 1;  // keeps the work directory to look at
  std::string lines = "B.FAQ        Second\r\nA.FAQ        First\r\n";
  std::string sorted = "A.FAQ        First\r\nB.FAQ        Second\r\n";
  struct Case {
    const char* name;
    bool head, tail;
    std::string contents;
    std::string list;  // empty: no list
  } cases[] = {
      {"all three", true, true, lines, "Head\r\n" + sorted + "Tail\r\n"},
      {"neither head nor tail", false, false, lines, sorted},
      {"no contents lines", true, true, "", "Head\r\nTail\r\n"},
      {"only a tail", false, true, "", "Tail\r\n"},
      {"nothing at all", false, false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir / "tmp/NEWS");
    WorkDirectory("NEWS", c.contents);
    WriteBytes(Work("NEWS", "CONTENTS.LST"), "a list an earlier attempt left\r\n");
    if (!c.head) std::filesystem::remove(dir / "FAQHEAD.TXT");
    if (!c.tail) std::filesystem::remove(dir / "FaqTail.Txt");
    Build();
    EXPECT_EQ(PathExists(Work("NEWS", "CONTENTS.LST")), !c.list.empty());
    if (!c.list.empty()) {
      EXPECT_EQ(ReadBytes(Work("NEWS", "CONTENTS.LST")), c.list);
    }
    EXPECT_FALSE(PathExists(Work("NEWS", "CONTENTS.$$$")));
    EXPECT_FALSE(PathExists(Work("NEWS", "CONTENTS.$LS")));
    WriteBytes(dir / "FAQHEAD.TXT", "Head\r\n");
    WriteBytes(dir / "FaqTail.Txt", "Tail\n");
  }
}

// Each attempt makes the list afresh: the lines of the failed attempt and
// the newly filed ones, sorted, between one head and one tail. A file
// filed again keeps its newer line.
TEST_F(GroupPackageTest, AFailedArchiverLeavesTheWorkForTheNextRun) {
  for (std::string missing_or_failing : {"failing", "missing"}) {
    SCOPED_TRACE(missing_or_failing);
    std::filesystem::remove_all(dir / "tmp/NEWS");
    RestartLog();
    if (missing_or_failing == "missing") {
      context.launcher.FakeLaunch = nullptr;  // the real launch: no such program
      context.settings.CompressProgram = dir / "NOARC";
    } else {
      context.settings.CompressProgram = "/usr/bin/ARC";
      context.settings.OkValue = 2;
      exit_codes["/usr/bin/ARC"] = 0;
    }
    WorkDirectory("NEWS", "C.FAQ        Third\r\nB.FAQ        Second\r\n", {"B.FAQ", "C.FAQ"});
    EXPECT_FALSE(Build().packed);
    EXPECT_EQ(ReadBytes(Work("NEWS", "CONTENTS.LST")),
              "Head\r\nB.FAQ        Second\r\nC.FAQ        Third\r\nTail\r\n");
    EXPECT_EQ(Listing(dir / "tmp/NEWS"),
              (std::set<std::string>{".CONTENTS.$$$", "B.FAQ", "C.FAQ", "CONTENTS.LST"}));
    EXPECT_TRUE(Listing(dir / "out").empty());  // nothing made stays, no name of ours either
    std::string log = LogMessages();
    EXPECT_TRUE(log.starts_with("! Couldn't pack NEWS: " + context.settings.CompressProgram.str() + " "))
        << log;
    if (missing_or_failing == "failing") {
      EXPECT_EQ(log, "! Couldn't pack NEWS: /usr/bin/ARC ended with code 0 where OKVALUE is 2\n");
    }

    // The next run files one more FAQ and B.FAQ again, and packs again.
    WorkDirectory("NEWS", "B.FAQ        Second, newer\r\nA.FAQ        First\r\n", {"A.FAQ"});
    Build();
    EXPECT_EQ(ReadBytes(Work("NEWS", "CONTENTS.LST")),
              "Head\r\nA.FAQ        First\r\nB.FAQ        Second, newer\r\n"
              "C.FAQ        Third\r\nTail\r\n");
  }
}

TEST_F(GroupPackageTest, WhatAFailedArchiverMadeGoesAndTheOldArchiveIsBack) {
  for (bool delete_first : {false, true}) {
    for (bool had_old : {false, true}) {
      SCOPED_TRACE(testing::Message() << "DELFIRST " << delete_first << ", old " << had_old);
      std::filesystem::remove_all(dir / "out");
      MakeDir(dir / "out");
      std::filesystem::remove_all(dir / "tmp/NEWS");
      context.settings.DelFirst = delete_first;
      if (had_old) WriteBytes(Out("NEWS.ZIP"), "old");
      WriteBytes(Out("NEWS.TIC"), "old TIC\r\n");
      exit_codes["/usr/bin/ARC"] = 18;  // after it made the archive
      WorkDirectory("NEWS", "A.FAQ        First\r\n");
      GroupPackage package = Build();
      EXPECT_FALSE(package.packed);
      EXPECT_TRUE(package.old_archive_found);
      std::set<std::string> left = {"NEWS.TIC"};
      if (had_old) left.insert("NEWS.ZIP");
      EXPECT_EQ(Listing(dir / "out"), left);
      if (had_old) {
        EXPECT_EQ(ReadBytes(Out("NEWS.ZIP")), "old");
      }
      EXPECT_EQ(ReadBytes(Out("NEWS.TIC")), "old TIC\r\n");
      EXPECT_TRUE(PathExists(Work("NEWS", "A.FAQ")));
    }
  }
}

// An old archive that cannot take its name again after a failed archiver
// stays kept aside with its journal, and the line says so: without the
// journal it would be taken for a finished attempt's leftover and deleted.
// The next attempt puts it back first.
TEST_F(GroupPackageTest, AnOldArchiveThatCannotBePutBackWaitsForTheNextAttempt) {
  context.settings.DelFirst = true;
  exit_codes["/usr/bin/ARC"] = 1;  // after it made the archive
  int hits = 0;
  for (int nth = 1; nth <= 12; ++nth) {
    SCOPED_TRACE(nth);
    std::filesystem::remove_all(dir / "out");
    MakeDir(dir / "out");
    std::filesystem::remove_all(dir / "tmp/NEWS");
    WriteBytes(Out("NEWS.ZIP"), "old");
    WorkDirectory("NEWS", "A.FAQ        First\r\n");
    RestartLog();
    InjectFault(host, Operation::kRename, nth, platform::kAccessDenied);
    Build();
    platform::testing::ResetAll(host);
    if (LogMessages().find("Couldn't put the old archive of NEWS back in ") == std::string::npos) {
      continue;
    }
    ++hits;
    EXPECT_TRUE(PathExists(Out("!NEWS.ZIP.KEPT")));
    EXPECT_TRUE(PathExists(Out("!NEWS.RUN")));
    Build();
    EXPECT_EQ(ReadBytes(Out("NEWS.ZIP")), "old");
    EXPECT_EQ(Listing(dir / "out"), std::set<std::string>{"NEWS.ZIP"});
  }
  EXPECT_GT(hits, 0);
}

// The archive is the file the archiver made or changed, never a file of
// the base name that happens to be there.
TEST_F(GroupPackageTest, TheArchiveIsWhatTheArchiverMade) {
  WriteBytes(Out("news.txt"), "the sysop's own file");
  WorkDirectory("NEWS", "A.FAQ        First\r\n");
  GroupPackage package = BuildAndFinish();
  EXPECT_TRUE(package.packed);
  EXPECT_EQ(package.archive, "NEWS.ZIP");
  EXPECT_EQ(Listing(dir / "out"), (std::set<std::string>{"NEWS.ZIP", "news.txt"}));

  // An archiver that ends well but makes nothing made no archive.
  makes_archive = false;
  WorkDirectory("NEWS", "A.FAQ        First\r\n");
  RestartLog();
  package = Build();
  EXPECT_FALSE(package.packed);
  EXPECT_EQ(LogMessages(),
            "! Couldn't pack NEWS: /usr/bin/ARC made no archive " + dir / "out/NEWS.*\n");
  EXPECT_TRUE(PathExists(Work("NEWS", "A.FAQ")));
}

// Whichever listing the fault hits, one of the work directory's stops the
// group before the archiver could be given the bare pattern.
TEST_F(GroupPackageTest, AWorkDirectoryThatCannotBeListedIsNeverHandedToTheArchiver) {
  int hits = 0;
  for (int nth = 1; nth <= 20; ++nth) {
    SCOPED_TRACE(nth);
    std::filesystem::remove_all(dir / "tmp/NEWS");
    std::filesystem::remove_all(dir / "out");
    MakeDir(dir / "out");
    WorkDirectory("NEWS", "A.FAQ        First\r\n");
    launches.clear();
    RestartLog();
    InjectFault(host, Operation::kList, nth, platform::kReadFault);
    bool packed = Build().packed;
    platform::testing::ResetAll(host);
    if (LogMessages().find("the work directory " + dir / "tmp/NEWS cannot be listed") ==
        std::string::npos) {
      continue;
    }
    ++hits;
    EXPECT_FALSE(packed);
    EXPECT_TRUE(launches.empty());
    EXPECT_TRUE(PathExists(Work("NEWS", "A.FAQ")));
  }
  EXPECT_GT(hits, 0);
}

TEST_F(GroupPackageTest, DofaqsRunsThroughComspecWithFourParametersBeforeTheArchiver) {
  platform::testing::SetEnvironment(host, {"COMSPEC=/bin/COMMAND.SH -x"});
  WriteBytes(dir / "DOFAQS.BAT", "echo\n");
  WorkDirectory("NEWS", "A.FAQ        First\r\n");
  Build();
  ASSERT_EQ(launches.size(), 2u);
  EXPECT_EQ(launches[0].program, "/bin/COMMAND.SH -x");
  EXPECT_EQ(launches[0].arguments, "/C " + dir / "DOFAQS.BAT " + dir / "tmp/ NEWS " +
                                       dir / "out/ " + dir.path());
  EXPECT_EQ(launches[0].work, (std::set<std::string>{".CONTENTS.$$$", "A.FAQ", "CONTENTS.LST"}));
  EXPECT_EQ(launches[1].arguments, ArchiverArguments());
  EXPECT_EQ(LogMessages(), "");
}

// Each path holding a blank reaches the child as one word; one without a
// blank is passed as before.
TEST_F(GroupPackageTest, PathsWithBlanksAreQuotedInTheArgumentTexts) {
  std::string home = dir / "My Home/";
  context.settings.TmpPath = dir / "My BBS/tmp/";
  std::string out = dir / "My BBS/out/";
  EXPECT_EQ(HookArguments(context.settings, home, "NEWS", out),
            "/C \"" + dir / "My Home/DOFAQS.BAT\" \"" + dir / "My BBS/tmp/\" NEWS \"" + out +
                "\" \"" + dir / "My Home/\"");
  EXPECT_EQ(::ArchiverArguments(context.settings, "NEWS", out),
            "-a \"" + out + "NEWS\" \"" + dir / "My BBS/tmp/NEWS/*.*\"");
  context.settings.TmpPath = dir / "tmp/";
  EXPECT_EQ(::ArchiverArguments(context.settings, "NEWS", dir / "out/"), ArchiverArguments());
}

TEST_F(GroupPackageTest, AHookThatFailsIsLoggedAndPackingGoesOn) {
  WriteBytes(dir / "DOFAQS.BAT", "exit 1\n");
  struct Case {
    std::string comspec;
    LaunchResult result;
    std::string log;
  } cases[] = {
      {"/bin/COMMAND.SH", 1, "! DOFAQS.BAT ended with code 1. (/bin/COMMAND.SH) for group NEWS\n"},
      {"/bin/COMMAND.SH", 0x0209,
       "! DOFAQS.BAT ran and was killed by signal 9. (/bin/COMMAND.SH) for group NEWS\n"},
      {"/bin/COMMAND.SH", 0x0100,
       "! DOFAQS.BAT ran and was ended by Ctrl-C. (/bin/COMMAND.SH) for group NEWS\n"},
      {"/bin/COMMAND.SH", 0x040F,
       "! DOFAQS.BAT ran and was stopped after the time limit (CHILDTIME). (/bin/COMMAND.SH) "
       "for group NEWS\n"},
      {"/bin/COMMAND.SH", 0x0305,
       "! Cannot run DOFAQS.BAT file. (/bin/COMMAND.SH) for group NEWS: it could not be "
       "started: not executable\n"},
      {"/bin/COMMAND.SH", launch::kNoSwapTarget,
       "! Cannot run DOFAQS.BAT file. (/bin/COMMAND.SH) for group NEWS: could not be launched: "
       "no swap target (no EMS, no XMS, no usable swap directory)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log);
    launches.clear();
    RestartLog();
    exit_codes[c.comspec] = c.result;
    platform::testing::SetEnvironment(host, {"COMSPEC=" + c.comspec});
    WorkDirectory("NEWS", "A.FAQ        First\r\n");
    EXPECT_TRUE(BuildAndFinish().packed);
    EXPECT_EQ(LogMessages(), c.log);
    ASSERT_EQ(launches.size(), 2u);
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
  exit_codes["/usr/bin/ARC"] = 1;
  makes_archive = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir / "out");
    MakeDir(dir / "out");
    for (const std::string& file : c.files) WriteBytes(Out(file), "old");
    WorkDirectory("NEWS", "");
    EXPECT_EQ(Build().old_archive_found, c.found);
    EXPECT_EQ(Listing(dir / "out"), std::set<std::string>(c.files.begin(), c.files.end()));
  }
}

// Under DELFIRST the archiver finds no old archive (its TIC file stays
// until a new one replaces it); the old one goes only once the new is made.
TEST_F(GroupPackageTest, DelFirstSetsTheOldArchiveAsideAndDeletesItOnlyOnceTheNewIsMade) {
  context.settings.DelFirst = true;
  WriteBytes(Out("NEWS.ZIP"), "old");
  WriteBytes(Out("NEWS.TIC"), "old");
  WriteBytes(Out("OTHER.ZIP"), "other");
  platform::SetReadOnly(host, Out("NEWS.ZIP"), true);
  WorkDirectory("NEWS", "A.FAQ        First\r\n");
  GroupPackage package = BuildAndFinish();
  EXPECT_TRUE(package.old_archive_found);
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0].out,
            (std::set<std::string>{"!NEWS.RUN", "!NEWS.ZIP.KEPT", "NEWS.TIC", "OTHER.ZIP"}));
  EXPECT_EQ(Listing(dir / "out"), (std::set<std::string>{"NEWS.TIC", "NEWS.ZIP", "OTHER.ZIP"}));
  EXPECT_EQ(ReadBytes(Out("NEWS.ZIP")), "archive 1");
}

// A crash or kill while the archiver ran leaves the journal, the kept old
// archive, what the archiver had made of the new one and its temporary
// file: the next attempt first puts all of that back as it was.
TEST_F(GroupPackageTest, AnAttemptCutShortIsUndoneByTheNext) {
  WriteBytes(Out("NEWS.ZIP"), "half of a new archive");
  WriteBytes(Out("!NEWS.ZIP.KEPT"), "old");
  WriteBytes(Out("!NEWS.ARJ.KEPT.$$$"), "part of a copy");
  WriteBytes(Out("NEWS.ARJ"), "made by the cut-short attempt");
  WriteBytes(Out("ziAb12Cd"), "PK a temporary of zip");
  WriteBytes(Out("zipfiles"), "the sysop's, there before");
  WriteBytes(Out("!NEWS.RUN"), "Talvorn packing attempt of NEWS\r\nNEWS.ZIP\r\nzipfiles\r\n");
  WorkDirectory("NEWS", "A.FAQ        First\r\n");
  exit_codes["/usr/bin/ARC"] = 1;  // to look at what it found
  makes_archive = false;
  GroupPackage package = Build();
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0].out,
            (std::set<std::string>{"!NEWS.RUN", "!NEWS.ZIP.KEPT", "NEWS.ZIP", "zipfiles"}));
  EXPECT_EQ(Listing(dir / "out"), (std::set<std::string>{"NEWS.ZIP", "zipfiles"}));
  EXPECT_EQ(ReadBytes(Out("NEWS.ZIP")), "old");
  EXPECT_FALSE(package.packed);

  // Kept names without a journal are what a finished attempt left.
  WriteBytes(Out("!NEWS.ZIP.KEPT"), "older");
  exit_codes["/usr/bin/ARC"] = 0;
  makes_archive = true;
  EXPECT_TRUE(BuildAndFinish().packed);
  EXPECT_EQ(Listing(dir / "out"), (std::set<std::string>{"NEWS.ZIP", "zipfiles"}));
}

// What the program made or packed goes, read-only files included; a
// hidden file and a subdirectory it did not make stay in the group's work
// directory under its own name, said once at level 2, and the next night's
// work in that directory is packed and removed the same way.
TEST_F(GroupPackageTest, FinishingRemovesWhatItMadeAndLeavesOthersEntries) {
  WorkDirectory("NEWS", "A.FAQ        First\r\n", {"A.FAQ", "B.FAQ"});
  platform::SetReadOnly(host, Work("NEWS", "A.FAQ"), true);
  BuildAndFinish();
  EXPECT_TRUE(Listing(dir / "tmp").empty());
  EXPECT_EQ(LogMessages(), "");

  const std::string kept = "| Left in " + dir / "tmp/NEWS" + " what Talvorn did not make: ";
  for (int night = 1; night <= 2; ++night) {
    SCOPED_TRACE("night " + std::to_string(night));
    RestartLog();
    WorkDirectory("NEWS", "A.FAQ        First\r\n");
    if (night == 1) {
      WriteBytes(Work("NEWS", ".keep"), "");
      MakeDir(Work("NEWS", "SCRATCH"));
      WriteBytes(Work("NEWS", "SCRATCH/NOTE"), "the hook's");
    }
    GroupPackage package = BuildAndFinish();
    EXPECT_TRUE(package.packed);
    EXPECT_EQ(package.files, 2);  // A.FAQ and CONTENTS.LST; not what is hidden
    EXPECT_EQ(Listing(dir / "tmp"), std::set<std::string>{"NEWS"});
    EXPECT_EQ(Listing(dir / "tmp/NEWS"), (std::set<std::string>{".keep", "SCRATCH"}));
    EXPECT_EQ(ReadBytes(Work("NEWS", "SCRATCH/NOTE")), "the hook's");
    std::string log = LogMessages();
    EXPECT_TRUE(log == kept + ".keep, SCRATCH\n" || log == kept + "SCRATCH, .keep\n") << log;
  }
}

// A removal cut short (a crash, a failed unlink) is finished by the next
// pass's sweep, with others' entries given back; when filing has made the
// work directory anew meanwhile, they are moved into it.
TEST_F(GroupPackageTest, TheSweepFinishesARemovalAndGivesBackOthersEntries) {
  for (bool filed_again : {false, true}) {
    SCOPED_TRACE(filed_again ? "filed again" : "not filed again");
    std::filesystem::remove_all(dir / "tmp");
    RestartLog();
    MakeDir(dir / "tmp/!NEWS.DEL");
    WriteBytes(dir / "tmp/!NEWS.DEL/B.FAQ", "packed last night");
    WriteBytes(dir / "tmp/!NEWS.DEL/.CONTENTS.$$$", "B.FAQ        B\r\n");
    WriteBytes(dir / "tmp/!NEWS.DEL/.keep", "");
    if (filed_again) WorkDirectory("NEWS", "A.FAQ        A\r\n");
    EXPECT_TRUE(Sweep());
    EXPECT_EQ(Listing(dir / "tmp"), std::set<std::string>{"NEWS"});
    std::set<std::string> expected = {".keep"};
    if (filed_again) expected = {".keep", "A.FAQ", "CONTENTS.$$$"};
    EXPECT_EQ(Listing(dir / "tmp/NEWS"), expected);
    EXPECT_EQ(LogMessages(),
              "| Left in " + dir / "tmp/NEWS" + " what Talvorn did not make: .keep\n");
  }
}

// A clean-up that fails names the call and its reason, leaves the rest for
// the next run, and that run finishes it.
TEST_F(GroupPackageTest, ACleanUpThatFailsNamesTheCallAndTheNextRunFinishesIt) {
  struct Case {
    Operation operation;
    std::string line;  // after "! "
  } const cases[] = {
      {Operation::kDelete, "Couldn't delete " + dir / "tmp/!NEWS.DEL/"},
      {Operation::kList, "Couldn't list " + dir / "tmp/!NEWS.DEL: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::filesystem::remove_all(dir / "tmp");
    RestartLog();
    WorkDirectory("NEWS", "A.FAQ        First\r\n");
    InjectFault(host, c.operation, 1, platform::kWriteFault);
    ASSERT_TRUE(TakeOutWorkDirectory(host, context.settings, context.log, "NEWS"));
    EXPECT_EQ(FinishWorkRemoval(context, "NEWS"),
              WorkRemoval::kLeftOver);
    std::string log = LogMessages();
    EXPECT_TRUE(log.starts_with("! " + c.line)) << log;
    EXPECT_TRUE(log.ends_with(c.operation == Operation::kList
                                  ? "; the next run finishes removing it\n"
                                  : "; the next run finishes removing " + dir / "tmp/!NEWS.DEL\n"))
        << log;
    EXPECT_EQ(Listing(dir / "tmp"), std::set<std::string>{"!NEWS.DEL"});
    EXPECT_TRUE(Sweep());
    EXPECT_TRUE(Listing(dir / "tmp").empty());
  }
}

// Left where it is, CONTENTS.$$$ would be packed as a member of its own:
// the group is not packed, and the next attempt makes the list afresh.
TEST_F(GroupPackageTest, ContentsLinesThatCannotBeMovedAsideStopThePacking) {
  context.settings.DoSort = false;
  WorkDirectory("NEWS", "A.FAQ        First\r\n");
  InjectFault(host, Operation::kRename, 2,
              platform::kAccessDenied);  // the first puts the list in place
  EXPECT_FALSE(Build().packed);
  EXPECT_EQ(LogMessages(), "! Couldn't delete CONTENTS.$$$ in NEWS\n! Couldn't pack NEWS: " +
                               Work("NEWS", "CONTENTS.$$$") +
                               " cannot be moved out of the archiver's way: Access denied\n");
  EXPECT_TRUE(launches.empty());
  EXPECT_TRUE(PathExists(Work("NEWS", "CONTENTS.$$$")));

  EXPECT_TRUE(Build().packed);
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0].work,
            (std::set<std::string>{".CONTENTS.$$$", "A.FAQ", "CONTENTS.LST"}));
  EXPECT_EQ(ReadBytes(Work("NEWS", "CONTENTS.LST")), "Head\r\nA.FAQ        First\r\nTail\r\n");
}

// Under DOSORT a list that cannot be sorted is no list the settings make:
// nothing is packed, the lines stay, and a later attempt sorts them.
TEST_F(GroupPackageTest, ContentsLinesThatCannotBeSortedStopThePacking) {
  struct Case {
    Operation operation;
    int nth;
    const char* line;
  } const cases[] = {
      {Operation::kOpen, 1, "Cannot find file to sort."},
      {Operation::kCreate, 1, "Error writing CONTENTS.$$$ to disk after sort."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::filesystem::remove_all(dir / "tmp");
    RestartLog();
    launches.clear();
    WorkDirectory("NEWS", "B.FAQ        Second\r\nA.FAQ        First\r\n", {"A.FAQ", "B.FAQ"});
    InjectFault(host, c.operation, c.nth, platform::kAccessDenied);
    EXPECT_FALSE(Build().packed);
    EXPECT_EQ(LogMessages(), std::string("! ") + c.line + "\n! Couldn't pack NEWS: " +
                                 Work("NEWS", "CONTENTS.$$$") + " cannot be sorted\n");
    EXPECT_TRUE(launches.empty());
    EXPECT_FALSE(PathExists(Work("NEWS", "CONTENTS.LST")));
    EXPECT_TRUE(Build().packed);
    EXPECT_EQ(ReadBytes(Work("NEWS", "CONTENTS.LST")),
              "Head\r\nA.FAQ        First\r\nB.FAQ        Second\r\nTail\r\n");
  }
}

// The failure is that of the journal's own write, not of taking back a
// temporary that was never made.
TEST_F(GroupPackageTest, AJournalThatCannotBeWrittenGivesItsFailure) {
  InjectFault(host, Operation::kCreate, 1, platform::kAccessDenied);
  std::string not_kept = "?";
  platform::Failure failure =
      OldArchive(host, dir / "out/", "NEWS").KeepOldFiles({}, false, &not_kept);
  EXPECT_EQ(failure.call, "create");
  EXPECT_EQ(platform::FailureReason(failure), "Access denied");
  EXPECT_EQ(not_kept, "");
  EXPECT_TRUE(Listing(dir / "out").empty());
}

}  // namespace
