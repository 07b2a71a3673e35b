// Finishing an announced group with a launcher double: a failure before
// the work directory is taken out leaves nothing announced and the group
// for the next run to pack; a failure or a crash after it leaves the group
// announced, and the next run's sweep finishes its clean-up without
// putting the old archive back or packing the group again.
#include <filesystem>
#include <set>
#include <string>

#include "packaging/group_package.h"
#include "packaging/old_archive.h"
#include "packaging/tic_file.h"
#include "packaging/work_removal.h"
#include "packaging_fixture.h"

namespace {

using platform::testing::InjectFault;
using platform::testing::Operation;

class GroupFinishTest : public PackagingTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    PackagingTest::SetUp();
    context.settings.DelFirst = GetParam();
    context.settings.MakeTick = true;
    Fresh();
  }

  // Last night's archive and TIC file, and tonight's work directory.
  void Fresh() {
    std::filesystem::remove_all(dir / "tmp");
    std::filesystem::remove_all(dir / "out");
    MakeDir(dir / "out");
    WriteBytes(Out("NEWS.ZIP"), "old");
    WriteBytes(Out("NEWS.TIC"), "old TIC\r\n");
    WorkDirectory("NEWS", "A.FAQ        First\r\n");
    launches.clear();
    RestartLog();
  }

  // Packed, with the TIC file's text written as the pass writes it before
  // the group is finished.
  GroupPackage PackedWithTicText() {
    GroupPackage package = GroupArchiver(context).Pack("NEWS", dir / "out/");
    EXPECT_TRUE(package.packed);
    TicValues tic;
    tic.Archive = package.archive;
    tic.Crc = package.crc;
    tic.Node = "2:280/1";
    EXPECT_FALSE(WriteTicTemporary(context, dir / "out/", "NEWS", tic).failed());
    return package;
  }

  WorkRemoval Finish(const GroupPackage& package) {
    return GroupArchiver(context).Finish(package);
  }

  bool Announced(const GroupPackage& package) {
    return ReadBytes(Out("NEWS.TIC")).find("\r\nCRC " + package.crc + "\r\n") != std::string::npos;
  }

  // The next night filed B.FAQ, and its sweep ran: the announced archive
  // stays, and nothing of the last attempt is left.
  void NextNightFindsItAnnounced() {
    WorkDirectory("NEWS", "B.FAQ        Second\r\n", {"B.FAQ"});
    EXPECT_TRUE(Sweep());
    EXPECT_EQ(Listing(dir / "out"), (std::set<std::string>{"NEWS.TIC", "NEWS.ZIP"}));
    EXPECT_EQ(ReadBytes(Out("NEWS.ZIP")), "archive 1");
    EXPECT_EQ(Listing(dir / "tmp"), std::set<std::string>{"NEWS"});
    EXPECT_EQ(Listing(dir / "tmp/NEWS"), (std::set<std::string>{"B.FAQ", "CONTENTS.$$$"}));
    // Packed, the archiver gets tonight's FAQ alone.
    GroupPackage package = GroupArchiver(context).Pack("NEWS", dir / "out/");
    EXPECT_TRUE(package.packed);
    ASSERT_EQ(launches.size(), 2u);
    EXPECT_EQ(launches.back().work,
              (std::set<std::string>{".CONTENTS.$$$", "B.FAQ", "CONTENTS.LST"}));
  }
};

// The kept old files and the journal go after the announcement: when one
// cannot, the group is announced all the same, and its removed work
// directory marks the journal as that of an announced attempt.
TEST_P(GroupFinishTest, AKeptFileThatCannotGoAfterTheAnnouncementIsTheNextRunsToDelete) {
  for (int nth : {1, 2}) {  // the kept old archive, the journal
    std::string path = Out(nth == 1 ? "!NEWS.ZIP.KEPT" : "!NEWS.RUN");
    SCOPED_TRACE(path);
    Fresh();
    GroupPackage package = PackedWithTicText();
    InjectFault(host, Operation::kDelete, nth, platform::kWriteFault);
    EXPECT_EQ(Finish(package), WorkRemoval::kLeftOver);
    std::string log = LogMessages();
    EXPECT_TRUE(log.starts_with("! Couldn't delete " + path + ": ")) << log;
    EXPECT_TRUE(log.ends_with("; the next run finishes the clean-up of NEWS\n")) << log;
    EXPECT_TRUE(Announced(package));
    EXPECT_EQ(Listing(dir / "tmp"), std::set<std::string>{"!NEWS.DEL"});
    NextNightFindsItAnnounced();
  }
}

