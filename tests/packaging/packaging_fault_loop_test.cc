// Fault loops over the packaging phase with the real zip, in the style of
// the intake's: a pass over two groups (one with last night's archive and
// TIC file, one new) with a failure injected at its platform call 1, 2,
// 3 ... (one per run), one with an EIO at each step of every directory
// listing in turn (the expansion of the archiver's "*.*" among them), one
// with each writing call torn in turn, and one ended by a crash at every
// call, each followed by a clean pass. Whatever the fault: every FAQ is in
// its group's archive or still in its work directory, every TIC file names
// an archive that is there and carries its CRC-32, the old archive is
// never lost, a pass that left anything undone says so (the run is
// incomplete), and the clean pass leaves every FAQ in exactly one archive
// and no temporary and no work directory.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "packaging/packaging_pass.h"
#include "packaging_fixture.h"
#include "run/run_state.h"
#include "support/file_checks.h"

namespace {

namespace fs = std::filesystem;
using platform::testing::FaultableCalls;

// What a command writes to its standard output.
std::string Output(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

std::set<std::string> Members(const std::string& archive) {
  std::set<std::string> names;
  std::string listing = Output("unzip -Z1 '" + archive + "' 2>/dev/null");
  for (std::size_t at = 0, end; (end = listing.find('\n', at)) != std::string::npos; at = end + 1) {
    names.insert(listing.substr(at, end - at));
  }
  return names;
}

std::string Member(const std::string& archive, const std::string& name) {
  return Output("unzip -p '" + archive + "' '" + name + "' 2>/dev/null");
}

struct Group {
  std::string name, description;
  std::vector<std::string> faqs;  // filed tonight
  std::string old_faq;            // in last night's archive; empty: none
};

const std::vector<Group>& Groups() {
  static const std::vector<Group> groups = {
      {"NEWS", "News", {"PART3.FAQ", "PART2.FAQ"}, "PART1.FAQ"},  // to be sorted
      {"DOS", "DOS", {"GENERAL.FAQ"}, ""},
  };
  return groups;
}

std::string Body(const std::string& faq) { return "the FAQ " + faq + "\r\n"; }

// DELFIRST on or off.
class PackagingFaultLoopTest : public PackagingTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    PackagingTest::SetUp();
    context.launcher.FakeLaunch = nullptr;  // the real zip
    GTEST_FLAG_SET(death_test_style, "fast");
    context.settings.DelFirst = GetParam();
    context.settings.DoSort = true;
    context.settings.CompressProgram = "/usr/bin/zip";
    context.settings.CompressArgs = "-j -q";
    context.settings.Make4Dos = true;
    context.settings.MakeTick = true;
    context.settings.TickArea = "FAQS";
    context.settings.TickNode = "2:280/1";
    WriteExtractList("NEWS news/ News\r\nDOS comp/os/msdos/ DOS\r\n");
    WriteBytes(dir / "FAQHEAD.TXT", "Head\r\n");
    WriteBytes(dir / "FAQTAIL.TXT", "Tail\r\n");
  }

  // Tonight's work directories as filing leaves them, and last night's
  // archive and TIC file of NEWS.
  void Fresh() {
    fs::remove_all(dir / "tmp");
    fs::remove_all(dir / "out");
    MakeDir(dir / "tmp");
    MakeDir(dir / "out");
    for (const Group& group : Groups()) {
      MakeDir(dir / ("tmp/" + group.name));
      std::string contents, descript;
      for (const std::string& faq : group.faqs) {
        WriteBytes(Work(group.name, faq), Body(faq));
        contents += faq + std::string(13 - faq.size(), ' ') + "About " + faq + "\r\n";
        descript += faq + " About " + faq + "\r\n";
      }
      WriteBytes(Work(group.name, "CONTENTS.$$$"), contents);
      WriteBytes(Work(group.name, "DESCRIPT.ION"), descript);
      WriteBytes(Work(group.name, "FILE_ID.DIZ"), group.name + "\r\n");
      if (group.old_faq.empty()) continue;
      std::string old = dir / ("old/" + group.old_faq);
      MakeDir(dir / "old");
      WriteBytes(old, Body(group.old_faq));
      Output("zip -j -q '" + Out(group.name + ".zip") + "' '" + old + "'");
      WriteBytes(Out(group.name + ".TIC"), "last night's\r\n");
    }
  }

