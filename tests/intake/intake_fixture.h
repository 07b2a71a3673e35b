// A home directory with a run log for the intake's tests: the run's home
// and settings point into the test's own temporary directory, the clock is
// fixed, and the log at level 6 can be read back. The run is the test's own
// (TestRun).
#pragma once

#include <string>
#include <string_view>

#include "intake/filing_memory.h"
#include "intake/read_buffer.h"
#include "platform/testing.h"
#include "run/run_context.h"
#include "support/temp_dir.h"
#include "support/test_run.h"

class IntakeTest : public PlatformTest {
 protected:

  void SetUp() override {
    SetTimeOfDay(host, 10, 20, 42, 17);
    context.run = RunState{};
    context.run.HomeDir = dir.path();
    context.message = MessageRecord{};
    context.settings = RunSettings{};
    context.settings.TmpPath = dir / "tmp/";
    MakeDir(dir / "tmp");
    context.log.OpenRunLog(dir / "TEST.LOG", 6, "test");
  }
  void TearDown() override {
    context.log.CloseRunLog();
    PlatformTest::TearDown();
  }

  /// The log's message lines so far, each without its mark and time.
  std::string LogMessages() {
    std::string text = ReadBytes(dir / "TEST.LOG");
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
      std::size_t end = text.find("\r\n", at);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(at, end - at);
      if (line.size() > 11 && std::string_view("@!|>:").find(line[0]) != std::string_view::npos) {
        out += line.substr(0, 1) + " " + line.substr(11) + "\n";
      } else if (line.size() > 11 && line.starts_with(std::string(11, ' ')) && !out.empty()) {
        out.pop_back();  // a wrapped line goes on
        out += line.substr(11) + "\n";
      }
      at = end + 2;
    }
    return out;
  }

  void WriteExtractList(std::string_view lines) { WriteBytes(dir / "EXTRACT.LST", lines); }

 private:
  TestRun test_run_{host};  // before `context`, which refers to it

 protected:
  RunContext& context = test_run_.context;
  FilingMemory filing;  // what filing remembers over the test's run
  SharedReadBuffer read_buffer;
};
