// The intake's home directory, run and log, with an output directory and a
// launcher double in the run's launcher state: each launch is recorded
// with the program, its argument text and what the work directory held at
// that moment, and answers with the exit code the test chose for that
// program. As the archiver it makes the archive <base>.ZIP first, unless
// told not to.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "intake/intake_fixture.h"
#include "launcher/run_program.h"
#include "packaging/group_package.h"
#include "packaging/work_removal.h"
#include "run/run_context.h"
#include "support/file_checks.h"

class PackagingTest : public IntakeTest {
 protected:
  void SetUp() override {
    IntakeTest::SetUp();
    context.settings.OutPath = dir / "out/";
    MakeDir(dir / "out");
    context.settings.CompressProgram = "/usr/bin/ARC";
    context.settings.CompressArgs = "-a";
    context.launcher.FakeLaunch = [this](const std::string& program, const std::string& arguments) {
      launches.push_back({program, arguments, Listing(dir / "tmp/NEWS"), Listing(dir / "out")});
      if (program == context.settings.CompressProgram.str() && makes_archive) {
        WriteBytes(ArchiveBaseOf(arguments) + ".ZIP", "archive " + std::to_string(launches.size()));
      }
      auto answer = exit_codes.find(program);
      return answer == exit_codes.end() ? LaunchResult{0} : answer->second;
    };
  }

  /// An empty run log again (a fault loop may have closed it).
  void RestartLog() {
    context.log.CloseRunLog();
    std::filesystem::remove(dir / "TEST.LOG");
    context.log.OpenRunLog(dir / "TEST.LOG", 6, "test");
  }

  /// The sweep as a packing pass runs it, with OUTPATH as every group's
  /// output directory.
  bool Sweep() {
    return SweepRemovedWorkDirectories(context, [this](std::string_view group) {
      return GroupArchiver(context).FinishAnnounced(group, context.settings.OutPath.str());
    });
  }

  /// The names in `directory`, sorted; empty when it does not exist.
  static std::set<std::string> Listing(const std::string& directory) {
    return ::Listing(directory);
  }

  /// A work directory with FAQ files and the contents lines as filing
  /// leaves them.
  void WorkDirectory(const std::string& group, const std::string& contents,
                     const std::vector<std::string>& faqs = {"A.FAQ"}) {
    MakeDir(dir / ("tmp/" + group));
    for (const std::string& faq : faqs) WriteBytes(Work(group, faq), "faq " + faq + "\r\n");
    if (!contents.empty()) WriteBytes(Work(group, "CONTENTS.$$$"), contents);
  }
  std::string Work(const std::string& group, const std::string& name) {
    return dir / ("tmp/" + group + "/" + name);
  }
  std::string Out(const std::string& name) { return dir / ("out/" + name); }

  /// The archive base of an archiver's argument text: its last word but one.
  static std::string ArchiveBaseOf(const std::string& arguments) {
    std::size_t last = arguments.rfind(' ');
    std::size_t before = arguments.rfind(' ', last - 1);
    return arguments.substr(before + 1, last - before - 1);
  }

  struct Launch {
    std::string program, arguments;
    std::set<std::string> work, out;  // tmp/NEWS and out/ as the launch found them
  };
  std::vector<Launch> launches;
  std::map<std::string, LaunchResult> exit_codes;  // by program; 0 otherwise
  bool makes_archive = true;
};