  struct Outcome {
    bool ended = false;  // the pass came to its end
    int calls = 0;
    bool incomplete = false;    // the run is marked incomplete
    int listing_steps = 0;      // the steps of its directory listings
    std::vector<int> tearable;  // the numbers of its writing calls
  };

  Outcome PassInChild(int fault_at, int crash_at, int torn_at = 0, int listing_at = 0) {
    std::string result = dir / "RESULT";
    fs::remove(result);
    EXPECT_EXIT(
        {
          int before = FaultableCalls(host);
          int listings_before = platform::testing::ListingSteps(host);
          if (listing_at > 0) {
            platform::testing::InjectFault(host, platform::testing::Operation::kList, listing_at,
                                           platform::kReadFault);
          }
          if (fault_at > 0) platform::testing::InjectFaultAt(host, fault_at, platform::kWriteFault);
          if (crash_at > 0) platform::testing::InjectCrash(host, crash_at);
          if (torn_at > 0) platform::testing::InjectTornAt(host, torn_at);
          // As the driver does with the end the pass hands up.
          if (RunEndOrNone end = PackAllGroups(context, read_buffer).end)
            platform::EndProgram(host, end->exit_code);
          std::ofstream out(result);
          out << FaultableCalls(host) - before << ' ' << context.run.Incomplete << ' '
              << platform::testing::ListingSteps(host) - listings_before;
          for (int n : platform::testing::TearableCallsSince(host, before)) out << ' ' << n;
          out.close();
          std::_Exit(0);
        },
        [crash_at](int status) {
          // The injected crash, or one of the program's own ends (EXTRACT.LST
          // unreadable: 2; a text to copy not opened: 4); never a signal.
          if (!WIFEXITED(status)) return false;
          int code = WEXITSTATUS(status);
          return code == 0 || code == 2 || code == 4 ||
                 (crash_at > 0 && code == platform::testing::kCrashExitCode);
        },
        "");
    Outcome outcome;
    std::ifstream in(result);
    if (in >> outcome.calls >> outcome.incomplete >> outcome.listing_steps) outcome.ended = true;
    for (int n; in >> n;) outcome.tearable.push_back(n);
    return outcome;
  }

  // What any pass leaves: each FAQ in the archive or the work directory;
  // a TIC file either last night's or naming the archive with its CRC-32;
  // NEWS's old archive there or kept aside. After a clean pass: every
  // group done, nothing else in the output directory.
  void Check(bool clean) {
    std::map<std::string, int> archives_holding;  // by FAQ
    for (const Group& group : Groups()) {
      for (const std::string& member : Members(Out(group.name + ".zip"))) {
        ++archives_holding[member];
      }
    }
    for (const Group& group : Groups()) {
      SCOPED_TRACE(group.name);
      std::string archive = Out(group.name + ".zip");
      std::set<std::string> members = Members(archive);
      bool work = PathExists(dir / ("tmp/" + group.name));
      EXPECT_TRUE(!clean || !work);
      for (const std::string& faq : group.faqs) {
        bool in_work = work && ReadBytes(Work(group.name, faq)) == Body(faq);
        bool in_archive = members.contains(faq) && Member(archive, faq) == Body(faq);
        EXPECT_TRUE(in_work || in_archive) << faq;
        if (!work) {
          EXPECT_TRUE(in_archive) << faq;
          EXPECT_EQ(archives_holding[faq], 1) << faq;
        }
      }
      if (!group.old_faq.empty()) {
        bool kept = PathExists(Out("!" + group.name + ".zip.KEPT"));
        EXPECT_TRUE(PathExists(archive) || kept);
        // The old FAQs stay in the archive unless DELFIRST made it anew.
        if (!context.settings.DelFirst && !kept) {
          EXPECT_TRUE(members.contains(group.old_faq));
        }
      }
      if (!work) {
        std::string list = Member(archive, "CONTENTS.LST");
        EXPECT_TRUE(list.starts_with("Head\r\n") && list.ends_with("\r\nTail\r\n")) << list;
        EXPECT_EQ(list.find("Head", 1), std::string::npos) << list;
        // Sorted, as DOSORT says: each FAQ's line after the one before.
        std::size_t last = 0;
        std::vector<std::string> sorted = group.faqs;
        std::sort(sorted.begin(), sorted.end());
        for (const std::string& faq : sorted) {
          std::size_t at = list.find("\r\n" + faq + " ");
          EXPECT_NE(at, std::string::npos) << list;
          EXPECT_GT(at, last) << list;
          last = at;
        }
      }
      std::string tic = ReadBytes(Out(group.name + ".TIC"));
      if (tic.empty() || tic == "last night's\r\n") {
        EXPECT_TRUE(work || !clean);
      } else {
        EXPECT_NE(tic.find("\r\nFile " + group.name + ".zip\r\n"), std::string::npos) << tic;
        EXPECT_NE(tic.find("\r\nCRC " + Crc32Of(ReadBytes(archive)) + "\r\n"), std::string::npos)
            << tic;
        EXPECT_TRUE(tic.ends_with("\r\nSeenby 2:280/1\r\n")) << tic;
      }
    }
    if (!clean) return;
    EXPECT_EQ(Listing(dir / "out"), (std::set<std::string>{"DESCRIPT.ION", "DOS.TIC", "DOS.zip",
                                                           "NEWS.TIC", "NEWS.zip"}));
    EXPECT_TRUE(Listing(dir / "tmp").empty());
    std::string descript = ReadBytes(Out("DESCRIPT.ION"));
    EXPECT_TRUE(descript.ends_with("\r\n")) << descript;
    // One line per file, however often a group was announced.
    for (const Group& group : Groups()) {
      for (const std::string& line : {group.name + ".zip " + group.description + "\r\n",
                                      group.name + ".TIC TIC-file for " + group.name + ".zip\r\n"}) {
        std::size_t first = descript.find(line);
        EXPECT_NE(first, std::string::npos) << descript;
        EXPECT_EQ(descript.find(line, first + 1), std::string::npos) << descript;
      }
    }
  }

