// Fault loops over the intake, in the style of SQLite's: a run over a small
// spool with a failure injected at its platform call 1, 2, 3 ... (one per
// run), one with each writing call torn (half written, then failed) in
// turn, and one ended by a crash at every call, each followed by a clean
// run of what its LASTCHECK leaves to read. Whatever the fault, no FAQ may
// be lost or cut short, no entry doubled, no part line left in a list, and
// LASTCHECK never past a message that was not filed or listed.
#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "driver/driver.h"
#include "driver/message_loop.h"
#include "intake/intake_fixture.h"
#include "support/fault_loop.h"

namespace {

namespace fs = std::filesystem;
using fault_loop::Fault;
using fault_loop::Kind;

struct Article {
  MessageNumber number;
  std::string archive_name;
  std::string subject;
  std::string file;  // GROUP/NAME.FAQ; empty for an unknown name
  std::string body;
};

std::string LongBody() {
  std::string body;
  for (int i = 0; i < 16; ++i) body += "Line " + std::to_string(i) + " of a body of two writes.\r\n";
  return body;
}

// Two groups, an unknown name, and a later FAQ that replaces an earlier one.
const std::vector<Article>& Spool() {
  static const std::vector<Article> articles = {
      {1, "news/part1", "One", "NEWS/PART1.FAQ", LongBody()},
      {2, "comp/os/msdos/part1", "Dos", "DOS/PART1.FAQ", "dos\r\n"},
      {3, "rec/unknown", "Nobody wants it", "", ""},
      {4, "news/part2", "Two", "NEWS/PART2.FAQ", "two\r\n"},
      {5, "news/part1", "One again", "NEWS/PART1.FAQ", "one again\r\n"},
  };
  return articles;
}
constexpr MessageNumber kLast = 5;

int Count(const std::string& text, const std::string& part) {
  int count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) {
      lines.push_back(text.substr(at) + "<no line end>");
      break;
    }
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// With LOWSPACE or without: LOWSPACE deletes a message once it is filed,
// and every run reads the whole spool. And the slice of the loop's steps.
class IntakeFaultLoopTest
    : public IntakeTest,
      public ::testing::WithParamInterface<std::tuple<bool, fault_loop::Slice>> {
 protected:
  RunSettings& settings = context.settings;
  RunState& run = context.run;

  void SetUp() override {
    IntakeTest::SetUp();
    fault_loop::SkipDiskFlush(host);
    settings.LowSpace = std::get<0>(GetParam());
    WriteExtractList("NEWS news/ News\r\nDOS comp/os/msdos/ DOS\r\n");
    settings.FaqPath = dir / "spool/";
    settings.Unknown = "UNKNOWN.LST";
    settings.Make4Dos = true;
    settings.MakeDiz = true;
  }
  const fault_loop::Slice& Slice() const { return std::get<1>(GetParam()); }

  void FreshSpool() {
    fs::remove_all(dir / "tmp");
    fs::remove_all(dir / "spool");
    fs::remove(dir / "UNKNOWN.LST");
    MakeDir(dir / "tmp");
    MakeDir(dir / "spool");
    for (const Article& a : Spool()) {
      WriteArticle(dir / ("spool/" + std::to_string(a.number)),
                 "Subject: " + a.subject + "\nArchive-name: " + a.archive_name + "\n\n" + a.body);
    }
  }

  struct Outcome {
    fault_loop::ChildEnd end;
    bool wrote_back = false;  // the run came to the write-back
    MessageNumber last_check = 0;
  };

  // Runs the message loop over `first`..kLast in a child process with
  // `fault` armed.
  Outcome RunInChild(MessageNumber first, const Fault& fault) {
    Outcome outcome;
    outcome.end = fault_loop::RunCountedInChild(host, fault, [&] {
      std::string console;
      platform::testing::CaptureConsole(host, &console);
      run.FirstMessage = first;
      run.LastMessage = kLast;
      EndRunWhenGiven(host, RunMessageLoop(context, filing, read_buffer));
      return std::to_string(run.LastMessage);
    });
    const fault_loop::ChildEnd& end = outcome.end;
    // The injected crash, or one of the program's own ends (2, 4, 6);
    // never a signal or an abort.
    EXPECT_TRUE(end.exited && (end.code == 0 || end.code == 2 || end.code == 4 ||
                               end.code == 6 || (fault.kind == Kind::kCrash && end.Crashed())))
        << "ended with " << (end.exited ? "code " : "signal ") << end.code;
    outcome.wrote_back = end.reported && (std::istringstream(end.rest) >> outcome.last_check);
    return outcome;
  }

  // What a run left: every message up to `through` is filed or listed
  // (its FAQ whole, or that of a later message of the same name, which may
  // be missing while that message is still to be read), one entry per FAQ
  // file name; in any case no entry twice, no part line, no stray file.
  // Only a crash may leave a FAQ file cut short, of a message still to be
  // read.
  void Check(MessageNumber through, bool crashed = false) {
    // A message that LOWSPACE deleted was filed.
    auto settled = [&](const Article* a) {
      return a->number <= through || !PathExists(dir / ("spool/" + std::to_string(a->number)));
    };
    std::map<std::string, std::vector<const Article*>> by_file;
    for (const Article& a : Spool()) {
      if (!a.file.empty()) by_file[a.file].push_back(&a);
    }
    for (const auto& [file, articles] : by_file) {
      SCOPED_TRACE(file);
      std::string group = file.substr(0, file.find('/'));
      std::string name = file.substr(group.size() + 1);
      std::string padded = name + std::string(12 - name.size(), ' ');
      std::string contents = ReadBytes(dir / ("tmp/" + group + "/CONTENTS.$$$"));
      std::string descript = ReadBytes(dir / ("tmp/" + group + "/DESCRIPT.ION"));
      int entries = settled(articles.front()) ? 1 : 0;
      if (entries == 0) {
        EXPECT_LE(Count(contents, "\n" + padded + " ") + contents.starts_with(padded + " "), 1);
      } else {
        EXPECT_EQ(Count("\n" + contents, "\n" + padded + " "), 1) << contents;
        EXPECT_EQ(Count("\n" + descript, "\n" + name + " "), 1) << descript;
      }
      std::string path = dir / ("tmp/" + file);
      const Article* last = articles.back();
      if (settled(last)) {
        EXPECT_EQ(ReadBytes(path), last->body);
      } else if (PathExists(path) && !crashed) {
        bool whole = false;
        for (const Article* a : articles) whole = whole || ReadBytes(path) == a->body;
        EXPECT_TRUE(whole) << ReadBytes(path);
      }
    }
    std::string unknown = ReadBytes(dir / "UNKNOWN.LST");
    for (const Article& a : Spool()) {
      if (!a.file.empty()) continue;
      int listed = Count(unknown, a.archive_name);
      if (settled(&a)) {
        EXPECT_EQ(listed, 1) << unknown;
      } else {
        EXPECT_LE(listed, 1) << unknown;
      }
    }
    if (!unknown.empty()) {
      EXPECT_TRUE(unknown.starts_with(" \xFE This file contains unknown archive-names and their "
                                      "description.\r\n" + std::string(79, '=') + "\r\n"))
          << unknown;
    }
    // Every line of a list is whole and names a file of this spool.
    for (const char* group : {"NEWS", "DOS"}) {
      std::string work = dir / ("tmp/" + std::string(group));
      if (!PathExists(work)) continue;
      for (const std::string& line : Lines(ReadBytes(work + "/CONTENTS.$$$"))) {
        bool known = false;
        for (const auto& [file, articles] : by_file) {
          std::string name = file.substr(file.find('/') + 1);
          known = known || (file.starts_with(group) && line.starts_with(name + " ") &&
                            !line.ends_with("<no line end>"));
        }
        EXPECT_TRUE(known) << group << ": " << line;
      }
      for (const std::string& line : Lines(ReadBytes(work + "/DESCRIPT.ION"))) {
        EXPECT_FALSE(line.ends_with("<no line end>")) << line;
      }
      // A work directory is there with its first files, whole, or not at all.
      EXPECT_TRUE(ReadBytes(work + "/DESCRIPT.ION")
                      .starts_with("CONTENTS.LST FAQ file descriptions\r\n"
                                   "DESCRIPT.ION 4DOS description file\r\n"))
          << ReadBytes(work + "/DESCRIPT.ION");
      EXPECT_FALSE(ReadBytes(work + "/FILE_ID.DIZ").empty());
      for (const fs::directory_entry& entry : fs::directory_iterator(work)) {
        std::string leaf = entry.path().filename().string();
        bool expected = leaf == "CONTENTS.$$$" || leaf == "DESCRIPT.ION" || leaf == "FILE_ID.DIZ";
        for (const auto& [file, articles] : by_file) {
          expected = expected || file == std::string(group) + "/" + leaf;
        }
        EXPECT_TRUE(expected) << leaf;
      }
    }
  }

  // One step of a loop: the faulted run, its check, the clean run of what
  // it left to read, and the check of the whole spool.
  bool Step(const Fault& fault) {
    FreshSpool();
    Outcome faulted = RunInChild(1, fault);
    // A run that ended before the write-back leaves LASTCHECK as it was.
    MessageNumber last_check = faulted.wrote_back ? faulted.last_check : 0;
    EXPECT_LE(last_check, kLast);
    Check(last_check, fault.kind == Kind::kCrash);
    Outcome clean = RunInChild(settings.LowSpace ? 1 : last_check + 1, {});
    [&] { ASSERT_TRUE(clean.wrote_back); }();
    EXPECT_EQ(clean.last_check, kLast);
    Check(kLast);
    return fault_loop::Fired(fault, faulted.end);
  }

  fault_loop::Counts ACleanRun() {
    FreshSpool();
    Outcome clean = RunInChild(1, {});
    EXPECT_TRUE(clean.wrote_back);
    EXPECT_EQ(clean.last_check, kLast);
    Check(kLast);
    const fault_loop::Counts& counts = clean.end.counts;
    EXPECT_GT(counts.calls, 20);
    std::cout << counts.calls << " faultable calls in a run, " << counts.tearable.size()
              << " of them writing\n";
    return counts;
  }
};

TEST_P(IntakeFaultLoopTest, AFailureAtEveryCall) {
  fault_loop::Counts clean = ACleanRun();
  fault_loop::ForEachStep(Slice(), Kind::kFailure, clean, [&](const Fault& f) { return Step(f); });
}

TEST_P(IntakeFaultLoopTest, ATornWriteAtEveryWritingCall) {
  fault_loop::Counts clean = ACleanRun();
  EXPECT_GT(clean.tearable.size(), 10u);
  fault_loop::ForEachStep(Slice(), Kind::kTorn, clean, [&](const Fault& f) { return Step(f); });
}

TEST_P(IntakeFaultLoopTest, ACrashAtEveryCall) {
  fault_loop::Counts clean = ACleanRun();
  fault_loop::ForEachStep(Slice(), Kind::kCrash, clean, [&](const Fault& f) { return Step(f); });
}

std::string LoopName(const ::testing::TestParamInfo<std::tuple<bool, fault_loop::Slice>>& info) {
  return std::string(std::get<0>(info.param) ? "LowSpace" : "KeepMessages") +
         fault_loop::SliceName(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(LowSpace, IntakeFaultLoopTest,
                         ::testing::Combine(::testing::Bool(), fault_loop::Slices(4)), LoopName);

}  // namespace
