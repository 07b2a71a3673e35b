// The packaging pass over TMPPATH: which entries are groups and which are
// left alone, the values EXTRACT.LST gives each group, the output
// directory made, the entries of DESCRIPT.ION under MAKE4DOS and MAKETICK,
// a group whose archiver failed or whose TIC file cannot be written, and
// the sort area running out once for the whole run.
#include "packaging/packaging_pass.h"

#include <algorithm>
#include <map>
#include <string>

#include "config/save_settings.h"
#include "intake/faq_names.h"
#include "packaging/contents_sort.h"
#include "packaging/crc32/crc32.h"
#include "packaging/work_removal.h"
#include "packaging_fixture.h"
#include "platform/host.h"
#include "platform/host_calls.h"

namespace {

class PackagingPassTest : public PackagingTest {
 protected:
  void SetUp() override {
    PackagingTest::SetUp();
    context.settings.TickArea = "GENERAL";
    context.settings.TickNode = "2:280/1";
    context.settings.TickPw = "PW";
    context.settings.Make4Dos = true;
    context.settings.MakeTick = true;
    WriteExtractList("NEWS news/ Introductions\r\n");
    // The double makes the archive that the real archiver would make.
    context.launcher.FakeLaunch = [this](const std::string& program, const std::string& arguments) {
      launches.push_back({program, arguments, {}, {}});
      std::string base = arguments.substr(3, arguments.find(' ', 3) - 3);
      if (failing) return LaunchResult{1};
      WriteBytes(base + ".ZIP", "archive of " + base);
      return LaunchResult{0};
    };
  }
  std::string Tic(const std::string& path) { return ReadBytes(dir / path); }
  bool failing = false;
};

TEST_F(PackagingPassTest, WithoutWorkDirectoriesNothingHappens) {
  WriteBytes(dir / "tmp/NOTAGRP", "a plain file without extension");
  MakeDir(dir / "tmp/NEWS.OLD");
  MakeDir(dir / "tmp/.hidden");
  PackSummary summary = PackAllGroups(context, read_buffer);
  EXPECT_TRUE(launches.empty());
  EXPECT_TRUE(Listing(dir / "out").empty());
  EXPECT_EQ(LogMessages(), "");
  EXPECT_EQ(PackSummaryLine(summary), "Packed 0 groups, 0 failed, 0 left alone.");
}

// EXTRACT.LST gone: the pass stops at the first group and hands up the
// end of the run; no group is packed or counted after it.
TEST_F(PackagingPassTest, AnUnreadableListStopsThePassWithTheEndOfTheRun) {
  WorkDirectory("NEWS", "A.FAQ        A\r\n");
  WorkDirectory("DOS", "A.FAQ        A\r\n");
  std::filesystem::remove(dir / "EXTRACT.LST");
  PackSummary summary = PackAllGroups(context, read_buffer);
  EXPECT_EQ(summary.end, RunEnd{2});
  EXPECT_TRUE(launches.empty());
  EXPECT_EQ(Listing(dir / "tmp"), (std::set<std::string>{"DOS", "NEWS"}));
  EXPECT_EQ(LogMessages(),
            "@ Couldn't read EXTRACT.LST " + dir / "EXTRACT.LST: No such file or directory\n");
  EXPECT_EQ(PackSummaryLine(summary), "Packed 0 groups, 0 failed, 0 left alone.");
}

// A TMPPATH shared with others (/tmp, say) holds directories Talvorn never
// made: they are not packed, announced or deleted.
TEST_F(PackagingPassTest, ADirectoryTalvornDidNotMakeIsLeftAlone) {
  MakeDir(dir / "tmp/tmux-1000");
  WriteBytes(dir / "tmp/tmux-1000/default", "a socket's stand-in");
  WorkDirectory("NEWS", "A.FAQ        A\r\n");
  PackSummary summary = PackAllGroups(context, read_buffer);
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(Listing(dir / "tmp/tmux-1000"), std::set<std::string>{"default"});
  EXPECT_EQ(Listing(dir / "tmp"), std::set<std::string>{"tmux-1000"});
  std::string log = LogMessages();
  EXPECT_NE(log.find("! Not a work directory of Talvorn, left alone: " + dir / "tmp/tmux-1000\n"),
            std::string::npos) << log;
  EXPECT_NE(log.find("> Packed NEWS into NEWS.ZIP: 2 files, " +
                     std::to_string(ReadBytes(Out("NEWS.ZIP")).size()) + " bytes, CRC " +
                     FileCrc32(host, Out("NEWS.ZIP")).str() + "\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(PackSummaryLine(summary), "Packed 1 groups, 0 failed, 1 left alone.");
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
  std::vector<std::string> order;
  ASSERT_TRUE(WorkDirectoryNames(context, &order));
  EXPECT_FALSE(PackAllGroups(context, read_buffer).end);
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
                               "File NEWS.ZIP\r\nReplaces NEWS.ZIP\r\nDesc Introductions\r\nCRC "));
  EXPECT_TRUE(Tic("out/FAQS/NEWS/NEWS.TIC").ends_with("\r\nSeenby 2:280/1027\r\nPw SECRET\r\n"))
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
  EXPECT_EQ(LogMessages().find("! "), std::string::npos) << LogMessages();
}

// However many groups a pass announces into an output directory, its
// DESCRIPT.ION is replaced once, with one sync of the file and one of the
// directory; and a group's attempt lists its output directory twice: as
// it begins, and after the archiver.
TEST_F(PackagingPassTest, EachOutputDirectoryGetsOneDescriptionReplace) {
  WriteExtractList("[PATH=" + dir / "out/NEWS]\r\nNEWS news/ Introductions\r\n[PATH=" +
                   dir / "out/REST]\r\n");
  for (const char* group : {"NEWS", "DOS", "PETS", "LINUX"}) {
    WorkDirectory(group, "A.FAQ        A\r\n");
  }
  MakeDir(dir / "out/REST");
  WriteBytes(Out("REST/DESCRIPT.ION"), "OTHER.ZIP the sysop's own\r\n");
  platform::testing::InjectFaultAt(host, 0, platform::kNoError);  // the calls recorded, none failed
  int first = platform::testing::FaultableCalls(host);
  int syncs = 0;
  host.calls().fsync = [&syncs](int fd) {
    ++syncs;
    return platform::RealHostCalls().fsync(fd);
  };
  EXPECT_EQ(PackSummaryLine(PackAllGroups(context, read_buffer)),
            "Packed 4 groups, 0 failed, 0 left alone.");
  host.calls().fsync = platform::RealHostCalls().fsync;
  std::map<std::string, int> replaces, listings;
  for (const platform::testing::CallSeen& call : platform::testing::CallsSince(host, first)) {
    std::string where = call.path.substr(0, call.path.find_last_of('/') + 1);
    using platform::testing::Operation;
    if (call.operation == Operation::kRename && call.path.ends_with("/!DESCRIP.$$$")) {
      ++replaces[where];
    }
    if (call.operation == Operation::kList && where.starts_with(dir / "out/")) ++listings[where];
  }
  std::string news = dir / "out/NEWS/", rest = dir / "out/REST/";
  EXPECT_EQ(replaces, (std::map<std::string, int>{{news, 1}, {rest, 1}}));
  EXPECT_EQ(syncs, 4);  // each DESCRIPT.ION and its directory
  EXPECT_EQ(listings, (std::map<std::string, int>{{news, 2}, {rest, 6}}));
  EXPECT_EQ(ReadBytes(news + "DESCRIPT.ION"),
            "NEWS.ZIP Introductions\r\nNEWS.TIC TIC-file for NEWS.ZIP\r\n");
  std::string lines = ReadBytes(rest + "DESCRIPT.ION");
  EXPECT_TRUE(lines.starts_with("OTHER.ZIP the sysop's own\r\n")) << lines;
  for (const char* group : {"DOS", "PETS", "LINUX"}) {
    std::string archive = std::string(group) + ".ZIP";
    EXPECT_NE(lines.find(archive + " * No description given *\r\n" + group + ".TIC TIC-file for " +
                         archive + "\r\n"),
              std::string::npos)
        << lines;
  }
  EXPECT_TRUE(Listing(dir / "tmp").empty());
}

// A DESCRIPT.ION that cannot be replaced at the pass's end: the groups
// are announced all the same, their removed work directories stay as the
// mark that their entries are still to be written, and the next pass
// writes them before anything else.
TEST_F(PackagingPassTest, EntriesNotWrittenAtThePassEndAreWrittenByTheNext) {
  WriteExtractList("NEWS news/ Introductions\r\nDOS comp/os/msdos/ DOS\r\n");
  for (const char* group : {"NEWS", "DOS"}) WorkDirectory(group, "A.FAQ        A\r\n");
  WriteBytes(Out("DESCRIPT.ION"), "OTHER.ZIP the sysop's own\r\n");
  platform::SetReadOnly(host, Out("DESCRIPT.ION"), true);
  EXPECT_EQ(PackSummaryLine(PackAllGroups(context, read_buffer)),
            "Packed 2 groups, 0 failed, 0 left alone.");
  EXPECT_TRUE(context.run.Incomplete);
  std::string log = LogMessages();
  EXPECT_NE(log.find("! Couldn't add the entries of "), std::string::npos) << log;
  EXPECT_NE(log.find(" to " + Out("DESCRIPT.ION") + ": Access denied; the next run adds them\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(Listing(dir / "tmp"), (std::set<std::string>{"!DOS.DEL", "!NEWS.DEL"}));
  EXPECT_EQ(Listing(dir / "out"),
            (std::set<std::string>{"DESCRIPT.ION", "DOS.TIC", "DOS.ZIP", "NEWS.TIC", "NEWS.ZIP"}));
  EXPECT_EQ(ReadBytes(Out("DESCRIPT.ION")), "OTHER.ZIP the sysop's own\r\n");

  platform::SetReadOnly(host, Out("DESCRIPT.ION"), false);
  RestartLog();
  context.run.Incomplete = false;
  launches.clear();
  EXPECT_EQ(PackSummaryLine(PackAllGroups(context, read_buffer)),
            "Packed 0 groups, 0 failed, 0 left alone.");
  EXPECT_FALSE(context.run.Incomplete);
  EXPECT_EQ(LogMessages(), "");
  EXPECT_TRUE(launches.empty());
  EXPECT_TRUE(Listing(dir / "tmp").empty());
  std::string lines = ReadBytes(Out("DESCRIPT.ION"));
  for (const std::string& line :
       {std::string("OTHER.ZIP the sysop's own\r\n"),
        std::string("NEWS.ZIP Introductions\r\nNEWS.TIC TIC-file for NEWS.ZIP\r\n"),
        std::string("DOS.ZIP DOS\r\nDOS.TIC TIC-file for DOS.ZIP\r\n")}) {
    EXPECT_NE(lines.find(line), std::string::npos) << lines;
  }
}

// A removed work directory whose output directory is gone since: nothing
// there to describe, and the removal is finished.
TEST_F(PackagingPassTest, AnAnnouncementIntoAGoneDirectoryIsFinished) {
  MakeDir(dir / "tmp/!NEWS.DEL");
  WriteBytes(dir / "tmp/!NEWS.DEL/A.FAQ", "packed last night");
  std::filesystem::remove_all(dir / "out");
  EXPECT_EQ(PackSummaryLine(PackAllGroups(context, read_buffer)),
            "Packed 0 groups, 0 failed, 0 left alone.");
  EXPECT_EQ(LogMessages(), "");
  EXPECT_FALSE(context.run.Incomplete);
  EXPECT_TRUE(Listing(dir / "tmp").empty());
}

TEST_F(PackagingPassTest, TheSettingsGiveTheValuesOfAGroupWithoutSettingsLines) {
  WorkDirectory("NEWS", "A.FAQ        A\r\n");
  EXPECT_FALSE(PackAllGroups(context, read_buffer).end);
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
    context.settings.Make4Dos = c.make4dos;
    context.settings.MakeTick = c.maketick;
    WorkDirectory("NEWS", "A.FAQ        A\r\n");
    EXPECT_FALSE(PackAllGroups(context, read_buffer).end);
    EXPECT_EQ(ReadBytes(Out("DESCRIPT.ION")), c.descript);
    EXPECT_EQ(PathExists(Out("NEWS.TIC")), c.tic);
    EXPECT_TRUE(PathExists(Out("NEWS.ZIP")));  // the output directory was made
  }
}

// Only what was made is announced: a group whose archiver failed gets no
// entries and no TIC file (an earlier one stays), keeps its work directory
// and makes the run incomplete; the next run packs it and announces it once.
TEST_F(PackagingPassTest, AFailedGroupGetsNoEntriesAndNoTicFile) {
  failing = true;
  WorkDirectory("NEWS", "A.FAQ        A\r\n");
  WriteBytes(Out("NEWS.TIC"), "last night's\r\n");
  PackSummary summary = PackAllGroups(context, read_buffer);
  EXPECT_EQ(PackSummaryLine(summary), "Packed 0 groups, 1 failed, 0 left alone.");
  EXPECT_TRUE(context.run.Incomplete);
  EXPECT_EQ(Listing(dir / "out"), std::set<std::string>{"NEWS.TIC"});
  EXPECT_EQ(Tic("out/NEWS.TIC"), "last night's\r\n");
  EXPECT_TRUE(PathExists(Work("NEWS", "A.FAQ")));
  EXPECT_EQ(LogMessages(),
            "! Couldn't pack NEWS: /usr/bin/ARC ended with code 1 where OKVALUE is 0\n");

  failing = false;
  summary = PackAllGroups(context, read_buffer);
  EXPECT_EQ(PackSummaryLine(summary), "Packed 1 groups, 0 failed, 0 left alone.");
  EXPECT_EQ(ReadBytes(Out("DESCRIPT.ION")),
            "NEWS.ZIP Introductions\r\nNEWS.TIC TIC-file for NEWS.ZIP\r\n");
  EXPECT_TRUE(Tic("out/NEWS.TIC").find("\r\nFile NEWS.ZIP\r\nReplaces NEWS.ZIP\r\n") !=
              std::string::npos);
  EXPECT_FALSE(PathExists(dir / "tmp/NEWS"));
}

// What an announcement left (its removed work directory, its journal,
// the kept old archive, the TIC file not yet in place) is finished by the
// next pass in the group's output directory, which a refused settings line
// before the group leaves unknown: the clean-up then waits for the mend.
TEST_F(PackagingPassTest, AnAnnouncementLeftUnfinishedWaitsForARefusedLineToBeMended) {
  MakeDir(dir / "tmp/!NEWS.DEL");
  WriteBytes(dir / "tmp/!NEWS.DEL/A.FAQ", "packed last night");
  WriteBytes(Out("!NEWS.RUN"), "Talvorn packing attempt of NEWS\r\nNEWS.ZIP\r\n");
  WriteBytes(Out("!NEWS.ZIP.KEPT"), "old archive");
  WriteBytes(Out("NEWS.ZIP"), "announced archive");
  WriteBytes(Out("!NEWS.$$$"), "announcing TIC file\r\n");
  const std::set<std::string> left = {"!NEWS.$$$", "!NEWS.RUN", "!NEWS.ZIP.KEPT", "NEWS.ZIP"};
  WriteExtractList("[TICKERAREA=X]\r\nNEWS news/ Introductions\r\n");
  EXPECT_EQ(PackSummaryLine(PackAllGroups(context, read_buffer)),
            "Packed 0 groups, 0 failed, 0 left alone.");
  EXPECT_EQ(LogMessages(), "! Not finished: the clean-up of NEWS comes after the refused line " +
                               dir / "EXTRACT.LST:1; it is finished once that line is mended.\n");
  EXPECT_TRUE(context.run.Incomplete);
  EXPECT_EQ(Listing(dir / "out"), left);
  EXPECT_EQ(Listing(dir / "tmp"), std::set<std::string>{"!NEWS.DEL"});

  WriteExtractList("NEWS news/ Introductions\r\n");
  RestartLog();
  context.run.Incomplete = false;
  EXPECT_EQ(PackSummaryLine(PackAllGroups(context, read_buffer)),
            "Packed 0 groups, 0 failed, 0 left alone.");
  EXPECT_EQ(LogMessages(), "");
  EXPECT_FALSE(context.run.Incomplete);
  EXPECT_EQ(Listing(dir / "out"),
            (std::set<std::string>{"DESCRIPT.ION", "NEWS.TIC", "NEWS.ZIP"}));
  EXPECT_EQ(Tic("out/NEWS.TIC"), "announcing TIC file\r\n");
  EXPECT_EQ(ReadBytes(Out("NEWS.ZIP")), "announced archive");
  // The entries the cut-short night had not yet written.
  EXPECT_EQ(ReadBytes(Out("DESCRIPT.ION")),
            "NEWS.ZIP Introductions\r\nNEWS.TIC TIC-file for NEWS.ZIP\r\n");
  EXPECT_TRUE(Listing(dir / "tmp").empty());
  EXPECT_TRUE(launches.empty());
}

// TMPPATH that cannot be listed packs nothing and says why; the run is
// incomplete, and the next pass packs every group whole.
TEST_F(PackagingPassTest, ATmpPathThatCannotBeListedIsAnError) {
  WorkDirectory("NEWS", "A.FAQ        A\r\n");
  int before = platform::testing::ListingSteps(host);
  ASSERT_TRUE(Sweep());
  int sweep = platform::testing::ListingSteps(host) - before;
  // The step after the sweep's: the listing of TMPPATH itself.
  platform::testing::InjectFault(host, platform::testing::Operation::kList, sweep + 1,
                                 platform::kReadFault);
  PackSummary summary = PackAllGroups(context, read_buffer);
  EXPECT_EQ(PackSummaryLine(summary), "Packed 0 groups, 0 failed, 0 left alone.");
  EXPECT_TRUE(context.run.Incomplete);
  EXPECT_TRUE(launches.empty());
  std::string log = LogMessages();
  EXPECT_TRUE(log.starts_with("! Couldn't list the work directories in " + dir / "tmp/: "))
      << log;
  EXPECT_TRUE(log.ends_with("; nothing was packed\n")) << log;
  EXPECT_TRUE(PathExists(Work("NEWS", "A.FAQ")));

  summary = PackAllGroups(context, read_buffer);
  EXPECT_EQ(PackSummaryLine(summary), "Packed 1 groups, 0 failed, 0 left alone.");
  EXPECT_FALSE(PathExists(dir / "tmp/NEWS"));
}

// A group's record of archive names goes with its work: when the directory
// is gone or keeps only others' entries. A record that cannot be deleted
// says which and why, and the next run deletes it.
TEST_F(PackagingPassTest, TheRecordsOfPackedGroupsGo) {
  WorkDirectory("NEWS", "A.FAQ        A\r\n");
  WriteBytes(Work("NEWS", ".keep"), "");
  WorkDirectory("DOS", "A.FAQ        A\r\n");
  for (const char* group : {"NEWS", "DOS", "GONE"}) {
    WriteBytes(dir / ("tmp/" + std::string(group) + ".NAM"), "A.FAQ X/A\r\n");
  }
  failing = false;
  PackSummary summary = PackAllGroups(context, read_buffer);
  EXPECT_EQ(summary.packed, 2);
  WorkDirectory("DOS", "B.FAQ        B\r\n", {"B.FAQ"});  // still to pack
  FaqNameRecords records;
  std::string failure;
  platform::testing::InjectFault(host, platform::testing::Operation::kDelete, 1,
                                 platform::kWriteFault);
  EXPECT_FALSE(records.ForgetPackedGroups(context, &failure));
  EXPECT_TRUE(failure.starts_with("Couldn't delete " + dir / "tmp/")) << failure;
  EXPECT_TRUE(records.ForgetPackedGroups(context, &failure)) << failure;
  EXPECT_EQ(Listing(dir / "tmp"), (std::set<std::string>{"DOS", "DOS.NAM", "NEWS"}));
}

// The TIC file is the last thing written: one that cannot be written
// undoes the archive (the old one back), and the group is packed again.
TEST_F(PackagingPassTest, ATicFileThatCannotBeWrittenUndoesTheArchive) {
  WriteBytes(Out("NEWS.ZIP"), "last night's archive");
  WriteBytes(Out("NEWS.TIC"), "last night's\r\n");
  platform::SetReadOnly(host, Out("NEWS.TIC"), true);
  WorkDirectory("NEWS", "A.FAQ        A\r\n");
  PackSummary summary = PackAllGroups(context, read_buffer);
  EXPECT_EQ(summary.failed, 1);
  EXPECT_EQ(ReadBytes(Out("NEWS.ZIP")), "last night's archive");
  EXPECT_EQ(Tic("out/NEWS.TIC"), "last night's\r\n");
  EXPECT_TRUE(PathExists(Work("NEWS", "A.FAQ")));
  EXPECT_EQ(LogMessages(), "! Couldn't create TIC file " + Out("NEWS.TIC") + ": Access denied\n" +
                               "! Couldn't announce NEWS; it is packed again next run.\n");
}

TEST_F(PackagingPassTest, TheEntriesNeverNameTheOldTicFile) {
  for (bool tic_first : {true, false}) {
    SCOPED_TRACE(tic_first);
    std::filesystem::remove_all(dir / "out");
    MakeDir(dir / "out");
    if (tic_first) WriteBytes(Out("NEWS.TIC"), "old\r\n");
    WriteBytes(Out("NEWS.ZIP"), "old archive");
    if (!tic_first) WriteBytes(Out("NEWS.TIC"), "old\r\n");
    WorkDirectory("NEWS", "A.FAQ        A\r\n");
    EXPECT_FALSE(PackAllGroups(context, read_buffer).end);
    EXPECT_EQ(ReadBytes(Out("DESCRIPT.ION")),
              "NEWS.ZIP Introductions\r\nNEWS.TIC TIC-file for NEWS.ZIP\r\n");
  }
}

// An earlier TIC file keeps its spelling when it is replaced, and the
// entry names it so: the file list of a case-blind BBS and a Linux one
// both find it.
TEST_F(PackagingPassTest, TheEntriesNameTheTicFileAsItIsOnDisk) {
  WriteBytes(Out("news.TIC"), "old\r\n");
  WorkDirectory("NEWS", "A.FAQ        A\r\n");
  EXPECT_FALSE(PackAllGroups(context, read_buffer).end);
  EXPECT_EQ(Listing(dir / "out"), (std::set<std::string>{"DESCRIPT.ION", "NEWS.ZIP", "news.TIC"}));
  EXPECT_EQ(ReadBytes(Out("DESCRIPT.ION")),
            "NEWS.ZIP Introductions\r\nnews.TIC TIC-file for NEWS.ZIP\r\n");
}

// Three nights of two groups, their descriptions changed by the sysop
// between them: one line per file, the newest description in it, the
// sysop's own lines as they were.
TEST_F(PackagingPassTest, DescriptIonKeepsOneTrueLinePerFileOverThreeNights) {
  const std::string sysop = "README.TXT \xB3 Read this first \xB3\r\nOTHER.ZIP Not ours\n";
  WriteBytes(Out("DESCRIPT.ION"), sysop);
  for (int night = 1; night <= 3; ++night) {
    SCOPED_TRACE(night);
    std::string n = std::to_string(night);
    WriteExtractList("NEWS news/ News, night " + n + "\r\nDOS comp/os/msdos/ DOS, night " + n +
                     "\r\n");
    WorkDirectory("NEWS", "A.FAQ        A\r\n");
    WorkDirectory("DOS", "A.FAQ        A\r\n");
    EXPECT_FALSE(PackAllGroups(context, read_buffer).end);
    std::string descript = ReadBytes(Out("DESCRIPT.ION"));
    ASSERT_TRUE(descript.starts_with(sysop)) << descript;
    std::vector<std::string> lines;
    for (std::size_t at = sysop.size(); at < descript.size();) {
      std::size_t end = descript.find("\r\n", at);
      ASSERT_NE(end, std::string::npos);
      lines.push_back(descript.substr(at, end - at));
      at = end + 2;
    }
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "DOS.TIC TIC-file for DOS.ZIP", "DOS.ZIP DOS, night " + n,
                         "NEWS.TIC TIC-file for NEWS.ZIP", "NEWS.ZIP News, night " + n}));
  }
}