  void Step(int fault_at, int crash_at, int torn_at = 0, int listing_at = 0) {
    Fresh();
    Outcome faulted = PassInChild(fault_at, crash_at, torn_at, listing_at);
    Check(false);
    // Anything left undone (a work directory, a removal not finished) is
    // no night to end with exit code 0.
    if (faulted.ended && !Listing(dir / "tmp").empty()) {
      EXPECT_TRUE(faulted.incomplete) << ::testing::PrintToString(Listing(dir / "tmp"));
    }
    ASSERT_TRUE(PassInChild(0, 0).ended);
    Check(true);
  }

  Outcome ACleanPass() {
    Fresh();
    Outcome clean = PassInChild(0, 0);
    EXPECT_TRUE(clean.ended);
    Check(true);
    EXPECT_GT(clean.calls, 20);
    std::cout << clean.calls << " faultable calls and " << clean.listing_steps
              << " listing steps in a pass, " << clean.tearable.size()
              << " of them writing\n";
    return clean;
  }
  int CallsOfACleanPass() { return ACleanPass().calls; }
};

TEST_P(PackagingFaultLoopTest, AFailureAtEveryCall) {
  int calls = CallsOfACleanPass();
  for (int n = 1; n <= calls && !HasFatalFailure(); ++n) {
    SCOPED_TRACE("failure at call " + std::to_string(n));
    Step(n, 0);
  }
}

TEST_P(PackagingFaultLoopTest, AnEioAtEveryStepOfEveryListing) {
  int steps = ACleanPass().listing_steps;
  EXPECT_GT(steps, 20);
  for (int n = 1; n <= steps && !HasFatalFailure(); ++n) {
    SCOPED_TRACE("EIO at listing step " + std::to_string(n));
    Step(0, 0, 0, n);
  }
}

TEST_P(PackagingFaultLoopTest, ATornWriteAtEveryWritingCall) {
  std::vector<int> tearable = ACleanPass().tearable;
  EXPECT_GT(tearable.size(), 10u);
  for (int n : tearable) {
    if (HasFatalFailure()) break;
    SCOPED_TRACE("torn call " + std::to_string(n));
    Step(0, 0, n);
  }
}

TEST_P(PackagingFaultLoopTest, ACrashAtEveryCall) {
  int calls = CallsOfACleanPass();
  for (int n = 1; n <= calls && !HasFatalFailure(); ++n) {
    SCOPED_TRACE("crash at call " + std::to_string(n));
    Step(0, n);
  }
}

std::string DelFirstName(const ::testing::TestParamInfo<bool>& kind) {
  return kind.param ? "DelFirst" : "KeepOld";
}

INSTANTIATE_TEST_SUITE_P(DelFirst, PackagingFaultLoopTest, ::testing::Bool(), DelFirstName);

}  // namespace
