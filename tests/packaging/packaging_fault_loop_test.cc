// Fault loops over the packaging phase, in the style of the intake's: a
// pass over two groups (one with last night's archive and TIC file, one
// new) with a failure injected at its platform call 1, 2, 3 ... (one per
// run), one with an EIO at each step of every directory listing in turn
// (the expansion of the archiver's "*.*" among them), one with each writing
// call torn in turn, and one ended by a crash at every call, each followed
// by a clean pass. Whatever the fault: every FAQ is in its group's archive
// or still in its work directory, every TIC file names an archive that is
// there and carries its CRC-32, the old archive is never lost, a pass that
// left anything undone says so (the run is incomplete), and the clean pass
// leaves every FAQ in exactly one archive and no temporary and no work
// directory.
//
// The archiver is a stand-in that does in this process what zip does
// (the platform still expands its "*.*"), except in a step whose fault
// falls inside a launch, which runs the real zip; every case checks first
// that a pass with the stand-in makes the very calls of one with zip. The
// archives are read with zlib.

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "packaging/packaging_pass.h"
#include "packaging_fixture.h"
#include "run/run_state.h"
#include "support/fault_loop.h"
#include "support/file_checks.h"
#include "support/zip_archive.h"

namespace {

namespace fs = std::filesystem;
using fault_loop::Fault;
using fault_loop::Kind;

std::set<std::string> Members(const std::map<std::string, std::string>& archive) {
  std::set<std::string> names;
  for (const auto& [name, content] : archive) names.insert(name);
  return names;
}

std::string Member(const std::map<std::string, std::string>& archive, const std::string& name) {
  auto member = archive.find(name);
  return member == archive.end() ? "" : member->second;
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

// DELFIRST on or off, and the slice of the loop's steps.
class PackagingFaultLoopTest
    : public PackagingTest,
      public ::testing::WithParamInterface<std::tuple<bool, fault_loop::Slice>> {
 protected:
  void SetUp() override {
    PackagingTest::SetUp();
    context.launcher.FakeLaunch = nullptr;
    fault_loop::SkipDiskFlush(host);
    context.settings.DelFirst = std::get<0>(GetParam());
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
  const fault_loop::Slice& Slice() const { return std::get<1>(GetParam()); }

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
      ASSERT_TRUE(WriteZip(Out(group.name + ".zip"), {{group.old_faq, Body(group.old_faq)}}));
      WriteBytes(Out(group.name + ".TIC"), "last night's\r\n");
    }
  }

  // The calls and listing steps before and after one launch.
  struct LaunchSpan {
    int calls_from = 0, calls_to = 0, steps_from = 0, steps_to = 0;
  };

  struct Outcome {
    fault_loop::ChildEnd end;
    bool ended = false;  // the pass came to its end
    bool incomplete = false;  // the run is marked incomplete
    std::vector<LaunchSpan> launches;
  };

  // The pass in a child with `fault` armed, the archiver the stand-in
  // unless `real_zip`.
  Outcome PassInChild(const Fault& fault, bool real_zip = false) {
    Outcome outcome;
    outcome.end = fault_loop::RunCountedInChild(host, fault, [&] {
      std::ostringstream spans;
      if (!real_zip) {
        fault_loop::CallCounter counter(host);  // counts as the loop does: from the arming
        context.launcher.FakeLaunch = [&, counter](const std::string&,
                                                   const std::string& arguments) {
          fault_loop::Counts before = counter.Counts();
          LaunchResult result = ZipStandIn(host, arguments);
          fault_loop::Counts after = counter.Counts();
          spans << ' ' << before.calls << ' ' << after.calls << ' ' << before.listing_steps << ' '
                << after.listing_steps;
          return result;
        };
      }
      // As the driver does with the end the pass hands up.
      if (RunEndOrNone end = PackAllGroups(context, read_buffer).end)
        platform::EndProgram(host, end->exit_code);
      return std::to_string(context.run.Incomplete) + spans.str();
    });
    const fault_loop::ChildEnd& end = outcome.end;
    // The injected crash, or one of the program's own ends (EXTRACT.LST
    // unreadable: 2; a text to copy not opened: 4); never a signal.
    EXPECT_TRUE(end.exited && (end.code == 0 || end.code == 2 || end.code == 4 ||
                               (fault.kind == Kind::kCrash && end.Crashed())))
        << "ended with " << (end.exited ? "code " : "signal ") << end.code;
    outcome.ended = end.reported;
    std::istringstream rest(end.rest);
    rest >> outcome.incomplete;
    LaunchSpan span;
    while (rest >> span.calls_from >> span.calls_to >> span.steps_from >> span.steps_to) {
      outcome.launches.push_back(span);
    }
    return outcome;
  }

  // What any pass leaves: each FAQ in the archive or the work directory;
  // a TIC file either last night's or naming the archive with its CRC-32;
  // NEWS's old archive there or kept aside. After a clean pass: every
  // group done, nothing else in the output directory.
  void Check(bool clean) {
    std::map<std::string, int> archives_holding;  // by FAQ
    std::map<std::string, std::map<std::string, std::string>> archives;  // by group
    for (const Group& group : Groups()) {
      archives[group.name] = ReadZip(Out(group.name + ".zip"));
      for (const std::string& member : Members(archives[group.name])) ++archives_holding[member];
    }
    for (const Group& group : Groups()) {
      SCOPED_TRACE(group.name);
      std::string archive = Out(group.name + ".zip");
      std::set<std::string> members = Members(archives[group.name]);
      bool work = PathExists(dir / ("tmp/" + group.name));
      EXPECT_TRUE(!clean || !work);
      for (const std::string& faq : group.faqs) {
        bool in_work = work && ReadBytes(Work(group.name, faq)) == Body(faq);
        bool in_archive = members.contains(faq) && Member(archives[group.name], faq) == Body(faq);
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
        std::string list = Member(archives[group.name], "CONTENTS.LST");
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

  // The launches of a clean pass, where a step runs the real zip.
  std::vector<LaunchSpan> launches_;

  bool InALaunch(const Fault& fault) const {
    for (const LaunchSpan& span : launches_) {
      bool inside = fault.kind == Kind::kListing
                        ? span.steps_from < fault.at && fault.at <= span.steps_to
                        : span.calls_from < fault.at && fault.at <= span.calls_to;
      if (inside) return true;
    }
    return false;
  }

  bool Step(const Fault& fault) {
    Fresh();
    Outcome faulted = PassInChild(fault, InALaunch(fault));
    Check(false);
    // Anything left undone (a work directory, a removal not finished) is
    // no night to end with exit code 0.
    if (faulted.ended && !Listing(dir / "tmp").empty()) {
      EXPECT_TRUE(faulted.incomplete) << ::testing::PrintToString(Listing(dir / "tmp"));
    }
    [&] { ASSERT_TRUE(PassInChild({}).ended); }();
    Check(true);
    return fault_loop::Fired(fault, faulted.end);
  }

  // A clean pass with the real zip, and one with the stand-in that must
  // make the very same calls: the steps of a loop.
  fault_loop::Counts ACleanPass() {
    Fresh();
    Outcome real = PassInChild({}, true);
    EXPECT_TRUE(real.ended);
    Check(true);
    Fresh();
    Outcome clean = PassInChild({});
    EXPECT_TRUE(clean.ended);
    Check(true);
    const fault_loop::Counts& counts = clean.end.counts;
    EXPECT_EQ(counts.Text(), real.end.counts.Text()) << "the stand-in archiver's calls differ";
    EXPECT_EQ(clean.launches.size(), 2u);
    // The expansion of "*.*" lists in the launch: those steps run the real zip.
    for (const LaunchSpan& span : clean.launches) EXPECT_GT(span.steps_to, span.steps_from);
    launches_ = clean.launches;
    EXPECT_GT(counts.calls, 20);
    std::cout << counts.calls << " faultable calls and " << counts.listing_steps
              << " listing steps in a pass, " << counts.tearable.size() << " of them writing\n";
    return counts;
  }
};

TEST_P(PackagingFaultLoopTest, AFailureAtEveryCall) {
  fault_loop::Counts clean = ACleanPass();
  fault_loop::ForEachStep(Slice(), Kind::kFailure, clean, [&](const Fault& f) { return Step(f); });
}

TEST_P(PackagingFaultLoopTest, AnEioAtEveryStepOfEveryListing) {
  fault_loop::Counts clean = ACleanPass();
  EXPECT_GT(clean.listing_steps, 20);
  fault_loop::ForEachStep(Slice(), Kind::kListing, clean, [&](const Fault& f) { return Step(f); },
                          platform::kReadFault);
}

TEST_P(PackagingFaultLoopTest, ATornWriteAtEveryWritingCall) {
  fault_loop::Counts clean = ACleanPass();
  EXPECT_GT(clean.tearable.size(), 10u);
  fault_loop::ForEachStep(Slice(), Kind::kTorn, clean, [&](const Fault& f) { return Step(f); });
}

TEST_P(PackagingFaultLoopTest, ACrashAtEveryCall) {
  fault_loop::Counts clean = ACleanPass();
  fault_loop::ForEachStep(Slice(), Kind::kCrash, clean, [&](const Fault& f) { return Step(f); });
}

std::string LoopName(const ::testing::TestParamInfo<std::tuple<bool, fault_loop::Slice>>& info) {
  return std::string(std::get<0>(info.param) ? "DelFirst" : "KeepOld") +
         fault_loop::SliceName(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(DelFirst, PackagingFaultLoopTest,
                         ::testing::Combine(::testing::Bool(), fault_loop::Slices(4)), LoopName);

}  // namespace