// The description reaches the output directory's DESCRIPT.ION and the
// TIC file's Desc line in CP437; names and the other lines stay ASCII.
TEST_F(PackagingPassTest, WithCharsetCp437TheDescriptionsAreInTheDosCodePage) {
  WriteExtractList("NEWS news/ Caf\xC3\xA9 \xE2\x80\x93 5 \xE2\x82\xAC\r\n");
  for (const char* charset : {"CP437", ""}) {
    SCOPED_TRACE(charset);
    context.settings.Charset = charset;
    std::filesystem::remove_all(dir / "out");
    WorkDirectory("NEWS", "");
    EXPECT_FALSE(PackAllGroups(context, read_buffer).end);
    std::string description = *charset ? "Caf\x82 - 5 EUR" : "Caf\xC3\xA9 \xE2\x80\x93 5 \xE2\x82\xAC";
    EXPECT_EQ(ReadBytes(Out("DESCRIPT.ION")),
              "NEWS.ZIP " + description + "\r\nNEWS.TIC TIC-file for NEWS.ZIP\r\n");
    EXPECT_NE(Tic("out/NEWS.TIC").find("\r\nFile NEWS.ZIP\r\nReplaces NEWS.ZIP\r\nDesc " +
                                       description + "\r\nCRC "),
              std::string::npos)
        << Tic("out/NEWS.TIC");
  }
}

