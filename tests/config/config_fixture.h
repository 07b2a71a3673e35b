// A home directory with a configuration file, the clock fixed, and a run of
// the test's own whose state, settings and log the code under test is
// handed.
#pragma once

#include <string>

#include "config/save_settings.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "support/temp_dir.h"
#include "support/test_run.h"

class ConfigTest : public PlatformTest {
 protected:
  void SetUp() override {
    platform::DateTime time;
    time.year = 1994, time.month = 6, time.day = 5, time.day_of_week = 0;
    time.hour = 7, time.minute = 5, time.second = 9;
    platform::testing::SetClock(host, time);
    platform::testing::SetEnvironment(host, {});
    saved_directory_ = platform::CurrentDirectory();
    platform::ChangeDirectory(host, dir.path());
    home = dir / "home/";
    MakeDir(home);
    run.HomeDir = home;
  }

  void TearDown() override {
    log.CloseRunLog();
    platform::ChangeDirectory(host, saved_directory_);
    PlatformTest::TearDown();
  }

  void WriteConfig(const std::string& text,
                   const std::string& name = "TALVORN.CFG") {
    WriteBytes(home + name, text);
  }

  /// Opens the run log at level 6 on LOG.TXT in the home directory.
  void OpenTestLog() { log.OpenRunLog(home + "LOG.TXT", 6, "test"); }

  /// The run log's lines after its header, up to here.
  std::string LogBody() {
    log.CloseRunLog();
    std::string text = ReadBytes(home + "LOG.TXT");
    std::size_t date = text.find("= 07:05:09 LogDate: Sun, 05 Jun 1994\r\n");
    return date == std::string::npos ? text : text.substr(date + 38);
  }

  /// Stores run.LastMessage as the driver does at the end of a run.
  bool Save() { return !SaveSettings(context).failed(); }

  std::string home;
  TestRun test_run{host};
  RunSettings& settings = test_run.settings;
  RunState& run = test_run.run;
  RunLog& log = test_run.log;
  RunContext& context = test_run.context;

 private:
  std::string saved_directory_;
};