// The work directory is taken out before the TIC file takes its place:
// when it cannot be, nothing is announced, and the next run packs it.
TEST_P(GroupFinishTest, AWorkDirectoryThatCannotBeTakenOutLeavesTheGroupUnannounced) {
  GroupPackage package = PackedWithTicText();
  InjectFault(host, Operation::kRename, 1, platform::kWriteFault);
  EXPECT_EQ(Finish(package), WorkRemoval::kNotTakenOut);
  std::string log = LogMessages();
  EXPECT_TRUE(log.starts_with("! Couldn't rename the work directory " + dir / "tmp/NEWS" +
                              " to " + dir / "tmp/!NEWS.DEL: "))
      << log;
  EXPECT_TRUE(log.ends_with("; NEWS is packed again next run\n")) << log;
  EXPECT_EQ(Listing(dir / "out"), (std::set<std::string>{"NEWS.TIC", "NEWS.ZIP"}));
  EXPECT_EQ(ReadBytes(Out("NEWS.TIC")), "old TIC\r\n");
  EXPECT_EQ(ReadBytes(Out("NEWS.ZIP")), "old");
  EXPECT_TRUE(Listing(dir / "tmp/NEWS").contains("A.FAQ"));

  EXPECT_TRUE(Sweep());
  package = PackedWithTicText();
  EXPECT_EQ(Finish(package), WorkRemoval::kRemoved);
  EXPECT_TRUE(Announced(package));
  EXPECT_EQ(Listing(dir / "out"), (std::set<std::string>{"NEWS.TIC", "NEWS.ZIP"}));
  EXPECT_TRUE(Listing(dir / "tmp").empty());
}

// Once the work directory is out the group is the next run's to announce,
// so a TIC file that cannot take its place gives the directory back.
TEST_P(GroupFinishTest, ATicFileThatCannotTakeItsPlaceGivesTheWorkDirectoryBack) {
  GroupPackage package = PackedWithTicText();
  InjectFault(host, Operation::kRename, 2, platform::kWriteFault);
  EXPECT_EQ(Finish(package), WorkRemoval::kNotTakenOut);
  std::string log = LogMessages();
  EXPECT_TRUE(log.starts_with("! Couldn't create TIC file " + Out("NEWS.TIC") + ": ")) << log;
  EXPECT_TRUE(log.ends_with("\n! Couldn't announce NEWS; it is packed again next run.\n")) << log;
  EXPECT_EQ(Listing(dir / "out"), (std::set<std::string>{"NEWS.TIC", "NEWS.ZIP"}));
  EXPECT_EQ(ReadBytes(Out("NEWS.TIC")), "old TIC\r\n");
  EXPECT_EQ(ReadBytes(Out("NEWS.ZIP")), "old");
  EXPECT_EQ(Listing(dir / "tmp"), std::set<std::string>{"NEWS"});
}

// A crash right after the work directory was taken out: the sweep puts the
// TIC file written for it in place and finishes the clean-up.
TEST_P(GroupFinishTest, AnAnnouncementCutShortAfterItsCommitIsFinishedByTheSweep) {
  GroupPackage package = PackedWithTicText();
  ASSERT_TRUE(TakeOutWorkDirectory(host, context.settings, context.log, "NEWS"));
  EXPECT_FALSE(Announced(package));
  NextNightFindsItAnnounced();
  EXPECT_TRUE(Announced(package));
  EXPECT_EQ(LogMessages(), "");
}

INSTANTIATE_TEST_SUITE_P(DelFirst, GroupFinishTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& kind) {
                           return std::string(kind.param ? "DelFirst" : "KeepOld");
                         });

}  // namespace