TEST_F(PackagingPassTest, WithoutTheSortAreaOneLineAndTheSysopsDoSortStays) {
  context.settings.DoSort = true;
  context.settings.LogFile = "TEST.LOG";
  WriteExtractList("");
  WorkDirectory("NEWS", "B.FAQ        B\r\nA.FAQ        A\r\n");
  WorkDirectory("DOS", "D.FAQ        D\r\nC.FAQ        C\r\n");
  failing = true;  // keeps the lists to look at
  platform::testing::SetHeapLimit(host, kSortAreaSize - 1);
  EXPECT_FALSE(PackAllGroups(context, read_buffer).end);
  EXPECT_TRUE(LogMessages().starts_with("! Not enough memory for sort.\n! Couldn't pack "))
      << LogMessages();
  EXPECT_EQ(LogMessages().find("sort", 30), std::string::npos);
  EXPECT_EQ(ReadBytes(Work("NEWS", "CONTENTS.LST")), "B.FAQ        B\r\nA.FAQ        A\r\n");
  EXPECT_EQ(ReadBytes(Work("DOS", "CONTENTS.LST")), "D.FAQ        D\r\nC.FAQ        C\r\n");

  WriteBytes(dir / "TALVORN.CFG", "DOSORT = TRUE;\r\n");
  EXPECT_FALSE(SaveSettings(context).failed());
  std::string config = ReadBytes(dir / "TALVORN.CFG");
  EXPECT_EQ(config, "DOSORT = TRUE;\r\nLASTCHECK   = 0;\r\n");
}

}  // namespace
